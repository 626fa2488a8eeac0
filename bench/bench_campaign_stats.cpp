// Campaign Stats with 2,000 campaigns: the table's first complete paint after the rows arrive, a
// count/percentage switch and a heat switch each with their repaint, one scroll step with its
// repaint, and the workbook export. Prints one row per figure (median of the runs, in ms).
#include "features/sendgrid/data/campaign_stats_export.h"
#include "features/sendgrid/widgets/campaign_stats_table.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>

using namespace kelvanto;

namespace {

// Builds rows that depend on i alone, so each run of the program measures the same data. Requests
// stay within 100 to 999, and delivered plus bounces add up to them: row 25 has 100 + 925 % 900 =
// 125 requests, 25 % 13 = 12 bounces and 113 delivered. main() loads these rows into a new model
// and view per run and exports the same list.
QList<CampaignMatrixRow> campaigns(int n) {
    QList<CampaignMatrixRow> rows;
    rows.reserve(n);
    for (int i = 0; i < n; ++i) {
        CampaignMatrixRow r;
        r.id = QStringLiteral("ss-%1").arg(i);
        r.name = QStringLiteral("Campaign number %1 for the spring offer").arg(i);
        r.status = QStringLiteral("triggered");
        r.sendAt = QDateTime(QDate(2025, 3, 5), QTime(9, 0), Qt::UTC).addDays(-i).toString(Qt::ISODate);
        const qint64 req = 100 + (i * 37) % 900;
        r.stats = {{QStringLiteral("requests"), req},         {QStringLiteral("delivered"), req - i % 13},
                   {QStringLiteral("unique_opens"), req / 3}, {QStringLiteral("unique_clicks"), req / 9},
                   {QStringLiteral("bounces"), i % 13},       {QStringLiteral("unsubscribes"), i % 5},
                   {QStringLiteral("spam_reports"), i % 3},   {QStringLiteral("blocks"), i % 4}};
        // One row in four keeps its verified figures unset, so the table and the export also meet
        // campaigns without them. Row 25 gets 125 / 4 = 31 opens and 125 / 20 = 6 clicks, by
        // integer division.
        if (i % 4 != 0) {
            r.verifiedOpens = req / 4;
            r.verifiedClicks = req / 20;
        }
        rows.append(r);
    }
    return rows;
}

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

// The aim is printed for the reader and not compared, so a slow figure does not change the exit
// code.
void row(const char* what, double ms, double aim) {
    std::printf("%-44s %9.2f ms   (aim < %.0f ms)\n", what, ms, aim);
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QList<CampaignMatrixRow> data = campaigns(2000);
    constexpr int kRuns = 7;
    QList<double> firstPaint, modeSwitch, heatSwitch, scrollStep, xlsx;
    for (int run = 0; run < kRuns; ++run) {
        // Declared before the view, so it is destroyed after it and the view does not outlive its
        // model.
        CampaignStatsModel model;
        QTableView view;
        view.setHorizontalHeader(new CampaignStatsHeader(&view));
        view.setModel(&model);
        // setItemDelegate() does not take ownership; having the view as parent is what frees the
        // delegate at the end of the run.
        view.setItemDelegate(new CampaignStatsDelegate(&view));
        view.verticalHeader()->hide();
        view.verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
        view.verticalHeader()->setDefaultSectionSize(CampaignStatsDelegate::kRowHeight);
        view.horizontalHeader()->setDefaultSectionSize(CampaignStatsModel::kFigureWidth);
        // Makes the scroll bar count pixels, so the later step of 120 moves the list by 120
        // pixels; counted in items it would be 120 rows.
        view.setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
        view.resize(1280, 800);
        view.show();
        app.processEvents();
        firstPaint << timeIt([&] {
            model.setRows(data);
            view.setColumnWidth(0, CampaignStatsModel::kCampaignWidth);
            view.viewport()->repaint();
        });
        modeSwitch << timeIt([&] {
            // Even runs ask for percentages and odd runs for counts; the heat switch below goes
            // the other way round.
            model.setPercent(run % 2 == 0);
            view.viewport()->repaint();
        });
        heatSwitch << timeIt([&] {
            model.setHeat(run % 2 != 0);
            view.viewport()->repaint();
        });
        scrollStep << timeIt([&] {
            view.verticalScrollBar()->setValue(view.verticalScrollBar()->value() + 120);
            view.viewport()->repaint();
        });
        // Works from the plain rows, not from the model or the view, and drops the result: the
        // cost of building is what counts.
        xlsx << timeIt([&] { (void)CampaignStatsExport::buildXlsx(data); });
    }
    std::printf("Campaign Stats, 2,000 campaigns, median of %d runs\n", kRuns);
    row("rows to first complete paint of the table", median(firstPaint), 100);
    row("count/percentage switch and repaint", median(modeSwitch), 16);
    row("heat switch and repaint", median(heatSwitch), 16);
    row("scroll step and repaint", median(scrollStep), 16);
    row("buildXlsx", median(xlsx), 300);
    return 0;
}
