// The import service's passes over rows already worked: rows in chosen statuses worked again, one
// row tied to a company number the user gives, and web domains looked up for matched rows.
#include "features/import/data/import_service.h"

#include "features/import/data/import_work_turn.h"

#include <exception>
#include <stdexcept>

namespace kelvanto {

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
                // Announced once stored: the store's file must be free for the save (see workRow).
                co_await m_store->whenWritable();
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
    // Announced once stored: the store's file must be free for the save (see workRow).
    co_await m_store->whenWritable();
    if (!self || !m_store || m_store->generation() != generation) co_return result;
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
    if (m_running || m_fetching || ImportWorkTurn::instance().busy || !m_store) co_return 0;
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

}  // namespace kelvanto
