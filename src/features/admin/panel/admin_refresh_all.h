#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace kelvanto {

class BackendCompanyRepository;
class BackendOracleWatchlistRepository;

// Re-fetches every watched company's register data, one company after another, and gives the
// result line ("Refreshed 40 companies, 2 failed"), or none once `owner` has gone: from then on
// nothing more is fetched or saved. A reply without a company name keeps the name held.
//
// Each company is re-read from the local mirror just before its write and only the register
// fields change, so notes or links edited meanwhile survive, and a company taken off the list
// meanwhile is passed over (neither done nor failed). A profile served from the cache (the
// backend out of reach) is saved without stamping "last refreshed" and counted apart: its data
// is not fresh.
QCoro::Task<std::optional<QString>> refreshAllWatched(QPointer<QObject> owner,
                                                      QPointer<BackendOracleWatchlistRepository> watchlist,
                                                      QPointer<BackendCompanyRepository> companies);

}  // namespace kelvanto
