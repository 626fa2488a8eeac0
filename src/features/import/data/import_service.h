#pragma once

#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/data/import_row_lookup.h"
#include "platform/keep_awake/keep_awake.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <memory>

namespace kelvanto {

// One look at the import's progress.
struct ImportProgress {
    qint64 total = 0;
    qint64 processed = 0;
    qint64 done = 0;
    qint64 needsReview = 0;
    qint64 failed = 0;
    qint64 retriable = 0;
    qint64 duplicate = 0;
    qint64 skipped = 0;
    qint64 creditsUsed = 0;
    std::optional<QString> currentName;
    bool running = false;
    bool waiting = false;
    bool stalled = false;
    std::optional<QString> stoppedError;
};

// Works through the rows of the current import one at a time, saving each row and the job's
// cursor as it goes, so a pause, a crash or a closed window loses at most the row in progress.
// Only one run or pass works at a time in the whole program; a service made while an older one
// finishes its row waits for it. A pause also holds back a run that was asked for but has not
// begun yet (a start or an append still writing its rows): leaving the screen never leaves a run
// going without it.
class ImportService : public QObject {
    Q_OBJECT
public:
    // The watchdog looks every 30 s; no row finished for 180 s is a stall.
    static constexpr std::chrono::milliseconds kWatchdogTick{30'000};
    static constexpr std::chrono::milliseconds kStallAfter{180'000};

    ImportService(std::shared_ptr<CompanyRepository> companies, QPointer<BackendOracleImportRepository> store,
                  std::shared_ptr<ImportWaits> waits, std::shared_ptr<KeepAwake> keepAwake,
                  QObject* parent = nullptr);
    ~ImportService() override;

    ImportRowLookup& lookup() { return *m_lookup; }
    bool isRunning() const { return m_running; }

    // Begins a new import in place of the current one and runs it.
    QCoro::Task<void> start(QString sourceFileName, QList<SourceRow> rows, qint64 creditBudget,
                            bool hunterEnabled, KnownCompanies known);
    // Adds the rows whose names are new to the import (or starts one) and runs it; the number added.
    QCoro::Task<int> startAppend(QString sourceFileName, QList<SourceRow> rows, qint64 creditBudget,
                                 bool hunterEnabled, KnownCompanies known);
    // Runs or resumes the stored import; rows left to retry are tried again even when every row
    // was reached before. Returns at once when this service already runs.
    QCoro::Task<void> run();
    // Asks the active run or pass to stop before its next row, and a run asked for but not begun
    // not to begin.
    void pause();
    // Reprocesses the rows in these statuses; the number whose new status is outside them.
    QCoro::Task<int> reprocessStatuses(QSet<ImportStatus> statuses);
    QCoro::Task<int> retryFailed();
    QCoro::Task<int> rematchNeedsReview();
    // Looks up a web domain for matched rows without one; `onProgress` gets (done, to do, found).
    // Gives 0 at once while any import work is active; gives way to a run that starts.
    using DomainProgress = std::function<void(int done, int toDo, int found)>;
    QCoro::Task<int> fetchMissingDomains(DomainProgress onProgress);
    void cancelFetchDomains() { m_cancelFetch = true; }
    // Ties one row to a company number the user gives.
    QCoro::Task<ImportedCompany> reprocess(qint64 sourceRow, QString companyNumber);
    // Pauses the active run or pass and cancels a domain fetch (of any service), and completes
    // when none is active.
    QCoro::Task<void> stopAndWait();
    // Completes when no run, pass or domain fetch of any service is active: the screen waits for
    // this before it compares the local import with the backend's.
    static QCoro::Task<void> whenIdle();
    // Recounts and sends a snapshot, unless a run is active.
    void refreshProgress();
    // No snapshot is sent after this; work in flight still finishes and saves its row.
    void dispose();

signals:
    // Always queued: never inside the call that caused it.
    void progress(const kelvanto::ImportProgress& snapshot);
    // A row was just saved, so a list can update that row alone.
    void rowSaved(qint64 sourceRow);
    void workEnded();

private:
    // The run asked for when pauses stood at `pauses`; it does not begin after a later pause.
    QCoro::Task<void> runAfter(quint64 pauses);
    QCoro::Task<void> startAfter(quint64 pauses, QString sourceFileName, QList<SourceRow> rows,
                                 qint64 creditBudget, bool hunterEnabled, KnownCompanies known);
    // Stops the active work of every service before a new import takes the store's place.
    QCoro::Task<void> stopAllWork();
    QCoro::Task<void> runBody(quint64 generation);
    QCoro::Task<bool> workRow(qint64 number, quint64 generation, bool* stopForRateLimit);
    QCoro::Task<void> retryPass(quint64 generation);
    QCoro::Task<void> saveCursor(qint64 cursor);
    QCoro::Task<void> acquireTurn();
    void releaseTurn();
    void stopOthers();
    void startWatchdog();
    void noteProgress();
    void seedCounts();
    void bump(std::optional<ImportStatus> from, ImportStatus to);
    void emitSnapshot(std::optional<QString> currentName = std::nullopt,
                      std::optional<QString> stoppedError = std::nullopt, bool waiting = false);
    static QList<ImportedCompany> initialRows(const QList<SourceRow>& rows, qint64 firstNumber,
                                              const KnownCompanies& known);

    std::shared_ptr<CompanyRepository> m_companies;
    QPointer<BackendOracleImportRepository> m_store;
    std::shared_ptr<ImportWaits> m_waits;
    std::shared_ptr<KeepAwake> m_keepAwake;
    std::unique_ptr<ImportRowLookup> m_lookup;
    bool m_running = false;
    // Asked for while a run was ending (rows appended after its last look at the job): the run
    // starts again for them when it ends, unless paused meanwhile. Holds the pause count asked at.
    std::optional<quint64> m_runAgainAt;
    bool m_fetching = false;
    bool m_cancelFetch = false;
    bool m_holdsTurn = false;
    bool m_disposed = false;
    bool m_stalled = false;
    quint64 m_pauses = 0;  // pause() calls so far
    qint64 m_lastProgress = 0;
    std::unique_ptr<ImportWaits::Repeater> m_watchdog;
    qint64 m_rowCount = 0;
    QHash<ImportStatus, qint64> m_counts;
};

}  // namespace kelvanto

Q_DECLARE_METATYPE(kelvanto::ImportProgress)
