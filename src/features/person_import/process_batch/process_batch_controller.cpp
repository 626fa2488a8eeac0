#include "features/person_import/process_batch/process_batch_controller.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/util/plural.h"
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
        if (!self) co_return;
        m_autoMessage = u"Auto-match unavailable — search manually below."_s;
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
    const AcceptDomainResult r = co_await repo->acceptDomain(candidate.companyNumber, domain, name);
    if (!self) co_return;
    link(domain, AcceptedMatch{candidate.companyNumber, candidate.title, r.watchAdded});
    emit changed();
    emit message(u"Linked "_s + domain + u" → "_s + candidate.title);
}

QCoro::Task<void> ProcessBatchController::markNotFound(QString domain) {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (!repo) throw ApiException(0, batchNoService());
    const QStringList domains{domain};
    co_await repo->markNotFound(domains);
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
            if (self) emit message(u"Couldn’t undo: "_s + printedError(std::current_exception()));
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
        if (self) emit message(u"Couldn’t undo: "_s + printedError(std::current_exception()));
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
        if (self) emit message(u"Couldn’t create the list: "_s + printedError(std::current_exception()));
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
        if (!self) co_return;
        emit message(u"Processing failed: "_s + printedError(std::current_exception()));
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
