#include "features/import/import_screen_controller.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/domain_models.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/import_count_texts.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <memory>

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

// ---- Opening and closing ----

QCoro::Task<void> ImportScreenController::open() {
    QPointer<ImportScreenController> self(this);
    if (!m_services.store) co_return;
    m_loading = true;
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
    m_loading = false;
    m_openDone = true;
    const std::optional<ImportJob> job = m_services.store->loadJob();
    if (job && m_services.store->highestRowNumber()) {
        m_fileName = job->sourceFileName;
        m_phase = Phase::results;
        m_lastProcessed = job->cursor;
        invalidateRows();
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
    // Rows saved one by one are already in place, counts included.
    m_lastProcessed = snapshot.processed;
    emit changed();
}

void ImportScreenController::onRowSaved(qint64 sourceRow) {
    if (!m_rows || !m_services.store) return;
    const ImportedCompany* stored = m_services.store->rowAt(sourceRow);
    const auto it = m_rowIndex.constFind(sourceRow);
    if (!stored || it == m_rowIndex.constEnd()) {
        // A row appended or removed: the list is read again.
        invalidateRows();
        return;
    }
    const qsizetype at = *it;
    ImportedCompany& row = (*m_rows)[at];
    if (m_tallies) tally(row, -1);
    const QString oldTech = row.sourceTechnology.trimmed();
    const QStringList oldSic = row.sicCodes;
    row = *stored;
    if (m_tallies) {
        tally(row, 1);
        // The chip lists change only when a technology or a code comes or goes.
        if (row.sourceTechnology.trimmed() != oldTech) m_technologies.reset();
        if (row.sicCodes != oldSic) m_sicCodes.reset();
    } else {
        m_technologies.reset();
        m_sicCodes.reset();
    }
    dropVanishedTechnology();
    if (at < m_searchTexts.size()) m_searchTexts[at] = import_results::searchTextOf(row);
    if (m_filtered && m_filteredBy != m_filter) {
        m_filtered.reset();  // worked out afresh for the new filter when next asked
    } else if (m_filtered) {
        QList<qsizetype>& shown = *m_filtered;
        const auto place = std::lower_bound(shown.begin(), shown.end(), at);
        const bool listed = place != shown.end() && *place == at;
        const bool passes = passesFilter(at);
        if (passes && !listed)
            shown.insert(place - shown.begin(), at);
        else if (!passes && listed)
            shown.remove(place - shown.begin());
    }
    ++m_rowsChange;
    emit rowUpdated(sourceRow);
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
                                                .arg(count),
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
    invalidateRows();
    emit changed();
    QPointer<ImportService> service = m_services.service;
    try {
        if (append) {
            const int added = co_await service->startAppend(file, rows, m_cap, m_hunter, known);
            if (!self) co_return;
            say(added == 0 ? S("No new companies to add (all were already in the import).")
                           : S("Added %1 new companies to the import.").arg(added));
        } else {
            if (service->isRunning()) co_await stopRunFirst();
            if (!self || !service) co_return;
            co_await service->start(file, rows, m_cap, m_hunter, known);
        }
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Could not start the import: ") + text);
    }
    if (!self) co_return;
    if (m_services.store)
        if (const std::optional<ImportJob> job = m_services.store->loadJob())
            m_fileName = job->sourceFileName;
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

// ---- Job actions ----

void ImportScreenController::pause() {
    if (m_services.service) m_services.service->pause();
}

void ImportScreenController::resume() {
    if (m_services.service) spawn(m_services.service->run(), S("Import"));
}

QCoro::Task<void> ImportScreenController::rematchReview() {
    QPointer<ImportScreenController> self(this);
    if (!m_services.service || m_rematching) co_return;
    m_rematching = true;
    emit changed();
    int n = 0;
    try {
        n = co_await m_services.service->rematchNeedsReview();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Re-match failed: ") + text);
    }
    if (!self) co_return;
    m_rematching = false;
    invalidateRows();
    emit changed();
    say(n > 0 ? import_texts::rematched(n) : S("No review rows could be auto-resolved."));
}

QCoro::Task<void> ImportScreenController::retryFailed() {
    QPointer<ImportScreenController> self(this);
    if (!m_services.service || m_retrying) co_return;
    m_retrying = true;
    emit changed();
    int n = 0;
    try {
        n = co_await m_services.service->retryFailed();
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Retry failed: ") + text);
    }
    if (!self) co_return;
    m_retrying = false;
    invalidateRows();
    emit changed();
    say(n > 0 ? import_texts::retried(n) : S("No failed rows could be resolved — check them individually."));
}

int ImportScreenController::missingDomainCount() {
    return tallies().missingDomains;
}

QCoro::Task<void> ImportScreenController::fetchDomains() {
    QPointer<ImportScreenController> self(this);
    if (m_fetching || !m_services.service) co_return;
    // The tallies are kept in step row by row: the count needs no fresh read of every row.
    const int toDo = missingDomainCount();
    if (toDo == 0) {
        say(S("Every matched company already has a domain (or none to look up)."));
        co_return;
    }
    m_fetching = true;
    m_fetchDone = 0;
    m_fetchTotal = toDo;
    m_fetchFound = 0;
    emit changed();
    int found = 0;
    try {
        ImportService::DomainProgress onProgress = [self](int done, int total, int got) {
            if (!self) return;
            self->m_fetchDone = done;
            self->m_fetchTotal = total;
            self->m_fetchFound = got;
            emit self->changed();  // each row found is already updated in place
        };
        found = co_await m_services.service->fetchMissingDomains(std::move(onProgress));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (!self) co_return;
        m_fetching = false;
        emit changed();
        say(S("Domain lookup failed: ") + text);
        co_return;
    }
    if (!self) co_return;
    m_fetching = false;
    emit changed();
    say(found > 0 ? import_texts::domainsFound(found) : S("Domain lookup finished — no new domains found."));
}

void ImportScreenController::stopFetchDomains() {
    if (m_services.service) m_services.service->cancelFetchDomains();
}

QCoro::Task<void> ImportScreenController::uploadToServer() {
    QPointer<ImportScreenController> self(this);
    if (m_busy || !m_services.api || !m_services.store || !m_services.companies) co_return;
    m_busy = true;
    m_busyText = S("0");
    emit changed();
    try {
        LocalToOracleMigration migration(*m_services.api, *m_services.store, *m_services.companies);
        LocalToOracleMigration::Progress onProgress = [self](int done, int total) {
            if (!self) return;
            self->m_busyText = S("%1/%2").arg(done).arg(total);
            emit self->changed();
        };
        const int n = co_await migration.migrateImport(std::move(onProgress));
        if (self) say(n < 0 ? S("Already uploaded — nothing new to send.") : import_texts::uploaded(n));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Upload failed (nothing lost locally): ") + text);
    }
    if (!self) co_return;
    m_busy = false;
    m_busyText.clear();
    emit changed();
}

QCoro::Task<void> ImportScreenController::clear() {
    QPointer<ImportScreenController> self(this);
    const QStringList actions{S("Cancel"), S("Clear")};
    const QString answer =
        co_await ask(S("Clear this import?"),
                     S("This removes all imported companies and results from your account (on "
                       "every device). Export first if you want to keep them."),
                     actions);
    if (!self || answer != u"Clear" || !m_services.store) co_return;
    co_await stopRunFirst();
    if (!self || !m_services.store) co_return;
    std::optional<QString> refused;
    try {
        co_await m_services.store->clear();
    } catch (const ApiException& e) {
        if (e.statusCode() != 0 && e.statusCode() != 503) refused = errorText(std::current_exception());
    } catch (...) {
        refused = errorText(std::current_exception());
    }
    if (!self) co_return;
    invalidateRows();
    m_lastProcessed = -1;
    m_preview.reset();
    m_fileName.clear();
    m_phase = Phase::start;
    m_progress = ImportProgress();
    // The stopped run's last snapshot may still be on its way: a fresh count comes after it.
    if (m_services.service) m_services.service->refreshProgress();
    emit changed();
    if (refused) say(S("Cleared on this computer, but the server refused: ") + *refused);
}

QCoro::Task<void> ImportScreenController::exportRows(bool workbook) {
    QPointer<ImportScreenController> self(this);
    if (m_exporting || !m_services.store) co_return;
    m_exporting = true;
    emit changed();
    try {
        // A shared copy: the run may save rows meanwhile, the workbook holds the rows as now.
        const QList<ImportedCompany> all = m_services.store->allRows();
        const QString name = import_results::exportFileName(m_fileName, workbook);
        QByteArray bytes = co_await buildExport(all, workbook);
        if (!self) co_return;
        m_exportTicker->stop();
        m_exportDone = m_exportTotal;
        const QString type =
            workbook ? S("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") : S("text/csv");
        co_await saveExportImpl(bytes, name, type);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Export failed: ") + text);
    }
    if (!self) co_return;
    if (m_exportTicker) m_exportTicker->stop();
    m_exporting = false;
    emit changed();
}

QCoro::Task<QByteArray> ImportScreenController::buildExport(const QList<ImportedCompany>& all,
                                                            bool workbook) {
    // Built on a worker thread, so the window stays live; its progress is read off a counter.
    auto done = std::make_shared<std::atomic<qsizetype>>(0);
    m_exportCounter = done;
    m_exportDone = 0;
    m_exportTotal = all.size();
    if (!m_exportTicker) {
        m_exportTicker = new QTimer(this);
        m_exportTicker->setInterval(100);
        connect(m_exportTicker, &QTimer::timeout, this, [this] {
            if (m_exportCounter) m_exportDone = m_exportCounter->load();
            emit changed();
        });
    }
    m_exportTicker->start();
    return runOnWorkerThread([all, workbook, done] {
        const ImportIo::RowsDone onRows = [done](qsizetype n) { done->store(n); };
        return workbook ? ImportIo::buildXlsx(all, onRows) : ImportIo::buildCsv(all, onRows);
    });
}

// ---- Rows ----

void ImportScreenController::invalidateRows() {
    ++m_rowsVersion;
    ++m_rowsChange;
    m_rows.reset();
    m_rowIndex.clear();
    m_tallies.reset();
    m_filtered.reset();
    m_searchTexts.clear();
    m_sicCodes.reset();
    m_technologies.reset();
    dropVanishedTechnology();
    emit rowsReset();
}

void ImportScreenController::dropVanishedTechnology() {
    // A technology's chip goes when its last row leaves the import (filed, replaced); its filter
    // goes with it, or the list would show nothing and leave no chip to clear.
    if (m_filter.technology.isEmpty() || technologies().contains(m_filter.technology)) return;
    m_filter.technology.clear();
    m_filtered.reset();
}

const QList<ImportedCompany>& ImportScreenController::rows() {
    if (!m_rows) {
        // The store keeps its rows decoded: this is a shared copy, not a read of the box.
        m_rows = m_services.store ? m_services.store->allRows() : QList<ImportedCompany>();
        m_rowIndex.clear();
        m_rowIndex.reserve(m_rows->size());
        for (qsizetype i = 0; i < m_rows->size(); ++i) m_rowIndex.insert(m_rows->at(i).sourceRow, i);
    }
    return *m_rows;
}

const ImportScreenController::Tallies& ImportScreenController::tallies() {
    if (!m_tallies) {
        m_tallies.emplace();
        for (const ImportedCompany& r : rows()) tally(r, 1);
    }
    return *m_tallies;
}

void ImportScreenController::tally(const ImportedCompany& r, int sign) {
    Tallies& t = *m_tallies;
    import_results::tally(t.counts, r, sign);
    const auto bump = [sign](QHash<QString, int>& counts, const QString& key) {
        int& n = counts[key];
        n += sign;
        if (n <= 0) counts.remove(key);
    };
    bump(t.technologies, r.sourceTechnology.trimmed());
    for (const QString& code : r.sicCodes) bump(t.sicCodes, code);
    if (import_results::isMatched(r) && !r.companyName.value_or(QString()).trimmed().isEmpty() &&
        r.hunterDomain.value_or(QString()).trimmed().isEmpty())
        t.missingDomains += sign;
}

bool ImportScreenController::passesFilter(qsizetype index) {
    const ImportedCompany& r = m_rows->at(index);
    const QString search = m_filter.search.trimmed().toLower();
    if (search.isEmpty() || search.contains(u'\n')) return import_results::passes(r, m_filter);
    // The search looks in each row's lower-case text, made once rather than on every keystroke.
    ensureSearchTexts();
    if (!m_searchTexts.at(index).contains(search)) return false;
    ImportFilter rest = m_filter;
    rest.search.clear();
    return import_results::passes(r, rest);
}

void ImportScreenController::ensureSearchTexts() {
    if (m_searchTexts.size() != rows().size()) m_searchTexts = import_results::searchTextsOf(*m_rows);
}

QCoro::Task<void> ImportScreenController::prepareSearchTexts() {
    QPointer<ImportScreenController> self(this);
    const QList<ImportedCompany> all = rows();  // a shared copy the worker reads alone
    if (m_preparingSearch || m_searchTexts.size() == all.size()) co_return;
    m_preparingSearch = true;
    const quint64 change = m_rowsChange;
    auto make = [all] { return import_results::searchTextsOf(all); };
    QCoro::Task<QList<QString>> work = runOnWorkerThread(std::move(make));
    QList<QString> texts;
    try {
        texts = co_await std::move(work);
    } catch (...) {
        // Out of memory, most likely: the first search makes them itself.
        if (self) m_preparingSearch = false;
        co_return;
    }
    if (!self) co_return;
    m_preparingSearch = false;
    // A row changed meanwhile, or a search came first: what was made is not kept.
    if (m_rowsChange != change || !m_rows || m_searchTexts.size() == m_rows->size()) co_return;
    m_searchTexts = std::move(texts);
}

void ImportScreenController::refilter() {
    rows();
    QList<qsizetype> out;
    // A longer search with the other filters unchanged only narrows what is shown.
    ImportFilter before = m_filteredBy;
    ImportFilter now = m_filter;
    const QString wasSearch = before.search.trimmed().toLower();
    const QString isSearch = now.search.trimmed().toLower();
    before.search.clear();
    now.search.clear();
    if (m_filtered && before == now && isSearch.contains(wasSearch)) {
        for (qsizetype i : std::as_const(*m_filtered))
            if (passesFilter(i)) out.append(i);
    } else {
        for (qsizetype i = 0; i < m_rows->size(); ++i)
            if (passesFilter(i)) out.append(i);
    }
    m_filtered = std::move(out);
    m_filteredBy = m_filter;
}

const QList<qsizetype>& ImportScreenController::filteredIndexes() {
    if (!m_filtered || m_filteredBy != m_filter) refilter();
    return *m_filtered;
}

const ImportedCompany* ImportScreenController::filteredAt(int i) {
    const QList<qsizetype>& shown = filteredIndexes();
    if (i < 0 || i >= shown.size()) return nullptr;
    return &m_rows->at(shown.at(i));
}

QStringList ImportScreenController::sicCodes() {
    if (!m_sicCodes) {
        QStringList codes = tallies().sicCodes.keys();
        std::sort(codes.begin(), codes.end());
        m_sicCodes = codes;
    }
    return *m_sicCodes;
}

QStringList ImportScreenController::technologies() {
    if (!m_technologies) m_technologies = import_results::technologiesOf(rows());
    return *m_technologies;
}

int ImportScreenController::technologyCount(const QString& technology) {
    return tallies().technologies.value(technology);
}

void ImportScreenController::setFilter(const ImportFilter& filter) {
    if (filter == m_filter) return;
    m_filter = filter;
    emit rowsReset();
}

std::optional<ImportedCompany> ImportScreenController::rowByNumber(qint64 sourceRow) {
    rows();
    const auto it = m_rowIndex.constFind(sourceRow);
    if (it == m_rowIndex.constEnd()) return std::nullopt;
    return m_rows->at(*it);
}

// ---- Review and filing ----

void ImportScreenController::setSelectionMode(bool on) {
    m_selectionMode = on;
    m_selected.clear();
    emit changed();
    emit rowsReset();
}

void ImportScreenController::toggleSelect(qint64 sourceRow) {
    const std::optional<ImportedCompany> row = rowByNumber(sourceRow);
    if (!row || !import_results::isMatched(*row)) return;
    if (!m_selected.remove(sourceRow)) m_selected.insert(sourceRow);
    emit changed();
    emit rowUpdated(sourceRow);
}

void ImportScreenController::selectAll() {
    m_selected.clear();
    // The store's rows as they stand now, even where the list has not caught up yet.
    static const QList<ImportedCompany> none;
    const QList<ImportedCompany>& fresh = m_services.store ? m_services.store->rowsView() : none;
    for (const ImportedCompany& r : fresh)
        if (import_results::isMatched(r) && import_results::passes(r, m_filter))
            m_selected.insert(r.sourceRow);
    emit changed();
    emit rowsReset();
}

QCoro::Task<QString> ImportScreenController::reprocessWithOverride(qint64 sourceRow, QString number,
                                                                   QString success, QString failurePrefix) {
    QPointer<ImportScreenController> self(this);
    if (!m_services.service) co_return QString();
    std::optional<ImportedCompany> updated;
    QString failure;
    try {
        updated = co_await m_services.service->reprocess(sourceRow, number);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) co_return QString();
    invalidateRows();
    if (m_services.service) m_services.service->refreshProgress();
    emit changed();
    if (!updated) co_return failurePrefix + S(": ") + failure;
    const bool unmatched = updated->status == ImportStatus::failed ||
                           updated->status == ImportStatus::retriable || !import_results::isMatched(*updated);
    if (unmatched) co_return failurePrefix + S(": ") + updated->error.value_or(S("no such company"));
    co_return success;
}

QCoro::Task<int> ImportScreenController::fileToGroup(QList<ImportedCompany> rows, Group group,
                                                     Progress onProgress) {
    QPointer<ImportScreenController> self(this);
    QList<ImportedCompany> kept;
    for (const ImportedCompany& r : rows)
        if (import_results::isMatched(r)) kept.append(r);
    const int n = int(kept.size());
    if (n == 0 || !m_services.groups || !m_services.watchlist || !m_services.store) co_return 0;
    const auto report = [&](int done) {
        if (onProgress) onProgress(done, n);
    };
    report(0);
    QStringList numbers;
    QList<qint64> sourceRows;
    QList<WatchedCompany> companies;
    const QDateTime addedAt = QDateTime::currentDateTimeUtc();
    for (const ImportedCompany& r : kept) {
        numbers.append(*r.companyNumber);
        sourceRows.append(r.sourceRow);
        const QString name = r.companyName.value_or(QString()).isEmpty() ? r.sourceName : *r.companyName;
        WatchedCompany w(*r.companyNumber, name, addedAt, r.companyStatus);
        if (r.accountsNextDue) w.accountsNextDue = r.accountsNextDue->date();
        if (r.accountsLastMadeUpTo) w.accountsLastMadeUpTo = r.accountsLastMadeUpTo->date();
        w.accountsOverdue = r.accountsOverdue;
        w.website = DomainUtils::toWebsiteUrl(r.hunterDomain);
        w.websiteVerified = false;
        const QString tech = r.sourceTechnology.trimmed();
        if (!tech.isEmpty()) w.technology = tech;
        companies.append(w);
    }
    QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    QPointer<BackendOracleWatchlistRepository> watchlist = m_services.watchlist;
    QPointer<BackendOracleImportRepository> store = m_services.store;
    try {
        // An array-union add: members a colleague added meanwhile stay.
        co_await groups->copyCompanies(group.id, numbers);
        if (!self || !watchlist || !store) co_return 0;
        report(import_results::roundedShare(n, 0.4));
        // A company already watched keeps its record (notes, validation, website…).
        QSet<QString> watched;
        const QList<WatchedCompany> current = co_await watchlist->all();
        if (!self || !watchlist || !store) co_return 0;
        for (const WatchedCompany& w : current) watched.insert(w.companyNumber);
        QList<WatchedCompany> fresh;
        for (const WatchedCompany& w : companies)
            if (!watched.contains(w.companyNumber)) fresh.append(w);
        if (!fresh.isEmpty()) co_await watchlist->addAll(fresh);
        if (!self || !store) co_return 0;
        report(import_results::roundedShare(n, 0.8));
        co_await store->removeRows(sourceRows);
        if (!self) co_return 0;
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Filing failed: ") + text);
        co_return 0;
    }
    for (qint64 r : sourceRows) m_selected.remove(r);
    invalidateRows();
    if (m_services.service) m_services.service->refreshProgress();
    emit changed();
    report(n);
    co_return n;
}

}  // namespace kelvanto

#include "moc_import_screen_controller.cpp"
