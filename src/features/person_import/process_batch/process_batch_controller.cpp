/*
 * Drives a batch of staged people through four steps: roll the batch up by domain, link unmatched
 * domains to companies, choose a contact list, then process and report. Reads fill the shared
 * state directly, while writes go through write(), which hands runWrite a set of hooks: show
 * changes the state, send makes the request, takeBack reverts and onDone applies the answer. A
 * write left without an answer is settled by rereadQuietly(), which compares what the server now
 * holds with the state shown. The coroutines keep a QPointer to the controller, because it may be
 * destroyed while they are suspended.
 */
#include "features/person_import/process_batch/process_batch_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/util/plural.h"
#include "core/widgets/write_sends.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

QString batchNoService() {
    return personImportUnavailable();
}

QString listsUnavailable() {
    return u"The contact lists are not available."_s;
}

// A free coroutine taking its arguments by value, so they live in its own frame while the request
// is suspended. The new list's id goes into the shared slot, where createList() picks it up after
// the write.
QCoro::Task<void> createNamedList(WriteTicket ticket, QPointer<ContactListsRepository> lists, QString name,
                                  std::shared_ptr<std::optional<qint64>> made) {
    if (!lists) throw ApiException(0, listsUnavailable());
    *made = co_await lists->create(ticket, name);
}

// The banner's word for an auto-match that had no answer: it may have linked some domains.
QString autoMatchUnanswered() {
    // rereadQuietly() compares the shown message with this text to know whether to clear it, so
    // both places must build it through this one function.
    return mayHaveBeenText(u"the auto-match"_s, u"done"_s);
}

}  // namespace

// Only stores its arguments; nothing is read until loadAggregate() runs. The repositories are held
// as QPointers, so they are not owned here and are tested again before use.
ProcessBatchController::ProcessBatchController(QList<qint64> ids, QPointer<PersonImportRepository> repository,
                                               QPointer<ContactListsRepository> lists, QObject* parent)
    : QObject(parent), m_ids(std::move(ids)), m_repo(std::move(repository)), m_listsRepo(std::move(lists)) {}

// ---- Step 1 ----

QCoro::Task<void> ProcessBatchController::loadAggregate() {
    // Everything needed across the await is copied into locals first. After the await, self is
    // tested before a member is touched, on the failure path as well as on success.
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const QList<qint64> ids = m_ids;
    m_loading = true;
    m_error = nullptr;
    emit changed();
    try {
        // Thrown inside the try, so a missing repository ends up in m_error just as a failed read
        // does.
        if (!repo) throw ApiException(0, batchNoService());
        BatchAggregate read = co_await repo->aggregate(ids);
        if (!self) co_return;
        m_aggregate = std::move(read);
    } catch (...) {
        if (!self) co_return;
        // A roll-up from an earlier load stays in m_aggregate, but forward() refuses to leave the
        // first step while m_error is set.
        m_error = std::current_exception();
    }
    m_loading = false;
    emit changed();
}

// The domain total is the sum of three groups. With 3 matched, 2 unmatched and 1 skipped it says 6
// domains, then 3 that already match, 2 that need Companies House and 1 that will be skipped. The
// last sentence is left out when nothing is skipped.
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
        // The first step can be left only with a roll-up that is present, not being reloaded and
        // not followed by a failed reload.
        if (!m_aggregate || m_loading || m_error) return;
        if (hasUnmatched()) {
            m_step = validateStep;
            emit changed();
            // The step is shown before the auto-match starts. Coming back here later spawns it
            // again, but autoMatch() returns at once when it has already been attempted.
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
        // Mirrors forward(): a batch with nothing unmatched skipped the validate step on the way
        // in, so it skips it on the way back too. From the first and the done step, back() does
        // nothing.
        m_step = hasUnmatched() ? validateStep : companiesStep;
    } else {
        return;
    }
    emit changed();
}

void ProcessBatchController::enterListStep() {
    m_step = listStep;
    emit changed();
    // Lists already read are kept when the step is entered again. After a first load that failed
    // m_lists is still empty, so entering again makes another attempt.
    if (!m_lists) spawn(loadLists(), u"Process contacts"_s);
}

// ---- Writes, and reading again after one left unanswered ----

std::function<QCoro::Task<bool>()> ProcessBatchController::rereader() {
    QPointer<ProcessBatchController> self(this);
    return [self]() -> QCoro::Task<bool> {
        // The outer lambda is a plain function that returns a task, not a coroutine itself. A
        // coroutine lambda would read its captures from the closure object, which could be gone by
        // the time it resumes; the inner one captures nothing.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
}

// The one way to the server for the writes here. A write that brings no reread of its own gets
// rereadQuietly(), and its texts reach the screen through message() only while the controller
// exists.
QCoro::Task<WriteOutcome> ProcessBatchController::write(WriteSteps steps) {
    QPointer<ProcessBatchController> self(this);
    if (!steps.reread) steps.reread = rereader();
    SayText say = [self](const QString& text) {
        if (self) emit self->message(text);
    };
    co_return co_await runWrite(this, std::move(say), std::move(steps));
}

// Snapshot of what a write can change for one domain, to be restored by putBack(). An empty match
// means the domain had no entry in m_matches. Hints are left out because the per-domain writes do
// not touch them.
ProcessBatchController::DomainState ProcessBatchController::stateOf(const QString& domain) const {
    DomainState state;
    state.accepted = m_accepted.contains(domain);
    state.notFound = m_notFound.contains(domain);
    state.autoMatched = m_autoMatched.contains(domain);
    if (const auto it = m_matches.constFind(domain); it != m_matches.cend()) state.match = *it;
    return state;
}

// Restores a single domain and sets each flag in both directions, so whatever show added is
// removed and whatever it removed returns. Changes made to other domains while the write was under
// way are kept.
void ProcessBatchController::putBack(const QString& domain, const DomainState& state) {
    const auto set = [&domain](QSet<QString>& in, bool on) {
        if (on)
            in.insert(domain);
        else
            in.remove(domain);
    };
    set(m_accepted, state.accepted);
    set(m_notFound, state.notFound);
    set(m_autoMatched, state.autoMatched);
    if (state.match)
        m_matches.insert(domain, *state.match);
    else
        m_matches.remove(domain);
    emit changed();
}

// Returns true only when every read it needed succeeded. The order matters: the fate of an
// unanswered processing run is settled first, then the domain cards, then a list whose creation is
// still open.
QCoro::Task<bool> ProcessBatchController::rereadQuietly() {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    QPointer<ContactListsRepository> lists = m_listsRepo;
    const QList<qint64> ids = m_ids;
    if (!repo) co_return false;
    if (m_processingUnknown) {
        // Success clears m_processingUnknown, so if the roll-up read below fails, the next call
        // does not read the staging list again.
        const bool answered = co_await rereadProcessing();
        if (!self || !answered) co_return false;
    }
    std::optional<BatchAggregate> read;
    try {
        read = co_await repo->aggregate(ids);
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    // With no roll-up yet, this read stands in for loadAggregate() and clears its error and
    // loading state.
    if (!m_aggregate) {
        m_aggregate = std::move(read);
        m_error = nullptr;
        m_loading = false;
    } else {
        // The cards stay those of the first roll-up; each shows as linked what the server now
        // matches to a company, and as open again what it does not.
        QHash<QString, DomainMatch> matchedNow;
        for (const DomainMatch& m : std::as_const(read->matched)) matchedNow.insert(m.domain, m);
        // Say the first roll-up left a, b and c unmatched, b was accepted since, and the server
        // now matches only a: a becomes linked, b opens again and c stays as it was. A domain
        // already accepted and still matched keeps its entry, including its watchAdded.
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
    // The cards now show what the auto-match left: its "may have been" goes with them.
    if (m_autoMessage == autoMatchUnanswered()) m_autoMessage.reset();
    emit changed();
    // m_listAwaited is set when a create is sent and cleared when it is done or taken back. If
    // this read fails the name stays set, so the next call looks for the list again.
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
        // Cleared whether or not the name was found: the lists have been read, so the question is
        // settled. If several lists bear the name, the last one in the order read is chosen.
        m_listAwaited.reset();
        emit changed();
    }
    co_return true;
}

// Works out from the staging list what became of a run that had no answer. Returns false, changing
// nothing, when the list cannot be read.
QCoro::Task<bool> ProcessBatchController::rereadProcessing() {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (!repo) co_return false;
    std::optional<PersonImportListing> listing;
    try {
        listing = co_await repo->listStaged();
    } catch (...) {
        co_return false;
    }
    if (!self) co_return false;
    const QSet<qint64> batch(m_ids.cbegin(), m_ids.cend());
    PersonProcessResult seen;
    bool stillStaged = false;
    qint64 found = 0;
    for (const StagedPerson& p : std::as_const(listing->rows)) {
        if (!batch.contains(p.id)) continue;
        ++found;
        // One batch row still staged is enough to treat the whole run as not having arrived.
        if (p.status == PersonImportStatus::staged) stillStaged = true;
        if (p.status == PersonImportStatus::processed) {
            ++seen.processed;
            if (p.companyNumber && !p.companyNumber->isEmpty()) ++seen.matched;
        } else if (p.status == PersonImportStatus::failed) {
            ++seen.failed;
        }
    }
    // Both outcomes end the busy state: either the report is shown or process() can be started
    // again.
    m_processingUnknown = false;
    m_processing = false;
    // found guards the case where no row of the batch is in the listing, which would otherwise
    // pass for a finished run because nothing is staged. For 5 ids with 4 processed, 3 of them
    // with a company number, and 1 failed, unmatched is 5 - 3 - 1 = 1.
    if (!stillStaged && found > 0) {
        // It was processed: the report as the staging list tells it.
        seen.unmatched = qint64(m_ids.size()) - seen.matched - seen.failed;
        m_result = seen;
        m_step = doneStep;
    }
    // Otherwise it did not arrive: "Process batch" is offered again.
    emit changed();
    co_return true;
}

// ---- Step 2 ----

void ProcessBatchController::link(const QString& domain, const AcceptedMatch& match) {
    // Accepted and not found exclude each other, so linking clears the other mark. An existing
    // match is replaced. No changed() is emitted here; the callers do that once their own updates
    // are complete.
    m_accepted.insert(domain);
    m_notFound.remove(domain);
    m_matches.insert(domain, match);
}

QCoro::Task<void> ProcessBatchController::autoMatch() {
    // Runs once per batch unless retryAutoMatch() clears the flag, and never twice at the same
    // time.
    if (m_autoAttempted || m_autoRunning || !m_aggregate) co_return;
    QStringList domains;
    // Domains already accepted or marked as not found are not sent, so the auto-match does not
    // override a decision made by hand.
    for (const DomainUnmatched& u : m_aggregate->unmatched)
        if (!m_accepted.contains(u.domain) && !m_notFound.contains(u.domain)) domains.append(u.domain);
    if (domains.isEmpty()) {
        m_autoAttempted = true;
        emit changed();
        co_return;
    }
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    // Shared between the send and onDone hooks: the answer is put here by the one and read by the
    // other, independently of this coroutine's frame.
    auto resolved = std::make_shared<std::optional<AutoResolveResult>>();
    // Auto-match stores what it resolves: a write, whose answer links the domains it resolved.
    WriteSteps steps;
    steps.show = [this] {
        m_autoRunning = true;
        m_autoMessage.reset();
        emit changed();
    };
    steps.send = [repo, domains, resolved](WriteTicket ticket) {
        if (!repo) throw ApiException(0, batchNoService());
        return sentInto(repo->autoResolve(ticket, domains), resolved);
    };
    steps.takeBack = [this] { m_autoMessage = u"Auto-match unavailable — search manually below."_s; };
    // The number sent is captured as a value for the message: 2 resolved out of 5 sent reads as 2
    // of 5 domains. The new links are announced by the changed() at the end of autoMatch().
    steps.onDone = [this, resolved, sentCount = qint64(domains.size())] {
        const AutoResolveResult& r = **resolved;
        for (const AutoResolvedDomain& d : r.resolved) {
            link(d.domain, AcceptedMatch{d.companyNumber, d.companyName, d.watchAdded});
            m_autoMatched.insert(d.domain);
        }
        for (auto it = r.hints.begin(); it != r.hints.end(); ++it) m_hints.insert(it.key(), it.value());
        m_autoMessage = r.resolved.isEmpty()
                            ? u"No confident matches — search the rest below."_s
                            : u"Auto-matched "_s + formatCount(double(r.resolved.size())) + u" of "_s +
                                  countOf(sentCount, u"domain", u"domains") + u". Check the rest below."_s;
    };
    steps.words.couldnt = u"Couldn’t auto-match"_s;
    steps.words.what = u"the auto-match"_s;
    steps.words.done = u"done"_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    if (!self) co_return;
    // Unanswered, it may have linked some domains: the cards show which once the server answers.
    if (outcome == WriteOutcome::unanswered) m_autoMessage = autoMatchUnanswered();
    m_autoRunning = false;
    // Set after a failure too, so stepping back and forward does not send the request again; only
    // a retry does.
    m_autoAttempted = true;
    emit changed();
}

// The flag must be cleared first, or autoMatch() would return at once. It collects the domains
// afresh, so links and marks made since the last attempt are respected.
QCoro::Task<void> ProcessBatchController::retryAutoMatch() {
    if (m_autoRunning) co_return;
    m_autoAttempted = false;
    co_await autoMatch();
}

// Shows the link before the server has answered. The snapshot is taken inside show, just before
// the change, so that takeBack restores the state as it was at that moment.
QCoro::Task<void> ProcessBatchController::acceptCandidate(QString domain, ChCandidate candidate) {
    QPointer<PersonImportRepository> repo = m_repo;
    auto before = std::make_shared<DomainState>();
    auto accepted = std::make_shared<std::optional<AcceptDomainResult>>();
    WriteSteps steps;
    steps.show = [this, before, domain, candidate] {
        *before = stateOf(domain);
        link(domain, AcceptedMatch{candidate.companyNumber, candidate.title, false});
        emit changed();
    };
    steps.send = [repo, domain, candidate, accepted](WriteTicket ticket) {
        if (!repo) throw ApiException(0, batchNoService());
        return sentInto(repo->acceptDomain(ticket, candidate.companyNumber, domain, candidate.title),
                        accepted);
    };
    steps.takeBack = [this, before, domain] { putBack(domain, *before); };
    steps.onDone = [this, domain, candidate, accepted] {
        // Whether a watch was added is known only from the answer, so the link starts with false
        // and is corrected here. The entry is looked up again because it may have been removed in
        // the meantime.
        if (const auto it = m_matches.find(domain); it != m_matches.end())
            it->watchAdded = (*accepted)->watchAdded;
        emit changed();
        emit message(u"Linked "_s + domain + u" → "_s + candidate.title);
    };
    steps.words.couldnt = u"Couldn’t accept"_s;
    steps.words.what = u"the match"_s;
    steps.words.done = u"saved"_s;
    co_await write(std::move(steps));
}

// Marks the domain at once and lifts its accepted flag, but leaves its m_matches entry in place.
QCoro::Task<void> ProcessBatchController::markNotFound(QString domain) {
    QPointer<PersonImportRepository> repo = m_repo;
    auto before = std::make_shared<DomainState>();
    WriteSteps steps;
    steps.show = [this, before, domain] {
        *before = stateOf(domain);
        m_notFound.insert(domain);
        m_accepted.remove(domain);
        emit changed();
    };
    steps.send = [repo, domain](WriteTicket ticket) {
        if (!repo) throw ApiException(0, batchNoService());
        return repo->markNotFound(ticket, {domain});
    };
    steps.takeBack = [this, before, domain] { putBack(domain, *before); };
    steps.words.couldnt = u"Couldn’t mark as not found"_s;
    steps.words.what = u"the domain"_s;
    steps.words.done = u"marked “company not found”"_s;
    steps.words.doneText = domain + u" marked “company not found”."_s;
    co_await write(std::move(steps));
}

// Reverses either decision on a domain. Lifting a not-found mark is sent straight away; unlinking
// a company first asks what to do about the watch.
QCoro::Task<void> ProcessBatchController::undo(QString domain) {
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    auto before = std::make_shared<DomainState>();
    WriteSteps steps;
    steps.takeBack = [this, before, domain] { putBack(domain, *before); };
    steps.words.couldnt = u"Couldn’t undo"_s;
    steps.words.what = u"the undo"_s;
    steps.words.done = u"done"_s;
    // Tested before the match, because a domain marked as not found can still have an entry in
    // m_matches.
    if (m_notFound.contains(domain)) {
        steps.show = [this, before, domain] {
            *before = stateOf(domain);
            m_notFound.remove(domain);
            emit changed();
        };
        steps.send = [repo, domain](WriteTicket ticket) {
            if (!repo) throw ApiException(0, batchNoService());
            return repo->unmarkNotFound(ticket, {domain});
        };
        steps.words.doneText = domain + u" restored — search again."_s;
        co_await write(std::move(steps));
        co_return;
    }
    if (!m_matches.contains(domain)) co_return;
    // Copied before the question is asked, since m_matches may change while the answer is awaited;
    // the request and the message then name the company that was asked about.
    const AcceptedMatch match = m_matches.value(domain);
    if (!m_askUndo) co_return;
    const std::optional<bool> removeWatch = co_await m_askUndo(domain, match.companyName, match.watchAdded);
    // This tests whether there is an answer, not what it is. An empty optional cancels the undo,
    // while an answer of false goes on to unlink and keeps the watch.
    if (!self || !removeWatch) co_return;
    auto undone = std::make_shared<std::optional<UnacceptDomainResult>>();
    steps.show = [this, before, domain] {
        *before = stateOf(domain);
        m_accepted.remove(domain);
        m_autoMatched.remove(domain);
        m_matches.remove(domain);
        emit changed();
    };
    steps.send = [repo, domain, number = match.companyNumber, remove = *removeWatch,
                  undone](WriteTicket ticket) {
        if (!repo) throw ApiException(0, batchNoService());
        return sentInto(repo->unacceptDomain(ticket, number, domain, remove), undone);
    };
    steps.onDone = [this, domain, name = match.companyName, undone] {
        emit message((*undone)->watchRemoved ? domain + u" unlinked and "_s + name + u" unwatched."_s
                                             : QString(domain + u" unlinked — search again."_s));
    };
    co_await write(std::move(steps));
}

// ---- Step 3 ----

void ProcessBatchController::chooseList(std::optional<qint64> listId) {
    // Choosing the same list again emits nothing. An empty optional is a valid value and means no
    // list is chosen.
    if (m_chosenList == listId) return;
    m_chosenList = listId;
    emit changed();
}

// A second call during a load returns at once. On failure the lists read earlier, if any, stay in
// m_lists beside the error.
QCoro::Task<void> ProcessBatchController::loadLists() {
    if (m_listsLoading) co_return;
    QPointer<ProcessBatchController> self(this);
    QPointer<ContactListsRepository> lists = m_listsRepo;
    m_listsLoading = true;
    m_listsError = nullptr;
    emit changed();
    try {
        if (!lists) throw ApiException(0, u"The contact lists are not available."_s);
        QList<ContactList> read = co_await lists->all();
        if (!self) co_return;
        m_lists = std::move(read);
    } catch (...) {
        if (!self) co_return;
        // Said on the step itself, with Retry: the step cannot go on without the lists.
        m_listsError = std::current_exception();
    }
    m_listsLoading = false;
    emit changed();
}

QCoro::Task<void> ProcessBatchController::createList() {
    if (!m_askName) co_return;
    QPointer<ProcessBatchController> self(this);
    QPointer<ContactListsRepository> lists = m_listsRepo;
    const std::optional<QString> typed = co_await m_askName();
    // A cancelled question and a name of nothing but spaces both end here, before anything is
    // sent.
    if (!self || !typed || typed->trimmed().isEmpty()) co_return;
    const QString name = typed->trimmed();
    auto made = std::make_shared<std::optional<qint64>>();
    WriteSteps steps;
    // Once the server answers after no answer came, the lists are read again and the new one
    // chosen if it is there.
    steps.show = [this, name] { m_listAwaited = name; };
    steps.send = [lists, name, made](WriteTicket ticket) {
        return createNamedList(ticket, lists, name, made);
    };
    steps.takeBack = [this] { m_listAwaited.reset(); };
    steps.words.couldnt = u"Couldn’t create the list"_s;
    steps.words.what = u"the list “"_s + name + u"”"_s;
    steps.words.done = u"created"_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    // For an unanswered create m_listAwaited is deliberately still set at this point, as
    // rereadQuietly() uses it to find and choose the list.
    if (!self || outcome != WriteOutcome::done) co_return;
    m_listAwaited.reset();
    // Chosen from the returned id before the lists are read again, so the choice holds even if
    // that read fails.
    m_chosenList = **made;
    emit changed();
    // The new list among the others: a read, which failing leaves the lists as they were.
    QList<ContactList> read;
    try {
        if (!lists) throw ApiException(0, listsUnavailable());
        read = co_await lists->all();
    } catch (...) {
        if (self)
            emit message(u"Couldn’t load lists: "_s + plainFailureReason(std::current_exception()) + u"."_s);
        co_return;
    }
    if (!self) co_return;
    m_lists = std::move(read);
    emit changed();
}

QCoro::Task<void> ProcessBatchController::process() {
    // Also blocks a second run after an unanswered one, since m_processing then stays true until
    // rereadProcessing() clears it.
    if (m_processing) co_return;
    QPointer<ProcessBatchController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    const QList<qint64> ids = m_ids;
    // The ids and the list are fixed when the run starts; choosing another list while it is under
    // way does not alter the request.
    const std::optional<qint64> listId = m_chosenList;
    auto processed = std::make_shared<std::optional<PersonProcessResult>>();
    WriteSteps steps;
    steps.show = [this] {
        m_processing = true;
        m_result.reset();
        emit changed();
    };
    steps.send = [repo, ids, listId, processed](WriteTicket ticket) {
        if (!repo) throw ApiException(0, batchNoService());
        return sentInto(repo->processBatch(ticket, ids, listId), processed);
    };
    steps.takeBack = [this] { m_processing = false; };
    steps.onDone = [this, processed] {
        m_result = **processed;
        m_step = doneStep;
        m_processing = false;
    };
    steps.words.couldnt = u"Processing failed"_s;
    steps.words.what = u"the batch"_s;
    steps.words.done = u"processed"_s;
    // Unanswered, it may have been processed: the step stays busy, offering no second run, until
    // the staging list read once the server answers shows whether it was.
    const WriteOutcome outcome = co_await write(std::move(steps));
    if (!self) co_return;
    // Makes the next rereadQuietly() consult the staging list before anything else. The changed()
    // that follows serves all outcomes, as neither takeBack nor onDone emits it.
    if (outcome == WriteOutcome::unanswered) m_processingUnknown = true;
    emit changed();
}

// With 12 processed, 9 matched and 3 unmatched the line gives those three counts and ends with a
// full stop. A failed count is added before the stop only when it is at least 1.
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
