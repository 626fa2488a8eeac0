// The lead page and its merge sheet, served by the tests' fake backend over loopback, on the
// offscreen platform at 1280×800:
// - a lead with 2,000 timeline entries (a mailshot lead gathers one per open and click): pushing
//   the page to its first complete paint (target under 150 ms), the timeline built lazily;
// - the merge sheet over 3,000 leads and 1,000 deals: a keystroke in its search to the repaint
//   (target under 50 ms).
// The fake backend answers on the same thread, so its own work is inside the first figure.
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/nav/navigator.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/lead_page/lead_page_services.h"
#include "features/leads/lead_page/lead_timeline.h"
#include "features/leads/lead_page/merge_lead_sheet.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QListView>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

constexpr int kEntries = 2000;
constexpr int kLeads = 3000;
constexpr int kDeals = 1000;
constexpr int kRounds = 15;

const QStringList kNames{u"Priya Shah"_s, u"Tom Evans"_s, u"Elena Rossi"_s, u"Gareth Pryce"_s,
                         u"Fiona Munro"_s};
const QStringList kOrgs{u"Harbour Lane Analytics"_s, u"Thistle Forge"_s, u"Pennine Valley Foods"_s,
                        u"Tamar Bridge Software"_s, u"Quarry Hill Builders"_s};

QJsonArray timeline() {
    QJsonArray out;
    for (int i = 0; i < kEntries; ++i) {
        const bool click = i % 4 == 0;
        QJsonObject a{{u"activityId"_s, i + 1},
                      {u"leadId"_s, 42},
                      {u"type"_s, i % 50 == 0 ? u"note"_s
                                  : click     ? u"mailshot-click"_s
                                              : u"mailshot-open"_s},
                      {u"subject"_s, u"Spring offers %1"_s.arg(i / 20)},
                      {u"createdAt"_s, u"2026-%1-%2T09:%3:00Z"_s.arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                           .arg(1 + i % 28, 2, 10, QLatin1Char('0'))
                                           .arg(i % 60, 2, 10, QLatin1Char('0'))}};
        if (i % 50 == 0)
            a.insert(u"body"_s,
                     u"Called back about the quote; wants a visit in the new year. "_s.repeated(i % 7 + 1));
        else if (click)
            a.insert(u"body"_s, u"https://example.test/offers/%1"_s.arg(i));
        out.append(a);
    }
    return out;
}

QJsonObject leadsBoard() {
    QJsonArray stages, leads;
    for (int s = 0; s < 8; ++s)
        stages.append(QJsonObject{{u"stageId"_s, s + 1}, {u"name"_s, u"Stage %1"_s.arg(s + 1)}});
    for (int i = 0; i < kLeads; ++i)
        leads.append(QJsonObject{{u"leadId"_s, i + 1},
                                 {u"stageId"_s, i % 8 + 1},
                                 {u"title"_s, QString(kNames[i % 5] + u" %1"_s.arg(i))},
                                 {u"contactName"_s, kNames[i % 5]},
                                 {u"organisation"_s, kOrgs[i % 5]},
                                 {u"source"_s, u"mailshot-click"_s},
                                 {u"sortOrder"_s, i}});
    return QJsonObject{{u"stages"_s, stages}, {u"leads"_s, leads}};
}

QJsonObject dealsBoard() {
    QJsonArray stages, deals;
    for (int s = 0; s < 6; ++s)
        stages.append(QJsonObject{{u"stageId"_s, s + 1}, {u"name"_s, u"Deal stage %1"_s.arg(s + 1)}});
    for (int i = 0; i < kDeals; ++i)
        deals.append(QJsonObject{{u"dealId"_s, i + 1},
                                 {u"stageId"_s, i % 6 + 1},
                                 {u"title"_s, QString(kOrgs[i % 5] + u" renewal %1"_s.arg(i))},
                                 {u"companyNumber"_s, u"%1"_s.arg(i, 8, 10, QLatin1Char('0'))},
                                 {u"companyName"_s, kOrgs[i % 5]},
                                 {u"sortOrder"_s, i}});
    return QJsonObject{{u"stages"_s, stages}, {u"deals"_s, deals}};
}

struct Stats {
    QList<double> ms;
    void add(qint64 ns) { ms.append(ns / 1e6); }
    void print(const char* what, double target) {
        std::sort(ms.begin(), ms.end());
        std::printf("%-46s median %7.2f ms  max %7.2f ms  (target %.0f ms, %lld samples)\n", what,
                    ms.at(ms.size() / 2), ms.last(), target, qint64(ms.size()));
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::FakeBackend backend;
    if (!backend.start()) return 1;
    backend.onJson("GET", u"/leads/42"_s,
                   QJsonObject{{u"leadId"_s, 42},
                               {u"stageId"_s, 2},
                               {u"title"_s, u"Priya Shah — Harbour Lane Analytics"_s},
                               {u"contactName"_s, u"Priya Shah"_s},
                               {u"contactEmail"_s, u"priya@harbourlane.test"_s},
                               {u"organisation"_s, u"Harbour Lane Analytics"_s},
                               {u"source"_s, u"mailshot-click"_s},
                               {u"status"_s, u"open"_s}});
    backend.onJson("GET", u"/leads/42/activities"_s, QJsonObject{{u"activities"_s, timeline()}});
    backend.onJson(
        "GET", u"/leads/stages"_s,
        QJsonObject{{u"stages"_s, QJsonArray{QJsonObject{{u"stageId"_s, 1}, {u"name"_s, u"New"_s}},
                                             QJsonObject{{u"stageId"_s, 2}, {u"name"_s, u"Talking"_s}},
                                             QJsonObject{{u"stageId"_s, 3}, {u"name"_s, u"Quoted"_s}}}}});
    backend.onJson("GET", u"/leads/board"_s, leadsBoard());
    backend.onJson("GET", u"/deals/board"_s, dealsBoard());
    ApiClientOptions o;
    o.baseUrl = backend.baseUrl();
    ApiClient api(o);
    LeadPageServices services;
    services.api = &api;
    LeadPageServices::install(services);

    QWidget window;
    window.resize(1280, 800);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    col->addWidget(nav);
    nav->push(new QWidget);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;

    Lead lead;
    lead.leadId = 42;
    lead.stageId = 2;
    lead.title = u"Priya Shah — Harbour Lane Analytics"_s;

    // ---- The page with 2,000 timeline entries ----
    Stats firstPaint;
    int rows = 0;
    for (int r = 0; r < kRounds + 1; ++r) {
        QElapsedTimer t;
        t.start();
        auto* page = new LeadDetailScreen(lead);
        QSignalSpy loaded(page, &LeadDetailScreen::loadFinished);
        nav->push(page);
        if (!loaded.wait(10000)) return 1;
        window.repaint();
        if (r > 0) firstPaint.add(t.nsecsElapsed());  // the first round warms the caches
        rows = page->timeline() ? page->timeline()->timelineModel()->rowCount() : -1;
        nav->pop();
        QCoreApplication::processEvents();
    }
    std::printf("lead page: %d timeline entries (%d rows in the timeline), 1280x800 offscreen\n", kEntries,
                rows);
    firstPaint.print("push to first complete paint", 150);

    // ---- The merge sheet's search ----
    auto* page = new LeadDetailScreen(lead);
    QSignalSpy pageLoaded(page, &LeadDetailScreen::loadFinished);
    nav->push(page);
    if (!pageLoaded.wait(10000)) return 1;
    auto* sheet = new MergeLeadSheet(page, &api, lead);
    QSignalSpy sheetLoaded(sheet, &MergeLeadSheet::loadFinished);
    sheet->open();
    if (!sheetLoaded.wait(20000)) return 1;
    QLineEdit* search = sheet->searchField();
    std::printf("merge sheet: %d leads and %d deals, %d rows listed\n", kLeads, kDeals,
                sheet->list()->model()->rowCount());
    Stats key, paint;
    const QList<Qt::Key> keys{Qt::Key_H, Qt::Key_A, Qt::Key_R, Qt::Key_B};
    for (int r = 0; r < kRounds; ++r) {
        for (Qt::Key k : keys) {
            QElapsedTimer t;
            t.start();
            QTest::keyClick(search, k);
            key.add(t.nsecsElapsed());
            t.restart();
            sheet->repaint();
            window.repaint();
            paint.add(t.nsecsElapsed());
        }
        search->clear();
        sheet->repaint();
    }
    key.print("keystroke: candidates narrowed", 50);
    paint.print("keystroke: repaint", 50);
    return 0;
}
