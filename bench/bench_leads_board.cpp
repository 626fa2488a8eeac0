// The leads board at 3,000 leads in 8 stages, on the offscreen platform at 1280×800: the board
// reply to the first complete paint, a keystroke in the search field (the filter and sort pass,
// then the repaint) and a drop (until the card stands in its new column, then the repaint).
// Targets: first paint under 200 ms; filter and sort under 16 ms and repaint under 50 ms; a drop
// under 16 ms.
#include "fake_backend.h"
#include "fake_token_store.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/nav/navigator.h"
#include "features/leads/board/lead_column.h"
#include "features/leads/board/leads_board_screen.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>

using namespace kelvanto;

namespace {

constexpr int kLeads = 3000;
constexpr int kStages = 8;
constexpr int kRounds = 15;

QJsonObject makeBoard() {
    static const QStringList first{QStringLiteral("Priya"), QStringLiteral("Tom"),
                                   QStringLiteral("Elena"), QStringLiteral("Gareth"),
                                   QStringLiteral("Fiona"), QStringLiteral("Hamish")};
    static const QStringList orgs{QStringLiteral("Harbour Lane Analytics"), QStringLiteral("Thistle Forge"),
                                  QStringLiteral("Pennine Valley Foods"),
                                  QStringLiteral("Tamar Bridge Software")};
    static const QStringList sources{QStringLiteral("mailshot-click"), QStringLiteral("mailshot-open"),
                                     QStringLiteral("enquiry"), QStringLiteral("import"),
                                     QStringLiteral("manual")};
    QJsonArray stages, leads;
    for (int s = 0; s < kStages; ++s)
        stages.append(QJsonObject{{QStringLiteral("stageId"), s + 1},
                                  {QStringLiteral("name"), QStringLiteral("Stage %1").arg(s + 1)}});
    for (int i = 0; i < kLeads; ++i) {
        const QString created = QStringLiteral("2026-%1-%2T09:00:00Z")
                                    .arg(1 + i % 12, 2, 10, QLatin1Char('0'))
                                    .arg(1 + i % 28, 2, 10, QLatin1Char('0'));
        const QString updated = QStringLiteral("2026-12-%1T10:00:00Z").arg(1 + i % 14, 2, 10, QLatin1Char('0'));
        QJsonObject l;
        l.insert(QStringLiteral("leadId"), i + 1);
        l.insert(QStringLiteral("stageId"), i % kStages + 1);
        l.insert(QStringLiteral("title"), QString(first[i % 6] + QStringLiteral(" %1").arg(i)));
        l.insert(QStringLiteral("contactName"), first[i % 6]);
        l.insert(QStringLiteral("organisation"), orgs[i % 4]);
        l.insert(QStringLiteral("source"), sources[i % 5]);
        l.insert(QStringLiteral("sourceRef"), QStringLiteral("Campaign %1").arg(i % 12));
        l.insert(QStringLiteral("sortOrder"), i);
        l.insert(QStringLiteral("createdAt"), created);
        l.insert(QStringLiteral("updatedAt"), updated);
        l.insert(QStringLiteral("interactionCount"), i % 7);
        l.insert(QStringLiteral("campaignCount"), i % 3);
        l.insert(QStringLiteral("attention"), i % 11 == 0);
        if (i % 3) l.insert(QStringLiteral("score"), i % 101);
        if (i % 4)
            l.insert(QStringLiteral("companyNumber"), QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0')));
        leads.append(l);
    }
    return QJsonObject{{QStringLiteral("stages"), stages}, {QStringLiteral("leads"), leads}};
}

struct Stats {
    QList<double> ms;
    void add(qint64 ns) { ms.append(ns / 1e6); }
    void print(const char* what, double target) {
        std::sort(ms.begin(), ms.end());
        const double median = ms.at(ms.size() / 2);
        std::printf("%-44s median %7.2f ms  max %7.2f ms  (target %.0f ms)\n", what, median, ms.last(),
                    target);
    }
};

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::FakeBackend backend;
    if (!backend.start()) return 1;
    backend.onJson("GET", QStringLiteral("/leads/board"), makeBoard());
    backend.on("POST", QStringLiteral("/leads/*/move"), test::FakeReply::empty());
    ApiClientOptions o;
    o.baseUrl = backend.baseUrl();
    ApiClient api(o);
    AuthService auth(std::make_shared<test::FakeTokenStore>(), AuthServiceOptions{});

    QWidget window;
    window.resize(1280, 800);
    auto* col = new QVBoxLayout(&window);
    col->setContentsMargins(0, 0, 0, 0);
    auto* nav = new Navigator(&window);
    col->addWidget(nav);
    auto* screen = new LeadsBoardScreen(auth, api);
    QSignalSpy loaded(screen, &LeadsBoardScreen::loadFinished);
    nav->push(screen);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window) || !loaded.wait(10000)) return 1;

    std::printf("leads board: %d leads in %d stages, 1280x800 offscreen\n", kLeads, kStages);
    Stats firstPaint, filter, filterPaint, drop, dropPaint;
    for (int r = 0; r < kRounds; ++r) {
        // Reply to the first complete paint: the local reply, reading it, the columns and a paint.
        QElapsedTimer t;
        t.start();
        screen->reload();
        if (!loaded.wait(10000)) return 1;
        window.repaint();
        firstPaint.add(t.nsecsElapsed());

        // One keystroke, then clearing it again.
        QLineEdit* search = screen->searchField();
        t.restart();
        QTest::keyClick(search, Qt::Key_A);
        filter.add(t.nsecsElapsed());
        t.restart();
        window.repaint();
        filterPaint.add(t.nsecsElapsed());
        search->clear();
        window.repaint();

        // A drop onto the next column.
        LeadColumn* from = screen->columns().at(r % kStages);
        LeadColumn* to = screen->columns().at((r + 1) % kStages);
        const Lead lead = from->leads().first();
        QSignalSpy moved(screen, &LeadsBoardScreen::moveFinished);
        t.restart();
        emit from->leadDropped(lead, to->stage());
        drop.add(t.nsecsElapsed());
        t.restart();
        window.repaint();
        dropPaint.add(t.nsecsElapsed());
        if (!moved.wait(10000)) return 1;
    }
    firstPaint.print("board reply to first complete paint", 200);
    filter.print("keystroke: filter and sort pass", 16);
    filterPaint.print("keystroke: repaint", 50);
    drop.print("drop: card shown in its new column", 16);
    dropPaint.print("drop: repaint", 50);
    return 0;
}
