// The import screen's actions on an import that is there: pausing and resuming its run,
// re-matching, retrying, finding domains, the upload, clearing and exporting, and the review and
// filing of rows.
#include "core/api/write_failure.h"
#include "features/import/import_screen_controller.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/spreadsheet.h"
#include "core/util/worker_thread.h"
#include "features/company/data/domain_models.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/import_count_texts.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QDateTime>
#include <QTimer>

#include <atomic>
#include <memory>

namespace kelvanto {

namespace {
#define S(x) QStringLiteral(x)
}  // namespace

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
            self->m_busyText = S("%1/%2").arg(import_texts::number(done), import_texts::number(total));
            emit self->changed();
        };
        const int n = co_await migration.migrateImport(std::move(onProgress));
        if (self) say(n < 0 ? S("Already uploaded — nothing new to send.") : import_texts::uploaded(n));
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        // Pressing again sends only what the server does not hold yet.
        const WriteFailure failure(thrown, S("Upload failed (nothing lost locally): ") + errorText(thrown),
                                   S("the last rows"), S("uploaded"));
        if (self) say(failure.text());
    }
    if (!self) co_return;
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
    std::optional<ImportedCompany> updated;
    std::exception_ptr failure;
    try {
        updated = co_await m_services.service->reprocess(sourceRow, number);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return QString();
    invalidateRows();
    if (m_services.service) m_services.service->refreshProgress();
    emit changed();
    if (!updated)
        co_return WriteFailure(failure, failurePrefix + S(": ") + errorText(failure), S("the change"), S("saved"))
            .text();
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
