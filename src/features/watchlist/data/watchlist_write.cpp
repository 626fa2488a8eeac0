/*
 * Awaits a watch-list change and turns its end into a plain return, the backend's own refusal, or
 * an exception saying that the change still waits. Whether it waits is asked of the repository by
 * company number once the change has ended. `repo` is a QPointer tested again after each
 * suspension, since the repository may be destroyed meanwhile.
 */
#include "features/watchlist/data/watchlist_write.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watched_company.h"

namespace kelvanto {

namespace {

// One waiting company is enough to hold back a whole bulk change; an empty list waits for nothing.
bool anyWaiting(BackendOracleWatchlistRepository& repo, const QStringList& numbers) {
    for (const QString& n : numbers)
        if (repo.isWaiting(n)) return true;
    return false;
}

}  // namespace

[[noreturn]] void throwStillWaiting(const QPointer<BackendOracleWatchlistRepository>& repo) {
    if (repo)
        if (const std::optional<ApiException> why = repo->notTakenBecause())
            throw WaitsToBeSent(why->statusCode(), why->message());
    // Status 0 stands here because there is no reply to take a code from.
    throw OutcomeUnknown(0, QStringLiteral("No answer from the server in time."));
}

QCoro::Task<void> watchlistWrite(QPointer<BackendOracleWatchlistRepository> repo, QStringList numbers,
                                 QCoro::Task<void> change) {
    try {
        co_await std::move(change);
    } catch (const ApiException& e) {
        // Busy: the change stands in the outbox. Anything else was refused (or never left).
        if (e.statusCode() != 503 || !repo || !anyWaiting(*repo, numbers)) throw;
        throw WaitsToBeSent(e.statusCode(), e.message());
    }
    // A change that ends without throwing may still be unanswered, so a normal return alone is not
    // taken as done.
    if (repo && anyWaiting(*repo, numbers)) throwStillWaiting(repo);
}

QCoro::Task<void> watchlistWrite(QPointer<BackendOracleWatchlistRepository> repo, QStringList numbers,
                                 QCoro::Task<WatchedCompany> change) {
    try {
        (void)co_await std::move(change);
    } catch (const ApiException& e) {
        // Busy: the change stands in the outbox. Anything else was refused (or never left).
        if (e.statusCode() != 503 || !repo || !anyWaiting(*repo, numbers)) throw;
        throw WaitsToBeSent(e.statusCode(), e.message());
    }
    if (repo && anyWaiting(*repo, numbers)) throwStillWaiting(repo);
}

QCoro::Task<bool> watchlistSettled(QPointer<BackendOracleWatchlistRepository> repo, QStringList numbers) {
    if (!repo) co_return true;
    co_await repo->flushPending();
    // The flush may have outlived the repository; with nothing left to ask, the answer is true,
    // which ends the reading again.
    if (!repo) co_return true;
    co_return !anyWaiting(*repo, numbers);
}

}  // namespace kelvanto
