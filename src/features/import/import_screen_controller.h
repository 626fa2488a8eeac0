#pragma once

#include "core/api/api_client.h"
#include "core/util/spreadsheet.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/import_io.h"
#include "features/import/data/import_service.h"
#include "features/import/import_results_logic.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QTimer;

namespace kelvanto {

// What the import screen works with; every one outlives the screen (they belong to the
// application), so a run keeps going and finishes its row after the screen has closed.
struct ImportScreenServices {
    QPointer<BackendOracleImportRepository> store;
    QPointer<ImportService> service;
    QPointer<BackendOracleWatchlistRepository> watchlist;
    QPointer<OracleMirroredGroupRepository> groups;
    QPointer<BackendCompanyRepository> companies;
    QPointer<ApiClient> api;
};

// The import screen's state and actions, without widgets: the phase, the picked sheet and its
// mapping, the progress of the run, the job actions, the rows with their filters, and filing.
// Questions go through `ask`, which the screen answers with a dialog and a test directly.
class ImportScreenController : public QObject {
    Q_OBJECT
public:
    enum class Phase { start, mapColumn, results };

    // A question with its actions; gives the chosen action's text, or empty when dismissed.
    using Ask = std::function<QCoro::Task<QString>(QString title, QString text, QStringList actions)>;
    // (done, total) of a long operation.
    using Progress = std::function<void(int, int)>;

    explicit ImportScreenController(ImportScreenServices services, QObject* parent = nullptr);
    ~ImportScreenController() override;

    void setAsk(Ask ask) { m_ask = std::move(ask); }
    const ImportScreenServices& services() const { return m_services; }

    // Opening: refresh the store, show the saved import and resume an unfinished one. The rows
    // are read, and what the list and chips show worked out, on workers meanwhile.
    QCoro::Task<void> open();
    // The screen is about to open: until open() has the rows, the row getters give nothing
    // rather than read every row on the window's thread.
    void holdRowsUntilOpen() { m_rowsHeld = true; }
    // Closing: the run stops after its row in flight and keeps its cursor.
    void close();

    // ---- Start and mapping ----
    QCoro::Task<void> pickFile();
    // A picked file (name and bytes): checks, reads and moves to the mapping phase.
    QCoro::Task<void> takePickedFile(QString name, QByteArray bytes);
    void setFirstRowIsHeader(bool on);
    void setColumns(int name, int technology, int region);
    void setHunterEnabled(bool on);
    void setCapText(const QString& text);
    void back();
    QCoro::Task<void> startImport();
    QCoro::Task<void> restoreFromExport();
    QCoro::Task<void> takeExport(QString name, QByteArray bytes);
    QList<SourceRow> previewRows() const;
    KnownCompanies lastKnown() const { return m_lastKnown; }

    // ---- Job actions ----
    void pause();
    void resume();
    QCoro::Task<void> rematchReview();
    QCoro::Task<void> retryFailed();
    QCoro::Task<void> fetchDomains();
    void stopFetchDomains();
    QCoro::Task<void> uploadToServer();
    QCoro::Task<void> clear();
    QCoro::Task<void> exportRows(bool workbook);
    int missingDomainCount();

    // ---- Rows and filters ----
    // The stored rows, read from the store once and then kept in step row by row.
    const QList<ImportedCompany>& rows();
    // The row at `place` in rows(), or null; unlike rows() it never copies the list.
    const ImportedCompany* rowAtPlace(qsizetype place);
    // Where the rows passing the filter are in rows(), ascending.
    const QList<qsizetype>& filteredIndexes();
    int filteredCount() { return int(filteredIndexes().size()); }
    // The i-th row passing the filter, or null.
    const ImportedCompany* filteredAt(int i);
    QStringList sicCodes();
    QStringList technologies();
    // Rows whose trimmed technology is `technology`.
    int technologyCount(const QString& technology);
    ImportCounts counts() { return tallies().counts; }
    const ImportFilter& filter() const { return m_filter; }
    void setFilter(const ImportFilter& filter);
    std::optional<ImportedCompany> rowByNumber(qint64 sourceRow);
    quint64 rowsVersion() const { return m_rowsVersion; }
    // Changes whenever any row changed (a reload or one saved row): the chip counts follow it.
    quint64 rowsChange() const { return m_rowsChange; }
    void invalidateRows();
    // The store holds rows the list has not: they are read, and what the list and the chips show
    // worked out, on a worker (as on opening), while the list shows what it had; a later call
    // supersedes an earlier one's result.
    void rereadRowsOnWorker();

    // ---- Review and filing ----
    bool selectionMode() const { return m_selectionMode; }
    void setSelectionMode(bool on);
    const QSet<qint64>& selection() const { return m_selected; }
    void toggleSelect(qint64 sourceRow);
    void selectAll();
    // The message a correction ends with; empty when the screen went away meanwhile.
    QCoro::Task<QString> reprocessWithOverride(qint64 sourceRow, QString number, QString success,
                                               QString failurePrefix);
    // Files the matched rows into the group; the number filed (0 after a failure, reported).
    QCoro::Task<int> fileToGroup(QList<ImportedCompany> rows, Group group, Progress onProgress);

    // ---- State ----
    Phase phase() const { return m_phase; }
    bool loading() const { return m_loading; }
    // Opening has read the store (the question about another computer may still be open).
    bool openDone() const { return m_openDone; }
    bool picking() const { return m_picking; }
    bool busy() const { return m_busy; }
    QString busyText() const { return m_busyText; }
    bool stopping() const { return m_stopping; }
    // An import being started or added to, with the sheet's row count, until its run is under
    // way (or the start ends): its rows are still being prepared and stored.
    struct Starting {
        qint64 rows;
        bool adding;
    };
    const std::optional<Starting>& starting() const { return m_starting; }
    bool rematching() const { return m_rematching; }
    bool retrying() const { return m_retrying; }
    bool exporting() const { return m_exporting; }
    // Rows of the export written so far, and of how many.
    qsizetype exportDone() const { return m_exportDone; }
    qsizetype exportTotal() const { return m_exportTotal; }
    // The export's rows are still being written (before the save dialog).
    bool exportPreparing() const { return m_exportPreparing; }
    bool fetching() const { return m_fetching; }
    int fetchDone() const { return m_fetchDone; }
    int fetchTotal() const { return m_fetchTotal; }
    int fetchFound() const { return m_fetchFound; }
    const ImportProgress& progress() const { return m_progress; }
    QString fileName() const { return m_fileName; }
    const std::optional<SheetPreview>& preview() const { return m_preview; }
    int nameColumn() const { return m_nameColumn; }
    int technologyColumn() const { return m_technologyColumn; }
    int regionColumn() const { return m_regionColumn; }
    bool firstRowIsHeader() const { return m_header; }
    // The contact switch as the user sets it: what a replacement uses. It starts on when a sheet
    // is picked while the current import looks up contacts.
    bool hunterEnabled() const { return m_hunter; }
    // The current import, which holds rows, looks up contact e-mails: companies added to it
    // ("Add to existing") are looked up too, whatever the switch says.
    bool finderKeptOn() const;
    // The import rows would be added to ("Add to existing"), when there is one: an append keeps
    // its credit cap and the credits it used.
    std::optional<ImportJob> importToAddTo() const;
    qint64 cap() const { return m_cap; }
    QString capText() const { return m_capText; }
    bool hasStoredRows() const;

signals:
    // Something the screen shows changed (redraw the views).
    void changed();
    // The rows were read again or the filter changed (a reload of the list).
    void rowsReset();
    // One row changed in place (update that row alone; it may have entered or left the filter).
    void rowUpdated(qint64 sourceRow);
    void message(const QString& text);

private:
    QCoro::Task<std::optional<PickedSpreadsheet>> pickSheet();
    void onProgress(const ImportProgress& snapshot);
    void onRowSaved(qint64 sourceRow);
    void say(const QString& text) { emit message(text); }
    // Where the write runner says its words: message().
    SayText sayer();
    // Once the server answers after a write went unanswered: the rows read again.
    QCoro::Task<bool> rereadAfterWrite();
    QCoro::Task<KnownCompanies> knownCompanies();
    // Stops the active run (showing that on the card) before a replace, restore or clear.
    QCoro::Task<void> stopRunFirst();
    QCoro::Task<QString> ask(QString title, QString text, QStringList actions);
    // The export's bytes, built on a worker thread while a timer reports its progress.
    QCoro::Task<QByteArray> buildExport(const QList<ImportedCompany>& all, bool workbook);

    // What the chips and the card count over all rows, kept in step row by row.
    struct Tallies {
        ImportCounts counts;
        QHash<QString, int> technologies;  // trimmed, blanks included
        QHash<QString, int> sicCodes;
        int missingDomains = 0;
    };
    const Tallies& tallies();
    void tally(const ImportedCompany& row, int sign) { tallyInto(*m_tallies, row, sign); }
    static void tallyInto(Tallies& tallies, const ImportedCompany& row, int sign);
    // What the list and the chips need of every row, worked out on a worker for the first open.
    struct DerivedRows {
        QList<ImportedCompany> rows;
        QHash<qint64, qsizetype> index;
        Tallies tallies;
        QStringList technologies;
        QStringList sicCodes;
        std::optional<QList<qsizetype>> filtered;  // none for a search (it needs the search texts)
        ImportFilter filter;
    };
    static std::shared_ptr<DerivedRows> deriveRows(QList<ImportedCompany> rows, ImportFilter filter);
    // Reads the store's rows and derives the list from them, on workers; rows the run saved
    // meanwhile are put in place afterwards. Leaves the rows unread when something read them again
    // meanwhile (they are then read when next asked).
    QCoro::Task<void> loadRows();
    QCoro::Task<void> rereadRows(quint64 token);
    // Reads the rows here at once in place of a re-read still on a worker (for an action that
    // needs every row as the store has them now).
    void finishRereadHere();
    // While open() reads the rows, or a re-read does with none kept, nothing reads them here.
    bool rowsHeld() const { return (m_rowsHeld || m_rereading) && !m_rows; }
    // Reads the rows from the store when not read yet (a share of the store's list).
    void ensureRows();
    // Where the row of number `sourceRow` is in the list, or none.
    std::optional<qsizetype> placeOf(qint64 sourceRow) const;
    // Puts the saved rows waiting in m_rowsPending into the list (copying it here if shared).
    void settleRows();
    // Once the list is shared, a worker copies it for the screen alone.
    void ownRowsLater();
    QCoro::Task<void> ownRows();
    bool passesFilter(qsizetype index);
    void refilter();
    // Clears the technology filter once no row of the import has that technology.
    void dropVanishedTechnology();
    // Each row's search text, made on a worker once the results show, so the first keystroke
    // finds them ready; made here at once when it comes first.
    QCoro::Task<void> prepareSearchTexts();
    void ensureSearchTexts();

    ImportScreenServices m_services;
    Ask m_ask;
    Phase m_phase = Phase::start;
    bool m_loading = false;
    bool m_openDone = false;
    bool m_picking = false;
    bool m_busy = false;
    QString m_busyText;
    bool m_stopping = false;
    std::optional<Starting> m_starting;
    bool m_rematching = false;
    bool m_retrying = false;
    bool m_exporting = false;
    bool m_exportPreparing = false;
    qsizetype m_exportDone = 0, m_exportTotal = 0;
    std::shared_ptr<std::atomic<qsizetype>> m_exportCounter;  // written by the worker
    QTimer* m_exportTicker = nullptr;
    bool m_fetching = false;
    int m_fetchDone = 0, m_fetchTotal = 0, m_fetchFound = 0;
    QString m_fileName;
    std::optional<SheetPreview> m_preview;
    int m_nameColumn = 0;
    int m_technologyColumn = -1;
    int m_regionColumn = -1;
    bool m_header = true;
    bool m_hunter = false;
    qint64 m_cap = 0;
    QString m_capText;
    ImportProgress m_progress;
    qint64 m_lastProcessed = -1;
    KnownCompanies m_lastKnown;

    bool m_rowsHeld = false;
    QList<qint64> m_savedWhileHeld;  // rows the run saved while open() read the rows
    bool m_rereading = false;
    quint64 m_rereadToken = 0;           // the re-read whose result is awaited
    QList<qint64> m_savedWhileRereading;  // rows the run saved meanwhile, put in place after it
    quint64 m_storeGeneration = 0;   // the store's import the rows were last read from
    quint64 m_rowsVersion = 0;
    quint64 m_rowsChange = 0;
    std::optional<QList<ImportedCompany>> m_rows;
    // Rows saved while m_rows was shared (with the store, or a worker): changing one in place
    // would copy every row on this thread, so they wait here, by place, until a worker has made
    // the list the screen's own.
    QHash<qsizetype, ImportedCompany> m_rowsPending;
    bool m_rowsCopying = false;
    // Places by number; left empty while the rows are in number order (the usual case), which a
    // binary search finds without an index of every row made on the window's thread.
    QHash<qint64, qsizetype> m_rowIndex;
    bool m_rowsInOrder = false;
    std::optional<Tallies> m_tallies;
    std::optional<QList<qsizetype>> m_filtered;
    ImportFilter m_filteredBy;     // the filter m_filtered was worked out for
    QList<QString> m_searchTexts;  // per row, made once the results show or on the first search
    bool m_preparingSearch = false;
    std::optional<QStringList> m_sicCodes;
    std::optional<QStringList> m_technologies;
    ImportFilter m_filter;

    bool m_selectionMode = false;
    QSet<qint64> m_selected;
};

}  // namespace kelvanto
