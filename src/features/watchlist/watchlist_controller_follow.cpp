// The watch list screen follows the repository: a change saved anywhere shows on its card at once,
// and so does whether it still waits for the backend.
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_controller.h"

namespace kelvanto {

void WatchlistController::followRepository() {
    BackendOracleWatchlistRepository* repo = m_services.watchlist;
    if (!repo) return;
    connect(repo, &BackendOracleWatchlistRepository::entriesChanged, this,
            &WatchlistController::followEntries);
    connect(repo, &BackendOracleWatchlistRepository::waitingChanged, this, &WatchlistController::changed);
}

void WatchlistController::followEntries(const QStringList& numbers) {
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!m_companies || !repo) return;
    bool any = false;
    for (const QString& n : numbers) {
        const int at = m_index.value(n, -1);
        if (at < 0) continue;  // not listed: the next load brings it
        const std::optional<WatchedCompany> held = repo->get(n);
        if (!held) continue;  // taken off: the next load drops it
        (*m_companies)[at] = *held;
        m_keys[at] = watchlist::searchKeysOf(*held);
        any = true;
    }
    if (!any) return;
    resummarise();
    invalidateRows();
    emit changed();
}

bool WatchlistController::isWaiting(const QString& number) const {
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    return repo && repo->isWaiting(number);
}

}  // namespace kelvanto
