// The watch list screen's pure functions: the filter pipeline and sorts, the name search's
// normalising, the due-soon boundaries, the portfolio summary, which tabs show in what order, the
// reorder index, the member jobs' candidates, copy/move counts and the group options entries.
#include "features/groups/data/group_order.h"
#include "features/watchlist/watchlist_logic.h"
#include "platform/preferences/preferences.h"
#include "support/time_zone_scope.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using namespace kelvanto::watchlist;

#ifndef KELVANTO_TEST_METATYPE_WATCHFOCUS  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_WATCHFOCUS
// Lets the enum be a test data column and be fetched with QFETCH. A second declaration for the
// same type in one translation unit would not compile, hence the guard.
Q_DECLARE_METATYPE(WatchFocus)
#endif
#ifndef KELVANTO_TEST_METATYPE_WATCHSORT  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_WATCHSORT
Q_DECLARE_METATYPE(WatchSort)

#endif
namespace {

#define S(x) QStringLiteral(x)

// Reads the literals as UTF-8 and keeps their order, so expected rows can be written briefly.
QStringList L(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* i : items) out.append(QString::fromUtf8(i));
    return out;
}

// Every company gets the same added date, 1 January 2025, and counts as active unless told
// otherwise. Tests then set just the fields they are about.
WatchedCompany make(const QString& number, const QString& name, std::optional<QString> status = S("active")) {
    WatchedCompany c(number, name, QDateTime(QDate(2025, 1, 1), QTime(9, 0), QTimeZone::utc()), status);
    return c;
}

// Local noon on 10 March 2026.
QDateTime now() {
    return QDateTime(QDate(2026, 3, 10), QTime(12, 0));
}

// A small watch list exercising every quick filter.
QList<WatchedCompany> fixture() {
    // The list is in name order if case is ignored, with final digits 1, 2, 5, 4, 6. The mixed
    // case of the names matters to the name sort and the letter filter.
    WatchedCompany a = make(S("00000001"), S("Alder Ltd"));
    a.accountsNextDue = QDate(2026, 3, 20);  // due soon
    WatchedCompany b = make(S("00000002"), S("beech limited"), S("dissolved"));
    // In liquidation is neither active nor dissolved by name, but the filter and the summary count
    // it with the dissolved.
    WatchedCompany c = make(S("00012345"), S("Cedar PLC"), S("liquidation"));
    c.accountsOverdue = true;
    c.accountsNextDue = QDate(2026, 1, 1);
    // Without a status this company belongs to neither the active nor the dissolved filter.
    WatchedCompany d = make(S("00000004"), S("Damson Trading"), std::nullopt);
    d.validated = true;
    // The one added date that differs, so this company leads the recently added sort.
    d.addedAt = QDateTime(QDate(2025, 6, 1), QTime(9, 0), QTimeZone::utc());
    WatchedCompany e = make(S("00000006"), S("elm llp"));
    // This source, on a company not marked validated, is what puts it under needs validation.
    e.validationSource = S("automapped");
    e.accountsNextDue = QDate(2026, 3, 12);
    return {a, b, c, d, e};
}

// Shortens each company number to its last character, so 00012345 becomes 5. Companies in one test
// need different last characters, or the expected rows become ambiguous.
QStringList numbers(const QList<WatchedCompany>& list) {
    QStringList out;
    for (const WatchedCompany& c : list) out.append(c.companyNumber.right(1));
    return out;
}

// By default a private group of the user "me"; tests of sharing and rights pass the last two
// arguments.
Group group(const QString& id, const QString& name, const QStringList& members = {}, bool shared = false,
            const QString& owner = S("me")) {
    Group g;
    g.id = id;
    g.name = name;
    g.companyNumbers = members;
    g.shared = shared;
    g.ownerUid = owner;
    return g;
}

}  // namespace

class TstWatchlistLogic : public QObject {
    Q_OBJECT

    QTemporaryDir m_prefs;

private slots:
    // Points the preferences at a temporary file, because the group order test removes and writes
    // keys.
    void initTestCase() { Preferences::useFile(m_prefs.filePath(S("prefs.ini"))); }

    void applyFilters_data() {
        QTest::addColumn<QString>("search");
        QTest::addColumn<QString>("letter");
        QTest::addColumn<WatchFocus>("focus");
        QTest::addColumn<QStringList>("grouped");
        QTest::addColumn<QStringList>("expected");  // last digit of the numbers, in order
        const QStringList none;
        // Cedar is overdue and leads. Elm is due on 12 March and Alder on 20 March. Beech and
        // Damson have no date and follow by name.
        QTest::newRow("all: overdue first, then by due date, undated last by name")
            << S("") << S("") << WatchFocus::all << none << L({"5", "6", "1", "2", "4"});
        QTest::newRow("grouped companies leave the Ungrouped view")
            << S("") << S("") << WatchFocus::all << QStringList{S("00000001"), S("00000006")}
            << L({"5", "2", "4"});
        // Alder is in a group and would be left out of the Ungrouped view, yet a search brings it
        // back.
        QTest::newRow("a search looks across groups")
            << S("alder") << S("") << WatchFocus::all << QStringList{S("00000001")} << L({"1"});
        // The suffix is stripped from the search text too, which leaves nothing to look for, so no
        // row is excluded.
        QTest::newRow("ltd alone matches every name")
            << S("ltd") << S("") << WatchFocus::all << none << L({"5", "6", "1", "2", "4"});
        // 0123 is found in the middle of 00012345, leading zero included.
        QTest::newRow("a number matches as typed, not stripped")
            << S("0123") << S("") << WatchFocus::all << none << L({"5"});
        // Both "Beech Ltd" and the stored "beech limited" come down to "beech" before they are
        // compared.
        QTest::newRow("names differing by a suffix search alike")
            << S("Beech Ltd") << S("") << WatchFocus::all << none << L({"2"});
        QTest::newRow("letter compares the upper-cased initial")
            << S("") << S("E") << WatchFocus::all << none << L({"6"});
        // Damson has no status and is not taken as active.
        QTest::newRow("active") << S("") << S("") << WatchFocus::active << none << L({"6", "1"});
        // Cedar, in liquidation, and Beech, dissolved, are listed; Damson's missing status does
        // not count as non-active.
        QTest::newRow("dissolved counts every non-active status")
            << S("") << S("") << WatchFocus::dissolved << none << L({"5", "2"});
        QTest::newRow("overdue") << S("") << S("") << WatchFocus::overdue << none << L({"5"});
        // Cedar has a due date as well, but it is overdue and so stays out.
        QTest::newRow("due soon") << S("") << S("") << WatchFocus::dueSoon << none << L({"6", "1"});
        QTest::newRow("validated") << S("") << S("") << WatchFocus::validated << none << L({"4"});
        QTest::newRow("needs validation")
            << S("") << S("") << WatchFocus::needsValidation << none << L({"6"});
        QTest::newRow("overdue and a search keep both")
            << S("cedar") << S("") << WatchFocus::overdue << none << L({"5"});
        QTest::newRow("overdue and a non-matching search")
            << S("alder") << S("") << WatchFocus::overdue << none << QStringList();
    }
    void applyFilters() {
        QFETCH(QString, search);
        QFETCH(QString, letter);
        QFETCH(WatchFocus, focus);
        QFETCH(QStringList, grouped);
        QFETCH(QStringList, expected);
        FilterState state;
        state.search = search;
        // An empty column means no letter filter, so the optional stays unset instead of holding
        // an empty string.
        if (!letter.isEmpty()) state.letter = letter;
        state.focus = focus;
        const QSet<QString> g(grouped.begin(), grouped.end());
        const QList<WatchedCompany> all = fixture();
        QCOMPARE(numbers(filtered(all, state, g, now())), expected);
        // The prepared keys give the same rows as keys made on the fly.
        QList<SearchKeys> keys;
        // Key i must belong to company i: the filter gets the two lists side by side and answers
        // with positions in them.
        for (const WatchedCompany& c : all) keys.append(searchKeysOf(c));
        QStringList viaKeys;
        // The full name is needed because this test method has the same name and would be found
        // first inside the class. The same holds for the other qualified calls below.
        for (int i : kelvanto::watchlist::applyFilters(all, keys, state, g, now()))
            viaKeys.append(all[i].companyNumber.right(1));
        QCOMPARE(viaKeys, expected);
    }

    void sortList_data() {
        QTest::addColumn<WatchSort>("sort");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("attention") << WatchSort::attention << L({"5", "6", "1", "2", "4"});
        // Compared as written, the lower-case "beech" and "elm" would land after "Damson";
        // lower-casing gives Alder, beech, Cedar, Damson, elm.
        QTest::newRow("name, lower-cased") << WatchSort::name << L({"1", "2", "5", "4", "6"});
        // Alder and elm are active. Dissolved, in liquidation and no status form one block after
        // them, not three.
        QTest::newRow("status: active first, missing status with the rest")
            << WatchSort::status << L({"1", "6", "2", "5", "4"});
        // Cedar leads here through its date, 1 January, which is the earliest. Companies without a
        // date come last.
        QTest::newRow("accounts due ignores the overdue flag")
            << WatchSort::accountsDue << L({"5", "6", "1", "2", "4"});
        // Damson was added in June 2025. The other four share one added date and come out in the
        // order they went in.
        QTest::newRow("recently added first") << WatchSort::recentlyAdded << L({"4", "1", "2", "5", "6"});
    }
    void sortList() {
        QFETCH(WatchSort, sort);
        QFETCH(QStringList, expected);
        QList<WatchedCompany> rows = fixture();
        kelvanto::watchlist::sortList(rows, sort);
        QCOMPARE(numbers(rows), expected);
    }

    void stripSuffix_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");
        QTest::newRow("limited") << S("Halden Bakeries LIMITED") << S("halden bakeries");
        // Only "ltd" is taken away, so the space before it and the dot after it remain.
        QTest::newRow("ltd. keeps a dot nothing follows") << S("Halden Ltd.") << S("halden .");
        // Here the dot goes with the suffix, and the space before it keeps the two words apart.
        QTest::newRow("ltd. before a word") << S("Halden Ltd.Co") << S("halden co");
        // Each suffix in the text is removed, not just the last, and the run of spaces left behind
        // shrinks to one.
        QTest::newRow("plc and llp") << S("A PLC  and B llp") << S("a and b");
        QTest::newRow("inside a word stays") << S("Ltdco Supplies") << S("ltdco supplies");
        // This empty result is why a search for "ltd" alone matches every name.
        QTest::newRow("only a suffix strips to nothing") << S(" ltd ") << S("");
    }
    void stripSuffix() {
        QFETCH(QString, text);
        QFETCH(QString, expected);
        QCOMPARE(kelvanto::watchlist::stripSuffix(text), expected);
    }

    void isDueSoon_data() {
        QTest::addColumn<QDate>("due");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<QDateTime>("at");
        QTest::addColumn<bool>("expected");
        const QDate d(2026, 6, 10);  // no clock change within 31 days
        QTest::newRow("due today, at noon") << d << false << QDateTime(d, QTime(12, 0)) << true;
        // Days are counted from the current time to the start of the due date and cut towards
        // zero. 23 hours 59 minutes past is therefore still day 0, while 24 hours 1 minute past is
        // day -1 and falls out.
        QTest::newRow("due 23h59 ago") << d << false << QDateTime(d, QTime(23, 59)) << true;
        QTest::newRow("due a day and a minute ago") << d << false << QDateTime(d.addDays(1), QTime(0, 1)) << false;
        // The thirtieth day belongs to the window and the thirty-first does not.
        QTest::newRow("30 days ahead") << d.addDays(30) << false << QDateTime(d, QTime(0, 0)) << true;
        QTest::newRow("31 days ahead") << d.addDays(31) << false << QDateTime(d, QTime(0, 0)) << false;
        QTest::newRow("overdue is never due soon") << d.addDays(3) << true << QDateTime(d, QTime(0, 0)) << false;
    }
    void isDueSoon() {
        QFETCH(QDate, due);
        QFETCH(bool, overdue);
        QFETCH(QDateTime, at);
        QFETCH(bool, expected);
        WatchedCompany c = make(S("1"), S("A"));
        c.accountsNextDue = due;
        c.accountsOverdue = overdue;
        QCOMPARE(kelvanto::watchlist::isDueSoon(c, at), expected);
    }

    // The register's flag lags: a due date that has passed makes the accounts overdue all the same,
    // unless the company is gone from the register (dissolved, closed): it has nothing left to file,
    // and only the register's own flag counts.
    void isOverdue_data() {
        QTest::addColumn<QDate>("due");  // invalid: no date
        QTest::addColumn<bool>("flag");
        QTest::addColumn<QString>("status");
        QTest::addColumn<bool>("expected");
        const QString active = S("active");
        QTest::newRow("due in July of last year, no flag") << QDate(2025, 7, 28) << false << active << true;
        // Together with the next row this fixes the boundary: the date must lie before the checked
        // day, 17 December 2026.
        QTest::newRow("due yesterday") << QDate(2026, 12, 16) << false << active << true;
        QTest::newRow("due today is not late yet") << QDate(2026, 12, 17) << false << active << false;
        QTest::newRow("due later") << QDate(2027, 1, 5) << false << active << false;
        QTest::newRow("flagged, later date") << QDate(2027, 1, 5) << true << active << true;
        QTest::newRow("flagged, no date") << QDate() << true << active << true;
        QTest::newRow("no date, no flag") << QDate() << false << active << false;
        QTest::newRow("no status, date passed") << QDate(2025, 7, 28) << false << QString() << true;
        // A company in liquidation is still on the register, so its passed date counts, unlike
        // that of a dissolved or closed one.
        QTest::newRow("in liquidation, date passed")
            << QDate(2025, 7, 28) << false << S("liquidation") << true;
        QTest::newRow("dissolved, date passed") << QDate(2025, 7, 28) << false << S("dissolved") << false;
        QTest::newRow("closed, date passed") << QDate(2025, 7, 28) << false << S("converted-closed") << false;
        QTest::newRow("dissolved, flagged by the register")
            << QDate(2025, 7, 28) << true << S("dissolved") << true;
    }
    void isOverdue() {
        QFETCH(QDate, due);
        QFETCH(bool, flag);
        QFETCH(QString, status);
        QFETCH(bool, expected);
        WatchedCompany c = make(S("1"), S("A"));
        // An invalid date in the row leaves the field unset, which is how a company without a due
        // date looks.
        if (due.isValid()) c.accountsNextDue = due;
        c.accountsOverdue = flag;
        // An empty column stands for no status at all, not for a status that is an empty string.
        c.status = status.isEmpty() ? std::nullopt : std::optional<QString>(status);
        QCOMPARE(kelvanto::watchlist::isOverdue(c, QDate(2026, 12, 17)), expected);
    }

    void aPassedDueDateCountsAsOverdueInTheSummaryAndTheFilter() {
        WatchedCompany late = make(S("00000007"), S("Larch Ltd"));
        // The register's flag stays unset on both companies, so the passed date alone must make
        // this one overdue.
        late.accountsNextDue = QDate(2025, 7, 28);
        WatchedCompany fine = make(S("00000008"), S("Maple Ltd"));
        // 1 March 2027 is 74 days after the checked day, beyond the 30-day window, so the due-soon
        // count stays 0.
        fine.accountsNextDue = QDate(2027, 3, 1);
        const QDateTime at(QDate(2026, 12, 17), QTime(12, 0));
        // No accounts lookup is passed: the counts must work without one.
        const PortfolioSummary s = summarise({late, fine}, {}, at);
        QCOMPARE(s.overdue, 1);
        QCOMPARE(s.dueSoon, 0);
        FilterState state;
        state.focus = WatchFocus::overdue;
        const QList<WatchedCompany> shown = filtered({late, fine}, state, {}, at);
        QCOMPARE(shown.size(), 1);
        QCOMPARE(shown.first().companyNumber, S("00000007"));
    }

    // The window worked out once per pass gives what counting each company's days would, every
    // hour through the weeks around both clock changes.
    void dueSoonWindowMatchesTheDayCount() {
        // Fixes the local time zone for this test, so the clock changes fall within the loop
        // whatever zone the machine is set to.
        const kelvanto::test::TimeZoneScope london("Europe/London");
        // Fourteen days from each start take in the British clock changes of 29 March and 25
        // October 2026.
        for (const QDate start : {QDate(2026, 3, 20), QDate(2026, 10, 16)}) {
            // Steps by 3600 real seconds, not by the wall clock, so the hour that repeats in
            // October is tested both times.
            for (QDateTime at(start, QTime(0, 0)); at < QDateTime(start.addDays(14), QTime(0, 0)); at = at.addSecs(3600)) {
                const kelvanto::watchlist::DueSoonWindow window(at);
                // From 3 days back to 34 ahead goes past both edges of the window, so dates just
                // outside are checked as well as those inside.
                for (QDate due = at.date().addDays(-3); due <= at.date().addDays(34); due = due.addDays(1)) {
                    // Elapsed time decides, not calendar days. From midnight on 20 March to
                    // midnight on 20 April is 31 dates but one hour short of 31 full days, because
                    // the clocks go forward. The division cuts this to 30, so the date is still
                    // due soon.
                    const qint64 days = at.msecsTo(QDateTime(due, QTime(0, 0))) / (24LL * 3600 * 1000);
                    if (window.contains(due) != (days >= 0 && days <= 30))
                        QFAIL(qPrintable(S("%1 due on %2").arg(at.toString(Qt::ISODate), due.toString(Qt::ISODate))));
                }
            }
        }
    }

    void summary() {
        const QList<WatchedCompany> all = fixture();
        const AccountsLookup accounts = [](const QString& n) -> std::optional<AccountsSummary> {
            AccountsSummary s;
            s.available = true;
            AccountsPeriod p;
            if (n == S("00000001")) {
                p.netAssets = 1000;
                p.turnover = 5000;
                p.profitOrLoss = -250;
            } else if (n == S("00000002")) {
                // Cash is not one of the three totals, so this company adds nothing to them and is
                // left out of the count of companies with figures.
                p.cashAtBank = 99;  // only other figures: does not count
            } else if (n == S("00000004")) {
                p.turnover = 10;
            } else {
                // The remaining companies have no accounts summary, which must not disturb the
                // totals.
                return std::nullopt;
            }
            s.periods = {p};
            return s;
        };
        PortfolioSummary expected;
        expected.total = 5;
        // Alder and elm are active, Beech and Cedar count as dissolved, and Damson without a
        // status is in neither. The two counts therefore add up to 4, not to the total of 5.
        expected.active = 2;
        expected.dissolved = 2;
        expected.overdue = 1;
        expected.dueSoon = 2;
        expected.validated = 1;
        expected.needsValidation = 1;
        expected.netAssets = 1000;
        // Alder's 5000 and Damson's 10.
        expected.turnover = 5010;
        expected.profitOrLoss = -250;
        // Alder and Damson. One of net assets, turnover or profit is enough, as Damson has
        // turnover only.
        expected.withFigures = 2;
        QCOMPARE(summarise(all, accounts, now()), expected);
    }

    void creditTone_data() {
        QTest::addColumn<qint64>("remaining");
        QTest::addColumn<qint64>("cap");  // -1: none
        QTest::addColumn<QString>("tone");
        // With a cap of 500 the low tone starts at 50 left, and 50 itself is included.
        QTest::newRow("cap 500, 50 left") << qint64(50) << qint64(500) << S("low");
        QTest::newRow("cap 500, 51 left") << qint64(51) << qint64(500) << S("normal");
        // Nothing left has a tone of its own and is not merely low.
        QTest::newRow("none left") << qint64(0) << qint64(500) << S("error");
        // Without a cap there is nothing to measure against, so a fixed limit applies: 4 is low
        // and 5 is normal.
        QTest::newRow("no cap, 4 left") << qint64(4) << qint64(-1) << S("low");
        QTest::newRow("no cap, 5 left") << qint64(5) << qint64(-1) << S("normal");
    }
    void creditTone() {
        QFETCH(qint64, remaining);
        QFETCH(qint64, cap);
        QFETCH(QString, tone);
        HunterUsage u;
        u.remaining = remaining;
        // A negative column leaves the cap unset.
        if (cap >= 0) u.cap = cap;
        QCOMPARE(kelvanto::watchlist::creditTone(u), tone);
    }

    void visibleGroupsFollowHiddenAndOrder() {
        // Both keys are cleared before the objects are made, so that no stored order or hidden
        // group affects the result.
        Preferences::remove(S("group_order_ids"));
        Preferences::remove(S("hidden_group_ids"));
        const QList<Group> all{group(S("a"), S("Alpha")), group(S("b"), S("Beta"), {}, true, S("other")),
                               group(S("c"), S("Gamma"), {}, true), group(S("d"), S("Delta"))};
        HiddenGroups hidden;
        // Beta is shared and belongs to another user, so hiding it works.
        hidden.hide(S("b"));
        hidden.hide(S("a"));  // own private groups are never hidden
        GroupOrder order;
        // Alpha is not in the saved order and therefore comes after Delta and Gamma.
        order.setOrder({S("d"), S("c")});
        QStringList ids;
        for (const Group& g : kelvanto::watchlist::visibleGroups(all, hidden, order)) ids.append(g.id);
        QCOMPARE(ids, (QStringList{S("d"), S("c"), S("a")}));
    }

    void reorderIndex_data() {
        QTest::addColumn<int>("from");
        QTest::addColumn<int>("to");
        QTest::addColumn<QStringList>("expected");
        // The target index is counted while the moved group is still in its place. Taking "a" out
        // shifts the rest up by one, so index 3 becomes 2 and "a" lands between "c" and "d".
        QTest::newRow("first to index 3 lands third") << 0 << 3 << L({"b", "c", "a", "d", "h"});
        // Moving up needs no such shift, since the places before the group do not change.
        QTest::newRow("fourth to the top") << 3 << 0 << L({"d", "a", "b", "c", "h"});
        QTest::newRow("past the end clamps") << 1 << 99 << L({"a", "c", "d", "b", "h"});
    }
    void reorderIndex() {
        QFETCH(int, from);
        QFETCH(int, to);
        QFETCH(QStringList, expected);
        const QList<Group> visible{group(S("a"), S("A")), group(S("b"), S("B")), group(S("c"), S("C")),
                                   group(S("d"), S("D"))};
        QList<Group> all = visible;
        // The hidden group sits second in the full list, yet it is expected last: the visible
        // groups are written in their new order and the others follow, so no id is lost.
        all.insert(1, group(S("h"), S("Hidden"), {}, true));
        QCOMPARE(reorderedIds(visible, all, from, to).value(), expected);
        // Four visible groups have the indexes 0 to 3, so 4 moves nothing and yields no order.
        QVERIFY(!reorderedIds(visible, all, 4, 0));
    }

    void groupRowsInNameOrder() {
        const QList<WatchedCompany> watched{make(S("2"), S("beta")), make(S("9"), S("Zeta"))};
        // Maps each company number to its position in the watched list; the two must be kept in
        // step.
        QHash<QString, int> index{{S("2"), 0}, {S("9"), 1}};
        CompanyProfile p;
        p.companyName = S("Alpha Shared");
        // Company 7 is not watched, but its profile supplies a name, so its row is not loading.
        const QHash<QString, CompanyProfile> profiles{{S("7"), p}};
        const Group g = group(S("g"), S("G"), {S("9"), S("7"), S("2"), S("5")});
        QStringList got;
        // The names compared are Zeta, Alpha Shared, beta and the bare number 5. Case is ignored,
        // otherwise Zeta would come before beta.
        for (const GroupRow& r : groupRows(g, index, watched, profiles, std::nullopt))
            got.append(r.number + (r.loading ? S("*") : S("")));
        // A member with neither entry sorts by its number and is loading.
        QCOMPARE(got, (QStringList{S("5*"), S("7"), S("2"), S("9")}));
        // The letter applies to the name shown, which leaves only Zeta.
        QCOMPARE(groupRows(g, index, watched, profiles, S("Z")).size(), 1);
    }

    void jobCandidates() {
        WatchedCompany site = make(S("1"), S("Site"));
        site.website = S("https://www.site.co.uk/x");
        WatchedCompany noSite = make(S("2"), S("No site"));
        WatchedCompany emptyRecord = make(S("3"), S("Empty record"));
        emptyRecord.website = S("empty.co.uk");
        // Has no website; its domain comes from the contacts record below.
        WatchedCompany contactsDomain = make(S("4"), S("Domain in contacts"));
        WatchedCompany hasContacts = make(S("5"), S("Has contacts"));
        hasContacts.website = S("has.co.uk");
        const QList<WatchedCompany> list{site, noSite, emptyRecord, contactsDomain, hasContacts};
        const WatchedLookup watched = [&](const QString& n) -> std::optional<WatchedCompany> {
            for (const WatchedCompany& c : list)
                if (c.companyNumber == n) return c;
            return std::nullopt;
        };
        const ContactsLookup contacts = [](const QString& n) -> std::optional<CompanyContacts> {
            CompanyContacts r;
            if (n == S("3")) return r;  // a record with no contacts does not exclude
            if (n == S("4")) {
                r.domain = S("found.co.uk");
                return r;
            }
            if (n == S("5")) {
                // A single contact, even one with no details, is enough to leave the company out.
                r.contacts = {CompanyContact{}};
                return r;
            }
            return std::nullopt;
        };
        const QStringList members{S("5"), S("4"), S("3"), S("2"), S("1"), S("unwatched")};
        // Company 5 already has contacts, 2 has no domain to search and the last member is not
        // watched. The rest keep the order of the member list, not that of the watch list.
        QCOMPARE(numbers(contactJobCandidates(members, watched, contacts)), (L({"4", "3", "1"})));

        const AccountsLookup accounts = [](const QString& n) -> std::optional<AccountsSummary> {
            AccountsSummary s;
            s.available = true;
            AccountsPeriod p;
            if (n == S("1")) p.turnover = 5;  // digital figures
            if (n == S("2")) {
                p.turnover = 5;
                // A company whose figures carry this source stays a candidate although it has a
                // turnover.
                p.source = S("pdf-pending");
            }
            if (n == S("3")) return std::nullopt;
            s.periods = {p};
            return s;
        };
        // Only company 1 has figures that need no further reading. Companies 5 and 4 have a period
        // without figures, 3 has no summary and 2 is pending, so all four remain, in member order.
        QCOMPARE(numbers(accountsJobCandidates(members, watched, accounts)), (L({"5", "4", "3", "2"})));
    }

    void latestAccountsFiling() {
        auto filing = [](const QString& id, std::optional<QDate> date, const QString& cat = S("accounts")) {
            FilingItem f;
            // An empty id leaves the document unset, as for a filing with nothing to open.
            if (!id.isEmpty()) f.documentId = id;
            f.date = date;
            f.category = cat;
            return f;
        };
        // The 2025 filing is the latest but has no document, "x" is of another category and one
        // has no date. Of the two left, June 2024 beats 2023.
        const QList<FilingItem> filings{filing(S("x"), QDate(2024, 1, 1), S("confirmation-statement")),
                                        filing(S(""), QDate(2025, 1, 1)), filing(S("old"), QDate(2023, 1, 1)),
                                        filing(S("new"), QDate(2024, 6, 1)), filing(S("undated"), std::nullopt)};
        QCOMPARE(kelvanto::watchlist::latestAccountsFiling(filings)->documentId.value(), S("new"));
        // With no document on the only accounts filing, the answer is nothing, not a filing that
        // cannot be opened.
        QVERIFY(!kelvanto::watchlist::latestAccountsFiling({filing(S(""), QDate(2025, 1, 1))}));
    }

    void copyMoveCounts_data() {
        QTest::addColumn<QStringList>("target");
        QTest::addColumn<QStringList>("selection");
        QTest::addColumn<QStringList>("source");  // empty: a copy
        QTest::addColumn<bool>("move");
        QTest::addColumn<QString>("message");
        QTest::newRow("three from Ungrouped")
            << QStringList{S("9")} << QStringList{S("1"), S("2"), S("3")} << QStringList() << false
            << S("Added 3 companies to “B”.");
        QTest::newRow("same group adds nothing")
            << QStringList{S("1"), S("2")} << QStringList{S("1"), S("2")} << QStringList() << false
            << S("Added 0 companies to “B”.");
        // Company 2 is already in the target, so 1 is added, but both selected companies leave the
        // source. The two counts differ for that reason.
        QTest::newRow("A to B with overlap")
            << QStringList{S("2")} << QStringList{S("1"), S("2")} << QStringList{S("1"), S("2"), S("3")} << true
            << S("Moved 1 company to “B” (removed 2 from the previous group).");
    }
    void copyMoveCounts() {
        QFETCH(QStringList, target);
        QFETCH(QStringList, selection);
        QFETCH(QStringList, source);
        QFETCH(bool, move);
        QFETCH(QString, message);
        // A copy passes no source at all. An empty list would instead mean a move out of a group
        // without members.
        const CopyMovePlan plan =
            planCopyMove(target, selection, move ? std::optional<QStringList>(source) : std::nullopt);
        QCOMPARE(copyMoveMessage(move, plan.added, plan.removed, S("B")), message);
        // The expected remainder, company 3, belongs to the single move row above. Another move
        // row would need its own expected list.
        if (move) QCOMPARE(plan.sourceMembers.value(), QStringList{S("3")});
    }

    void groupMenu_data() {
        QTest::addColumn<QString>("owner");
        QTest::addColumn<bool>("shared");
        QTest::addColumn<bool>("admin");
        QTest::addColumn<QStringList>("actions");
        const QStringList all = L({"add", "watch_all", "contacts", "read_accounts", "export", "reorder", "rename", "share", "delete"});
        QTest::newRow("owner, private: no hide") << S("me") << false << false << all;
        // Someone who neither owns the group nor is an administrator cannot add to it, rename it,
        // share it or delete it, but can hide it.
        QTest::newRow("another user's shared group")
            << S("other") << true << false
            << L({"watch_all", "contacts", "read_accounts", "export", "reorder", "hide"});
        QStringList adminShared = all;
        // Position 8 is that of "delete", so "hide" goes between "share" and "delete".
        adminShared.insert(8, S("hide"));
        QTest::newRow("administrator on another's shared group") << S("other") << true << true << adminShared;
    }
    void groupMenu() {
        QFETCH(QString, owner);
        QFETCH(bool, shared);
        QFETCH(bool, admin);
        QFETCH(QStringList, actions);
        QCOMPARE(groupMenuActions(group(S("g"), S("G"), {}, shared, owner), S("me"), admin), actions);
    }

    void hostAndDomain() {
        QCOMPARE(hostOf(S(" https://www.example.co.uk/about/us ")), S("example.co.uk"));
        // No prefix is recognised in capitals, so the text is simply cut at its first slash.
        QCOMPARE(hostOf(S("HTTPS://WWW.x.com")), S("HTTPS:"));  // the prefixes are case-sensitive
        WatchedCompany c = make(S("1"), S("A"));
        CompanyContacts r;
        r.domain = S("  held.co.uk ");
        // With no website the domain in the contacts record is used, trimmed.
        QCOMPARE(domainFor(c, r).value(), S("held.co.uk"));
        c.website = S("http://site.io/");
        // Once there is a website it takes precedence over the record's domain.
        QCOMPARE(domainFor(c, r).value(), S("site.io"));
    }
};

// These tests need no window system, so the main function is made without a GUI application.
QTEST_GUILESS_MAIN(TstWatchlistLogic)
#include "tst_watchlist_logic.moc"
