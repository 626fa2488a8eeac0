// The import service itself: its making and ending, its progress snapshots and counts, and the
// one turn of import work it shares with every other service.
#include "features/import/data/import_service.h"

#include "core/util/clock.h"
#include "features/import/data/import_work_turn.h"

namespace kelvanto {

// One instance for the whole program, made on first use. Services find each other only through it,
// so `busy` and `holder` must be changed together.
ImportWorkTurn& ImportWorkTurn::instance() {
    static ImportWorkTurn turn;
    return turn;
}

// The look-up is built from the members, since the parameters have been moved from by then.
// Members are initialised in declaration order, so m_companies and m_waits must stay declared
// before m_lookup.
ImportService::ImportService(std::shared_ptr<CompanyRepository> companies,
                             QPointer<BackendOracleImportRepository> store,
                             std::shared_ptr<ImportWaits> waits, std::shared_ptr<KeepAwake> keepAwake,
                             QObject* parent)
    : QObject(parent),
      m_companies(std::move(companies)),
      m_store(std::move(store)),
      m_waits(std::move(waits)),
      m_keepAwake(std::move(keepAwake)),
      m_lookup(std::make_unique<ImportRowLookup>(m_companies, m_waits)) {
    connect(m_lookup.get(), &ImportRowLookup::waitingChanged, this,
            [this](bool waiting) { emitSnapshot(std::nullopt, std::nullopt, waiting); });
    QPointer<BackendOracleImportRepository> st = m_store;
    if (m_store) {
        // Rows added or filed while a run goes on count at once, however few.
        const auto recount = [this] {
            // Outside a run nothing is recounted here; refreshProgress does that on request.
            if (!m_running) return;
            seedCounts();
            emitSnapshot();
        };
        connect(m_store.data(), &BackendOracleImportRepository::bulkApplied, this, recount);
        connect(m_store.data(), &BackendOracleImportRepository::rowsRemoved, this, recount);
    }
    m_lookup->setCreditsSaver([st](qint64 used) -> QCoro::Task<void> {
        if (!st) co_return;
        co_await st->whenWritable();
        if (!st) co_return;
        // Loaded after the wait, so the saved copy builds on the job as it stands now and changes
        // only its time and credits.
        const std::optional<ImportJob> job = st->loadJob();
        if (!job) co_return;
        ImportJob changed = job->copyWith({.updatedAt = Clock::now(), .hunterCreditsUsed = used});
        co_await st->saveJob(changed);
    });
}

// A service destroyed in mid-work must give the turn back here: its suspended passes find it gone
// and return without releasing, and other services would wait for ever.
ImportService::~ImportService() {
    if (m_holdsTurn) releaseTurn();
}

// The flag stops work under way and can be cleared by a later pass; the counter only grows, so a
// run asked for earlier can tell that a pause came since.
void ImportService::pause() {
    ++m_pauses;
    m_lookup->setPauseRequested(true);
}

void ImportService::dispose() {
    m_disposed = true;
    m_watchdog.reset();
}

void ImportService::startWatchdog() {
    m_watchdog = m_waits->every(kWatchdogTick, [this] {
        if (!m_running) return;
        // Looked at only on a tick, so a stall shows up to 30 s late: at exactly 180 s without
        // progress it is not one yet. A snapshot goes out only when the answer changes.
        const bool stalled = m_waits->nowMs() - m_lastProgress > kStallAfter.count();
        if (stalled == m_stalled) return;
        m_stalled = stalled;
        emitSnapshot();
    });
}

// Clears the stall without telling listeners, so callers send a snapshot afterwards.
void ImportService::noteProgress() {
    m_lastProgress = m_waits->nowMs();
    m_stalled = false;
}

// The figures are copied at the time of the call, so a snapshot delivered later still shows that
// moment.
void ImportService::emitSnapshot(std::optional<QString> currentName, std::optional<QString> stoppedError,
                                 bool waiting) {
    if (m_disposed) return;
    ImportProgress p;
    p.total = m_rowCount;
    p.done = m_counts.value(ImportStatus::done);
    p.needsReview = m_counts.value(ImportStatus::needsReview);
    p.failed = m_counts.value(ImportStatus::failed);
    p.retriable = m_counts.value(ImportStatus::retriable);
    p.duplicate = m_counts.value(ImportStatus::duplicate);
    p.skipped = m_counts.value(ImportStatus::skipped);
    for (auto it = m_counts.cbegin(); it != m_counts.cend(); ++it)
        if (isProcessedStatus(it.key())) p.processed += it.value();
    p.creditsUsed = m_lookup->creditsUsed();
    p.currentName = std::move(currentName);
    p.running = m_running;
    p.waiting = waiting;
    p.stalled = m_stalled;
    p.stoppedError = std::move(stoppedError);
    // Listeners hear of it on the next turn of the loop, never inside the call that caused it.
    QMetaObject::invokeMethod(
        this,
        [this, p] {
            // Checked again because dispose() may come between queueing and delivery. If the
            // service is destroyed first, Qt drops the queued call.
            if (!m_disposed) emit progress(p);
        },
        Qt::QueuedConnection);
}

// Without a store or a stored job all counts end at zero. During a run the look-up's own credit
// total is left alone.
void ImportService::seedCounts() {
    m_counts.clear();
    m_rowCount = 0;
    if (!m_store) return;
    const std::optional<ImportJob> job = m_store->loadJob();
    // Outside a run the credits shown are the stored job's: none after a clear or a restore.
    if (!m_running) m_lookup->setCreditsUsed(job ? job->hunterCreditsUsed : 0);
    if (!job) return;
    // Kept by the store as it writes: nothing here walks the rows.
    BackendOracleImportRepository::StatusCounts counts = m_store->statusCounts(job->total);
    m_rowCount = counts.rows;
    m_counts = std::move(counts.byStatus);
}

// Moves one row between statuses without a recount: with one failed row, bump(failed, done)
// removes the failed entry and adds one to done. Without `from`, the row is only added.
void ImportService::bump(std::optional<ImportStatus> from, ImportStatus to) {
    if (from) {
        if (--m_counts[*from] <= 0) m_counts.remove(*from);
    }
    ++m_counts[to];
}

void ImportService::refreshProgress() {
    if (m_running) return;
    seedCounts();
    emitSnapshot();
}

// ---- The turn of import work ----

QCoro::Task<void> ImportService::acquireTurn() {
    // The service may be destroyed while it waits. The return then looks like success, so callers
    // must check their own pointer before touching members.
    QPointer<ImportService> self(this);
    ImportWorkTurn& turn = ImportWorkTurn::instance();
    // A loop, because wakeAll wakes every waiter and the first to resume takes the turn; the
    // others find it busy and wait again.
    while (turn.busy) {
        co_await turn.waiting.wait();
        if (!self) co_return;
    }
    turn.busy = true;
    turn.holder = this;
    m_holdsTurn = true;
}

void ImportService::releaseTurn() {
    m_holdsTurn = false;
    ImportWorkTurn& turn = ImportWorkTurn::instance();
    // Cleared before the wake, since waiters test `busy` as they resume.
    turn.busy = false;
    turn.holder = nullptr;
    turn.waiting.wakeAll();
}

// Only asks the holder to stop and does not wait for it; stopAllWork does the waiting.
void ImportService::stopOthers() {
    ImportWorkTurn& turn = ImportWorkTurn::instance();
    if (turn.holder && turn.holder != this) {
        turn.holder->pause();
        turn.holder->cancelFetchDomains();
    }
}

QCoro::Task<void> ImportService::stopAllWork() {
    QPointer<ImportService> self(this);
    // Sets the flag directly instead of calling pause(), so this service's pause count stays as it
    // was and a new import that stops the old work is not held back by its own stop.
    m_lookup->setPauseRequested(true);
    cancelFetchDomains();
    stopOthers();
    ImportWorkTurn& turn = ImportWorkTurn::instance();
    while (self && (m_running || m_fetching || turn.busy)) co_await turn.waiting.wait();
}

QCoro::Task<void> ImportService::stopAndWait() {
    ++m_pauses;  // a run asked for before this does not begin either
    co_await stopAllWork();
}

QCoro::Task<void> ImportService::whenIdle() {
    // Static and built on the shared turn alone, so it needs no live service. It does not take the
    // turn, so other work may begin once it completes.
    ImportWorkTurn& turn = ImportWorkTurn::instance();
    while (turn.busy) co_await turn.waiting.wait();
}

}  // namespace kelvanto

#include "moc_import_service.cpp"
