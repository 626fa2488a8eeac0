// The agenda's rules on fixed days in Europe/London, around both clock changes: which period chips
// an activity passes, which Agenda section it lands in, and the schedule sheet's default due time
// as sent.
#include "features/pipeline/activities/activity_rules.h"

#include <QJsonObject>
#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

// Builds fixed moments and minimal activities, then hands them with an explicit "now" to the rule
// functions, so no result depends on the day of the run. The data-driven tests take their cases
// from the slot of the same name plus _data and compare labels, display texts or UTC stamps. Most
// due texts are in UTC while "now" is local, so the expected values hold only when the process
// runs in Europe/London; initTestCase checks that before the other tests start. The sorting test
// stands apart, with its own short list and no clock.
QDateTime local(int y, int m, int d, int h, int min) {
    return QDateTime(QDate(y, m, d), QTime(h, min));
}

// Leaves a key out of the JSON when its argument is empty or false, so row({}) gives an activity
// whose dueAt is absent, not one holding an empty string.
AgendaActivity row(const QString& dueAt, bool done = false, const QString& status = {}) {
    QJsonObject o{{QStringLiteral("activityId"), 1}, {QStringLiteral("type"), QStringLiteral("call")}};
    if (!dueAt.isEmpty()) o.insert(QStringLiteral("dueAt"), dueAt);
    if (done) o.insert(QStringLiteral("done"), true);
    if (!status.isEmpty()) o.insert(QStringLiteral("status"), status);
    return AgendaActivity::fromJson(o);
}

}  // namespace

// Qt Test runs private slots as tests and finds a test's rows by adding _data to its name, so the
// two slots of a pair must be renamed together.
class TstActivityRules : public QObject {
    Q_OBJECT

private slots:
    // TZ has to be set by whatever starts the program, since this slot only reads it. If the
    // comparison fails, Qt Test runs none of the test functions, so a wrong zone shows up here and
    // not as scattered one-hour differences.
    void initTestCase() { QCOMPARE(qgetenv("TZ"), QByteArray("Europe/London")); }

    // Periods overlap, so a row names the full set of chips that pass, not a single best one.
    void periodsFollowLocalCalendarDays_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("due");  // empty: no due time
        QTest::addColumn<bool>("done");
        QTest::addColumn<QStringList>("passes");
        const QString todo = QStringLiteral("To-do"), overdue = QStringLiteral("Overdue"),
                      today = QStringLiteral("Today"), tomorrow = QStringLiteral("Tomorrow"),
                      thisWeek = QStringLiteral("This week"), nextWeek = QStringLiteral("Next week"),
                      all = QStringLiteral("All");
        // The calendar week around this Wednesday runs from Monday 9 to Sunday 15 March, and
        // London is still on UTC, so the "Z" times below are also local times.
        const QDateTime wednesday = local(2026, 3, 11, 10, 0);
        QTest::newRow("Wednesday: due Friday")
            << wednesday << "2026-03-13T09:00:00Z" << false << QStringList{todo, thisWeek, all};
        QTest::newRow("Wednesday: due Thursday")
            << wednesday << "2026-03-12T15:00:00Z" << false << QStringList{todo, tomorrow, thisWeek, all};
        QTest::newRow("Wednesday: due next Monday")
            << wednesday << "2026-03-16T09:00:00Z" << false << QStringList{todo, nextWeek, all};
        // 09:00 is before the 10:00 "now" but on the same date, so the activity counts as both
        // overdue and due today.
        QTest::newRow("Wednesday: due an hour ago") << wednesday << "2026-03-11T09:00:00Z" << false
                                                    << QStringList{todo, overdue, today, thisWeek, all};
        // Finishing an activity removes it from "To-do" and "Overdue", though 08:00 has passed,
        // while the periods based on its date still include it.
        QTest::newRow("done and due today: Today, not To-do")
            << wednesday << "2026-03-11T08:00:00Z" << true << QStringList{today, thisWeek, all};
        QTest::newRow("no due time") << wednesday << QString() << false << QStringList{todo, all};
        QTest::newRow("no due time, done") << wednesday << QString() << true << QStringList{all};
        // Text that cannot be read as a time must pass the same chips as a missing due time, so
        // the activity stays reachable under "To-do".
        QTest::newRow("unreadable due time") << wednesday << "next week" << false << QStringList{todo, all};
        // Weeks start on Monday: for this Sunday, "This week" is 16 to 22 March and "Next week" is
        // 23 to 29 March, which leaves 30 March outside both.
        const QDateTime sunday = local(2026, 3, 22, 12, 0);
        QTest::newRow("Sunday: this week from the Monday six days earlier")
            << sunday << "2026-03-16T10:00:00Z" << false << QStringList{todo, overdue, thisWeek, all};
        QTest::newRow("Sunday: next week from the next day")
            << sunday << "2026-03-23T10:00:00Z" << false << QStringList{todo, tomorrow, nextWeek, all};
        QTest::newRow("Sunday: a week on Monday is past next week")
            << sunday << "2026-03-30T10:00:00Z" << false << QStringList{todo, all};
        // On a 23- or 25-hour Sunday, Monday is both "Tomorrow" and "Next week".
        QTest::newRow("spring change 2025") << local(2025, 3, 30, 12, 0) << "2025-03-31T08:00:00Z" << false
                                            << QStringList{todo, tomorrow, nextWeek, all};
        QTest::newRow("autumn change 2025") << local(2025, 10, 26, 12, 0) << "2025-10-27T09:00:00Z" << false
                                            << QStringList{todo, tomorrow, nextWeek, all};
        // 23:15 UTC is 00:15 on Monday in British Summer Time. Comparing UTC dates would leave it
        // on Sunday.
        QTest::newRow("spring change 2026, Monday just after midnight")
            << local(2026, 3, 29, 12, 0) << "2026-03-29T23:15:00Z" << false
            << QStringList{todo, tomorrow, nextWeek, all};
        // This Sunday lasts 25 hours. Counting 24 hours from its local midnight would end it at
        // 23:00, and 23:30 would wrongly become Monday.
        QTest::newRow("autumn change 2026, Sunday late evening")
            << local(2026, 10, 25, 12, 0) << "2026-10-25T23:30:00Z" << false
            << QStringList{todo, today, thisWeek, all};
        // Without a zone the text is local time; with "Z" it is UTC, here the next local day.
        QTest::newRow("summer, no zone") << local(2026, 6, 10, 12, 0) << "2026-06-10T23:30:00" << false
                                         << QStringList{todo, today, thisWeek, all};
        QTest::newRow("summer, Z") << local(2026, 6, 10, 12, 0) << "2026-06-10T23:30:00Z" << false
                                   << QStringList{todo, tomorrow, thisWeek, all};
    }
    // The labels are gathered in the order of allActivityPeriods() and compared as a list, so the
    // expected lists in the rows must keep that order too.
    void periodsFollowLocalCalendarDays() {
        QFETCH(QDateTime, now);
        QFETCH(QString, due);
        QFETCH(bool, done);
        QFETCH(QStringList, passes);
        // An empty cell stands for a missing value and becomes nullopt; other text, readable or
        // not, goes through the parser.
        const std::optional<QDateTime> dueTime =
            readDueTime(due.isEmpty() ? std::nullopt : std::optional<QString>(due));
        QStringList got;
        for (ActivityPeriod p : allActivityPeriods())
            if (periodMatches(p, dueTime, done, now)) got << label(p);
        QCOMPARE(got, passes);
    }

    // Sections differ from the chips: here "This week" reaches seven days past today instead of
    // stopping on Sunday, and "Overdue" follows the stored status, not the clock.
    void agendaSections_data() {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("section");
        const QDateTime wednesday = local(2026, 3, 11, 10, 0);
        QTest::newRow("marked overdue, due later today") << wednesday << "2026-03-11T15:00:00Z"
                                                         << "overdue"
                                                         << "Overdue";
        // The time has passed, but the status is still "planned", so the activity is kept under
        // "Today".
        QTest::newRow("due yesterday, not marked") << wednesday << "2026-03-10T09:00:00Z"
                                                   << "planned"
                                                   << "Today";
        // The overdue mark alone is not enough: without a readable due time the activity goes to
        // "Later".
        QTest::newRow("marked overdue, unreadable due") << wednesday << "soon"
                                                        << "overdue"
                                                        << "Later";
        QTest::newRow("no due time") << wednesday << ""
                                     << "planned"
                                     << "Later";
        QTest::newRow("tomorrow") << wednesday << "2026-03-12T00:00:00Z"
                                  << "planned"
                                  << "This week";
        // Counting from 11 March, the seventh day is 18 March. Its last minute is still inside,
        // and the next row, one minute later, is outside.
        QTest::newRow("last minute of the seventh day") << wednesday << "2026-03-18T23:59:00Z"
                                                        << "planned"
                                                        << "This week";
        QTest::newRow("eighth day") << wednesday << "2026-03-19T00:00:00Z"
                                    << "planned"
                                    << "Later";
        // The week ends at local midnight even when it spans the spring change.
        QTest::newRow("across the spring change") << local(2026, 3, 28, 10, 0) << "2026-04-04T23:30:00Z"
                                                  << "planned"
                                                  << "Later";
        // From 24 October the seventh day is 31 October, and 23:30 UTC is 23:30 local after the
        // change. Eight spans of 24 hours from local midnight would end at 23:00 and lose this
        // row; in the spring row above, they would end at 01:00 on 5 April and wrongly admit
        // 00:30.
        QTest::newRow("across the autumn change") << local(2026, 10, 24, 10, 0) << "2026-10-31T23:30:00Z"
                                                  << "planned"
                                                  << "This week";
    }
    void agendaSections() {
        QFETCH(QDateTime, now);
        QFETCH(QString, due);
        QFETCH(QString, status);
        QFETCH(QString, section);
        QCOMPARE(label(agendaGroupOf(row(due, false, status), now)), section);
    }

    void dueTimesAreShownInLocalTime_data() {
        QTest::addColumn<QString>("due");
        QTest::addColumn<QString>("shortText");
        QTest::addColumn<QString>("longText");
        QTest::newRow("winter Z") << "2026-03-07T09:30:00Z"
                                  << "7 Mar · 09:30"
                                  << "7 Mar 2026 · 09:30";
        // The conversion can change the date and the month: 23:30 UTC on 31 July is 00:30 on 1
        // August in London. The text also carries milliseconds, which must parse.
        QTest::newRow("summer Z") << "2026-07-31T23:30:00.000Z"
                                  << "1 Aug · 00:30"
                                  << "1 Aug 2026 · 00:30";
        // 10:00 at +02:00 is 08:00 UTC, which is 09:00 in British Summer Time.
        QTest::newRow("offset") << "2026-07-01T10:00:00+02:00"
                                << "1 Jul · 09:00"
                                << "1 Jul 2026 · 09:00";
        QTest::newRow("no zone") << "2026-07-01T10:00:00"
                                 << "1 Jul · 10:00"
                                 << "1 Jul 2026 · 10:00";
    }
    void dueTimesAreShownInLocalTime() {
        QFETCH(QString, due);
        QFETCH(QString, shortText);
        QFETCH(QString, longText);
        const std::optional<QDateTime> t = readDueTime(due);
        // A failed QVERIFY leaves the function, so the optional is not dereferenced below when the
        // text could not be read.
        QVERIFY(t);
        QCOMPARE(formatDueShort(*t), shortText);
        QCOMPARE(formatDueLong(*t), longText);
    }

    void theDefaultDueTimeIsTomorrowAtNine_data() {
        QTest::addColumn<QDateTime>("opened");
        QTest::addColumn<QString>("sent");
        QTest::newRow("10:15 on a winter day") << local(2026, 3, 11, 10, 15) << "2026-03-12T09:00:00.000Z";
        QTest::newRow("08:00 on a Monday") << local(2026, 3, 9, 8, 0) << "2026-03-10T09:00:00.000Z";
        QTest::newRow("23:30 on a Monday") << local(2026, 3, 9, 23, 30) << "2026-03-10T09:00:00.000Z";
        // Adding 24 hours to 23:30 would land at 00:30 on Monday, because this Sunday has only 23
        // hours. The date has to move by one calendar day; 09:00 summer time is then sent as 08:00
        // UTC.
        QTest::newRow("23:30 the Saturday before the spring change 2025")
            << local(2025, 3, 29, 23, 30) << "2025-03-30T08:00:00.000Z";
        QTest::newRow("23:30 the Saturday before the spring change 2026")
            << local(2026, 3, 28, 23, 30) << "2026-03-29T08:00:00.000Z";
        // The sheet is opened in summer time but the due time falls after the change, so 09:00
        // local is sent as 09:00 UTC. The offset must be that of the due day.
        QTest::newRow("23:30 the Saturday before the autumn change")
            << local(2026, 10, 24, 23, 30) << "2026-10-25T09:00:00.000Z";
        QTest::newRow("a summer day") << local(2026, 6, 10, 12, 0) << "2026-06-11T08:00:00.000Z";
    }
    void theDefaultDueTimeIsTomorrowAtNine() {
        QFETCH(QDateTime, opened);
        QFETCH(QString, sent);
        const QDateTime due = tomorrowAt9(opened);
        // Local date and time are checked before the stamp, so a wrong day or hour can be told
        // apart from a wrong conversion to UTC.
        QCOMPARE(due.date(), opened.date().addDays(1));
        QCOMPARE(due.time(), QTime(9, 0));
        QCOMPARE(utcStamp(due), sent);
    }

    // Descending swaps the comparison, so undated rows move from last to first.
    void sortingByDueReversesEverything() {
        // The input order, 12 March, undated, 10 March, matches neither expected result, so a sort
        // that does nothing fails both comparisons.
        const QList<AgendaActivity> rows{row(QStringLiteral("2026-03-12T09:00:00Z")), row({}),
                                         row(QStringLiteral("2026-03-10T09:00:00Z"))};
        const auto dues = [](const QList<AgendaActivity>& list) {
            QStringList out;
            for (const AgendaActivity& a : list) out << a.activity.dueAt.value_or(QStringLiteral("-"));
            return out;
        };
        QCOMPARE(dues(sortActivities(rows, ActivitySortKey::due, true)),
                 QStringList({u"2026-03-10T09:00:00Z"_s, u"2026-03-12T09:00:00Z"_s, u"-"_s}));
        QCOMPARE(dues(sortActivities(rows, ActivitySortKey::due, false)),
                 QStringList({u"-"_s, u"2026-03-12T09:00:00Z"_s, u"2026-03-10T09:00:00Z"_s}));
    }
};

QTEST_MAIN(TstActivityRules)
#include "tst_activity_rules.moc"
