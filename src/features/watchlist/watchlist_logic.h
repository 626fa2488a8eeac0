#pragma once

#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/groups/data/group.h"
#include "features/watchlist/data/watched_company.h"
#include "platform/box_store/box_store.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

namespace kelvanto {

class GroupOrder;
class HiddenGroups;

// The watch list screen's quick filter (set from the summary chips) and its sort.
enum class WatchFocus { all, active, dissolved, overdue, dueSoon, validated, needsValidation };
enum class WatchSort { attention, name, status, accountsDue, recentlyAdded };
// The sort menu's label of each sort, in menu order.
QString watchSortLabel(WatchSort sort);
const QList<WatchSort>& allWatchSorts();

namespace watchlist {

bool isActive(const WatchedCompany& c);
// A status is set and is not "active" (liquidation, administration… count too).
bool isDissolved(const WatchedCompany& c);
// The due dates that count as due soon at `now`: local midnight of the date is 0 to 30 whole days
// ahead, counted toward zero. Worked out once for a pass over the list, because turning each
// company's date into a local time costs a time-zone lookup.
class DueSoonWindow {
public:
    explicit DueSoonWindow(const QDateTime& now);
    bool contains(const QDate& due) const { return due >= m_first && due <= m_last; }
    // The local date of the moment the window was made for.
    const QDate& today() const { return m_today; }

private:
    QDate m_today;
    QDate m_first;
    QDate m_last;
};

// The register flags the accounts as overdue, or their next due date has passed by `today` (the
// register's flag lags behind: a filing due in July still reads not overdue in December). A company
// gone from the register (dissolved, closed) has no filing due: only the register's flag counts.
bool isOverdue(const WatchedCompany& c, const QDate& today);
// Next due date set, not overdue, and inside the window.
bool isDueSoon(const WatchedCompany& c, const DueSoonWindow& window);
bool isDueSoon(const WatchedCompany& c, const QDateTime& now);
bool passesFocus(const WatchedCompany& c, WatchFocus focus, const DueSoonWindow& window);

// Lower-cased, standalone limited/ltd/ltd./plc/llp taken out, white space runs made one blank.
QString stripSuffix(const QString& text);
// The upper-cased first character of every trimmed, non-empty name.
QSet<QString> availableLetters(const QList<WatchedCompany>& companies);

// The search keys of one company, made once when the list loads so that typing a letter only
// compares texts.
struct SearchKeys {
    QString strippedName;
    QString lowerNumber;
    QString initial;  // upper-cased first character of the trimmed name; empty for no name
    QString lowerName;
};
SearchKeys searchKeysOf(const WatchedCompany& c);

// A loaded list with what the screen looks its rows up by, made whole in one go (search keys with
// their stripped names) so it can be made off the window's thread.
struct PreparedList {
    QList<WatchedCompany> companies;
    QList<SearchKeys> keys;     // one a company, in the list's order
    QHash<QString, int> index;  // company number to its place; the later of two alike
    QSet<QString> letters;
};
PreparedList prepareList(QList<WatchedCompany> companies);

struct FilterState {
    QString search;                 // as typed
    std::optional<QString> letter;  // one character
    WatchFocus focus = WatchFocus::all;
    WatchSort sort = WatchSort::attention;
    bool operator==(const FilterState&) const = default;
};

// The rows of the watch list view: tab rule (only without a search: grouped companies leave the
// "Ungrouped" view), quick filter, search, letter, then the sort. `keys` is parallel to
// `companies` (empty: made on the fly). Gives indexes into `companies`.
QList<int> applyFilters(const QList<WatchedCompany>& companies, const QList<SearchKeys>& keys,
                        const FilterState& state, const QSet<QString>& groupedNumbers,
                        const QDateTime& now);
// The same, giving the companies.
QList<WatchedCompany> filtered(const QList<WatchedCompany>& companies, const FilterState& state,
                               const QSet<QString>& groupedNumbers, const QDateTime& now);
// Sorts in place by `sort`.
void sortList(QList<WatchedCompany>& rows, WatchSort sort);
// Sorts indexes into `companies` by `sort`; `keys` parallel to `companies`.
void sortIndexes(QList<int>& indexes, const QList<WatchedCompany>& companies, const QList<SearchKeys>& keys,
                 WatchSort sort);

// The whole list summed up for the banner.
struct PortfolioSummary {
    int total = 0;
    int active = 0;
    int dissolved = 0;
    int overdue = 0;
    int dueSoon = 0;
    int validated = 0;
    int needsValidation = 0;
    double netAssets = 0;
    double turnover = 0;
    double profitOrLoss = 0;
    int withFigures = 0;
    bool operator==(const PortfolioSummary&) const = default;
};
using AccountsLookup = std::function<std::optional<AccountsSummary>(const QString& companyNumber)>;
PortfolioSummary summarise(const QList<WatchedCompany>& companies, const AccountsLookup& accounts,
                           const QDateTime& now);

// A reloaded list made ready on a worker: its keys, its totals with the figures held on this
// computer (the boxes "companies" and "parsed_accounts" as held, Box::held(); none without them),
// and the rows the view shows under `filter` and `grouped`.
struct PreparedLoad {
    PreparedList list;
    PortfolioSummary summary;
    // The rows the view shows, filtered and sorted as the view stood when the load began (sorting
    // ten thousand names is a frame's work); kept only if the view is still as it was.
    FilterState rowsFilter;
    QSet<QString> rowsGrouped;
    QList<int> rows;
};
PreparedLoad prepareLoad(QList<WatchedCompany> companies, const std::vector<Box::Held>& companiesHeld,
                         const std::vector<Box::Held>& readingsHeld, bool withFigures, const QDateTime& now,
                         FilterState filter, QSet<QString> grouped);
// The totals with the figures held on this computer, for a worker (the boxes as held, Box::held()).
PortfolioSummary summariseHeld(const QList<WatchedCompany>& companies,
                               const std::vector<Box::Held>& companiesHeld,
                               const std::vector<Box::Held>& readingsHeld, const QDateTime& now);

// The credit line's tone: "error" when nothing remains, "low" when running low, else "normal".
QString creditTone(const HunterUsage& usage);
QString creditLine(const HunterUsage& usage);

// "company" for exactly one, else "companies".
QString companies(int count);

// The caption under the financial totals: how many companies they cover.
QString totalsCaption(const PortfolioSummary& summary);

// Groups shown as tabs: shared groups hidden on this device left out, in the saved order.
QList<Group> visibleGroups(const QList<Group>& groups, const HiddenGroups& hidden, const GroupOrder& order);
// Every company number that is a member of any group (hidden ones included).
QSet<QString> groupedNumbers(const QList<Group>& groups);
// The saved order after dragging the tab at `oldIndex` to the drop position `newIndex` (counted
// before the dragged tab is taken out); hidden groups' ids follow the visible ones. None when
// `oldIndex` is out of range.
std::optional<QStringList> reorderedIds(const QList<Group>& visible, const QList<Group>& all, int oldIndex,
                                        int newIndex);

// One member row of a group view.
struct GroupRow {
    QString number;
    std::optional<WatchedCompany> watched;
    std::optional<CompanyProfile> profile;
    bool loading = false;
    QString displayName() const;
};
// The rows of a group: members in name order (watched name, else profile name, else number),
// only those whose display name starts with `letter` when one is chosen.
QList<GroupRow> groupRows(const Group& group, const QHash<QString, int>& watchedIndex,
                          const QList<WatchedCompany>& watched, const QHash<QString, CompanyProfile>& profiles,
                          const std::optional<QString>& letter);

// Copying or moving a selection into a group.
struct CopyMovePlan {
    QStringList targetMembers;
    int added = 0;
    std::optional<QStringList> sourceMembers;  // only for a move whose source exists
    int removed = 0;
};
CopyMovePlan planCopyMove(const QStringList& targetCurrent, const QStringList& selection,
                          const std::optional<QStringList>& sourceCurrent);
QString copyMoveMessage(bool move, int added, int removed, const QString& groupName);

// The company's current domain: the website's host, else the cached contacts' domain.
std::optional<QString> domainFor(const WatchedCompany& c, const std::optional<CompanyContacts>& contacts);
// The text trimmed, without a leading "http(s)://" and "www.", cut before the first "/".
QString hostOf(const QString& text);

// A period with digital figures: not "pdf-pending" and at least one money figure.
bool hasDigitalFigures(const AccountsPeriod& period);
// The member job candidates, in member order; members not on the watch list never count.
using WatchedLookup = std::function<std::optional<WatchedCompany>(const QString& number)>;
using ContactsLookup = std::function<std::optional<CompanyContacts>(const QString& number)>;
QList<WatchedCompany> contactJobCandidates(const QStringList& members, const WatchedLookup& watched,
                                           const ContactsLookup& contacts);
QList<WatchedCompany> accountsJobCandidates(const QStringList& members, const WatchedLookup& watched,
                                            const AccountsLookup& accounts);
// Which filing to read: the first "accounts" filing with a document, replaced by a later one only
// when that one has a date and the taken one has none or an earlier one.
std::optional<FilingItem> latestAccountsFiling(const QList<FilingItem>& filings);

// The entries of a group's options sheet, as action words in order.
QStringList groupMenuActions(const Group& group, const QString& uid, bool isAdmin);

}  // namespace watchlist
}  // namespace kelvanto
