/*
 * Turns the ticks left for one company into single add and remove calls on its groups. The fresh
 * and shown lists are merged by id, and each group's membership is compared with its tick. Changes
 * are awaited one after another, and the watch list is looked at only once they have all gone
 * through.
 */
#include "features/groups/data/group_assignment.h"

#include "core/util/clock.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

namespace kelvanto {

QCoro::Task<bool> applyGroupAssignment(QPointer<OracleMirroredGroupRepository> groups,
                                       QPointer<BackendOracleWatchlistRepository> watchlist,
                                       QString companyNumber, QString companyName, QList<Group> shown,
                                       QSet<QString> ticked) {
    if (!groups) co_return false;
    // Fresh groups first, then the copies the user saw in their place (and those made meanwhile).
    QStringList order;
    QHash<QString, Group> byId;
    auto consider = [&](const Group& g) {
        if (!byId.contains(g.id)) order.append(g.id);
        // A later copy replaces the earlier one but keeps its place: fresh A, B and shown B, C
        // give the order A, B, C with the shown B.
        byId.insert(g.id, g);
    };
    for (const Group& g : groups->currentGroups()) consider(g);
    for (const Group& g : shown) consider(g);

    bool added = false;
    bool removed = false;
    for (const QString& id : order) {
        const bool member = byId.value(id).companyNumbers.contains(companyNumber);
        const bool wanted = ticked.contains(id);
        if (wanted && !member) {
            co_await groups->addCompany(id, companyNumber);
            added = true;
        } else if (!wanted && member) {
            co_await groups->removeCompany(id, companyNumber);
            removed = true;
        }
        if (!groups) co_return added || removed;
    }
    if (added && watchlist) {
        const bool watched = co_await watchlist->isWatched(companyNumber);
        // Tested again because the repository may have gone away during the await.
        if (!watched && watchlist)
            co_await watchlist->add(WatchedCompany(companyNumber, companyName, Clock::now()));
    }
    co_return added || removed;
}

}  // namespace kelvanto
