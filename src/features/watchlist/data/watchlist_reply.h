#pragma once

#include "features/watchlist/data/watched_company.h"
#include "platform/box_store/box_store.h"

#include <QJsonValue>
#include <QList>

#include <vector>

namespace kelvanto {

// A GET "/watchlist" reply read in full, with what the mirror needs to match it. Made on a worker
// thread: a watch list of ten thousand companies takes far longer than a frame to read, sort and
// compare.
struct WatchlistReplyRead {
    // Every readable entry, in the order of BackendOracleWatchlistRepository::sorted().
    QList<WatchedCompany> companies;
    // Entries that could not be read (not an object, no company number, a field of an impossible kind).
    int skipped = 0;
    // What turns `mirror` into the reply's list: the entries it lacks or holds otherwise, already
    // encoded, and those the reply no longer has. Empty when the mirror already matches.
    Box::Change mirrorChange;
};

// Reads `reply` against `mirror`, the box "watchlist" as held when the reply came in
// (Box::held()). Of two entries with the same number the mirror keeps the later; the list holds
// both. A reply of another shape than a list or {"items": list} throws std::runtime_error. Uses
// nothing but its arguments, so it may run on any thread.
WatchlistReplyRead readWatchlistReply(const QJsonValue& reply, const std::vector<Box::Held>& mirror);

}  // namespace kelvanto
