/*
 * Holds the decisions behind the watch list as plain functions: which companies show and in what
 * order, the portfolio totals, group rows and membership changes, job candidates and display
 * wording. On a load, prepareLoad takes the rows through prepareList, which makes the search keys,
 * then through a summary and applyFilters. Filtering yields positions in the company list and not
 * copies, so rows, keys and positions belong together and go stale if the list is reordered. The
 * current time comes in as an argument, and one DueSoonWindow per pass keeps the overdue and
 * due-soon answers on the same day.
 */
#include "features/watchlist/watchlist_logic.h"

#include "core/util/parallel_for.h"
#include "features/company/data/cached_accounts.h"

#include "core/format.h"
#include "core/util/plural.h"
#include "features/groups/data/group_order.h"

#include <QRegularExpression>

#include <algorithm>

namespace kelvanto {

namespace {

// Works only on a string literal, since QStringLiteral builds its data at compile time. A macro
// ignores namespaces, so the short name stays defined to the end of the file.
#define S(x) QStringLiteral(x)

// Stands in for a missing due date, so that those companies sort after the ones with a real date.
const qint64 kNeverDay = QDate(9999, 1, 1).toJulianDay();

qint64 dueDay(const WatchedCompany& c) {
    return c.accountsNextDue ? c.accountsNextDue->toJulianDay() : kNeverDay;
}

}  // namespace

QString watchSortLabel(WatchSort sort) {
    switch (sort) {
        case WatchSort::attention: return S("Needs attention");
        case WatchSort::name: return S("Name (A–Z)");
        case WatchSort::status: return S("Status");
        case WatchSort::accountsDue: return S("Accounts due");
        case WatchSort::recentlyAdded: return S("Recently added");
    }
    // Reached only by a value outside the enumerators. With no default case, the compiler can warn
    // when a new sort has no label.
    return {};
}

// The list is built once, on the first call, and handed out by reference. A new WatchSort value
// has to be added here by hand as well as in watchSortLabel.
const QList<WatchSort>& allWatchSorts() {
    static const QList<WatchSort> sorts{WatchSort::attention, WatchSort::name, WatchSort::status,
                                        WatchSort::accountsDue, WatchSort::recentlyAdded};
    return sorts;
}

namespace watchlist {

// A company with no status is neither active nor dissolved, so those two counts can add up to less
// than the total.
bool isActive(const WatchedCompany& c) {
    return c.status && *c.status == QLatin1String("active");
}

// Covers any status other than "active", not just the word dissolved.
bool isDissolved(const WatchedCompany& c) {
    return c.status && *c.status != QLatin1String("active");
}

// Finds the first and last due dates that count as soon, so that testing a company is a date
// comparison and not a time calculation. Take noon on 10 June with no clock change ahead: midnight
// on 10 June is half a day back and rounds to 0, so it passes. 11 July is 30.5 days off, rounds to
// 30 and passes, while 12 July gives 31 and fails.
DueSoonWindow::DueSoonWindow(const QDateTime& now) {
    // Later dates are later midnights, so the dates that pass form one run; a clock change moves
    // its ends by at most a day, which the scan around today's date covers.
    const QDate today = now.toLocalTime().date();
    // Kept so that isOverdue and the window work from the same date, even if midnight passes
    // during a long run.
    m_today = today;
    for (QDate d = today.addDays(-2); d <= today.addDays(33); d = d.addDays(1)) {
        const QDateTime due(d, QTime(0, 0));  // local midnight
        // Integer division drops the fraction on both sides of zero, which is what lets a date due
        // today still count after midnight has gone by.
        const qint64 days = now.msecsTo(due) / (24LL * 3600 * 1000);  // toward zero
        if (days < 0 || days > 30) continue;
        if (!m_first.isValid()) m_first = d;
        m_last = d;
    }
}

namespace {
// A company gone from the register (dissolved, closed) has nothing left to file.
bool goneFromTheRegister(const WatchedCompany& c) {
    // An unknown status is not taken as gone, so such a company can still become overdue by its
    // date.
    if (!c.status) return false;
    const QString status = c.status->trimmed().toLower();
    return status == QLatin1String("dissolved") || status == QLatin1String("converted-closed") ||
           status == QLatin1String("closed") || status == QLatin1String("removed");
}
}  // namespace

// The stored flag wins outright, even for a company gone from the register. Otherwise the date
// must be strictly before today: accounts due today are not overdue yet. An invalid date for today
// leaves the flag as the only test.
bool isOverdue(const WatchedCompany& c, const QDate& today) {
    if (c.accountsOverdue) return true;
    return !goneFromTheRegister(c) && c.accountsNextDue && today.isValid() && *c.accountsNextDue < today;
}

// Overdue is ruled out first, so a company is never counted in both groups. Use this overload in
// loops, with one window built beforehand.
bool isDueSoon(const WatchedCompany& c, const DueSoonWindow& window) {
    return c.accountsNextDue && !isOverdue(c, window.today()) && window.contains(*c.accountsNextDue);
}

// Scans 36 dates to build a window for a single answer, so it suits one-off checks.
bool isDueSoon(const WatchedCompany& c, const QDateTime& now) {
    return isDueSoon(c, DueSoonWindow(now));
}

// Applies the same tests that summarise counts with, so a focus keeps the same companies that its
// count covers when both are given the same list and time.
bool passesFocus(const WatchedCompany& c, WatchFocus focus, const DueSoonWindow& dueSoon) {
    switch (focus) {
        case WatchFocus::all: return true;
        case WatchFocus::active: return isActive(c);
        case WatchFocus::dissolved: return isDissolved(c);
        case WatchFocus::overdue: return isOverdue(c, dueSoon.today());
        case WatchFocus::dueSoon: return isDueSoon(c, dueSoon);
        case WatchFocus::validated: return c.validated;
        case WatchFocus::needsValidation: return c.validationTrust() == ValidationTrust::needsCheck;
    }
    return true;
}

// Turns a name or a query into a form where the legal ending doesn't matter: "Acme Widgets
// Limited" becomes "acme widgets". Lower case comes first because the patterns are lower case. The
// words are dropped wherever they stand, not just at the end, but only as whole words, so
// "unlimited" is left alone.
QString stripSuffix(const QString& text) {
    static const QRegularExpression suffix(S("\\b(limited|ltd\\.?|plc|llp)\\b"));
    static const QRegularExpression spaces(S("\\s+"));
    QString s = text.toLower();
    // A space goes in so that the text on either side can't join up; the next step then squeezes
    // runs of spaces into one.
    s.replace(suffix, S(" "));
    s.replace(spaces, S(" "));
    return s.trimmed();
}

static QString initialOf(const QString& name) {
    const QString t = name.trimmed();
    return t.isEmpty() ? QString() : t.left(1).toUpper();
}

// Blank names give no letter, so the set never holds an empty string.
QSet<QString> availableLetters(const QList<WatchedCompany>& companies) {
    QSet<QString> out;
    for (const WatchedCompany& c : companies) {
        const QString i = initialOf(c.companyName);
        if (!i.isEmpty()) out.insert(i);
    }
    return out;
}

// The fields are filled by position, in the order stripped name, number, initial, lower-case name.
// Changing the order in SearchKeys means changing it here and in sortList.
SearchKeys searchKeysOf(const WatchedCompany& c) {
    return SearchKeys{stripSuffix(c.companyName), c.companyNumber.toLower(), initialOf(c.companyName),
                      c.companyName.toLower()};
}

// Makes the keys, the number-to-position index and the set of initials in one go. Positions in the
// index and the keys refer to the list as returned, so its order must not change afterwards.
PreparedList prepareList(QList<WatchedCompany> companies) {
    PreparedList out;
    // The stripped names are most of the work: made on several threads, each its own slice.
    out.keys.resize(companies.size());
    // The pointer is taken once, before the threads start. Calling the list's own writing
    // operators from several threads could make each try to detach its shared data.
    SearchKeys* const keys = out.keys.data();
    parallelFor(size_t(companies.size()), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) keys[i] = searchKeysOf(companies.at(qsizetype(i)));
    });
    out.index.reserve(companies.size());
    for (int i = 0; i < companies.size(); ++i) {
        out.index.insert(companies.at(i).companyNumber, i);
        if (!out.keys.at(i).initial.isEmpty()) out.letters.insert(out.keys.at(i).initial);
    }
    // Moved last, because both passes above still read the rows.
    out.companies = std::move(companies);
    return out;
}

// Reorders positions and leaves the rows alone. Each position must be valid in both rows and keys,
// which run in parallel. The sort is stable, so rows that compare equal keep the order they came
// in.
void sortIndexes(QList<int>& indexes, const QList<WatchedCompany>& rows, const QList<SearchKeys>& keys,
                 WatchSort sort) {
    const auto name = [&](int i) -> const QString& { return keys[i].lowerName; };
    std::stable_sort(indexes.begin(), indexes.end(), [&](int ia, int ib) {
        const WatchedCompany& a = rows[ia];
        const WatchedCompany& b = rows[ib];
        switch (sort) {
            case WatchSort::attention:
                // Flagged companies come first, then the earliest due date, then the name. A past
                // date without the flag still leads the unflagged rows, because its day number is
                // the smallest.
                if (a.accountsOverdue != b.accountsOverdue) return a.accountsOverdue;
                if (dueDay(a) != dueDay(b)) return dueDay(a) < dueDay(b);
                return name(ia) < name(ib);
            case WatchSort::name: return name(ia) < name(ib);
            case WatchSort::status:
                // Splits the list into just two blocks, active and everything else, including
                // companies with no status.
                if (isActive(a) != isActive(b)) return isActive(a);
                return name(ia) < name(ib);
            case WatchSort::accountsDue:
                if (dueDay(a) != dueDay(b)) return dueDay(a) < dueDay(b);
                return name(ia) < name(ib);
            // Newest first. There is no tie-break by name, so equal times keep their incoming
            // order.
            case WatchSort::recentlyAdded: return a.addedAt > b.addedAt;
        }
        // An unknown sort value makes all rows equal, which leaves the order untouched.
        return false;
    });
}

void sortList(QList<WatchedCompany>& rows, WatchSort sort) {
    QList<SearchKeys> keys;
    keys.reserve(rows.size());
    QList<int> order;
    for (int i = 0; i < rows.size(); ++i) {
        // sortIndexes reads only the lower-case name from the keys, so the costlier stripped form
        // is left empty.
        keys.append(SearchKeys{{}, {}, {}, rows[i].companyName.toLower()});
        order.append(i);
    }
    sortIndexes(order, rows, keys, sort);
    QList<WatchedCompany> out;
    out.reserve(rows.size());
    for (int i : order) out.append(rows[i]);
    rows = std::move(out);
}

// Returns the positions of the companies that pass every test, already sorted. Keys passed in must
// come from this same list in the same order, since only their number is compared. With any other
// number, such as an empty list, they are made afresh.
QList<int> applyFilters(const QList<WatchedCompany>& companies, const QList<SearchKeys>& givenKeys,
                        const FilterState& state, const QSet<QString>& grouped, const QDateTime& now) {
    QList<SearchKeys> made;
    if (givenKeys.size() != companies.size()) {
        made.reserve(companies.size());
        for (const WatchedCompany& c : companies) made.append(searchKeysOf(c));
    }
    const QList<SearchKeys>& keys = givenKeys.size() == companies.size() ? givenKeys : made;
    const QString query = state.search.trimmed().toLower();
    // Names are compared without their legal ending, so the query loses its own too: "acme ltd"
    // finds "Acme Limited". Company numbers are compared with the query as typed.
    const QString strippedQuery = stripSuffix(query);
    const bool searching = !query.isEmpty();
    const DueSoonWindow dueSoon(now);
    QList<int> kept;
    for (int i = 0; i < companies.size(); ++i) {
        const WatchedCompany& c = companies[i];
        // Companies that sit in a group are left out of the plain list, but a search looks through
        // them as well.
        if (!searching && grouped.contains(c.companyNumber)) continue;
        if (!passesFocus(c, state.focus, dueSoon)) continue;
        const SearchKeys& k = keys[i];
        if (searching && !k.strippedName.contains(strippedQuery) && !k.lowerNumber.contains(query)) continue;
        // The letter narrows a search too, and a company with a blank name fails for whichever
        // letter is set.
        if (state.letter && (k.initial.isEmpty() || k.initial != *state.letter)) continue;
        kept.append(i);
    }
    sortIndexes(kept, companies, keys, state.sort);
    return kept;
}

QList<WatchedCompany> filtered(const QList<WatchedCompany>& companies, const FilterState& state,
                               const QSet<QString>& grouped, const QDateTime& now) {
    QList<WatchedCompany> out;
    for (int i : applyFilters(companies, {}, state, grouped, now)) out.append(companies[i]);
    return out;
}

// Counts companies by state and adds up their money figures in one pass. The states overlap, so
// one company can raise several counts. An empty accounts lookup is allowed and leaves the money
// totals as they start.
PortfolioSummary summarise(const QList<WatchedCompany>& list, const AccountsLookup& accounts,
                           const QDateTime& now) {
    PortfolioSummary s;
    const DueSoonWindow dueSoon(now);
    for (const WatchedCompany& c : list) {
        ++s.total;
        if (isActive(c)) ++s.active;
        if (isDissolved(c)) ++s.dissolved;
        if (isOverdue(c, dueSoon.today())) ++s.overdue;
        if (isDueSoon(c, dueSoon)) ++s.dueSoon;
        if (c.validated) ++s.validated;
        if (c.validationTrust() == ValidationTrust::needsCheck) ++s.needsValidation;
        // The status counts are finished by this point, so skipping ahead here or below loses only
        // the money part.
        if (!accounts) continue;
        const std::optional<AccountsSummary> held = accounts(c.companyNumber);
        if (!held || held->periods.isEmpty()) continue;
        // Only the first period counts, so a company with several years held is not added up more
        // than once.
        const AccountsPeriod& p = held->periods.first();
        // Tests whether a figure is present, not its size: a reported zero still counts towards
        // withFigures, while a period lacking all three figures doesn't.
        if (!p.netAssets && !p.turnover && !p.profitOrLoss) continue;
        s.netAssets += p.netAssets.value_or(0);
        s.turnover += p.turnover.value_or(0);
        s.profitOrLoss += p.profitOrLoss.value_or(0);
        ++s.withFigures;
    }
    return s;
}

// Does the whole load in dependency order: the list comes first, because both the summary and the
// rows read it from the result.
PreparedLoad prepareLoad(QList<WatchedCompany> companies, const std::vector<Box::Held>& companiesHeld,
                         const std::vector<Box::Held>& readingsHeld, bool withFigures, const QDateTime& now,
                         FilterState filter, QSet<QString> grouped) {
    PreparedLoad out;
    out.list = prepareList(std::move(companies));
    out.summary = withFigures ? summariseHeld(out.list.companies, companiesHeld, readingsHeld, now)
                              : summarise(out.list.companies, {}, now);
    out.rows = applyFilters(out.list.companies, out.list.keys, filter, grouped, now);
    // The filter and grouped set travel with the rows, recording what they were made for. They are
    // moved only after applyFilters has read them.
    out.rowsFilter = std::move(filter);
    out.rowsGrouped = std::move(grouped);
    return out;
}

// Joins the held figures once for all the companies and then answers each lookup from that table.
// A number with no entry gives nothing, and summarise leaves it out of the totals.
PortfolioSummary summariseHeld(const QList<WatchedCompany>& companies,
                               const std::vector<Box::Held>& companiesHeld,
                               const std::vector<Box::Held>& readingsHeld, const QDateTime& now) {
    QSet<QString> numbers;
    numbers.reserve(companies.size());
    for (const WatchedCompany& c : companies) numbers.insert(c.companyNumber);
    const QHash<QString, AccountsSummary> figures =
        cached_accounts::joinedFromHeld(numbers, companiesHeld, readingsHeld);
    // Borrows the table by reference, which holds because summarise finishes with the lookup
    // before this function returns.
    const auto accounts = [&figures](const QString& n) -> std::optional<AccountsSummary> {
        const auto it = figures.constFind(n);
        if (it == figures.constEnd()) return std::nullopt;
        return *it;
    };
    return summarise(companies, accounts, now);
}

// Spent credits come first, whatever the cap. With a cap, low means a tenth or less remaining: 5
// of 50 is low, 6 is normal. Without a cap, low starts at 4.
QString creditTone(const HunterUsage& usage) {
    if (usage.remaining <= 0) return S("error");
    const bool low = usage.cap ? double(usage.remaining) <= double(*usage.cap) * 0.1 : usage.remaining < 5;
    return low ? S("low") : S("normal");
}

QString companies(int count) {
    return pluralWord(count, u"company", u"companies");
}

QString totalsCaption(const PortfolioSummary& s) {
    if (s.withFigures < s.total)
        return S("Totals from ") + QString::number(s.withFigures) + S(" of ") +
               countOf(s.total, u"company", u"companies") +
               S(" with figures — open or parse others to include them.");
    return S("Totals across all watched companies (latest year, from cached figures).");
}

// Hiding affects shared groups only, so a hidden id on a private group has no effect. The saved
// order is applied last, to what remains.
QList<Group> visibleGroups(const QList<Group>& groups, const HiddenGroups& hidden, const GroupOrder& order) {
    QList<Group> shown;
    for (const Group& g : groups)
        if (!(g.shared && hidden.isHidden(g.id))) shown.append(g);
    return order.sort(shown);
}

QSet<QString> groupedNumbers(const QList<Group>& groups) {
    QSet<QString> out;
    for (const Group& g : groups)
        for (const QString& n : g.companyNumbers) out.insert(n);
    return out;
}

// Moves one visible tab and returns the full list of ids to save. An old index out of range gives
// nothing, while a target out of range is clamped to the nearest end.
std::optional<QStringList> reorderedIds(const QList<Group>& visible, const QList<Group>& all, int oldIndex,
                                        int newIndex) {
    if (oldIndex < 0 || oldIndex >= visible.size()) return std::nullopt;
    QList<Group> list = visible;
    const Group moved = list.takeAt(oldIndex);
    // The target is a gap counted before the tab is lifted out, so moving right loses one place.
    // With A, B, C, moving 0 to 3 gives 2 and the result B, C, A; moving 0 to 2 gives B, A, C.
    int at = oldIndex < newIndex ? newIndex - 1 : newIndex;
    at = std::clamp(at, 0, int(list.size()));
    list.insert(at, moved);
    QStringList ids;
    QSet<QString> seen;
    for (const Group& g : list) {
        ids.append(g.id);
        seen.insert(g.id);
    }
    // Groups that aren't on show go to the end in their existing order, so the saved list doesn't
    // lose them.
    for (const Group& g : all)
        if (!seen.contains(g.id)) ids.append(g.id);
    return ids;
}

// The watched record comes before the fetched profile, and a row with neither has an empty name.
QString GroupRow::displayName() const {
    if (watched) return watched->companyName;
    if (profile) return profile->companyName;
    return {};
}

// Builds one row per member, whether it is watched or not. watchedIndex must hold positions in
// this very watched list, because they are used without a range check.
QList<GroupRow> groupRows(const Group& group, const QHash<QString, int>& watchedIndex,
                          const QList<WatchedCompany>& watched, const QHash<QString, CompanyProfile>& profiles,
                          const std::optional<QString>& letter) {
    QList<std::pair<QString, GroupRow>> keyed;
    for (const QString& number : group.companyNumbers) {
        GroupRow row;
        row.number = number;
        const int at = watchedIndex.value(number, -1);
        if (at >= 0) row.watched = watched[at];
        const auto p = profiles.constFind(number);
        if (p != profiles.constEnd()) row.profile = *p;
        // Neither source knows the company yet, so there is no name to show.
        row.loading = !row.watched && !row.profile;
        if (letter) {
            const QString name = row.displayName().trimmed();
            // A row without a name can't match a letter, so members still loading drop out while a
            // letter is chosen.
            if (name.isEmpty() || name.left(1).toUpper() != *letter) continue;
        }
        QString sortName = row.displayName();
        // Loading rows have only their number to sort by; they take their place by name once a
        // record arrives.
        if (!row.watched && !row.profile) sortName = number;
        keyed.append({sortName.toLower(), std::move(row)});
    }
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<GroupRow> out;
    out.reserve(keyed.size());
    for (auto& k : keyed) out.append(std::move(k.second));
    return out;
}

// Works out the new member lists without saving anything. With target 1, 2, selection 2, 3 and
// source 2, 4, the target becomes 1, 2, 3 with one added, and the source keeps 4 with one removed.
CopyMovePlan planCopyMove(const QStringList& targetCurrent, const QStringList& selection,
                          const std::optional<QStringList>& sourceCurrent) {
    CopyMovePlan plan;
    plan.targetMembers = targetCurrent;
    // Checks the growing list, so a number selected twice is added once.
    for (const QString& n : selection)
        if (!plan.targetMembers.contains(n)) plan.targetMembers.append(n);
    plan.added = int(plan.targetMembers.size() - targetCurrent.size());
    // A source list means a move; without one it is a copy and the removal part of the plan is
    // left alone. A company already in the target still leaves the source.
    if (sourceCurrent) {
        QStringList kept;
        for (const QString& n : *sourceCurrent)
            if (!selection.contains(n)) kept.append(n);
        plan.removed = int(sourceCurrent->size() - kept.size());
        plan.sourceMembers = kept;
    }
    return plan;
}

// The two counts may differ, since a company that was already in the target is removed from the
// source but not added.
QString copyMoveMessage(bool move, int added, int removed, const QString& groupName) {
    const QString what = countOf(added, u"company", u"companies");
    if (move)
        return S("Moved ") + what + S(" to “") + groupName + S("” (removed ") + QString::number(removed) +
               S(" from the previous group).");
    return S("Added ") + what + S(" to “") + groupName + S("”.");
}

QString hostOf(const QString& text) {
    static const QRegularExpression scheme(S("^https?://"));
    static const QRegularExpression www(S("^www\\."));
    QString s = text.trimmed();
    // The scheme has to go first: both patterns match only at the start of the text, so the www
    // part isn't found until it leads.
    s.remove(scheme);
    s.remove(www);
    const int slash = int(s.indexOf(QLatin1Char('/')));
    return slash < 0 ? s : s.left(slash);
}

// The company's own website wins over the domain in its contacts record. Blank text counts as
// missing in both places, so a result is never made from spaces alone.
std::optional<QString> domainFor(const WatchedCompany& c, const std::optional<CompanyContacts>& contacts) {
    const QString website = c.website.value_or(QString()).trimmed();
    if (!website.isEmpty()) return hostOf(website);
    if (!contacts || !contacts->domain) return std::nullopt;
    const QString d = contacts->domain->trimmed();
    if (d.isEmpty()) return std::nullopt;
    return d;
}

// A period marked as waiting for its PDF doesn't count, even if it carries figures.
bool hasDigitalFigures(const AccountsPeriod& p) {
    if (p.source && *p.source == QLatin1String("pdf-pending")) return false;
    return p.turnover || p.profitOrLoss || p.netAssets || p.cashAtBank || p.shareholdersFunds;
}

// Picks members that are watched, have a domain to query and hold no contacts yet. A contacts
// record with an empty list doesn't rule a company out. Both lookups are called without a check,
// so neither may be empty.
QList<WatchedCompany> contactJobCandidates(const QStringList& members, const WatchedLookup& watched,
                                           const ContactsLookup& contacts) {
    QList<WatchedCompany> out;
    for (const QString& n : members) {
        const std::optional<WatchedCompany> c = watched(n);
        if (!c) continue;
        const std::optional<CompanyContacts> held = contacts(n);
        if (!domainFor(*c, held)) continue;
        if (held && !held->contacts.isEmpty()) continue;
        out.append(*c);
    }
    return out;
}

// Picks watched members with no usable figures in any held period; one good period, however old,
// is enough to leave a company out.
QList<WatchedCompany> accountsJobCandidates(const QStringList& members, const WatchedLookup& watched,
                                            const AccountsLookup& accounts) {
    QList<WatchedCompany> out;
    for (const QString& n : members) {
        const std::optional<WatchedCompany> c = watched(n);
        if (!c) continue;
        const std::optional<AccountsSummary> held = accounts(n);
        const bool hasFigures = held && held->available && !held->periods.isEmpty() &&
                                std::any_of(held->periods.begin(), held->periods.end(), hasDigitalFigures);
        if (!hasFigures) out.append(*c);
    }
    return out;
}

// Finds the newest accounts filing that has a document, without relying on the order of the list.
// On equal dates the earlier entry stays.
std::optional<FilingItem> latestAccountsFiling(const QList<FilingItem>& filings) {
    std::optional<FilingItem> taken;
    for (const FilingItem& f : filings) {
        if (!f.category || *f.category != QLatin1String("accounts") || !f.hasDocument()) continue;
        // The first match is taken even without a date, so something is returned when none has
        // one; any dated filing then replaces it.
        if (!taken) {
            taken = f;
        } else if (f.date && (!taken->date || *taken->date < *f.date)) {
            taken = f;
        }
    }
    return taken;
}

// The order of the ids is the order of the result, which is why the edit check appears three
// times. Someone who can't edit a shared group gets watch_all, contacts, read_accounts, export,
// reorder and hide.
QStringList groupMenuActions(const Group& group, const QString& uid, bool isAdmin) {
    const bool mayEdit = group.canEdit(uid, isAdmin);
    QStringList out;
    if (mayEdit) out << S("add");
    out << S("watch_all") << S("contacts") << S("read_accounts") << S("export") << S("reorder");
    if (mayEdit) out << S("rename") << S("share");
    if (group.shared) out << S("hide");
    if (mayEdit) out << S("delete");
    return out;
}

// Builds the line from the parts that are known: 40 remaining, a cap of 50 and 10 used gives
// "Hunter credits: 40 of 50 left · 10 used". Without a cap the "of" part goes, and zero use isn't
// mentioned.
QString creditLine(const HunterUsage& usage) {
    QString s = S("Hunter credits: ") + QString::number(usage.remaining);
    if (usage.cap) s += S(" of ") + QString::number(*usage.cap);
    s += S(" left");
    if (usage.used >= 1) s += S(" · ") + QString::number(usage.used) + S(" used");
    if (usage.resetDate) {
        // The first ten characters are the date part of an ISO timestamp, so a time after it
        // doesn't matter. Text that doesn't parse shows a dash.
        const QDate d = QDate::fromString(usage.resetDate->left(10), Qt::ISODate);
        s += S("  ·  renews ") + (d.isValid() ? formatDate(d) : S("—"));
    }
    return s;
}

}  // namespace watchlist
}  // namespace kelvanto
