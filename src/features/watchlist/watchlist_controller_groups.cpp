// The watch list's company groups: making, renaming, sharing and deleting them, copying and
// moving a selection between them, watching a shared group's members, and its export; and the
// selection itself.
#include "features/watchlist/watchlist_controller.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/spreadsheet.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/group_workbook_export.h"
#include "features/groups/data/group_writes.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"
#include "features/watchlist/data/watchlist_write.h"
#include "features/watchlist/group_export_rows.h"

#include <QTimeZone>

#include <algorithm>
#include <chrono>
#include <memory>

namespace kelvanto {

namespace {

// Each change to a company group is described as a set of steps: one that sends it, one that reads
// the groups back, and the words to report. runWrite carries these out, and the method reacts to
// the outcome it returns. The small coroutines in the unnamed namespaces do the sending and throw
// when their repository has gone. setGroups and selectGroup are where the held groups and the
// chosen group change, so both refresh the rows and announce it. The selection is held twice, as a
// list for its order and as a set for lookup, and the two must change together. Methods that go on
// after an await test a QPointer to the controller first, because the screen can close meanwhile.
#define S(x) QStringLiteral(x)

// A new watched record from a register profile (or just the number when there is none).
WatchedCompany fromProfile(const QString& number, const std::optional<CompanyProfile>& profile) {
    // The number stands in for the name both when there is no profile and when the profile has an
    // empty name, so a card always has something to show.
    WatchedCompany c(number, profile && !profile->companyName.isEmpty() ? profile->companyName : number,
                     QDateTime::currentDateTime(), profile ? profile->status : std::nullopt);
    // Without a profile the accounts fields keep the values the WatchedCompany constructor gave
    // them.
    if (profile) {
        c.accountsNextDue = profile->accounts.nextDue;
        c.accountsLastMadeUpTo = profile->accounts.lastMadeUpTo;
        c.accountsOverdue = profile->accounts.overdue;
    }
    return c;
}

// A QCoro task starts running when it is called, so the add is already under way when
// watchlistWrite receives it. The number goes along so that watchlistWrite knows which entry the
// write concerns.
QCoro::Task<void> addToWatchlist(QPointer<BackendOracleWatchlistRepository> repo, WatchedCompany company) {
    // Throwing, rather than returning, keeps a write that was never sent from passing as a
    // finished one.
    if (!repo) throw ApiException(0, S("The program is closing."));
    const QStringList numbers{company.companyNumber};
    QCoro::Task<void> adding = repo->add(company);
    co_await watchlistWrite(repo, numbers, std::move(adding));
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
    // The groups are stored first because visibleGroups, called below, reads m_groups. With the
    // old list still in place the chosen group would be tested against groups that are no longer
    // held.
    m_groups = groups;
    m_grouped = watchlist::groupedNumbers(groups);
    // The choice is tested against the visible groups, not all of them, so it is dropped when its
    // group was deleted and also when it is hidden.
    if (m_selectedGroupId) {
        const QList<Group> shown = visibleGroups();
        const bool stillThere = std::any_of(shown.begin(), shown.end(),
                                            [&](const Group& g) { return g.id == *m_selectedGroupId; });
        if (!stillThere) m_selectedGroupId.reset();
    }
    invalidateRows();
    emit changed();
}

// Worked out afresh on each call from the held groups, the hidden ones and the saved order, so
// there is no second list to keep in step.
QList<Group> WatchlistController::visibleGroups() const {
    return watchlist::visibleGroups(m_groups, m_hidden, m_order);
}

// Looks through all held groups, hidden ones included, and returns a copy. It gives nothing when
// no group is chosen or the chosen id is not held.
std::optional<Group> WatchlistController::selectedGroup() const {
    if (!m_selectedGroupId) return std::nullopt;
    for (const Group& g : m_groups)
        if (g.id == *m_selectedGroupId) return g;
    return std::nullopt;
}

// Passing nullopt leaves no group chosen. The id is not checked against the held groups here;
// setGroups drops one that is not visible the next time it runs.
void WatchlistController::selectGroup(const std::optional<QString>& id) {
    // Another tab: members whose profile could not be fetched are asked for again when their
    // tab is next shown, not only after the next load of the list.
    if (id != m_selectedGroupId) m_failedProfiles.clear();
    // Assigned only after the comparison above, which needs the old id to tell a real change of
    // tab from choosing the same one again.
    m_selectedGroupId = id;
    invalidateRows();
    emit changed();
}

namespace {


// The arguments are taken by value so that the coroutine owns its copies while it is suspended;
// references into the sending lambda could be gone by then.
QCoro::Task<void> renameIn(QPointer<OracleMirroredGroupRepository> groups, QString id, QString name) {
    if (!groups) throw ApiException(0, S("The program is closing."));
    co_await groups->renameGroup(id, name);
}

QCoro::Task<void> shareIn(QPointer<OracleMirroredGroupRepository> groups, QString id, bool shared) {
    if (!groups) throw ApiException(0, S("The program is closing."));
    co_await groups->setShared(id, shared);
}

QCoro::Task<void> deleteIn(QPointer<OracleMirroredGroupRepository> groups, QString id) {
    if (!groups) throw ApiException(0, S("The program is closing."));
    co_await groups->deleteGroup(id);
}

// A copy needs the target alone, so the source id is read only when moving. Both forms hand the
// store the companies to change, not a finished member list.
QCoro::Task<void> copyOrMoveIn(QPointer<OracleMirroredGroupRepository> groups, QString from, QString to,
                               QStringList numbers, bool moving) {
    if (!groups) throw ApiException(0, S("The program is closing."));
    if (moving)
        co_await groups->moveCompanies(from, to, numbers);
    else
        co_await groups->copyCompanies(to, numbers);
}

}  // namespace

// Answers true on each path, even when the store or the controller has gone. Both are tested again
// after the wait, since either can be destroyed during it.
QCoro::Task<bool> WatchlistController::rereadGroups() {
    QPointer<WatchlistController> self(this);
    const QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    if (!groups) co_return true;
    // The store's stream brings the groups as the cloud holds them once it answers.
    co_await groups->whenReady();
    if (!self || !groups) co_return true;
    setGroups(groups->currentGroups());
    co_return true;
}

// The couldnt text does double duty: it is what the user reads on a refusal, and sayerLogging uses
// it as the prefix by which it recognises a refusal to log.
WriteWords WatchlistController::groupWords(const QString& couldnt, const QString& what, const QString& done) {
    WriteWords words;
    words.couldnt = couldnt;
    words.what = what;
    words.done = done;
    return words;
}

// Returns the new group only when the write is done and the store handed one back. A blank name or
// a missing store ends it silently, and a refused or unanswered write gives nullopt as well.
QCoro::Task<std::optional<Group>> WatchlistController::createGroup(QString name, bool select) {
    QPointer<WatchlistController> self(this);
    name = name.trimmed();
    const QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    if (name.isEmpty() || !groups) co_return std::nullopt;
    // The new group comes back through this shared holder: the sending step passes it to
    // createGroupInto, and it is read here once runWrite returns. Shared ownership keeps it alive
    // for whichever of the two lasts longer.
    auto created = std::make_shared<std::optional<Group>>();
    WriteSteps steps;
    steps.send = [groups, name, created](WriteTicket) { return createGroupInto(groups, name, created); };
    steps.reread = [this] { return rereadGroups(); };
    steps.words = groupWords(S("Could not create group"), S("the group"), S("created"));
    // Built before the call below moves steps away, because it reads its prefix from them. The
    // other group actions keep the same order.
    const SayText said = sayerLogging(steps.words.couldnt);
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self || outcome != WriteOutcome::done || !*created) co_return std::nullopt;
    const Group made = **created;
    // The stream may not have brought it yet: show it at once.
    if (std::none_of(m_groups.begin(), m_groups.end(), [&](const Group& g) { return g.id == made.id; })) {
        // A changed copy goes through setGroups instead of being appended to m_groups, so that the
        // set of grouped numbers and the rows follow the new group.
        QList<Group> next = m_groups;
        next.append(made);
        setGroups(sortedByName(next));
    }
    // Chosen only after the group is in the list, since selectedGroup finds nothing for an id that
    // m_groups does not hold.
    if (select) selectGroup(made.id);
    co_return std::optional<Group>(made);
}

// Surrounding spaces are cut first, so “ Retail ” is sent as “Retail” and a name of spaces alone
// does nothing. The held group is not edited here; its new name arrives when the groups are next
// set.
QCoro::Task<void> WatchlistController::renameGroup(QString id, QString name) {
    name = name.trimmed();
    const QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    if (name.isEmpty() || !groups) co_return;
    WriteSteps steps;
    steps.send = [groups, id, name](WriteTicket) { return renameIn(groups, id, name); };
    steps.reread = [this] { return rereadGroups(); };
    steps.words = groupWords(S("Couldn’t rename the group"), S("the group"), S("renamed"));
    const SayText said = sayerLogging(steps.words.couldnt);
    (void)co_await runWrite(this, said, std::move(steps));
}

// The outcome is not needed: nothing was changed on the screen beforehand, so a refusal leaves
// nothing to put back.
QCoro::Task<void> WatchlistController::setShared(QString id, bool shared) {
    const QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    if (!groups) co_return;
    WriteSteps steps;
    steps.send = [groups, id, shared](WriteTicket) { return shareIn(groups, id, shared); };
    steps.reread = [this] { return rereadGroups(); };
    steps.words = groupWords(S("Couldn’t change sharing"), S("the sharing"), S("changed"));
    const SayText said = sayerLogging(steps.words.couldnt);
    (void)co_await runWrite(this, said, std::move(steps));
}

// The group stays on the screen and stays chosen until the write is done, so a refused or
// unanswered delete leaves the view as it was.
QCoro::Task<void> WatchlistController::deleteGroup(QString id) {
    QPointer<WatchlistController> self(this);
    const QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    if (!groups) co_return;
    WriteSteps steps;
    steps.send = [groups, id](WriteTicket) { return deleteIn(groups, id); };
    steps.reread = [this] { return rereadGroups(); };
    steps.words = groupWords(S("Couldn’t delete the group"), S("the group"), S("deleted"));
    const SayText said = sayerLogging(steps.words.couldnt);
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self || outcome != WriteOutcome::done) co_return;
    selectGroup(std::nullopt);
}

// Hiding sends nothing to the group store. Clearing the choice through selectGroup also refreshes
// the rows and announces the change, so neither is repeated here.
void WatchlistController::hideGroup(const QString& id) {
    m_hidden.hide(id);
    selectGroup(std::nullopt);
}

// Both indexes count positions among the visible groups, while the full list is passed too so that
// the saved order can take account of hidden ones. No result means there is no order to save.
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
    // A copy, because the user can go on ticking companies while the write is awaited; what is
    // sent and what is counted both come from this moment.
    const QStringList selected = m_selection;
    // The members passed in with the target are only a fallback: the loop below replaces them with
    // the store's own list when the store holds that group.
    QStringList targetCurrent = target.companyNumbers;
    std::optional<QStringList> sourceCurrent;
    for (const Group& g : groups->currentGroups()) {
        if (g.id == target.id) targetCurrent = g.companyNumbers;
        if (move && sourceId && g.id == *sourceId) sourceCurrent = g.companyNumbers;
    }
    // The plan supplies the counts for the message and tells whether there is a source to take
    // from. Its member lists are not what is sent.
    const watchlist::CopyMovePlan plan = watchlist::planCopyMove(targetCurrent, selected, sourceCurrent);
    // Only the selected companies change, in the member lists as the store holds them when the
    // change lands (offline too): what colleagues added or removed meanwhile stays.
    const QString targetId = target.id;
    const QString from = sourceId.value_or(QString());
    // A move needs a known source that differs from the target. Asked to move from G1 to G1, this
    // is false and the write goes out as a copy, so the companies are not taken out of the group
    // they are meant to be in.
    const bool moving = move && plan.sourceMembers && !from.isEmpty() && from != targetId;
    WriteSteps steps;
    steps.send = [groups, from, targetId, selected, moving](WriteTicket) {
        return copyOrMoveIn(groups, from, targetId, selected, moving);
    };
    steps.reread = [this] { return rereadGroups(); };
    steps.words = groupWords(S("Couldn’t update the group"), S("the change"), S("saved"));
    const SayText said = sayerLogging(steps.words.couldnt);
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    // Refused or unanswered: selection mode and the selection stay as they were.
    if (!self || outcome != WriteOutcome::done) co_return false;
    // Selection mode ends only now that the change is done, and the list and the set are emptied
    // together. selectGroup below then announces it all at once while opening the target group.
    m_selectionMode = false;
    m_selection.clear();
    m_selectionSet.clear();
    selectGroup(target.id);
    say(watchlist::copyMoveMessage(move, plan.added, plan.removed, target.name));
    co_return true;
}

// The outcomes part ways after the write: refused stops here, unanswered only reloads the list,
// and done also looks up a website and reports the addition.
QCoro::Task<void> WatchlistController::addSharedToWatch(QString number, CompanyProfile profile) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!repo) co_return;
    const WatchedCompany company = fromProfile(number, profile);
    WriteSteps steps;
    steps.send = [repo, company](WriteTicket) { return addToWatchlist(repo, company); };
    steps.reread = [this, number] { return rereadAfterWrite({number}); };
    steps.words.couldnt = S("Couldn’t add to your watch list");
    steps.words.what = company.companyName;
    steps.words.done = S("added to your watch list");
    const SayText said = sayerLogging(steps.words.couldnt);
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self || outcome == WriteOutcome::refused) co_return;
    if (outcome == WriteOutcome::unanswered) {
        // Kept here: it shows as watched, and waits for the backend.
        co_await load(true);
        co_return;
    }
    // Spawned so that the user need not wait for the website lookup. The lambda captures nothing
    // and takes parameters instead: they are copied into the coroutine, whereas captures would be
    // lost with the temporary lambda once it suspends.
    spawn(
        [](QPointer<WatchlistController> me, QPointer<BackendCompanyRepository> companies,
           QPointer<BackendOracleWatchlistRepository> list, WatchedCompany c) -> QCoro::Task<void> {
            try {
                co_await DomainUtils::fetchAndStoreWebsite(companies, list, c);
            } catch (...) {
                // A failed lookup ends without a reload, as it brought nothing new to show.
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
    // Collects members that are not listed, each once. With A already listed, a group of A, B, B
    // gives just B, so the count in the question matches what is sent.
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
    // Shared because each member's coroutine advances the same counter and may still be running
    // after this method has ended.
    auto progress = std::make_shared<int>(0);
    const QPointer<WatchlistController> me(this);
    BulkWriteSteps steps;
    steps.count = count;
    // The runner asks for members by position, so missing must keep its order and size for the
    // whole run; the lambda holds its own copy.
    steps.send = [me, repo, companies, missing, progress, count](int i, WriteTicket) {
        return watchMember(me, repo, companies, missing.at(i), progress, count);
    };
    steps.reread = [this, missing] { return rereadAfterWrite(missing); };
    steps.one = S("company");
    steps.many = S("companies");
    steps.done = S("added to your watch list");
    // The runner's count is said once the list shows what it says; all added reads as the
    // screen's own words.
    auto counted = std::make_shared<QString>();
    const SayText keep = [counted](const QString& said) { *counted = said; };
    const BulkWriteOutcome outcome = co_await runBulkWrite(this, keep, std::move(steps));
    if (!self) co_return;
    // A progress of -1 tells listeners that the run is over. It is sent whatever the outcome, so a
    // progress display does not stay up after a refusal.
    emit watchAllProgress(-1, count);
    // The members added before one that did not go stay watched; those not sent stay off.
    co_await load(true);
    if (!self) co_return;
    const int done = int(outcome.saved.size());
    if (outcome.allDone()) {
        say(S("Added ") + QString::number(done) + S(" ") + watchlist::companies(done) +
            S(" to your watch list."));
        co_return;
    }
    // A refusal reads as this action's own ("Couldn’t add to your watch list: <reason>. …") and is
    // kept in the error log too.
    const QString finish = S("Couldn’t finish");
    const QString couldnt = S("Couldn’t add to your watch list");
    // Only the opening words are exchanged. After a refusal, “Couldn’t finish: no connection”
    // becomes “Couldn’t add to your watch list: no connection”; any other text is said as the
    // runner gave it.
    const QString told =
        outcome.refused && counted->startsWith(finish) ? couldnt + counted->mid(finish.size()) : *counted;
    sayerLogging(couldnt)(told);
}

// Adds one member for the bulk run. A failed profile read is tolerated, but a failed add leaves
// through the exception, so that member gets no website lookup and is not counted in the progress.
QCoro::Task<void> WatchlistController::watchMember(QPointer<WatchlistController> self,
                                                   QPointer<BackendOracleWatchlistRepository> repo,
                                                   QPointer<BackendCompanyRepository> companies,
                                                   QString number, std::shared_ptr<int> progress, int count) {
    std::optional<CompanyProfile> profile;
    // A profile the screen already holds saves a request to the register.
    if (self && self->m_profiles.contains(number)) profile = self->m_profiles.value(number);
    if (!profile && companies) {
        try {
            profile = co_await companies->profile(number);
        } catch (...) {
            // A read: the member is watched under its number, and its name comes with the next refresh.
        }
    }
    const WatchedCompany c = fromProfile(number, profile);
    co_await addToWatchlist(repo, c);
    // Started only after the add has succeeded, and not awaited, so a slow lookup does not hold up
    // the next member.
    spawn(fetchWebsiteQuietly(companies, repo, c), S("Watchlist"));
    ++*progress;
    if (!self) co_return;
    emit self->watchAllProgress(*progress, count);
    // The pause is part of this member's own task, so the task finishes only after it and the adds
    // are spaced out.
    co_await self->pause(self->m_pacing.watchAllPause);
}

QCoro::Task<void> WatchlistController::exportGroup(Group group) {
    QPointer<WatchlistController> self(this);
    if (group.companyNumbers.isEmpty()) {
        say(S("This group has no companies to export."));
        co_return;
    }
    // Names the screen has already fetched are handed to the row gathering; members without a held
    // profile are simply left out of the map.
    QHash<QString, QString> profileNames;
    for (const QString& n : group.companyNumbers)
        if (const auto it = m_profiles.constFind(n); it != m_profiles.constEnd())
            profileNames.insert(n, it->companyName);
    QList<GroupExportRow> rows = co_await gatherGroupExportRows(group.companyNumbers, profileNames,
                                                                m_services.watchlist, m_services.companies);
    if (!self) co_return;
    const int count = int(rows.size());
    // The error is kept as text and said only after the check below, because the controller may
    // have gone while the workbook was being saved.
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
    // The place where the file was saved is added only for this outcome, the one for which
    // savedPath is read.
    if (saved.outcome == ShareOutcome::shared) done += S(" ") + exportSavedText(saved.savedPath);
    say(done);
}

// ---- Selection ----

void WatchlistController::toggleSelectionMode() {
    // Entering and leaving both start from an empty selection, so ticks from an earlier round are
    // never acted on later.
    m_selectionMode = !m_selectionMode;
    m_selection.clear();
    m_selectionSet.clear();
    emit changed();
}

void WatchlistController::toggleSelect(const QString& number) {
    // Removing from the set also answers whether the number was selected, so one call both tests
    // and unticks it. The list is then brought into line.
    if (m_selectionSet.remove(number)) {
        m_selection.removeAll(number);
    } else {
        m_selectionSet.insert(number);
        m_selection.append(number);
    }
    emit changed();
}

// Adds to what is already selected and keeps its order. With A selected, passing B, A, B gives A,
// B.
void WatchlistController::selectAll(const QStringList& numbers) {
    for (const QString& n : numbers) {
        if (m_selectionSet.contains(n)) continue;
        m_selectionSet.insert(n);
        m_selection.append(n);
    }
    emit changed();
}

// Unticks only the given numbers and stays in selection mode. With A, B, C selected, passing B and
// D leaves A, C; D was not selected and is ignored.
void WatchlistController::clearThese(const QStringList& numbers) {
    const QSet<QString> drop(numbers.begin(), numbers.end());
    m_selection.removeIf([&](const QString& n) { return drop.contains(n); });
    m_selectionSet.subtract(drop);
    emit changed();
}

}  // namespace kelvanto
