// The watch list's company groups: making, renaming, sharing and deleting them, copying and
// moving a selection between them, watching a shared group's members, and its export; and the
// selection itself.
#include "features/watchlist/watchlist_controller.h"

#include "core/api/api_exception.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/spreadsheet.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/group_workbook_export.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"
#include "features/watchlist/group_export_rows.h"

#include <QTimeZone>

#include <algorithm>
#include <chrono>

namespace kelvanto {

namespace {

#define S(x) QStringLiteral(x)

// A new watched record from a register profile (or just the number when there is none).
WatchedCompany fromProfile(const QString& number, const std::optional<CompanyProfile>& profile) {
    WatchedCompany c(number, profile && !profile->companyName.isEmpty() ? profile->companyName : number,
                     QDateTime::currentDateTime(), profile ? profile->status : std::nullopt);
    if (profile) {
        c.accountsNextDue = profile->accounts.nextDue;
        c.accountsLastMadeUpTo = profile->accounts.lastMadeUpTo;
        c.accountsOverdue = profile->accounts.overdue;
    }
    return c;
}

// Looks a website up for a company just watched; a failure changes nothing and is not reported.
QCoro::Task<void> fetchWebsiteQuietly(QPointer<BackendCompanyRepository> companies,
                                      QPointer<BackendOracleWatchlistRepository> watchlist,
                                      WatchedCompany c) {
    try {
        co_await DomainUtils::fetchAndStoreWebsite(companies, watchlist, c);
    } catch (...) {
    }
}

}  // namespace

// ---- Groups ----

void WatchlistController::setGroups(const QList<Group>& groups) {
    m_groups = groups;
    m_grouped = watchlist::groupedNumbers(groups);
    if (m_selectedGroupId) {
        const QList<Group> shown = visibleGroups();
        const bool stillThere = std::any_of(shown.begin(), shown.end(),
                                            [&](const Group& g) { return g.id == *m_selectedGroupId; });
        if (!stillThere) m_selectedGroupId.reset();
    }
    invalidateRows();
    emit changed();
}

QList<Group> WatchlistController::visibleGroups() const {
    return watchlist::visibleGroups(m_groups, m_hidden, m_order);
}

std::optional<Group> WatchlistController::selectedGroup() const {
    if (!m_selectedGroupId) return std::nullopt;
    for (const Group& g : m_groups)
        if (g.id == *m_selectedGroupId) return g;
    return std::nullopt;
}

void WatchlistController::selectGroup(const std::optional<QString>& id) {
    // Another tab: members whose profile could not be fetched are asked for again when their
    // tab is next shown, not only after the next load of the list.
    if (id != m_selectedGroupId) m_failedProfiles.clear();
    m_selectedGroupId = id;
    invalidateRows();
    emit changed();
}

QCoro::Task<std::optional<Group>> WatchlistController::createGroup(QString name, bool select) {
    QPointer<WatchlistController> self(this);
    name = name.trimmed();
    if (name.isEmpty() || !m_services.groups) co_return std::nullopt;
    std::optional<Group> created;
    try {
        created = co_await m_services.groups->createGroup(name);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, S("Could not create group: ") + errorText(thrown), S("the group"),
                                   S("created"));
        if (!self) co_return std::nullopt;
        reportUpdateFailure(failure);
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    // The stream may not have brought it yet: show it at once.
    if (std::none_of(m_groups.begin(), m_groups.end(), [&](const Group& g) { return g.id == created->id; })) {
        QList<Group> next = m_groups;
        next.append(*created);
        setGroups(sortedByName(next));
    }
    if (select) selectGroup(created->id);
    const std::optional<Group> copy = created;
    co_return copy;
}

QCoro::Task<void> WatchlistController::renameGroup(QString id, QString name) {
    name = name.trimmed();
    if (name.isEmpty() || !m_services.groups) co_return;
    QPointer<WatchlistController> self(this);
    try {
        co_await m_services.groups->renameGroup(id, name);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, S("Couldn’t rename the group: ") + errorText(thrown), S("the group"),
                                   S("renamed"));
        if (!self) co_return;
        reportUpdateFailure(failure);
    }
}

QCoro::Task<void> WatchlistController::setShared(QString id, bool shared) {
    if (!m_services.groups) co_return;
    QPointer<WatchlistController> self(this);
    try {
        co_await m_services.groups->setShared(id, shared);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, S("Couldn’t change sharing: ") + errorText(thrown), S("the sharing"),
                                   S("changed"));
        if (!self) co_return;
        reportUpdateFailure(failure);
    }
}

QCoro::Task<void> WatchlistController::deleteGroup(QString id) {
    if (!m_services.groups) co_return;
    QPointer<WatchlistController> self(this);
    bool failed = false;
    try {
        co_await m_services.groups->deleteGroup(id);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, S("Couldn’t delete the group: ") + errorText(thrown), S("the group"),
                                   S("deleted"));
        if (!self) co_return;
        reportUpdateFailure(failure);
        failed = true;
    }
    if (!self || failed) co_return;
    selectGroup(std::nullopt);
}

void WatchlistController::hideGroup(const QString& id) {
    m_hidden.hide(id);
    selectGroup(std::nullopt);
}

void WatchlistController::reorderGroups(int oldIndex, int newIndex) {
    const std::optional<QStringList> ids =
        watchlist::reorderedIds(visibleGroups(), m_groups, oldIndex, newIndex);
    if (!ids) return;
    m_order.setOrder(*ids);
    emit changed();
}

QCoro::Task<bool> WatchlistController::copyOrMoveSelection(Group target, bool move,
                                                           std::optional<QString> sourceId) {
    QPointer<WatchlistController> self(this);
    const QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    if (m_selection.isEmpty() || !groups) co_return false;
    const QStringList selected = m_selection;
    QStringList targetCurrent = target.companyNumbers;
    std::optional<QStringList> sourceCurrent;
    for (const Group& g : groups->currentGroups()) {
        if (g.id == target.id) targetCurrent = g.companyNumbers;
        if (move && sourceId && g.id == *sourceId) sourceCurrent = g.companyNumbers;
    }
    const watchlist::CopyMovePlan plan = watchlist::planCopyMove(targetCurrent, selected, sourceCurrent);
    // Only the selected companies change, in the member lists as the store holds them when the
    // change lands (offline too): what colleagues added or removed meanwhile stays.
    const QString targetId = target.id;
    const QString from = sourceId.value_or(QString());
    const bool moving = move && plan.sourceMembers && !from.isEmpty() && from != targetId;
    bool failed = false;
    try {
        if (moving)
            co_await groups->moveCompanies(from, targetId, selected);
        else
            co_await groups->copyCompanies(targetId, selected);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, S("Couldn’t update the group: ") + errorText(thrown), S("the change"),
                                   S("saved"));
        if (!self) co_return false;
        reportUpdateFailure(failure);
        failed = true;
    }
    if (!self || failed) co_return false;
    m_selectionMode = false;
    m_selection.clear();
    m_selectionSet.clear();
    selectGroup(target.id);
    say(watchlist::copyMoveMessage(move, plan.added, plan.removed, target.name));
    co_return true;
}

QCoro::Task<void> WatchlistController::addSharedToWatch(QString number, CompanyProfile profile) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!repo) co_return;
    const WatchedCompany company = fromProfile(number, profile);
    QString failure;
    try {
        co_await repo->add(company);
    } catch (const ApiException& e) {
        // Busy: the company is watched here all the same and waits for the backend.
        if (!BackendOracleWatchlistRepository::changeStands(e)) failure = errorText(std::current_exception());
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        reportFailure(S("Couldn’t add to your watch list: "), failure);
        co_return;
    }
    spawn(
        [](QPointer<WatchlistController> me, QPointer<BackendCompanyRepository> companies,
           QPointer<BackendOracleWatchlistRepository> list, WatchedCompany c) -> QCoro::Task<void> {
            try {
                co_await DomainUtils::fetchAndStoreWebsite(companies, list, c);
            } catch (...) {
                co_return;
            }
            if (me) co_await me->load(true);
        }(self, m_services.companies, repo, company),
        S("Watchlist"));
    co_await load();
    if (!self) co_return;
    say(S("Added ") + company.companyName + S(" to your watch list"));
}

QCoro::Task<void> WatchlistController::watchAllInGroup(Group group) {
    QPointer<WatchlistController> self(this);
    QStringList missing;
    for (const QString& n : group.companyNumbers)
        if (!m_index.contains(n) && !missing.contains(n)) missing.append(n);
    if (missing.isEmpty()) {
        say(S("Every company in “") + group.name + S("” is already on your watch list."));
        co_return;
    }
    const int count = int(missing.size());
    const QString title =
        S("Watch ") + QString::number(count) + S(" ") + watchlist::companies(count) + S("?");
    const QString text = S("These members of “") + group.name +
                         S("” aren’t on your watch list yet. They’ll be added (free — no Hunter credits "
                           "used) so they show as watched.");
    const bool yes = co_await confirm(title, text);
    if (!yes || !self) co_return;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    emit watchAllProgress(0, count);
    int done = 0;
    try {
        for (const QString& n : missing) {
            std::optional<CompanyProfile> profile;
            if (self && self->m_profiles.contains(n)) profile = self->m_profiles.value(n);
            if (!profile && companies) {
                try {
                    profile = co_await companies->profile(n);
                } catch (...) {
                }
            }
            const WatchedCompany c = fromProfile(n, profile);
            if (!repo) break;
            co_await repo->add(c);
            spawn(fetchWebsiteQuietly(companies, repo, c), S("Watchlist"));
            ++done;
            if (self) emit watchAllProgress(done, count);
            co_await pause(m_pacing.watchAllPause);
            if (!self) co_return;
        }
    } catch (...) {
        // A change the backend did not answer waits in the watch list's outbox and throws
        // nothing; what comes here was refused (or the backend is busy, and it waits too).
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, S("Couldn’t add to your watch list: ") + errorText(thrown),
                                   S("the companies"), S("added"));
        if (!self) co_return;
        emit watchAllProgress(-1, count);
        // The members added before the failing one stay watched; the list is not reloaded.
        reportUpdateFailure(failure);
        co_return;
    }
    if (!self) co_return;
    emit watchAllProgress(-1, count);
    co_await load();
    if (!self) co_return;
    say(S("Added ") + QString::number(done) + S(" ") + watchlist::companies(done) +
        S(" to your watch list."));
}

QCoro::Task<void> WatchlistController::exportGroup(Group group) {
    QPointer<WatchlistController> self(this);
    if (group.companyNumbers.isEmpty()) {
        say(S("This group has no companies to export."));
        co_return;
    }
    QHash<QString, QString> profileNames;
    for (const QString& n : group.companyNumbers)
        if (const auto it = m_profiles.constFind(n); it != m_profiles.constEnd())
            profileNames.insert(n, it->companyName);
    QList<GroupExportRow> rows = co_await gatherGroupExportRows(group.companyNumbers, profileNames,
                                                                m_services.watchlist, m_services.companies);
    if (!self) co_return;
    const int count = int(rows.size());
    QString failure;
    ShareResult saved;
    try {
        saved = co_await saveGroupWorkbook(rows, group.name);
    } catch (...) {
        failure = errorText(std::current_exception());
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        say(S("Export failed: ") + failure);
        co_return;
    }
    QString done = S("Exported ") + QString::number(count) + S(" ") + watchlist::companies(count) +
                   S(" from “") + group.name + S("”.");
    if (saved.outcome == ShareOutcome::shared) done += S(" ") + exportSavedText(saved.savedPath);
    say(done);
}

// ---- Selection ----

void WatchlistController::toggleSelectionMode() {
    m_selectionMode = !m_selectionMode;
    m_selection.clear();
    m_selectionSet.clear();
    emit changed();
}

void WatchlistController::toggleSelect(const QString& number) {
    if (m_selectionSet.remove(number)) {
        m_selection.removeAll(number);
    } else {
        m_selectionSet.insert(number);
        m_selection.append(number);
    }
    emit changed();
}

void WatchlistController::selectAll(const QStringList& numbers) {
    for (const QString& n : numbers) {
        if (m_selectionSet.contains(n)) continue;
        m_selectionSet.insert(n);
        m_selection.append(n);
    }
    emit changed();
}

void WatchlistController::clearThese(const QStringList& numbers) {
    const QSet<QString> drop(numbers.begin(), numbers.end());
    m_selection.removeIf([&](const QString& n) { return drop.contains(n); });
    m_selectionSet.subtract(drop);
    emit changed();
}

}  // namespace kelvanto
