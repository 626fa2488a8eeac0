#include "features/import/data/import_service.h"

#include "core/api/api_exception.h"
#include "core/util/clock.h"
#include "core/util/worker_thread.h"
#include "features/import/data/import_wait_list.h"

#include <QTimer>

#include <algorithm>

namespace kelvanto {

namespace {

// The one turn of import work in the program: a run or a pass of any service holds it.
struct WorkTurn {
    static WorkTurn& instance() {
        static WorkTurn turn;
        return turn;
    }
    bool busy = false;
    QPointer<ImportService> holder;
    ImportWaitList waiting;  // woken whenever the turn comes free
};

QString errorText(std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const ApiException& a) {
        return a.toString();
    } catch (const std::exception& x) {
        return QString::fromUtf8(x.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

}  // namespace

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
    if (m_store)
        connect(m_store.data(), &BackendOracleImportRepository::bulkApplied, this, [this] {
            // Rows added or filed while a run goes on count at once.
            if (!m_running) return;
            seedCounts();
            emitSnapshot();
        });
    m_lookup->setCreditsSaver([st](qint64 used) -> QCoro::Task<void> {
        if (!st) co_return;
        co_await st->whenWritable();
        if (!st) co_return;
        const std::optional<ImportJob> job = st->loadJob();
        if (!job) co_return;
        ImportJob changed = job->copyWith({.updatedAt = Clock::now(), .hunterCreditsUsed = used});
        co_await st->saveJob(changed);
    });
}

ImportService::~ImportService() {
    if (m_holdsTurn) releaseTurn();
}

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
        const bool stalled = m_waits->nowMs() - m_lastProgress > kStallAfter.count();
        if (stalled == m_stalled) return;
        m_stalled = stalled;
        emitSnapshot();
    });
}

void ImportService::noteProgress() {
    m_lastProgress = m_waits->nowMs();
    m_stalled = false;
}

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
            if (!m_disposed) emit progress(p);
        },
        Qt::QueuedConnection);
}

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

void ImportService::bump(std::optional<ImportStatus> from, ImportStatus to) {
    if (from) {
        if (--m_counts[*from] <= 0) m_counts.remove(*from);
    }
    ++m_counts[to];
}

QCoro::Task<void> ImportService::acquireTurn() {
    QPointer<ImportService> self(this);
    WorkTurn& turn = WorkTurn::instance();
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
    WorkTurn& turn = WorkTurn::instance();
    turn.busy = false;
    turn.holder = nullptr;
    turn.waiting.wakeAll();
}

QList<ImportedCompany> ImportService::initialRows(const QList<SourceRow>& rows, qint64 firstNumber,
                                                  const KnownCompanies& known) {
    QSet<QString> batch;
    QList<ImportedCompany> out;
    out.reserve(rows.size());
    for (const SourceRow& s : rows)
        out.append(RegisterMatching::_initialRow(s, firstNumber + out.size(), batch, known));
    return out;
}

void ImportService::stopOthers() {
    WorkTurn& turn = WorkTurn::instance();
    if (turn.holder && turn.holder != this) {
        turn.holder->pause();
        turn.holder->cancelFetchDomains();
    }
}

QCoro::Task<void> ImportService::stopAllWork() {
    QPointer<ImportService> self(this);
    m_lookup->setPauseRequested(true);
    cancelFetchDomains();
    stopOthers();
    WorkTurn& turn = WorkTurn::instance();
    while (self && (m_running || m_fetching || turn.busy)) co_await turn.waiting.wait();
}

QCoro::Task<void> ImportService::stopAndWait() {
    ++m_pauses;  // a run asked for before this does not begin either
    co_await stopAllWork();
}

QCoro::Task<void> ImportService::whenIdle() {
    WorkTurn& turn = WorkTurn::instance();
    while (turn.busy) co_await turn.waiting.wait();
}

QCoro::Task<void> ImportService::start(QString sourceFileName, QList<SourceRow> rows, qint64 creditBudget,
                                       bool hunterEnabled, KnownCompanies known) {
    // A run asked for earlier and not begun yet gives way to this one.
    const quint64 pauses = ++m_pauses;
    co_await startAfter(pauses, std::move(sourceFileName), std::move(rows), creditBudget, hunterEnabled,
                        std::move(known));
}

QCoro::Task<void> ImportService::startAfter(quint64 pauses, QString sourceFileName, QList<SourceRow> rows,
                                            qint64 creditBudget, bool hunterEnabled, KnownCompanies known) {
    QPointer<ImportService> self(this);
    co_await stopAllWork();
    if (!self || !m_store) co_return;
    m_lookup->setKnownCompanies(known);
    auto build = [rows, known] { return initialRows(rows, 0, known); };
    const QList<ImportedCompany> built = co_await runOnWorkerThread(std::move(build));
    if (!self || !m_store) co_return;
    ImportJob job;
    job.sourceFileName = sourceFileName;
    job.total = built.size();
    job.startedAt = Clock::now();
    job.updatedAt = job.startedAt;
    job.hunterEnabled = hunterEnabled;
    job.hunterCreditBudget = creditBudget;
    co_await m_store->startJob(job, built);
    if (!self) co_return;
    co_await runAfter(pauses);
}

QCoro::Task<int> ImportService::startAppend(QString sourceFileName, QList<SourceRow> rows,
                                            qint64 creditBudget, bool hunterEnabled, KnownCompanies known) {
    QPointer<ImportService> self(this);
    const quint64 pauses = ++m_pauses;
    if (!m_store) co_return 0;
    if (!m_store->loadJob()) {
        const auto named = std::count_if(rows.begin(), rows.end(),
                                         [](const SourceRow& r) { return !r.name.trimmed().isEmpty(); });
        co_await startAfter(pauses, sourceFileName, rows, creditBudget, hunterEnabled, known);
        co_return int(named);
    }
    m_lookup->setKnownCompanies(known);
    // The new rows are made on a worker from the import as it stands; when it changed meanwhile
    // (a replace, a restore, a clear, other rows added), they are made again.
    for (int attempt = 0;; ++attempt) {
        co_await m_store->whenWritable();
        if (!self || !m_store || !m_store->loadJob()) co_return 0;
        const quint64 generation = m_store->generation();
        const qint64 total = m_store->loadJob()->total;
        const std::optional<qint64> highest = m_store->highestRowNumber();
        const qint64 next = std::max(total, highest ? *highest + 1 : 0);
        auto build = [stored = m_store->allRows(), rows, next, known] {
            QSet<QString> present;
            present.reserve(stored.size());
            for (const ImportedCompany& r : stored) present.insert(RegisterMatching::_normName(r.sourceName));
            QList<SourceRow> fresh;
            for (const SourceRow& s : rows) {
                const QString form = RegisterMatching::_normName(s.name);
                if (form.isEmpty() || present.contains(form)) continue;
                fresh.append(s);
            }
            return initialRows(fresh, next, known);
        };
        const QList<ImportedCompany> built = co_await runOnWorkerThread(std::move(build));
        if (!self || !m_store) co_return 0;
        co_await m_store->whenWritable();
        if (!self || !m_store) co_return 0;
        const std::optional<ImportJob> stored = m_store->loadJob();
        if (!stored) co_return 0;
        const bool moved = m_store->generation() != generation || stored->total != total ||
                           m_store->highestRowNumber() != highest;
        if (moved && attempt < 3) continue;
        if (moved) throw std::runtime_error("The import kept changing while the rows were added; try again.");
        if (built.isEmpty()) co_return 0;
        // From here to the start of the local write nothing waits, so nothing comes between the
        // job read and the rows and job written.
        const int added = int(built.size());
        ImportJob job = stored->copyWith({.total = next + added, .updatedAt = Clock::now()});
        job.sourceFileName = stored->sourceFileName + QStringLiteral(" (+%1)").arg(added);
        job.hunterEnabled = stored->hunterEnabled || hunterEnabled;
        // A run going on counts the rows as soon as they are in the store.
        co_await m_store->appendRows(built, job);
        if (!self) co_return added;
        co_await runAfter(pauses);
        co_return added;
    }
}

QCoro::Task<void> ImportService::saveCursor(qint64 cursor) {
    QPointer<ImportService> self(this);
    if (!m_store) co_return;
    co_await m_store->whenWritable();
    if (!self || !m_store) co_return;
    // Read again: an append may have changed the name, the total or the finder switch meanwhile.
    const std::optional<ImportJob> job = m_store->loadJob();
    if (!job) co_return;
    ImportJob changed = job->copyWith(
        {.cursor = cursor, .updatedAt = Clock::now(), .hunterCreditsUsed = m_lookup->creditsUsed()});
    co_await m_store->saveJob(changed);
}

QCoro::Task<void> ImportService::run() {
    co_await runAfter(m_pauses);
}

QCoro::Task<void> ImportService::runAfter(quint64 pauses) {
    QPointer<ImportService> self(this);
    if (!m_store || !m_store->loadJob() || m_pauses != pauses) co_return;
    if (m_running) {
        // The run going on may already be past its last look at the job: it runs again after.
        m_runAgainAt = pauses;
        co_return;
    }
    m_running = true;
    m_runAgainAt.reset();
    // A domain fetch gives way to a run.
    if (WorkTurn::instance().holder && WorkTurn::instance().holder->m_fetching)
        WorkTurn::instance().holder->cancelFetchDomains();
    co_await acquireTurn();
    if (!self) co_return;
    if (m_pauses != pauses || !m_store || !m_store->loadJob()) {
        // Paused (the screen closed) before the run began: the import waits for the next opening.
        m_running = false;
        releaseTurn();
        seedCounts();
        emitSnapshot();
        emit workEnded();
        co_return;
    }
    m_lookup->setPauseRequested(false);
    std::optional<QString> stoppedError;
    qint64 reached = -1;
    {
        KeepAwakeGuard awake(m_keepAwake);
        const quint64 generation = m_store ? m_store->generation() : 0;
        noteProgress();
        startWatchdog();
        try {
            // What the backend refused before goes again first; what it still refuses stays kept.
            co_await m_store->resendPending(true);
        } catch (...) {
        }
        if (!self) co_return;
        try {
            if (m_store && m_store->generation() == generation) co_await runBody(generation);
        } catch (...) {
            stoppedError = errorText(std::current_exception());
        }
        if (!self) co_return;
        if (m_store && m_store->generation() == generation)
            if (const std::optional<ImportJob> job = m_store->loadJob()) reached = job->cursor;
    }
    m_watchdog.reset();
    m_running = false;
    releaseTurn();
    if (reached >= 0) {
        try {
            co_await saveCursor(reached);
        } catch (...) {
            // The cursor is already stored locally; the final write only repeats it.
        }
        if (!self) co_return;
    }
    emitSnapshot(std::nullopt, stoppedError);
    const std::optional<quint64> again = std::exchange(m_runAgainAt, std::nullopt);
    emit workEnded();
    if (self && again && !stoppedError) co_await runAfter(*again);
}

QCoro::Task<void> ImportService::runBody(quint64 generation) {
    QPointer<ImportService> self(this);
    std::optional<ImportJob> job = m_store->loadJob();
    // Rows stored past the total (a job write lost in a crash) belong to the job.
    if (const std::optional<qint64> highest = m_store->highestRowNumber();
        highest && job->total < *highest + 1) {
        ImportJob raised = job->copyWith({.total = *highest + 1, .updatedAt = Clock::now()});
        co_await m_store->saveJob(raised);
        if (!self || !m_store) co_return;
        job = m_store->loadJob();
    }
    m_lookup->startRunFinder(job->hunterEnabled, job->hunterCreditBudget, job->hunterCreditsUsed);
    seedCounts();
    emitSnapshot();

    // Skip ahead over rows already worked, with one job write.
    qint64 cursor = job->cursor;
    while (cursor < job->total) {
        const std::optional<ImportedCompany> r = m_store->row(cursor);
        if (r && !r->isProcessed()) break;
        ++cursor;  // processed, or filed away
    }
    if (cursor != job->cursor) {
        co_await saveCursor(cursor);
        if (!self) co_return;
    }

    // Every row reached before: only rows left to retry (a retry pass cut short) are worked.
    while (cursor < job->total) {
        if (!self || !m_store || m_store->generation() != generation) co_return;
        if (m_lookup->pauseRequested()) co_return;
        job = m_store->loadJob();  // rows appended during the run are worked in it
        if (!job || cursor >= job->total) break;
        bool rateLimited = false;
        const bool worked = co_await workRow(cursor, generation, &rateLimited);
        if (!self) co_return;
        if (rateLimited) co_return;  // the next run starts with this row
        if (m_store->generation() != generation) co_return;
        ++cursor;
        co_await saveCursor(cursor);
        if (!self) co_return;
        Q_UNUSED(worked);
    }
    if (!self || !m_store || m_store->generation() != generation) co_return;
    if (!m_lookup->pauseRequested()) co_await retryPass(generation);
}

QCoro::Task<bool> ImportService::workRow(qint64 number, quint64 generation, bool* stopForRateLimit) {
    QPointer<ImportService> self(this);
    const std::optional<ImportedCompany> before = m_store->row(number);
    if (!before || before->isProcessed()) co_return false;  // filed away, or done meanwhile
    const ImportedCompany result = co_await m_lookup->_processRow(*before);
    if (!self || !m_store || m_store->generation() != generation) co_return false;
    // Read again: a removal or a reprocess that got there first wins.
    const std::optional<ImportedCompany> now = m_store->row(number);
    if (!now || now->status != before->status || now->processedAt != before->processedAt) co_return false;
    // Stored locally as the write begins: counted even when the backend refuses it.
    QCoro::Task<void> saved = m_store->saveRow(result);
    emit rowSaved(number);
    bump(before->status, result.status);
    noteProgress();
    co_await std::move(saved);
    if (!self) co_return true;
    if (result.status == ImportStatus::retriable && m_lookup->lastExhaustionRateLimited()) {
        m_lookup->setPauseRequested(true);
        *stopForRateLimit = true;
    }
    emitSnapshot(result.sourceName);
    co_return true;
}

QCoro::Task<void> ImportService::retryPass(quint64 generation) {
    QPointer<ImportService> self(this);
    const std::optional<ImportJob> job = m_store->loadJob();
    if (!job) co_return;
    QList<qint64> numbers;
    for (qint64 n = 0; n < job->total; ++n)
        if (const std::optional<ImportedCompany> r = m_store->row(n);
            r && r->status == ImportStatus::retriable)
            numbers.append(n);
    for (qint64 n : numbers) {
        if (!self || !m_store || m_store->generation() != generation || m_lookup->pauseRequested()) co_return;
        bool rateLimited = false;
        co_await workRow(n, generation, &rateLimited);
        if (!self || rateLimited) co_return;
    }
}

QCoro::Task<int> ImportService::reprocessStatuses(QSet<ImportStatus> statuses) {
    QPointer<ImportService> self(this);
    if (m_running || !m_store) co_return 0;
    m_running = true;
    co_await acquireTurn();
    if (!self) co_return 0;
    int resolved = 0;
    std::exception_ptr failure;
    {
        KeepAwakeGuard awake(m_keepAwake);
        const quint64 generation = m_store->generation();
        try {
            m_lookup->setPauseRequested(false);
            seedCounts();
            emitSnapshot();
            QList<qint64> numbers;
            const std::optional<ImportJob> job = m_store->loadJob();
            for (qint64 n = 0; job && n < job->total; ++n)
                if (const std::optional<ImportedCompany> r = m_store->row(n);
                    r && statuses.contains(r->status))
                    numbers.append(n);
            for (qint64 n : numbers) {
                if (!self || !m_store || m_store->generation() != generation || m_lookup->pauseRequested())
                    break;
                const std::optional<ImportedCompany> before = m_store->row(n);
                if (!before || !statuses.contains(before->status)) continue;
                const ImportedCompany reset = before->copyWith({.status = ImportStatus::pending});
                const ImportedCompany result = co_await m_lookup->_processRow(reset);
                if (!self || !m_store || m_store->generation() != generation) break;
                const std::optional<ImportedCompany> now = m_store->row(n);
                if (!now || now->status != before->status || now->processedAt != before->processedAt)
                    continue;
                QCoro::Task<void> saved = m_store->saveRow(result);
                emit rowSaved(n);
                bump(before->status, result.status);
                co_await std::move(saved);
                if (!self) break;
                noteProgress();
                emitSnapshot(result.sourceName);
                if (!statuses.contains(result.status)) ++resolved;
                if (result.status == ImportStatus::retriable && m_lookup->lastExhaustionRateLimited()) {
                    m_lookup->setPauseRequested(true);
                    break;
                }
            }
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (!self) co_return resolved;
    m_running = false;
    releaseTurn();
    emitSnapshot();
    emit workEnded();
    if (failure) std::rethrow_exception(failure);
    co_return resolved;
}

QCoro::Task<int> ImportService::retryFailed() {
    QSet<ImportStatus> statuses{ImportStatus::failed};
    co_return co_await reprocessStatuses(statuses);
}

QCoro::Task<int> ImportService::rematchNeedsReview() {
    QSet<ImportStatus> statuses{ImportStatus::needsReview};
    co_return co_await reprocessStatuses(statuses);
}

QCoro::Task<ImportedCompany> ImportService::reprocess(qint64 sourceRow, QString companyNumber) {
    QPointer<ImportService> self(this);
    const std::optional<ImportedCompany> before = m_store ? m_store->row(sourceRow) : std::nullopt;
    if (!before)
        throw std::logic_error(QStringLiteral("No such import row: %1").arg(sourceRow).toStdString());
    const quint64 generation = m_store->generation();
    const ImportedCompany result = co_await m_lookup->_lookupByNumber(*before, companyNumber, std::nullopt);
    if (!self || !m_store || m_store->generation() != generation) co_return result;
    // A number the register does not know (or cannot look up now) leaves the row as it was: a
    // typo must not turn a good match into a failure beside the old company's data.
    if (result.status == ImportStatus::failed || result.status == ImportStatus::retriable)
        throw std::runtime_error(result.error.value_or(QStringLiteral("no such company")).toStdString());
    // As stored now: a run may have saved the row meanwhile; the user's choice wins.
    const std::optional<ImportedCompany> now = m_store->row(sourceRow);
    if (!now) throw std::logic_error(QStringLiteral("No such import row: %1").arg(sourceRow).toStdString());
    // Stored locally as the write begins; the counts follow it whatever the backend answers.
    QCoro::Task<void> saved = m_store->saveRow(result);
    emit rowSaved(sourceRow);
    // A run keeps its counts row by row: the corrected row moves its count there too.
    if (m_running)
        bump(now->status, result.status);
    else
        seedCounts();
    emitSnapshot();
    co_await std::move(saved);
    co_return result;
}

QCoro::Task<int> ImportService::fetchMissingDomains(DomainProgress onProgress) {
    QPointer<ImportService> self(this);
    if (m_running || m_fetching || WorkTurn::instance().busy || !m_store) co_return 0;
    m_fetching = true;
    m_cancelFetch = false;
    co_await acquireTurn();
    if (!self) co_return 0;
    int found = 0;
    std::exception_ptr failure;
    try {
        QList<qint64> numbers;
        const std::optional<ImportJob> job = m_store->loadJob();
        for (qint64 n = 0; job && n < job->total; ++n)
            if (const std::optional<ImportedCompany> r = m_store->row(n);
                r && r->companyNumber && !r->companyName.value_or(QString()).trimmed().isEmpty() &&
                r->hunterDomain.value_or(QString()).trimmed().isEmpty())
                numbers.append(n);
        const int toDo = int(numbers.size());
        if (onProgress) onProgress(0, toDo, 0);
        int done = 0;
        const quint64 generation = m_store->generation();
        for (qint64 n : numbers) {
            if (!self || !m_store || m_cancelFetch || m_store->generation() != generation) break;
            ++done;
            const std::optional<ImportedCompany> r = m_store->row(n);
            if (!r || !r->companyNumber || !r->hunterDomain.value_or(QString()).trimmed().isEmpty()) {
                if (onProgress) onProgress(done, toDo, found);
                continue;
            }
            try {
                const std::optional<DomainResult> domain = co_await m_companies->findDomain(*r->companyName);
                if (self && m_store && domain && !domain->domain.isEmpty()) {
                    // Onto the row as it is now, not the copy read before the look-up.
                    if (const std::optional<ImportedCompany> now = m_store->row(n);
                        now && m_store->generation() == generation) {
                        const ImportedCompany withDomain = now->copyWith({.hunterDomain = domain->domain});
                        co_await m_store->saveRow(withDomain);
                        if (self) emit rowSaved(n);
                        ++found;
                    }
                }
            } catch (...) {
                // A failed look-up or save leaves the row as it was.
            }
            if (!self) co_return found;
            if (onProgress) onProgress(done, toDo, found);
            co_await m_waits->sleep(std::chrono::milliseconds(120));
        }
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return found;
    m_fetching = false;
    releaseTurn();
    emit workEnded();
    if (failure) std::rethrow_exception(failure);
    co_return found;
}

void ImportService::refreshProgress() {
    if (m_running) return;
    seedCounts();
    emitSnapshot();
}

}  // namespace kelvanto

#include "moc_import_service.cpp"
