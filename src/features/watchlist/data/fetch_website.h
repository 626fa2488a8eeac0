#pragma once

#include "features/watchlist/data/watched_company.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace kelvanto {

class BackendCompanyRepository;
class BackendOracleWatchlistRepository;

namespace DomainUtils {

// Finds a website for a watched company by its name and stores it on the watch list, unverified,
// with the finder's confidence. Without `force`, a company that already has a website (or whose
// website was confirmed, even as empty) keeps it and nothing is asked. Gives the website address,
// or none when nothing was found or stored (either repository gone meanwhile). Failures of the
// lookup or of the store reach the caller.
QCoro::Task<std::optional<QString>> fetchAndStoreWebsite(QPointer<BackendCompanyRepository> companies,
                                                         QPointer<BackendOracleWatchlistRepository> watchlist,
                                                         WatchedCompany company, bool force = false);

}  // namespace DomainUtils

}  // namespace kelvanto
