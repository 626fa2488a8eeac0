/*
 * Follows a server-side mapping job from the controller and handles the review of what it
 * produced. Starting a job, or finding one already running, hands over to a timer whose ticks read
 * the job's status until it ends, stalls or can't be reached. m_pollRun numbers the run being
 * followed and is raised when following starts or ends, so a reply belonging to an earlier run is
 * dropped. The review actions change the shown rows of a whole domain first, then send the write,
 * and reload once it is confirmed. After a suspension the controller's coroutines check their
 * QPointer before touching members.
 */
#include "features/person_import/global_contacts/master_contacts_controller.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/widgets/write_sends.h"

#include <QScopeGuard>

// The Global Contact List's auto-map: starting, following the backend's job one status read at a
// time, stopping, giving up on a stalled or unreachable run, and the review of its results.
namespace kelvanto {

using namespace Qt::StringLiterals;
using staged::PremapFilter;

namespace {

// Undo of an automatic link: the domain unlinked (and its company unwatched), then unmapped.
QCoro::Task<void> unlinkAutoLinked(WriteTicket ticket, QPointer<PersonImportRepository> repo, QString number,
                                   QString domain) {
    if (!repo) throw ApiException(0, personImportUnavailable());
    (void)co_await repo->unacceptDomain(ticket, number, domain, true);
    // Looked at again because the repository can be destroyed while the first request is out; the
    // exception then ends the task before the second request.
    if (!repo) throw ApiException(0, personImportUnavailable());
    (void)co_await repo->clearPremap(ticket, domain);
}

// The three fields go together, so a row never keeps a name or kind without its company. Reject
// and undo both pass this to changeShown.
void clearPremapOf(StagedPerson& p) {
    p.premapCompany.reset();
    p.premapName.reset();
    p.premapKind.reset();
}

}  // namespace

// ---- Auto-map ----

QCoro::Task<void> MasterContactsController::startPremap() {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    // Carries the reply from send to onDone; shared because both closures are moved into the
    // write. onDone dereferences it unchecked, so it may only run once a reply has been stored.
    auto job = std::make_shared<std::optional<PremapJob>>();
    WriteSteps steps;
    steps.show = [this] {
        m_premapBusy = true;
        m_interrupted = false;
        emit changed();
    };
    steps.send = [repo, job](WriteTicket ticket) {
        if (!repo) throw ApiException(0, personImportUnavailable());
        return sentInto(repo->startPremap(ticket), job);
    };
    steps.takeBack = [this] { m_premapBusy = false; };
    steps.onDone = [this, job] {
        m_job = **job;
        m_premapBusy = m_job->running;
        // A job that already ended but had work is polled too: with total 12 and running false,
        // the first status read takes the ended path in poll(), which reloads and reports the
        // result. Only total 0 and not running means there was nothing to do.
        if (m_job->total != 0 || m_job->running) {
            startPolling();
        } else {
            say(u"Nothing new to map — every staged domain is already mapped."_s);
            m_premapBusy = false;
        }
    };
    steps.words.couldnt = u"Auto-map failed"_s;
    steps.words.what = u"the auto-map"_s;
    steps.words.done = u"started"_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::unanswered) {
        // It may be running: the status read once the server answers shows which.
        m_premapUnknown = true;
        m_premapBusy = false;
    }
    emit changed();
}

QCoro::Task<void> MasterContactsController::resumePremapIfRunning() {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (!repo) co_return;
    try {
        const PremapJob job = co_await repo->premapStatus();
        // A job that has already ended is ignored, so its result is not announced when the list
        // opens.
        if (!self || !job.running) co_return;
        // Set before startPolling(), which takes its first m_lastDone from m_job.
        m_job = job;
        m_premapBusy = true;
        startPolling();
        emit changed();
    } catch (...) {
        // Not running as far as anyone can tell: nothing to show.
    }
}

// Begins following from a clean state, also when a run was already followed. Raising m_pollRun
// disowns a status read still out, which is why m_pollInFlight can be cleared here. If m_job
// stands at done 40, a first read still at 40 already counts as one stalled tick, provided the job
// is running and not paused.
void MasterContactsController::startPolling() {
    m_pollTimer.stop();
    ++m_pollRun;
    m_pollInFlight = false;
    m_failedPolls = 0;
    m_stalledTicks = 0;
    m_lastDone = m_job ? m_job->done : -1;
    m_interrupted = false;
    m_pollTimer.start(m_pollMs);
}

void MasterContactsController::pollTick() {
    // One status read at a time: a tick while one is out is skipped and counts for nothing.
    if (m_pollInFlight) return;
    spawn(poll(), u"Global Contact List"_s);
}

QCoro::Task<void> MasterContactsController::poll() {
    QPointer<MasterContactsController> done(this);
    // Signals the end of this poll on every way out, including dropped replies and the reloads
    // awaited further down.
    const auto handled = qScopeGuard([done] {
        if (done) emit done->pollHandled();
    });
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    // Remembered before the request goes out and compared after each wait except the final reload.
    const quint64 run = m_pollRun;
    m_pollInFlight = true;
    std::optional<PremapJob> read;
    try {
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        read = co_await repo->premapStatus();
    } catch (...) {
        // Leaves before m_pollInFlight is cleared: once the run has changed, that flag may belong
        // to a read of the newer run.
        if (!self || run != m_pollRun || !m_pollTimer.isActive()) co_return;
        m_pollInFlight = false;
        // Counts failures in a row, since a status read that succeeds sets the count back to zero.
        if (++m_failedPolls >= kFailedPollsThatInterrupt)
            markInterrupted(
                u"Lost contact with the server — the auto-map was interrupted. Re-run to continue where it left off."_s);
        co_return;
    }
    // A reply after the timer was stopped (or restarted) changes nothing.
    if (!self || run != m_pollRun || !m_pollTimer.isActive()) co_return;
    m_pollInFlight = false;
    const PremapJob job = *read;
    m_failedPolls = 0;
    // A paused job is not stalled. Starting from m_lastDone 39, reads of 40, 40 and 41 leave the
    // stall count at 0, 1 and 0.
    if (job.running && !job.paused && job.done == m_lastDone)
        ++m_stalledTicks;
    else
        m_stalledTicks = 0;
    m_lastDone = job.done;
    m_job = job;
    m_premapBusy = job.running;
    emit changed();
    // Brings the rows in step at done counts of 20, 40, 60 and so on; zero is excluded because 0 %
    // 20 is 0 as well. m_pollInFlight is already down, so further ticks run during the reload and
    // may end the run, hence the check after it.
    if (job.done > 0 && job.done % 20 == 0) {
        co_await load();
        if (!self || run != m_pollRun) co_return;
    }
    if (job.running) {
        if (m_stalledTicks >= kStalledTicksThatInterrupt)
            markInterrupted(
                u"Auto-map stalled — it stopped making progress. Re-run to continue where it left off."_s);
        co_return;
    }
    // The run has ended.
    m_pollTimer.stop();
    // Disowns what is still under way for this run, such as an earlier poll waiting for its
    // reload, so the end is handled once.
    ++m_pollRun;
    m_stopping = false;
    co_await load();
    if (!self) co_return;
    // Suggestions come first because they need a decision. With 12 suggested and 30 committed the
    // list moves to the rows to review; with 0 and 30 to the linked ones; with neither the filter
    // stays.
    if (job.suggested > 0)
        m_filter.premap = PremapFilter::toReview;
    else if (job.committed > 0)
        m_filter.premap = PremapFilter::autoLinked;
    regroup();
    if (job.cancelled) {
        say(u"Auto-map stopped: %1 linked, %2 to review so far. Re-run to continue."_s.arg(
            formatCount(double(job.committed)), formatCount(double(job.suggested))));
    } else {
        QString text = u"Auto-map done: %1 linked, %2 to review"_s.arg(formatCount(double(job.committed)),
                                                                       formatCount(double(job.suggested)));
        if (job.unresolved >= 1) text += u", %1 unresolved"_s.arg(formatCount(double(job.unresolved)));
        say(text + u"."_s);
    }
}

// Gives up following without asking the server to stop anything. m_job is kept, so the counts
// reached stay available. An empty text marks the run silently, as a refused stop does.
void MasterContactsController::markInterrupted(const QString& text) {
    m_pollTimer.stop();
    ++m_pollRun;
    m_pollInFlight = false;
    m_premapBusy = false;
    m_stopping = false;
    m_interrupted = true;
    if (!text.isEmpty()) say(text);
    emit changed();
}

QCoro::Task<void> MasterContactsController::cancelPremap() {
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    auto job = std::make_shared<std::optional<PremapJob>>();
    WriteSteps steps;
    steps.show = [this] {
        // Stays on after the stop is accepted, until a poll sees the job ended, the run is marked
        // interrupted or rereadQuietly() learns the job's status.
        m_stopping = true;
        emit changed();
    };
    steps.send = [repo, job](WriteTicket ticket) {
        if (!repo) throw ApiException(0, personImportUnavailable());
        return sentInto(repo->cancelPremap(ticket), job);
    };
    // Refused, the run is no longer followed: "Re-run" continues where it left off.
    steps.takeBack = [this] { markInterrupted(QString()); };
    // The timer keeps running on purpose: a later status read finds the job ended, reloads the
    // rows and reports the totals.
    steps.onDone = [this, job] {
        m_job = **job;
        emit changed();
    };
    steps.words.couldnt = u"Couldn’t stop the auto-map"_s;
    steps.words.what = u"the auto-map"_s;
    steps.words.done = u"stopped"_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    // It may have stopped: the panel stays as it is until a status read shows what happened.
    if (self && outcome == WriteOutcome::unanswered) m_premapUnknown = true;
}

// Clears only what is shown of the job; the timer and the server's job are not touched.
void MasterContactsController::dismissPremap() {
    m_job.reset();
    m_interrupted = false;
    emit changed();
}

QCoro::Task<void> MasterContactsController::acceptSuggestion(StagedPerson person) {
    const QString domain = person.emailDomain();
    const QString number = person.premapCompany.value_or(QString());
    if (domain.isEmpty() || number.isEmpty()) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    // Filled by show and read by takeBack, so both closures share one copy of the earlier rows.
    auto before = std::make_shared<ShownBefore>();
    // Accepting links the whole domain: every person at it shows as linked at once.
    WriteSteps steps;
    steps.show = [this, before, domain] {
        m_rowBusy = true;
        *before = changeShown(idsAtDomain(domain), [](StagedPerson& p) {
            // Rows at the domain that are not suggestions keep their kind.
            if (p.isSuggested()) p.premapKind = u"committed"_s;
        });
    };
    steps.send = [repo, number, domain, name = person.premapName](WriteTicket ticket) {
        if (!repo) throw ApiException(0, personImportUnavailable());
        return sentAlone(repo->acceptDomain(ticket, number, domain, name));
    };
    steps.takeBack = [this, before] { takeBackShown(*before); };
    steps.words.couldnt = u"Couldn’t accept"_s;
    steps.words.what = u"the suggestion"_s;
    steps.words.done = u"accepted"_s;
    steps.words.doneText =
        u"Linked "_s + domain + u" → "_s + person.premapDisplay().value_or(number) + u"."_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    // Only a confirmed write is followed by a reload here. m_rowBusy is lowered afterwards
    // whatever the outcome.
    if (self && outcome == WriteOutcome::done) co_await load();
    if (!self) co_return;
    m_rowBusy = false;
    emit changed();
}

QCoro::Task<void> MasterContactsController::rejectSuggestion(StagedPerson person) {
    const QString domain = person.emailDomain();
    if (domain.isEmpty()) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    auto before = std::make_shared<ShownBefore>();
    auto cleared = std::make_shared<std::optional<qint64>>();
    // Rejecting returns every person at the domain to unmapped, shown at once.
    WriteSteps steps;
    steps.show = [this, before, domain] {
        m_rowBusy = true;
        *before = changeShown(idsAtDomain(domain), clearPremapOf);
    };
    steps.send = [repo, domain, cleared](WriteTicket ticket) {
        if (!repo) throw ApiException(0, personImportUnavailable());
        return sentInto(repo->clearPremap(ticket, domain), cleared);
    };
    steps.takeBack = [this, before] { takeBackShown(*before); };
    steps.onDone = [this, domain, cleared] {
        QString text = u"Rejected — "_s + domain + u" returned to unmapped"_s;
        // The number is added from two people on: a count of 1 gives no suffix, a count of 3 gives
        // " (3 contacts)".
        if (**cleared >= 2) text += u" (%1 contacts)"_s.arg(formatCount(double(**cleared)));
        say(text + u"."_s);
    };
    steps.words.couldnt = u"Couldn’t reject"_s;
    steps.words.what = u"the suggestion"_s;
    steps.words.done = u"rejected"_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    if (self && outcome == WriteOutcome::done) co_await load();
    if (!self) co_return;
    m_rowBusy = false;
    emit changed();
}

QCoro::Task<void> MasterContactsController::undoAutoLink(StagedPerson person) {
    const QString domain = person.emailDomain();
    // Read from the copy passed in, because show clears the company on the shown rows before the
    // request needs it.
    const QString number = person.premapCompany.value_or(QString());
    if (domain.isEmpty() || number.isEmpty()) co_return;
    QPointer<MasterContactsController> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    auto before = std::make_shared<ShownBefore>();
    WriteSteps steps;
    steps.show = [this, before, domain] {
        m_rowBusy = true;
        *before = changeShown(idsAtDomain(domain), clearPremapOf);
    };
    steps.send = [repo, number, domain](WriteTicket ticket) {
        // Both requests go out under this one ticket, so the write counts as done only when the
        // second has succeeded too.
        return unlinkAutoLinked(ticket, repo, number, domain);
    };
    steps.takeBack = [this, before] { takeBackShown(*before); };
    steps.words.couldnt = u"Couldn’t undo"_s;
    steps.words.what = u"the link"_s;
    steps.words.done = u"undone"_s;
    steps.words.doneText = u"Unlinked "_s + domain + u" — back to unmapped."_s;
    const WriteOutcome outcome = co_await write(std::move(steps));
    if (self && outcome == WriteOutcome::done) co_await load();
    if (!self) co_return;
    m_rowBusy = false;
    emit changed();
}

}  // namespace kelvanto
