// The Table and Calendar tabs on their own: sorting by header taps, the overdue colouring, due
// texts with and without a zone, the contact column, the month grid's rows and paging, and the
// day list.
#include "activities_env.h"

#include "features/pipeline/activities/activity_calendar.h"
#include "features/pipeline/activities/activity_table.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLabel>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Drives the two widgets through clicks, activated cells and model roles, and checks what they
// display and which signals they send. Both take a function that supplies the current time or day,
// so this fixed Wednesday morning decides what is past due in the table tests, while the calendar
// tests pass their own dates. Activities go in through setActivities; the table sorts them, so its
// tests look rows up by id or compare id lists. Tests that click inside a widget show it first and
// wait until it is exposed, because positions come from the laid-out window.
const QDateTime kNowActivityTable(QDate(2026, 3, 11), QTime(10, 0));

AgendaActivity activity(const QJsonObject& json) {
    return AgendaActivity::fromJson(json);
}

// The rows are chosen so that the sort keys disagree: by due time the ids run 3, 1, 2, by type 2,
// 3, 1, and by title 2, 1, 3. Row 2 has no due time, and row 3 has a company name in place of a
// deal title. Changing a value here changes the orders expected in headerTapsSortTheRows.
QList<AgendaActivity> tableRows() {
    return {activity(agendaRow(1, u"task"_s, u"2026-03-12T09:00:00Z"_s,
                               {{u"dealTitle"_s, u"beta deal"_s}, {u"subject"_s, u"b subject"_s}})),
            activity(agendaRow(2, u"call"_s, {},
                               {{u"dealTitle"_s, u"Alpha deal"_s}, {u"subject"_s, u"B subject"_s}})),
            activity(agendaRow(3, u"meeting"_s, u"2026-03-10T09:00:00Z"_s,
                               {{u"companyName"_s, u"Gamma"_s},
                                {u"subject"_s, u"a subject"_s},
                                {u"contactEmail"_s, u"cat@example.com"_s},
                                {u"companyNumber"_s, u"07654321"_s}}))};
}

// Reads the ids through the model in row order, which is the sorted order and not the order passed
// to setActivities.
QList<qint64> idsOf(const ActivityTableModel* m) {
    QList<qint64> ids;
    for (int r = 0; r < m->rowCount(); ++r) ids << m->activityAt(r).activity.activityId;
    return ids;
}

// Sends a real click to the header's viewport, the widget that receives the mouse events. The
// middle of the section is used because a press near its edge can start a resize. The column has
// to be inside the visible width, so the table must be shown and wide enough first.
void clickHeader(ActivityTable& t, int column) {
    QHeaderView* h = t.view()->horizontalHeader();
    QTest::mouseClick(
        h->viewport(), Qt::LeftButton, {},
        QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2, h->height() / 2));
}

}  // namespace

class TstActivityTable : public QObject {
    Q_OBJECT

private slots:
    // The expected local times assume London's offsets, so a different TZ stops the run here.
    void initTestCase() { QCOMPARE(qgetenv("TZ"), QByteArray("Europe/London")); }

    // One table is used throughout, so each click starts from the state the last one left.
    // Neighbouring steps expect different orders, and a click that has no effect is therefore
    // noticed.
    void headerTapsSortTheRows() {
        ActivityTable table([] { return kNowActivityTable; });
        // Checks the model's signals and indexes while the test changes it, and reports a broken
        // rule as a test failure. It is declared after the table and so is destroyed before the
        // model it watches.
        QAbstractItemModelTester tester(table.tableModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        table.resize(1200, 400);
        table.show();
        QVERIFY(QTest::qWaitForWindowExposed(&table));
        table.setActivities(tableRows());
        ActivityTableModel* m = table.tableModel();
        QCOMPARE(idsOf(m), (QList<qint64>{3, 1, 2}));  // due ascending, undated last
        // The first tap on "Due" (already the sort) turns it descending: undated rows first.
        clickHeader(table, ActivityTableModel::due);
        QCOMPARE(idsOf(m), (QList<qint64>{2, 1, 3}));
        QCOMPARE(table.view()->horizontalHeader()->sortIndicatorOrder(), Qt::DescendingOrder);
        // Choosing another column starts ascending again, even though "Due" was left descending.
        clickHeader(table, ActivityTableModel::type);
        QVERIFY(m->ascending());
        QCOMPARE(idsOf(m), (QList<qint64>{2, 3, 1}));  // Call, Meeting, Task
        QCOMPARE(table.view()->horizontalHeader()->sortIndicatorSection(), int(ActivityTableModel::type));
        // "Deal / company" ignores case; the subject puts capitals first.
        clickHeader(table, ActivityTableModel::about);
        QCOMPARE(idsOf(m), (QList<qint64>{2, 1, 3}));  // Alpha, beta, Gamma
        clickHeader(table, ActivityTableModel::subject);
        QCOMPARE(idsOf(m), (QList<qint64>{2, 3, 1}));  // "B…", "a…", "b…"
        // "Done" does not sort.
        clickHeader(table, ActivityTableModel::done);
        QCOMPARE(m->sortKey(), ActivitySortKey::subject);
        // New rows keep the chosen order.
        table.setActivities(tableRows());
        // The sort belongs to the table and not to the data, so a refresh must not fall back to
        // due order.
        QCOMPARE(idsOf(m), (QList<qint64>{2, 3, 1}));
    }

    // A row turns red only when its time is before 10:00 on 11 March, it is not done and its deal
    // is neither won nor lost.
    void pastDueRowsAreRedAndBold_data() {
        QTest::addColumn<QString>("due");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("dealStatus");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("red");
        QTest::newRow("an hour ago") << u"2026-03-11T09:00:00Z"_s << false << QString() << u"11 Mar · 09:00"_s
                                     << true;
        QTest::newRow("done yesterday")
            << u"2026-03-10T09:00:00Z"_s << true << QString() << u"10 Mar · 09:00"_s << false;
        QTest::newRow("on a won deal")
            << u"2026-03-10T09:00:00Z"_s << false << u"won"_s << u"10 Mar · 09:00"_s << false;
        QTest::newRow("on a lost deal")
            << u"2026-03-10T09:00:00Z"_s << false << u"lost"_s << u"10 Mar · 09:00"_s << false;
        QTest::newRow("on an open deal")
            << u"2026-03-10T09:00:00Z"_s << false << u"open"_s << u"10 Mar · 09:00"_s << true;
        // 11:00 is an hour after "now", so the text must be read as local time and the row stays
        // plain.
        QTest::newRow("no zone is local time")
            << u"2026-03-11T11:00:00"_s << false << QString() << u"11 Mar · 11:00"_s << false;
        QTest::newRow("summer Z shown in local time")
            << u"2026-07-01T08:00:00Z"_s << false << QString() << u"1 Jul · 09:00"_s << false;
        // With no usable time there is nothing to compare with "now", so the cell shows a dash and
        // is not past due.
        QTest::newRow("unreadable") << u"later"_s << false << QString() << u"—"_s << false;
    }
    void pastDueRowsAreRedAndBold() {
        QFETCH(QString, due);
        QFETCH(bool, done);
        QFETCH(QString, dealStatus);
        QFETCH(QString, text);
        QFETCH(bool, red);
        QJsonObject extra{{u"done"_s, done}};
        // An empty status is left out of the JSON, so those rows test an activity that has no deal
        // status from this test.
        if (!dealStatus.isEmpty()) extra.insert(u"dealStatus"_s, dealStatus);
        ActivityTable table([] { return kNowActivityTable; });
        table.setActivities({activity(agendaRow(1, u"call"_s, due, extra))});
        const QModelIndex cell = table.tableModel()->index(0, ActivityTableModel::due);
        QCOMPARE(cell.data().toString(), text);
        // The role, the colour and the bold font are checked separately against the same flag, so
        // a row that is only partly marked fails.
        QCOMPARE(cell.data(ActivityTableModel::PastDueRole).toBool(), red);
        // Comparing the equality with the flag covers both directions: past-due rows must have the
        // theme's error colour and the others must not.
        QCOMPARE(cell.data(Qt::ForegroundRole).value<QColor>() ==
                     velmora::VelmoraThemes::color(velmora::ColorRole::error),
                 red);
        QCOMPARE(cell.data(Qt::FontRole).value<QFont>().bold(), red);
    }

    void cellsOpenCompleteAndReachTheContact() {
        ActivityTable table([] { return kNowActivityTable; });
        QList<AgendaActivity> rows = tableRows();
        // This row has an empty email, is already done and has an outcome with markup in its note,
        // the cases that tableRows() lacks.
        rows.append(activity(agendaRow(4, u"call"_s, u"2026-03-13T09:00:00Z"_s,
                                       {{u"contactEmail"_s, u""_s},
                                        {u"done"_s, true},
                                        {u"outcomeName"_s, u"No answer"_s},
                                        {u"outcomeNote"_s, u"<i>later</i>"_s}})));
        table.setActivities(rows);
        QSignalSpy opened(&table, &ActivityTable::openRequested);
        QSignalSpy completed(&table, &ActivityTable::completeRequested);
        QSignalSpy contacted(&table, &ActivityTable::contactRequested);
        ActivityTableModel* m = table.tableModel();
        // Sorting by due time puts id 3 first and id 4 third, so positions are looked up and not
        // assumed. An unknown id gives -1, which makes an invalid index.
        const auto rowOf = [m](qint64 id) {
            for (int r = 0; r < m->rowCount(); ++r)
                if (m->activityAt(r).activity.activityId == id) return r;
            return -1;
        };
        const int withContact = rowOf(3), noContact = rowOf(4);
        table.activate(m->index(withContact, ActivityTableModel::contact));
        QCOMPARE(contacted.size(), 1);
        QCOMPARE(contacted.first().at(0).toString(), u"cat@example.com"_s);
        // The company number travels as an optional, so the argument has to be read back with that
        // exact type.
        QCOMPARE(contacted.first().at(1).value<std::optional<QString>>(),
                 std::optional<QString>(u"07654321"_s));
        QCOMPARE(m->index(noContact, ActivityTableModel::contact).data().toString(), u"—"_s);
        table.activate(m->index(noContact, ActivityTableModel::contact));
        // Activating the dash in an empty contact cell must send nothing, so the count stays at
        // one.
        QCOMPARE(contacted.size(), 1);
        table.activate(m->index(withContact, ActivityTableModel::subject));
        table.activate(m->index(withContact, ActivityTableModel::about));
        QCOMPARE(opened.size(), 2);
        table.activate(m->index(withContact, ActivityTableModel::done));
        table.activate(m->index(noContact, ActivityTableModel::done));  // already done
        // Two "Done" cells were activated but only one request is expected, because the second row
        // is already complete.
        QCOMPARE(completed.size(), 1);
        QCOMPARE(m->index(noContact, ActivityTableModel::outcome).data().toString(), u"No answer"_s);
        // Qt may show a tooltip as rich text, so the note's tags must arrive escaped and appear as
        // typed.
        QVERIFY(m->index(noContact, ActivityTableModel::outcome)
                    .data(Qt::ToolTipRole)
                    .toString()
                    .contains(u"&lt;i&gt;"_s));
        QCOMPARE(m->index(withContact, ActivityTableModel::outcome).data().toString(), u"—"_s);
        QCOMPARE(m->index(rowOf(2), ActivityTableModel::assignee).data().toString(), u"—"_s);
        table.setActivities({});
        QCOMPARE(table.emptyLabel()->text(), u"Nothing matches those filters."_s);
    }

    // The row count follows from the blank cells before day 1 plus the length of the month.
    // February 2021 has 0 + 28 cells, exactly 4 weeks; December 2024 has 6 + 31 = 37 cells, which
    // need 6.
    void monthGridRows_data() {
        QTest::addColumn<QDate>("today");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QDate>("firstCellDay");  // the day in row 0, column 0 (invalid: empty)
        QTest::newRow("February 2021 starts on a Monday") << QDate(2021, 2, 10) << 4 << QDate(2021, 2, 1);
        QTest::newRow("December 2024 starts on a Sunday") << QDate(2024, 12, 10) << 6 << QDate();
        QTest::newRow("March 2026 starts on a Sunday") << QDate(2026, 3, 11) << 6 << QDate();
    }
    void monthGridRows() {
        QFETCH(QDate, today);
        QFETCH(int, rows);
        QFETCH(QDate, firstCellDay);
        ActivityCalendarView view([today] { return today; });
        QCOMPARE(view.grid()->rowCount(), rows);
        QCOMPARE(view.grid()->dayAt(0, 0), firstCellDay);
        // A blank first cell is taken to mean that the month starts on a Sunday, the last column.
        // That holds for the rows above; a month starting on a Wednesday would need column 2 here.
        if (!firstCellDay.isValid())
            QCOMPARE(view.grid()->dayAt(0, 6), QDate(today.year(), today.month(), 1));
    }

    // Paging changes only the month on view. The steps go forward over New Year, back to December
    // 2024, and then twelve months back in a single shift.
    void monthsCarryIntoTheNextAndPreviousYear() {
        ActivityCalendarView view([] { return QDate(2024, 12, 10); });
        QCOMPARE(view.monthTitle(), u"December 2024"_s);
        QTest::mouseClick(view.findChild<QToolButton*>(u"nextMonth"_s), Qt::LeftButton);
        QCOMPARE(view.monthTitle(), u"January 2025"_s);
        QCOMPARE(view.selectedDay(), QDate(2024, 12, 10));  // the selection stays
        QTest::mouseClick(view.findChild<QToolButton*>(u"previousMonth"_s), Qt::LeftButton);
        view.shiftMonth(-12);
        QCOMPARE(view.monthTitle(), u"December 2023"_s);
    }

    // 23:30 UTC on a summer day is 00:30 the next day in London; the day list is by local day.
    void daysAreLocalDays() {
        ActivityCalendarView view([] { return QDate(2026, 7, 10); });
        view.resize(500, 700);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        // The first activity falls on 11 July at 00:30 local time, the second has a subject of one
        // space, and the third has a due text that cannot be read and so belongs to no day.
        view.setActivities(
            {activity(agendaRow(1, u"call"_s, u"2026-07-10T23:30:00Z"_s, {{u"dealTitle"_s, u"Late"_s}})),
             activity(agendaRow(2, u"task"_s, u"2026-07-11T08:00:00Z"_s, {{u"subject"_s, u" "_s}})),
             activity(agendaRow(3, u"task"_s, u"nonsense"_s))});
        QVERIFY(!view.grid()->hasDot(QDate(2026, 7, 10)));
        QVERIFY(view.grid()->hasDot(QDate(2026, 7, 11)));
        // The view starts with today selected, and that day is empty once the late activity has
        // moved to 11 July.
        QCOMPARE(view.findChild<QLabel*>(u"nothingOn"_s)->text(), u"Nothing on 10 July"_s);
        QTest::mouseClick(view.grid(), Qt::LeftButton, {},
                          view.grid()->cellRectOf(QDate(2026, 7, 11)).center());
        QCOMPARE(view.selectedDay(), QDate(2026, 7, 11));
        const QList<QWidget*> tiles = view.dayTiles();
        QCOMPARE(tiles.size(), 2);
        // Reads the full text, so the result does not depend on how much of it fits in the tile.
        const auto text = [](QWidget* tile, const QString& name) {
            return tile->findChild<velmora::ElidedLabel*>(name)->fullText();
        };
        QCOMPARE(text(tiles[0], u"dayTileTitle"_s), u"Call"_s);
        QCOMPARE(text(tiles[0], u"dayTileSubtitle"_s), u"00:30 · Late"_s);
        // A blank subject counts as none, so the title falls back to the type. With no deal title,
        // the subtitle is the time alone.
        QCOMPARE(text(tiles[1], u"dayTileTitle"_s), u"Task"_s);
        QCOMPARE(text(tiles[1], u"dayTileSubtitle"_s), u"09:00"_s);
        QSignalSpy done(&view, &ActivityCalendarView::completeRequested);
        QSignalSpy opened(&view, &ActivityCalendarView::openRequested);
        QTest::mouseClick(tiles[1]->findChild<QToolButton*>(u"markDone"_s), Qt::LeftButton);
        QCOMPARE(done.size(), 1);
        QCOMPARE(done.first().first().value<AgendaActivity>().activity.activityId, 2);
        // The click lands near the top edge, halfway across the tile, to hit the tile itself and
        // not its button.
        QTest::mouseClick(tiles[0], Qt::LeftButton, {}, QPoint(tiles[0]->width() / 2, 5));
        // The count covers both clicks, so it also proves that pressing the done button did not
        // open the activity.
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().value<AgendaActivity>().activity.activityId, 1);
    }
};

QTEST_MAIN(TstActivityTable)
#include "tst_activity_table.moc"
