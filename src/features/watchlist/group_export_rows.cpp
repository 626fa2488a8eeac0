/*
 * Builds one export row per member, in the order given, from the local watch list and company
 * caches. The accounts readings are fetched for all members first, then the loop joins them with
 * each member's other data and yields whenever its time slice is used up. The arguments are taken
 * by value, so the lists being walked live in the coroutine across those pauses.
 */
#include "features/watchlist/group_export_rows.h"

#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

#include <chrono>

namespace kelvanto {

namespace {

// Members read between two turns of the event loop: well inside a frame at a few hundred
// microseconds each.
constexpr std::chrono::milliseconds kSliceBudget{8};

// Even a sleep of zero goes through a timer, so waiting events get their turn before the coroutine
// resumes.
QCoro::Task<void> nextTurn() {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
}

}  // namespace

QCoro::Task<QList<GroupExportRow>> gatherGroupExportRows(QStringList members,
                                                         QHash<QString, QString> profileNames,
                                                         QPointer<BackendOracleWatchlistRepository> watchlist,
                                                         QPointer<BackendCompanyRepository> companies) {
    QHash<QString, AccountsSummary> readings;
    if (companies)
        readings = companies->cachedAccountsForCompanies(QSet<QString>(members.begin(), members.end()));
    co_await nextTurn();
    QList<GroupExportRow> rows;
    rows.reserve(members.size());
    QElapsedTimer slice;
    slice.start();
    for (const QString& n : members) {
        std::optional<QString> profileName;
        if (const auto it = profileNames.constFind(n); it != profileNames.constEnd()) profileName = *it;
        std::optional<WatchedCompany> watched;
        // Both pointers are tested for each member because either object may go away during a
        // pause; the row is still made, without that part.
        if (watchlist) watched = watchlist->get(n);
        std::optional<CompanyContacts> contacts;
        std::optional<AccountsSummary> accounts;
        if (companies) {
            contacts = companies->cachedContactsForCompany(n);
            const auto reading = readings.constFind(n);
            accounts = companies->cachedFullAccounts(
                n, reading == readings.constEnd() ? std::nullopt : std::optional<AccountsSummary>(*reading));
        }
        rows.append(GroupExportRow::from(n, watched, profileName, contacts, accounts));
        // Checked after a member is done, so each slice makes progress: at 3 ms a member, it
        // pauses after the third, at 9 ms.
        if (slice.elapsed() >= kSliceBudget.count()) {
            co_await nextTurn();
            // Restarted after the pause, so time spent on other events is not charged to the next
            // slice.
            slice.restart();
        }
    }
    co_return rows;
}

}  // namespace kelvanto
