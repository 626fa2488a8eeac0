// The activities agenda with 5,000 activities: reading the reply, the first complete paint of the
// Agenda tab, a period chip change re-filtering and regrouping it, and a sort of the table.
// Prints one row per figure (median of the runs, in milliseconds).
#include "features/pipeline/activities/activity_agenda_view.h"
#include "features/pipeline/activities/activity_calendar.h"
#include "features/pipeline/activities/activity_rules.h"
#include "features/pipeline/activities/activity_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace kelvanto;

namespace {

// The one clock of the benchmark: the made-up due dates are offsets from it, and the agenda
// filter, the agenda view and the table's clock are given it too. Reading the real time in one of
// these places would make the rows that fall in a period, and so the figures, depend on the day of
// the run.
const QDateTime kNow(QDate(2026, 3, 11), QTime(10, 0));

// The fields cycle with i at different lengths, so they mix: type repeats after 3 rows and deal
// status after 5, which gives 15 combinations. Listing "open" three times makes three deals in
// five open.
QByteArray agendaReply(int n) {
    const char* const types[] = {"call", "meeting", "task"};
    const char* const statuses[] = {"open", "open", "open", "won", "lost"};
    QJsonArray rows;
    for (int i = 0; i < n; ++i) {
        QJsonObject o{
            {QStringLiteral("activityId"), i + 1},
            {QStringLiteral("type"), QString::fromLatin1(types[i % 3])},
            {QStringLiteral("subject"), QStringLiteral("Follow-up number %1").arg(i)},
            {QStringLiteral("dealTitle"), QStringLiteral("Deal %1").arg(i % 400)},
            {QStringLiteral("companyName"), QStringLiteral("Company %1 Ltd").arg(i % 300)},
            {QStringLiteral("dealStatus"), QString::fromLatin1(statuses[i % 5])},
            {QStringLiteral("assignedTo"), QStringLiteral("Owner %1").arg(i % 7)},
            {QStringLiteral("status"), i % 4 == 0 ? QStringLiteral("overdue") : QStringLiteral("planned")}};
        // Rows 0, 17, 34 and so on get no due date, so that case is in the data too. The others
        // lie between 210 hours before kNow and 413 hours after it, in steps of 7 hours: row 31
        // gives 31 - 30 = 1 step, due at 17:00 on the same day.
        if (i % 17 != 0)
            o.insert(QStringLiteral("dueAt"),
                     kNow.addSecs(qint64(i % 90 - 30) * 3600 * 7).toUTC().toString(Qt::ISODate));
        if (i % 5 == 0) o.insert(QStringLiteral("contactEmail"), QStringLiteral("p%1@example.com").arg(i));
        rows.append(o);
    }
    return QJsonDocument(QJsonObject{{QStringLiteral("activities"), rows}}).toJson(QJsonDocument::Compact);
}

// Takes a copy, so sorting leaves the caller's list in run order. The list must not be empty; the
// 7 runs here give index 3, the fourth smallest.
double median(QList<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

double timeIt(const std::function<void()>& f) {
    QElapsedTimer t;
    t.start();
    f();
    return double(t.nsecsElapsed()) / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int n = 5000, runs = 7;
    const QByteArray reply = agendaReply(n);
    QList<double> firstPaint, chip, sort, tableSort;
    for (int r = 0; r < runs; ++r) {
        ActivityAgendaView agenda;
        ActivityTable table([] { return kNow; });
        agenda.resize(1200, 800);
        table.resize(1200, 800);
        agenda.show();
        table.show();
        // Delivers the events that show() raised, so that showing the empty widgets is not counted
        // in the first paint.
        QApplication::processEvents();
        QList<AgendaActivity> rows;
        firstPaint << timeIt([&] {
            const QJsonArray list =
                QJsonDocument::fromJson(reply).object().value(QStringLiteral("activities")).toArray();
            rows.reserve(list.size());
            for (const QJsonValue& v : list) rows.append(AgendaActivity::fromJson(v.toObject()));
            agenda.setActivities(filterAgenda(rows, std::nullopt, ActivityPeriod::toDo, kNow), kNow);
            // repaint() paints before it returns; update() would only queue the paint and leave it
            // outside the timed block.
            agenda.viewport()->repaint();
        });
        chip << timeIt([&] {
            agenda.setActivities(filterAgenda(rows, std::nullopt, ActivityPeriod::thisWeek, kNow), kNow);
            agenda.viewport()->repaint();
        });
        // Loading the table stays outside the clock. The next figure is the sort call without a
        // repaint, the one after it includes the paint.
        table.setActivities(rows);
        sort << timeIt([&] { table.tableModel()->sortOn(ActivitySortKey::about); });
        tableSort << timeIt([&] {
            table.tableModel()->sortOn(ActivitySortKey::due);
            table.view()->viewport()->repaint();
        });
    }
    std::printf("activities=%d runs=%d (median ms)\n", n, runs);
    std::printf("reply to first agenda paint      %8.2f\n", median(firstPaint));
    std::printf("period chip: refilter + regroup  %8.2f  (aim < 16)\n", median(chip));
    std::printf("table sort by deal / company     %8.2f  (aim < 50)\n", median(sort));
    std::printf("table sort by due + repaint      %8.2f  (aim < 50)\n", median(tableSort));
    return 0;
}
