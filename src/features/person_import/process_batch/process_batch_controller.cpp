#include "features/person_import/process_batch/process_batch_controller.h"

#include "core/api/api_exception.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/util/plural.h"
#include "core/widgets/reread_when_back.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

QString batchNoService() {
    return u"The person import service is not available."_s;
}

}  // namespace

ProcessBatchController::ProcessBatchController(QList<qint64> ids, QPointer<PersonImportRepository> repository,
                                               QPointer<ContactListsRepository> lists, QObject* parent)
    : QObject(parent), m_ids(std::move(ids)), m_repo(std::move(repository)), m_listsRepo(std::move(lists)) {}

// ---- Step 1 ----

QCoro::Task<void> ProcessBatchController::loadAggregate() {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const QList<qint64> ids = m_ids;
    m_loading = true;
    m_error = nullptr;
    emit changed();
    try {
        if (!repo) throw ApiException(0, batchNoService());
        BatchAggregate read = co_await repo->aggregate(ids);
        if (!self) co_return;
        m_aggregate = std::move(read);
    } catch (...) {
        if (!self) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    emit changed();
}

QString ProcessBatchController::summaryText() const {
    if (!m_aggregate) return {};
    const BatchAggregate& a = *m_aggregate;
    const qint64 matched = a.matched.size();
    const qint64 unmatched = a.unmatched.size();
    // The contacts count the whole batch, so the domains do too: the non-UK ones are among them.
    QString text = countOf(a.totalContacts, u"contact", u"contacts") + u" across "_s +
                   countOf(matched + unmatched + a.skippedDomains, u"domain", u"domains") + u". "_s +
                   formatCount(double(matched)) +
                   pluralWord(matched, u" already matches", u" already match") + u" a company you hold; "_s +
                   formatCount(double(unmatched)) + pluralWord(unmatched, u" needs", u" need") +
                   u" Companies House."_s;
    if (a.skippedDomains >= 1)
        text +=
            u" "_s + countOf(a.skippedDomains, u"non-UK domain", u"non-UK domains") + u" will be skipped."_s;
    return text;
}

// ---- Steps ----

void ProcessBatchController::forward() {
    if (m_step == companiesStep) {
        if (!m_aggregate || m_loading || m_error) return;
        if (hasUnmatched()) {
            m_step = validateStep;
            emit changed();
            spawn(autoMatch(), u"Process contacts"_s);
        } else {
            enterListStep();
        }
    } else if (m_step == validateStep) {
        enterListStep();
    }
}

void ProcessBatchController::back() {
    if (m_step == validateStep) {
        m_step = companiesStep;
    } else if (m_step == listStep) {
        m_step = hasUnmatched() ? validateStep : companiesStep;
    } else {
        return;
    }
    emit changed();
}

void ProcessBatchController::enterListStep() {
    m_step = listStep;
    emit changed();
    if (!m_lists) spawn(loadLists(), u"Process contacts"_s);
}

// ---- Reading again after a write left unanswered ----

void ProcessBatchController::rereadWhenBack() {
    RereadWhenBack::of(this, [this] { return rereadQuietly(); })->arm();
}

QCoro::Task<bool> ProcessBatchController::rereadQuietly() {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    QPointer<ContactListsRepository> lists = m_listsRepo;
    const QList<qint64> ids = m_ids;
    if (!repo) co_return false;
    std::optional<BatchAggregate> read;
    try {
        read = co_await repo->aggregate(ids);
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    if (!m_aggregate) {
        m_aggregate = std::move(read);
        m_error = nullptr;
        m_loading = false;
    } else {
        // The cards stay those of the first roll-up; each shows as linked what the server now
        // matches to a company, and as open again what it does not.
        QHash<QString, DomainMatch> matchedNow;
        for (const DomainMatch& m : std::as_const(read->matched)) matchedNow.insert(m.domain, m);
        for (const DomainUnmatched& u : std::as_const(m_aggregate->unmatched)) {
            const auto it = matchedNow.constFind(u.domain);
            if (it != matchedNow.cend()) {
                if (!m_accepted.contains(u.domain))
                    link(u.domain, AcceptedMatch{it->companyNumber, it->companyDisplay(), false});
            } else if (m_accepted.contains(u.domain)) {
                m_accepted.remove(u.domain);
                m_autoMatched.remove(u.domain);
                m_matches.remove(u.domain);
            }
        }
    }
    emit changed();
    if (m_listAwaited && lists) {
        QList<ContactList> all;
        try {
            all = co_await lists->all();
        } catch (...) {
            co_return false;
        }
        if (!self) co_return false;
        m_lists = std::move(all);
        for (const ContactList& l : std::as_const(*m_lists))
            if (l.name == *m_listAwaited) m_chosenList = l.listId;
        m_listAwaited.reset();
        emit changed();
    }
    co_return true;
}

// ---- Step 2 ----

void ProcessBatchController::link(const QString& domain, const AcceptedMatch& match) {
    m_accepted.insert(domain);
    m_notFound.remove(domain);
    m_matches.insert(domain, match);
}

QCoro::Task<void> ProcessBatchController::autoMatch() {
    if (m_autoAttempted || m_autoRunning || !m_aggregate) co_return;
    QStringList domains;
    for (const DomainUnmatched& u : m_aggregate->unmatched)
        if (!m_accepted.contains(u.domain) && !m_notFound.contains(u.domain)) domains.append(u.domain);
    if (domains.isEmpty()) {
        m_autoAttempted = true;
        emit changed();
        co_return;
    }
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    m_autoRunning = true;
    m_autoMessage.reset();
    emit changed();
    try {
        if (!repo) throw ApiException(0, batchNoService());
        const AutoResolveResult r = co_await repo->autoResolve(domains);
        if (!self) co_return;
        for (const AutoResolvedDomain& d : r.resolved) {
            link(d.domain, AcceptedMatch{d.companyNumber, d.companyName, d.watchAdded});
            m_autoMatched.insert(d.domain);
        }
        for (auto it = r.hints.begin(); it != r.hints.end(); ++it) m_hints.insert(it.key(), it.value());
        const qint64 sent = domains.size();
        m_autoMessage = r.resolved.isEmpty()
                            ? u"No confident matches — search the rest below."_s
                            : u"Auto-matched "_s + formatCount(double(r.resolved.size())) + u" of "_s +
                                  countOf(sent, u"domain", u"domains") + u". Check the rest below."_s;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        // Auto-match stores what it resolves: unanswered, it may have linked some domains.
        const WriteFailure failure(thrown, u"Auto-match unavailable — search manually below."_s,
                                   u"the auto-match"_s, u"done"_s);
        if (!self) co_return;
        m_autoMessage = failure.text();
        if (failure.mayHaveArrived()) rereadWhenBack();
    }
    m_autoRunning = false;
    m_autoAttempted = true;
    emit changed();
}

QCoro::Task<void> ProcessBatchController::retryAutoMatch() {
    if (m_autoRunning) co_return;
    m_autoAttempted = false;
    co_await autoMatch();
}

QCoro::Task<void> ProcessBatchController::acceptCandidate(QString domain, ChCandidate candidate) {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (!repo) throw ApiException(0, batchNoService());
    const std::optional<QString> name = candidate.title;
    std::optional<AcceptDomainResult> accepted;
    try {
        accepted = co_await repo->acceptDomain(candidate.companyNumber, domain, name);
    } catch (...) {
        // The card says what came of it; one that may have arrived shows as the server holds it
        // once it answers again.
        const WriteFailure failure(std::current_exception(), u"Couldn’t accept"_s, u"the match"_s, u"saved"_s);
        if (self && failure.mayHaveArrived()) rereadWhenBack();
        throw;
    }
    if (!self) co_return;
    const AcceptDomainResult r = *accepted;
    link(domain, AcceptedMatch{candidate.companyNumber, candidate.title, r.watchAdded});
    emit changed();
    emit message(u"Linked "_s + domain + u" → "_s + candidate.title);
}

QCoro::Task<void> ProcessBatchController::markNotFound(QString domain) {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (!repo) throw ApiException(0, batchNoService());
    const QStringList domains{domain};
    try {
        co_await repo->markNotFound(domains);
    } catch (...) {
        // Marking it undoes a link the domain had: unanswered, the card shows as the server holds
        // it once it answers again.
        const WriteFailure failure(std::current_exception(), u"Couldn’t mark as not found"_s, u"the domain"_s,
                                   u"marked “company not found”"_s);
        if (self && failure.mayHaveArrived()) rereadWhenBack();
        throw;
    }
    if (!self) co_return;
    m_notFound.insert(domain);
    m_accepted.remove(domain);
    emit changed();
    emit message(domain + u" marked “company not found”."_s);
}

QCoro::Task<void> ProcessBatchController::undo(QString domain) {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (m_notFound.contains(domain)) {
        try {
            if (!repo) throw ApiException(0, batchNoService());
            const QStringList domains{domain};
            co_await repo->unmarkNotFound(domains);
            if (!self) co_return;
            m_notFound.remove(domain);
            emit changed();
            emit message(domain + u" restored — search again."_s);
        } catch (...) {
            const std::exception_ptr thrown = std::current_exception();
            const WriteFailure failure(thrown, u"Couldn’t undo: "_s + printedError(thrown), u"the undo"_s,
                                       u"done"_s);
            if (self) emit message(failure.text());
        }
        co_return;
    }
    if (!m_matches.contains(domain)) co_return;
    const AcceptedMatch match = m_matches.value(domain);
    if (!m_askUndo) co_return;
    const std::optional<bool> removeWatch = co_await m_askUndo(domain, match.companyName, match.watchAdded);
    if (!self || !removeWatch) co_return;
    try {
        if (!repo) throw ApiException(0, batchNoService());
        const UnacceptDomainResult r =
            co_await repo->unacceptDomain(match.companyNumber, domain, *removeWatch);
        if (!self) co_return;
        m_accepted.remove(domain);
        m_autoMatched.remove(domain);
        m_matches.remove(domain);
        emit changed();
        const QString text = r.watchRemoved
                                 ? domain + u" unlinked and "_s + match.companyName + u" unwatched."_s
                                 : QString(domain + u" unlinked — search again."_s);
        emit message(text);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t undo: "_s + printedError(thrown), u"the undo"_s, u"done"_s);
        if (!self) co_return;
        emit message(failure.text());
        if (failure.mayHaveArrived()) rereadWhenBack();
    }
}

// ---- Step 3 ----

void ProcessBatchController::chooseList(std::optional<qint64> listId) {
    if (m_chosenList == listId) return;
    m_chosenList = listId;
    emit changed();
}

QCoro::Task<void> ProcessBatchController::loadLists() {
    if (m_listsLoading) co_return;
    QPointer<ProcessBatchController> self(this);
    QPointer<ContactListsRepository> lists = m_listsRepo;
    m_listsLoading = true;
    try {
        if (!lists) throw ApiException(0, u"The contact lists are not available."_s);
        QList<ContactList> read = co_await lists->all();
        if (!self) co_return;
        m_lists = std::move(read);
    } catch (...) {
        if (!self) co_return;
        emit message(u"Couldn’t load lists: "_s + printedError(std::current_exception()));
    }
    m_listsLoading = false;
    emit changed();
}

QCoro::Task<void> ProcessBatchController::createList() {
    if (!m_askName) co_return;
    QPointer<ProcessBatchController> self(this);
    QPointer<ContactListsRepository> lists = m_listsRepo;
    const std::optional<QString> typed = co_await m_askName();
    if (!self || !typed || typed->trimmed().isEmpty()) co_return;
    const QString name = typed->trimmed();
    try {
        if (!lists) throw ApiException(0, u"The contact lists are not available."_s);
        const qint64 id = co_await lists->create(name);
        if (!self) co_return;
        QList<ContactList> read = co_await lists->all();
        if (!self) co_return;
        m_lists = std::move(read);
        m_chosenList = id;
        emit changed();
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, u"Couldn’t create the list: "_s + printedError(thrown),
                                   u"the list “"_s + name + u"”"_s, u"created"_s);
        if (!self) co_return;
        emit message(failure.text());
        if (failure.mayHaveArrived()) {
            // Once the server answers, the lists are read again and the new one chosen if it is there.
            m_listAwaited = name;
            rereadWhenBack();
        }
    }
}

QCoro::Task<void> ProcessBatchController::process() {
    if (m_processing) co_return;
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const QList<qint64> ids = m_ids;
    const std::optional<qint64> listId = m_chosenList;
    m_processing = true;
    m_result.reset();
    emit changed();
    try {
        if (!repo) throw ApiException(0, batchNoService());
        PersonProcessResult r = co_await repo->processBatch(ids, listId);
        if (!self) co_return;
        m_result = std::move(r);
        m_step = doneStep;
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        // Unanswered, it may have been processed; sending it again skips the people already
        // processed, and the list the wizard returns to reads the server afresh.
        const WriteFailure failure(thrown, u"Processing failed: "_s + printedError(thrown), u"the batch"_s,
                                   u"processed"_s);
        if (!self) co_return;
        emit message(failure.text());
    }
    m_processing = false;
    emit changed();
}

QString ProcessBatchController::resultLine() const {
    if (!m_result) return {};
    const PersonProcessResult& r = *m_result;
    QString line = u"%1 processed · %2 matched to a company · %3 without a match"_s.arg(
        formatCount(double(r.processed)), formatCount(double(r.matched)), formatCount(double(r.unmatched)));
    if (r.failed >= 1) line += u" · %1 failed"_s.arg(formatCount(double(r.failed)));
    return line + u"."_s;
}

}  // namespace kelvanto

#include "moc_process_batch_controller.cpp"
