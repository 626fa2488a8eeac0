/*
 * Asks the company repository for a website decision and, when that has found one, writes a
 * changed copy of the company to the watch list.
 */
#include "features/watchlist/data/fetch_website.h"

#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

namespace kelvanto::DomainUtils {

QCoro::Task<std::optional<QString>> fetchAndStoreWebsite(QPointer<BackendCompanyRepository> companies,
                                                         QPointer<BackendOracleWatchlistRepository> watchlist,
                                                         WatchedCompany company, bool force) {
    if (!companies) co_return std::nullopt;
    const QString name = company.companyName;
    const std::optional<QString> website = company.website;
    const WebsiteDecision decision =
        co_await companies->decideWebsite(name, website, company.websiteVerified, force);
    // Without a find the watch list is not written, and the caller gets whatever website the
    // decision carries.
    if (!decision.found()) {
        std::optional<QString> kept = decision.website;
        co_return kept;
    }
    WatchedCompanyChanges changes;
    changes.website = decision.website;
    changes.websiteConfidence = decision.confidence;
    // Set explicitly because copyWith() would otherwise carry over a confirmation given to the old
    // address.
    changes.websiteVerified = false;
    const WatchedCompany updated = company.copyWith(changes);
    // Checked only now, because the list may have been destroyed while the lookup was suspended.
    if (!watchlist) co_return std::nullopt;
    co_await watchlist->add(updated);
    std::optional<QString> stored = decision.website;
    co_return stored;
}

}  // namespace kelvanto::DomainUtils
