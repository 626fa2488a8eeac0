// The import service's run: starting an import or adding rows to it, then working its rows one at
// a time with the cursor saved after each, and the pass over rows left to retry that ends a run.
#include "features/import/data/import_service.h"

#include "core/api/api_exception.h"
#include "core/util/clock.h"
#include "core/util/worker_thread.h"
#include "features/import/data/import_work_turn.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace kelvanto {

namespace {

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

constexpr const char* kAppendOutrun =
    "The import was replaced or cleared before these rows were added, so they were not added.";

}  // namespace

QList<ImportedCompany> ImportService::initialRows(const QList<SourceRow>& rows, qint64 firstNumber,
                                                  const KnownCompanies& known) {
    QSet<QString> batch;
    QList<ImportedCompany> out;
    out.reserve(rows.size());
    for (const SourceRow& s : rows)
        out.append(RegisterMatching::_initialRow(s, firstNumber + out.size(), batch, known));
    return out;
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
    QList<ImportedCompany> built = co_await runOnWorkerThread(std::move(build));
    // A sheet of a hundred thousand rows is freed on a worker, not at the end of the run here.
    destroyOnWorkerThread(std::move(rows));
    if (!self || !m_store) {
        destroyOnWorkerThread(std::move(built));
        co_return;
    }
    ImportJob job;
    job.sourceFileName = sourceFileName;
    job.total = built.size();
    job.startedAt = Clock::now();
    job.updatedAt = job.startedAt;
    job.hunterEnabled = hunterEnabled;
    job.hunterCreditBudget = creditBudget;
    co_await m_store->startJob(job, built);
    destroyOnWorkerThread(std::move(built));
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
    // The import these rows are added to. Another taking its place (a replace, a restore, a clear)
    // ends the append: the rows were meant for this one.
    const quint64 generation = m_store->generation();
    // The new rows are made on a worker from the import as it stands; when other rows were added
    // meanwhile, they are made again.
    for (int attempt = 0;; ++attempt) {
        co_await m_store->whenWritable();
        if (!self || !m_store) co_return 0;
        if (m_store->generation() != generation) throw std::runtime_error(kAppendOutrun);
        if (!m_store->loadJob()) co_return 0;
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
        QList<ImportedCompany> built = co_await runOnWorkerThread(std::move(build));
        if (!self || !m_store) co_return 0;
        co_await m_store->whenWritable();
        if (!self || !m_store) co_return 0;
        if (m_store->generation() != generation) throw std::runtime_error(kAppendOutrun);
        const std::optional<ImportJob> stored = m_store->loadJob();
        if (!stored) co_return 0;
        const bool moved = stored->total != total || m_store->highestRowNumber() != highest;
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
        // Freed on workers, not when this run ends.
        destroyOnWorkerThread(std::move(built));
        destroyOnWorkerThread(std::move(rows));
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
    if (const QPointer<ImportService> holder = ImportWorkTurn::instance().holder;
        holder && holder->m_fetching)
        holder->cancelFetchDomains();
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
    // The last snapshot counts the import as it is now: what was filed or added meanwhile too.
    seedCounts();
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
    // While a large change holds the store's file (an upload, sent writes leaving the outbox) a
    // save would wait for it: the row is announced only once it can be stored at once.
    co_await m_store->whenWritable();
    if (!self || !m_store || m_store->generation() != generation) co_return false;
    // Read again: a removal or a reprocess that got there first wins.
    const std::optional<ImportedCompany> now = m_store->row(number);
    if (!now || now->status != before->status || now->processedAt != before->processedAt) co_return false;
    // Stored locally as the write begins: announced and counted even when the backend refuses it.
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

}  // namespace kelvanto
