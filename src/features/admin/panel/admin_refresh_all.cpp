/*
 * Walks the watchlist in one coroutine, fetching a company's profile and saving the register
 * fields before it moves on to the next. The owner and both repositories can be destroyed while it
 * is suspended, so they are held as QPointer and tested again after a wait before they are used. A
 * failure to read the list ends the run with an error line, whereas a failure on one company is
 * counted and the loop goes on.
 */
#include "features/admin/panel/admin_refresh_all.h"

#include "core/diagnostics/failure_detail.h"
#include "core/util/clock.h"
#include "features/admin/panel/admin_panel_logic.h"
#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

namespace kelvanto {

QCoro::Task<std::optional<QString>> refreshAllWatched(QPointer<QObject> owner,
                                                      QPointer<BackendOracleWatchlistRepository> watchlist,
                                                      QPointer<BackendCompanyRepository> companies) {
    if (!watchlist || !companies) co_return std::nullopt;
    QList<WatchedCompany> listed;
    try {
        listed = co_await watchlist->all();
    } catch (...) {
        if (!owner) co_return std::nullopt;
        co_return QStringLiteral("Refresh failed: ") + failureDetail(std::current_exception()) + u'.';
    }
    int done = 0;
    int failed = 0;
    int cached = 0;
    for (const WatchedCompany& entry : listed) {
        if (!owner || !watchlist || !companies) co_return std::nullopt;
        try {
            const BackendCompanyRepository::ProfileAnswer answer =
                co_await companies->profileAnswer(entry.companyNumber);
            // The companies repository is not needed again in this round, so the check at the top
            // of the loop covers it.
            if (!owner || !watchlist) co_return std::nullopt;
            const std::optional<WatchedCompany> held = watchlist->get(entry.companyNumber);
            if (!held) continue;
            const CompanyProfile& p = answer.profile;
            WatchedCompanyChanges changes;
            // A reply without a name keeps the name held: saved empty, it would blank the company
            // for everybody.
            if (!p.companyName.trimmed().isEmpty())
                changes.companyName = companyNameToShow(held->companyName, p.companyName);
            // Optional values are passed on when the reply has them; the overdue flag below is set
            // from any reply.
            if (p.status) changes.status = p.status;
            if (p.accounts.nextDue) changes.accountsNextDue = p.accounts.nextDue;
            if (p.accounts.lastMadeUpTo) changes.accountsLastMadeUpTo = p.accounts.lastMadeUpTo;
            changes.accountsOverdue = p.accounts.overdue;
            if (!answer.fromCache) changes.lastRefreshed = Clock::now();
            co_await watchlist->add(held->copyWith(changes));
            // Counted after the save has finished, so a save that throws adds to failed and not to
            // these two.
            if (answer.fromCache)
                ++cached;
            else
                ++done;
        } catch (...) {
            ++failed;
        }
    }
    if (!owner) co_return std::nullopt;
    co_return refreshAllText(done, failed, cached);
}

}  // namespace kelvanto
