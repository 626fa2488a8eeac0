#include "features/import/import_screen_controller.h"

#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/spreadsheet.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/import_count_texts.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QDateTime>
#include <QRegularExpression>

#include <algorithm>

namespace kelvanto {

namespace {
#define S(x) QStringLiteral(x)

// A backend copy that changed this recently may still be worked on by another computer.
constexpr qint64 kOtherComputerSecs = 5 * 60;
}  // namespace

ImportScreenController::ImportScreenController(ImportScreenServices services, QObject* parent)
    : QObject(parent), m_services(std::move(services)) {
    if (m_services.service) {
        connect(m_services.service, &ImportService::progress, this, &ImportScreenController::onProgress);
        connect(m_services.service, &ImportService::rowSaved, this, &ImportScreenController::onRowSaved);
    }
    if (m_services.store) {
        m_storeGeneration = m_services.store->generation();
        // Another import took the store's place (a replace, a restore, a clear, the backend's copy):
        // the list shows it from now on, not when the work that put it there ends.
        connect(m_services.store, &BackendOracleImportRepository::bulkApplied, this, [this] {
            if (!m_services.store || m_services.store->generation() == m_storeGeneration) return;
            m_storeGeneration = m_services.store->generation();
            if (!m_rowsHeld) invalidateRows();
        });
    }
}

ImportScreenController::~ImportScreenController() = default;

QCoro::Task<QString> ImportScreenController::ask(QString title, QString text, QStringList actions) {
    if (!m_ask) co_return QString();
    co_return co_await m_ask(title, text, actions);
}

bool ImportScreenController::hasStoredRows() const {
    return m_services.store && m_services.store->loadJob() &&
           m_services.store->highestRowNumber().has_value();
}

bool ImportScreenController::finderKeptOn() const {
    if (!m_services.store) return false;
    const std::optional<ImportJob> job = m_services.store->loadJob();
    return job && job->hunterEnabled && m_services.store->highestRowNumber().has_value();
}

std::optional<ImportJob> ImportScreenController::importToAddTo() const {
    if (!hasStoredRows()) return std::nullopt;
    return m_services.store->loadJob();
}

// ---- Opening and closing ----

QCoro::Task<void> ImportScreenController::open() {
    QPointer<ImportScreenController> self(this);
    if (!m_services.store) co_return;
    m_loading = true;
    m_rowsHeld = true;
    emit changed();
    ImportHydration hydration;
    try {
        // Work still finishing from an earlier visit writes first; then the copies are compared.
        co_await ImportService::whenIdle();
        if (!self || !m_services.store) co_return;
        hydration = co_await m_services.store->hydrate();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Couldn’t refresh your import: ") + text);
    }
    if (!self || !m_services.store) co_return;
    if (m_services.store->loadJob() && m_services.store->highestRowNumber()) {
        // The loading view stays while the rows are read and the list worked out on workers.
        co_await loadRows();
        if (!self || !m_services.store) co_return;
    }
    m_rowsHeld = false;
    m_savedWhileHeld.clear();
    m_loading = false;
    m_openDone = true;
    const std::optional<ImportJob> job = m_services.store->loadJob();
    if (job && m_services.store->highestRowNumber()) {
        m_fileName = job->sourceFileName;
        m_phase = Phase::results;
        m_lastProcessed = job->cursor;
        // The rows read above stay; the list and the chips take them now.
        ++m_rowsVersion;
        ++m_rowsChange;
        dropVanishedTechnology();
        emit rowsReset();
        if (m_services.service) m_services.service->refreshProgress();
        emit changed();
        spawn(prepareSearchTexts(), S("Import search"));
        if (!job->isUnfinished() || !m_services.service) co_return;
        const bool fresh =
            hydration.tookBackendCopy && hydration.backendUpdatedAt &&
            hydration.backendUpdatedAt->secsTo(QDateTime::currentDateTimeUtc()) < kOtherComputerSecs;
        if (fresh) {
            const QStringList actions{S("View only"), S("Resume here")};
            const QString answer = co_await ask(
                S("This import may be running on another computer"),
                S("Its saved copy changed in the last few minutes, so another computer may be "
                  "working through it. Resuming here as well would look every company up twice."),
                actions);
            if (!self || answer != u"Resume here") co_return;
        }
        resume();
        co_return;
    }
    emit changed();
}

void ImportScreenController::close() {
    if (!m_services.service) return;
    m_services.service->pause();
    m_services.service->cancelFetchDomains();
}

// ---- Progress ----

void ImportScreenController::onProgress(const ImportProgress& snapshot) {
    m_progress = snapshot;
    if (snapshot.running && !m_stopping) m_starting.reset();
    // Rows saved one by one are already in place, counts included.
    m_lastProcessed = snapshot.processed;
    emit changed();
}

// ---- Picking and mapping ----

// The file picker, one at a time and not during other work; none when cancelled or refused (the
// refusal is said) or when the controller went away meanwhile.
QCoro::Task<std::optional<PickedSpreadsheet>> ImportScreenController::pickSheet() {
    QPointer<ImportScreenController> self(this);
    if (m_picking || m_busy) co_return std::nullopt;
    m_picking = true;
    emit changed();
    std::optional<PickedSpreadsheet> picked;
    std::optional<QString> failure;
    try {
        picked = co_await pickSpreadsheetImpl();
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) co_return std::nullopt;
    m_picking = false;
    emit changed();
    if (failure) {
        say(S("Could not open the file picker: ") + *failure);
        co_return std::nullopt;
    }
    co_return picked;
}

QCoro::Task<void> ImportScreenController::pickFile() {
    QPointer<ImportScreenController> self(this);
    const std::optional<PickedSpreadsheet> picked = co_await pickSheet();
    if (!self || !picked) co_return;
    co_await takePickedFile(picked->name, picked->bytes);
}

QCoro::Task<void> ImportScreenController::takePickedFile(QString name, QByteArray bytes) {
    QPointer<ImportScreenController> self(this);
    const QString lower = name.toLower();
    if (!lower.endsWith(u".xlsx") && !lower.endsWith(u".xls")) {
        say(S("Please choose an Excel file (.xlsx or .xls)."));
        co_return;
    }
    if (bytes.isEmpty()) {
        say(S("Could not read the file — try choosing it again."));
        co_return;
    }
    SheetPreview preview;
    try {
        preview = co_await ImportIo::parseSpreadsheet(bytes);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Could not read the spreadsheet: ") + text);
        co_return;
    }
    if (!self) co_return;
    if (preview.rows.isEmpty()) {
        say(S("That spreadsheet has no rows."));
        co_return;
    }
    const ColumnGuess guess = ImportIo::guessColumns(preview.header);
    m_preview = preview;
    m_fileName = name;
    m_header = true;
    m_nameColumn = guess.name < 0 ? 0 : guess.name;
    m_technologyColumn = guess.technology;
    m_regionColumn = guess.region;
    // Added to the current import, the companies are looked up as its own are: the switch starts
    // as that import's setting, and a replacement takes it as the user leaves it.
    if (finderKeptOn()) m_hunter = true;
    m_phase = Phase::mapColumn;
    emit changed();
}

void ImportScreenController::setFirstRowIsHeader(bool on) {
    m_header = on;
    emit changed();
}

void ImportScreenController::setColumns(int name, int technology, int region) {
    m_nameColumn = name < 0 ? 0 : name;
    m_technologyColumn = technology;
    m_regionColumn = region;
    emit changed();
}

void ImportScreenController::setHunterEnabled(bool on) {
    m_hunter = on;
    emit changed();
}

void ImportScreenController::setCapText(const QString& text) {
    m_capText = text;
    m_cap = import_results::capFromText(text);
    emit changed();
}

void ImportScreenController::back() {
    m_phase = hasStoredRows() ? Phase::results : Phase::start;
    emit changed();
}

QList<SourceRow> ImportScreenController::previewRows() const {
    if (!m_preview) return {};
    const QList<SourceRow> all = ImportIo::sourceRows(m_preview->rows.mid(0, 6), m_header, m_nameColumn,
                                                      m_technologyColumn, m_regionColumn);
    return all.mid(0, 5);
}

QCoro::Task<KnownCompanies> ImportScreenController::knownCompanies() {
    KnownCompanies known;
    static const QRegularExpression spaces(S("\\s+"));
    if (m_services.watchlist) {
        const QList<WatchedCompany> watched = co_await m_services.watchlist->all();
        for (const WatchedCompany& w : watched) {
            known.numbers.insert(w.companyNumber);
            const QString name = w.companyName.trimmed().toLower().replace(spaces, S(" "));
            if (!name.isEmpty()) known.names.insert(name);
        }
    }
    if (m_services.groups)
        for (const Group& g : m_services.groups->currentGroups())
            for (const QString& n : g.companyNumbers) known.numbers.insert(n);
    co_return known;
}

QCoro::Task<void> ImportScreenController::stopRunFirst() {
    QPointer<ImportScreenController> self(this);
    if (!m_services.service) co_return;
    m_stopping = true;
    emit changed();
    co_await m_services.service->stopAndWait();
    if (!self) co_return;
    m_stopping = false;
    emit changed();
}

QCoro::Task<void> ImportScreenController::startImport() {
    QPointer<ImportScreenController> self(this);
    if (!m_preview || !m_services.service || !m_services.store) co_return;
    const QList<SourceRow> rows =
        ImportIo::sourceRows(m_preview->rows, m_header, m_nameColumn, m_technologyColumn, m_regionColumn);
    if (std::none_of(rows.begin(), rows.end(), [](const SourceRow& r) { return !r.name.isEmpty(); })) {
        say(S("No company names found in that column."));
        co_return;
    }
    bool append = false;
    if (hasStoredRows()) {
        const int count = int(m_services.store->rowsView().size());
        const QStringList actions{S("Cancel"), S("Replace"), S("Add to existing")};
        const QString answer = co_await ask(S("You already have an import"),
                                            S("Add these companies to your existing import (%1 so far), or "
                                              "replace it with just this spreadsheet?")
                                                .arg(import_texts::number(count)),
                                            actions);
        if (!self) co_return;
        if (answer != u"Replace" && answer != u"Add to existing") co_return;
        append = answer == u"Add to existing";
    }
    KnownCompanies known;
    try {
        known = co_await knownCompanies();
    } catch (...) {
        known = KnownCompanies();
    }
    if (!self) co_return;
    m_lastKnown = known;
    const QString file = m_fileName.isEmpty() ? S("import") : m_fileName;
    m_phase = Phase::results;
    m_preview.reset();
    m_starting = Starting{qint64(rows.size()), append};
    invalidateRows();
    emit changed();
    QPointer<ImportService> service = m_services.service;
    // Rows added to an import keep its setting; a replacement takes the switch as the user set it.
    const bool finder = append ? m_hunter || finderKeptOn() : m_hunter;
    try {
        if (append) {
            const int added = co_await service->startAppend(file, rows, m_cap, finder, known);
            if (!self) co_return;
            say(added == 0 ? S("No new companies to add (all were already in the import).")
                           : S("Added %1 new companies to the import.").arg(import_texts::number(added)));
        } else {
            if (service->isRunning()) co_await stopRunFirst();
            if (!self || !service) co_return;
            co_await service->start(file, rows, m_cap, finder, known);
        }
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Could not start the import: ") + text);
    }
    if (!self) co_return;
    m_starting.reset();
    if (m_services.store)
        if (const std::optional<ImportJob> job = m_services.store->loadJob())
            m_fileName = job->sourceFileName;
    // Rows added to an import the list showed: read again on a worker, as on opening.
    if (append)
        rereadRowsOnWorker();
    else
        invalidateRows();
    emit changed();
}

QCoro::Task<void> ImportScreenController::restoreFromExport() {
    QPointer<ImportScreenController> self(this);
    const std::optional<PickedSpreadsheet> picked = co_await pickSheet();
    if (!self || !picked) co_return;
    co_await takeExport(picked->name, picked->bytes);
}

QCoro::Task<void> ImportScreenController::takeExport(QString name, QByteArray bytes) {
    QPointer<ImportScreenController> self(this);
    if (bytes.isEmpty()) {
        say(S("Could not read the file — try choosing it again."));
        co_return;
    }
    QList<ImportedCompany> rows;
    try {
        rows = co_await ImportIo::parseExportedWorkbook(bytes);
    } catch (const ImportFormatError& e) {
        if (self) say(S("Not a Kelvanto export: ") + e.message());
        co_return;
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Could not read the export: ") + text);
        co_return;
    }
    if (!self) co_return;
    if (rows.isEmpty()) {
        say(S("That export had no company rows."));
        co_return;
    }
    const int n = int(rows.size());
    const QStringList actions{S("Cancel"), S("Restore")};
    const QString title = S("Restore this import?");
    const QString question = import_texts::restoreQuestion(n, name);
    const QString answer = co_await ask(title, question, actions);
    if (!self || answer != u"Restore" || !m_services.store) co_return;
    m_busy = true;
    m_busyText = S("restoring…");
    emit changed();
    try {
        co_await stopRunFirst();
        if (!self || !m_services.store) co_return;
        ImportJob job;
        job.sourceFileName = name;
        job.total = n;
        job.cursor = n;
        co_await m_services.store->startJob(job, rows);
        if (!self) co_return;
        invalidateRows();
        if (m_services.service) m_services.service->refreshProgress();
        m_lastProcessed = n;
        m_fileName = name;
        m_phase = Phase::results;
        say(import_texts::restored(n));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Restore failed: ") + text);
    }
    if (!self) co_return;
    m_busy = false;
    m_busyText.clear();
    emit changed();
}

}  // namespace kelvanto

#include "moc_import_screen_controller.cpp"
