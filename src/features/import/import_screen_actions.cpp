// The import screen's actions on an import that is there: pausing and resuming its run,
// re-matching, retrying, finding domains, the upload, clearing and exporting, and the review and
// filing of rows.
#include "features/import/import_screen_controller.h"

#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/domain_models.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/import_count_texts.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watchlist_write.h"

#include <QDateTime>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kelvanto {

namespace {
#define S(x) QStringLiteral(x)

QCoro::Task<void> countInto(QCoro::Task<int> run, std::shared_ptr<int> count) {
    *count = co_await std::move(run);
}

QCoro::Task<void> uploadInto(WriteTicket ticket, QPointer<ApiClient> api,
                             QPointer<BackendOracleImportRepository> store,
                             QPointer<BackendCompanyRepository> companies,
                             LocalToOracleMigration::Progress onProgress, std::shared_ptr<int> count) {
    if (!api || !store || !companies) throw std::runtime_error("The program is closing.");
    LocalToOracleMigration migration(*api, *store, *companies);
    *count = co_await migration.migrateImport(ticket, std::move(onProgress));
}

QCoro::Task<void> clearStore(QPointer<BackendOracleImportRepository> store) {
    if (!store) throw std::runtime_error("The program is closing.");
    co_await store->clear();
}

QCoro::Task<void> reprocessInto(QPointer<ImportService> service, qint64 sourceRow, QString number,
                                std::shared_ptr<std::optional<ImportedCompany>> updated) {
    if (!service) throw std::runtime_error("The program is closing.");
    *updated = co_await service->reprocess(sourceRow, number);
}

// Filing: the group, the watch list, then the rows leave the import. Each step is a write of its
// own; the first that does not go ends it, and the ones before stay made.
QCoro::Task<void> fileRows(QPointer<OracleMirroredGroupRepository> groups,
                           QPointer<BackendOracleWatchlistRepository> watchlist,
                           QPointer<BackendOracleImportRepository> store, QString groupId,
                           QStringList numbers, QList<WatchedCompany> companies, QList<qint64> sourceRows,
                           std::function<void(double)> report) {
    if (!groups || !watchlist || !store) throw std::runtime_error("The program is closing.");
    // An array-union add: members a colleague added meanwhile stay.
    co_await groups->copyCompanies(groupId, numbers);
    if (!watchlist || !store) throw std::runtime_error("The program is closing.");
    report(0.4);
    // A company already watched keeps its record (notes, validation, website…).
    QSet<QString> watched;
    const QList<WatchedCompany> current = co_await watchlist->all();
    if (!watchlist || !store) throw std::runtime_error("The program is closing.");
    for (const WatchedCompany& w : current) watched.insert(w.companyNumber);
    QList<WatchedCompany> fresh;
    QStringList freshNumbers;
    for (const WatchedCompany& w : companies) {
        if (watched.contains(w.companyNumber)) continue;
        fresh.append(w);
        freshNumbers.append(w.companyNumber);
    }
    if (!fresh.isEmpty()) {
        QCoro::Task<void> adding = watchlist->addAll(fresh);
        co_await watchlistWrite(watchlist, freshNumbers, std::move(adding));
    }
    if (!store) throw std::runtime_error("The program is closing.");
    report(0.8);
    co_await store->removeRows(sourceRows);
}

}  // namespace

SayText ImportScreenController::sayer() {
    const QPointer<ImportScreenController> self(this);
    return [self](const QString& text) {
        if (self) self->say(text);
    };
}

QCoro::Task<bool> ImportScreenController::rereadAfterWrite() {
    QPointer<ImportScreenController> self(this);
    QPointer<BackendOracleImportRepository> store = m_services.store;
    if (!store) co_return true;
    co_await loadRows();
    if (!self) co_return true;
    invalidateRows();
    if (m_services.service) m_services.service->refreshProgress();
    emit changed();
    co_return true;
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
    const QPointer<ImportService> service = m_services.service;
    if (!service || m_rematching) co_return;
    auto n = std::make_shared<int>(0);
    WriteSteps steps;
    steps.show = [this] {
        m_rematching = true;
        emit changed();
    };
    steps.send = [service, n](WriteTicket) {
        if (!service) throw std::runtime_error("The program is closing.");
        return countInto(service->rematchNeedsReview(), n);
    };
    steps.reread = [this] { return rereadAfterWrite(); };
    steps.words.couldnt = S("Re-match failed");
    steps.words.what = S("the re-matched rows");
    steps.words.done = S("saved");
    const SayText said = sayer();
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self) co_return;
    m_rematching = false;
    invalidateRows();
    emit changed();
    if (outcome == WriteOutcome::done)
        say(*n > 0 ? import_texts::rematched(*n) : S("No review rows could be auto-resolved."));
}

QCoro::Task<void> ImportScreenController::retryFailed() {
    QPointer<ImportScreenController> self(this);
    const QPointer<ImportService> service = m_services.service;
    if (!service || m_retrying) co_return;
    auto n = std::make_shared<int>(0);
    WriteSteps steps;
    steps.show = [this] {
        m_retrying = true;
        emit changed();
    };
    steps.send = [service, n](WriteTicket) {
        if (!service) throw std::runtime_error("The program is closing.");
        return countInto(service->retryFailed(), n);
    };
    steps.reread = [this] { return rereadAfterWrite(); };
    steps.words.couldnt = S("Retry failed");
    steps.words.what = S("the retried rows");
    steps.words.done = S("saved");
    const SayText said = sayer();
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self) co_return;
    m_retrying = false;
    invalidateRows();
    emit changed();
    if (outcome == WriteOutcome::done)
        say(*n > 0 ? import_texts::retried(*n)
                   : S("No failed rows could be resolved — check them individually."));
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
    const QPointer<ApiClient> api = m_services.api;
    const QPointer<BackendOracleImportRepository> store = m_services.store;
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    auto n = std::make_shared<int>(0);
    LocalToOracleMigration::Progress onProgress = [self](int done, int total) {
        if (!self) return;
        self->m_busyText = S("%1/%2").arg(import_texts::number(done), import_texts::number(total));
        emit self->changed();
    };
    WriteSteps steps;
    steps.show = [this] {
        m_busy = true;
        m_busyText = S("0");
        emit changed();
    };
    steps.send = [api, store, companies, onProgress, n](WriteTicket ticket) {
        return uploadInto(ticket, api, store, companies, onProgress, n);
    };
    steps.reread = [this] { return rereadAfterWrite(); };
    steps.words.couldnt = S("Upload failed (nothing lost locally)");
    // Pressing again sends only what the server does not hold yet.
    steps.words.what = S("the last rows");
    steps.words.done = S("uploaded");
    const SayText said = sayer();
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done)
        say(*n < 0 ? S("Already uploaded — nothing new to send.") : import_texts::uploaded(*n));
    m_busy = false;
    m_busyText.clear();
    emit changed();
}

QCoro::Task<void> ImportScreenController::clear() {
    QPointer<ImportScreenController> self(this);
    const QStringList actions{S("Cancel"), S("Clear")};
    const QString title = S("Clear this import?");
    const QString question =
        S("This removes all imported companies and results from your account (on "
          "every device). Export first if you want to keep them.");
    const QString answer = co_await ask(title, question, actions);
    if (!self || answer != u"Clear" || !m_services.store) co_return;
    co_await stopRunFirst();
    if (!self || !m_services.store) co_return;
    const QPointer<BackendOracleImportRepository> store = m_services.store;
    WriteSteps steps;
    steps.send = [store](WriteTicket) { return clearStore(store); };
    steps.reread = [this] { return rereadAfterWrite(); };
    // The import is gone from this computer whatever the server says: nothing to take back.
    steps.words.couldnt = S("Cleared on this computer, but the server refused");
    steps.words.what = S("the import");
    steps.words.done = S("cleared on the server");
    const SayText said = sayer();
    (void)co_await runWrite(this, said, std::move(steps));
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
}

QCoro::Task<void> ImportScreenController::exportRows(bool workbook) {
    QPointer<ImportScreenController> self(this);
    if (m_exporting || !m_services.store) co_return;
    m_exporting = true;
    m_exportPreparing = true;
    emit changed();
    try {
        // A shared copy: the run may save rows meanwhile, the workbook holds the rows as now.
        const QList<ImportedCompany> all = m_services.store->allRows();
        const QString name = import_results::exportFileName(m_fileName, workbook);
        QByteArray bytes = co_await buildExport(all, workbook);
        if (!self) co_return;
        m_exportTicker->stop();
        m_exportDone = m_exportTotal;
        m_exportPreparing = false;
        emit changed();
        const QString type =
            workbook ? S("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet") : S("text/csv");
        const ShareResult saved = co_await saveExportImpl(bytes, name, type);
        if (self && saved.outcome == ShareOutcome::shared) say(exportSavedText(saved.savedPath));
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) say(S("Export failed: ") + text);
    }
    if (!self) co_return;
    if (m_exportTicker) m_exportTicker->stop();
    m_exporting = false;
    m_exportPreparing = false;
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
    emit changed();
    return runOnWorkerThread([all, workbook, done] {
        const ImportIo::RowsDone onRows = [done](qsizetype n) { done->store(n); };
        return workbook ? ImportIo::buildXlsx(all, onRows) : ImportIo::buildCsv(all, onRows);
    });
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
    const QPointer<ImportService> service = m_services.service;
    auto updated = std::make_shared<std::optional<ImportedCompany>>();
    WriteSteps steps;
    steps.send = [service, sourceRow, number, updated](WriteTicket) {
        return reprocessInto(service, sourceRow, number, updated);
    };
    steps.reread = [this] { return rereadAfterWrite(); };
    steps.words.couldnt = failurePrefix;
    steps.words.what = S("the change");
    steps.words.done = S("saved");
    // The words go back to the sheet that asked, which shows them.
    auto said = std::make_shared<QString>();
    const SayText keep = [said](const QString& text) { *said = text; };
    (void)co_await runWrite(this, keep, std::move(steps));
    if (!self) co_return QString();
    invalidateRows();
    if (m_services.service) m_services.service->refreshProgress();
    emit changed();
    if (!*updated) co_return *said;
    const ImportedCompany row = **updated;
    const bool unmatched = row.status == ImportStatus::failed || row.status == ImportStatus::retriable ||
                           !import_results::isMatched(row);
    if (unmatched) co_return failurePrefix + S(": ") + row.error.value_or(S("no such company"));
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
    const QString groupId = group.id;
    const std::function<void(double)> share = [self, onProgress, n](double part) {
        if (self && onProgress) onProgress(import_results::roundedShare(n, part), n);
    };
    WriteSteps steps;
    steps.send = [groups, watchlist, store, groupId, numbers, companies, sourceRows, share](WriteTicket) {
        return fileRows(groups, watchlist, store, groupId, numbers, companies, sourceRows, share);
    };
    steps.reread = [this] { return rereadAfterWrite(); };
    steps.words.couldnt = S("Filing failed");
    steps.words.what = S("the rows");
    steps.words.done = S("filed");
    const SayText said = sayer();
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self || outcome != WriteOutcome::done) co_return 0;
    for (qint64 r : sourceRows) m_selected.remove(r);
    invalidateRows();
    if (m_services.service) m_services.service->refreshProgress();
    emit changed();
    report(n);
    co_return n;
}

}  // namespace kelvanto
