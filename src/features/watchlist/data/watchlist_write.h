#pragma once

#include "features/watchlist/data/watched_company.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>

namespace kelvanto {

class BackendOracleWatchlistRepository;

// A watch-list change as a screen hands it to the write runner. The repository puts the change in
// its box at once and keeps it in its outbox until the backend takes it, so the runner's three
// outcomes read:
// - done: the backend took it;
// - refused: thrown as the backend said it (the box holds the entries as before again);
// - no answer: the change still waits in the outbox. Thrown as an unknown outcome: it stays shown and
//   goes by itself once the server answers. A send that went out unanswered may have been done; one
//   the backend was busy for, or never reached, was not (a WaitsToBeSent, which says so).
QCoro::Task<void> watchlistWrite(QPointer<BackendOracleWatchlistRepository> repo, QStringList numbers,
                                 QCoro::Task<void> change);
// The same for a tick of the validated flag.
QCoro::Task<void> watchlistWrite(QPointer<BackendOracleWatchlistRepository> repo, QStringList numbers,
                                 QCoro::Task<WatchedCompany> change);

// Throws what the runner is to say of a change still waiting in the outbox of `repo`.
[[noreturn]] void throwStillWaiting(const QPointer<BackendOracleWatchlistRepository>& repo);

// The read again after a watch-list change went unanswered: sends what waits and tells whether the
// backend has answered for these companies (true), or they still wait (false, read again later).
QCoro::Task<bool> watchlistSettled(QPointer<BackendOracleWatchlistRepository> repo, QStringList numbers);

}  // namespace kelvanto
