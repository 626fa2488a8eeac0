// The pipeline report: how it writes money, months, times and ages, the tiles and bars it draws
// from a report, and the owner menu across reports for everyone and for one owner.
#include "pipeline_imports_env.h"

#include "core/auth/auth_service.h"
#include "core/widgets/state_view.h"
#include "fake_token_store.h"
#include "features/pipeline/reports/report_cards.h"
#include "features/pipeline/reports/report_format.h"
#include "features/pipeline/reports/reports_screen.h"
#include "recording_url_launcher.h"
#include "support/contrast.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QLabel>
#include <QMenu>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// ElidedLabel is tried first, so a text cut short on screen still compares in full. A widget of
// neither kind, or a null pointer, gives an empty string.
QString text(QWidget* w) {
    if (auto* e = qobject_cast<velmora::ElidedLabel*>(w)) return e->fullText();
    if (auto* l = qobject_cast<QLabel*>(w)) return l->text();
    return {};
}

// Searches only below root, so one tile or card can be checked without its neighbours. An unknown
// name gives an empty list, but root itself must not be null.
QStringList texts(QWidget* root, const QString& name) {
    QStringList out;
    for (QLabel* l : root->findChildren<QLabel*>(name)) out << text(l);
    return out;
}

// status.open.value is 1 while the open stages add up to 40000, so a tile reading £40,000 cannot
// come from the status block. The second forecast entry has no month, the second owner has an id
// but no name, and the third has a blank name and no id: Unscheduled, Unknown and Unassigned.
const char* kEveryone = R"({"generatedAt": "2025-03-07T09:05:00Z",
    "byStage": [{"stageId": 1, "name": "Lead In", "dealCount": 2, "totalValue": 0},
                {"stageId": 2, "name": "Proposal", "dealCount": 3, "totalValue": 40000},
                {"stageId": 3, "name": "Signed", "isWon": true, "dealCount": 2, "totalValue": 9000}],
    "status": {"open": {"count": 5, "value": 1}, "won": {"count": 2, "value": 9000}, "lost": {"count": 1, "value": 500}},
    "forecast": [{"month": "2025-03", "dealCount": 1, "totalValue": 999.5}, {"dealCount": 2, "totalValue": 10}],
    "byOwner": [{"ownerUid": "u1", "ownerName": "Ann", "openCount": 3, "openValue": 40000, "wonValue": 9000},
                {"ownerUid": "u2", "openCount": 2, "openValue": 0, "wonValue": 0},
                {"ownerName": "  ", "openCount": 0, "openValue": 0, "wonValue": 0}],
    "stalest": [{"dealId": 9, "title": "Old deal", "companyName": "Acme", "ownerName": "Ann", "updatedAt": "2025-01-01T12:00:00Z"}]})";

}  // namespace

class TstPipelineReport : public QObject {
    Q_OBJECT

    std::unique_ptr<PipelineImportsEnv> env;
    FakeBackend firebase;
    std::shared_ptr<FakeTokenStore> tokens = std::make_shared<FakeTokenStore>();
    RecordingUrlLauncher launcher;
    std::unique_ptr<AuthService> auth;

    // Opens the screen on the reply registered at that moment, so a test that needs another reply
    // must register it first.
    ReportsScreen* openScreen() {
        auto* s = new ReportsScreen(*auth, env->services());
        // Ages are counted from this fixed noon, so Old deal, last updated on 1 January, is 68
        // days old on every run: 68 / 30 = 2.3, written as 2 months.
        s->setClock([] { return QDateTime(QDate(2025, 3, 10), QTime(12, 0)); });
        env->open(s);
        QSignalSpy loaded(s, &ReportsScreen::loadFinished);
        if (loaded.isEmpty()) loaded.wait();
        return s;
    }

    // Reports whether the action led to a loadFinished. The spy is attached first: isEmpty() finds
    // a load that ended inside the action, and wait() a later one, giving false on timeout.
    static bool loadAgain(ReportsScreen* s, const std::function<void()>& action) {
        QSignalSpy loaded(s, &ReportsScreen::loadFinished);
        action();
        return !loaded.isEmpty() || loaded.wait();
    }

private slots:
    void initTestCase() { QVERIFY(firebase.start()); }
    void init() {
        env = std::make_unique<PipelineImportsEnv>();
        QVERIFY(env->start());
        AuthServiceOptions o;
        // Both service addresses lead to the local fake, which must be listening by now:
        // initTestCase() starts it before the first init().
        o.firebase.endpoints = {firebase.baseUrl(), firebase.baseUrl(), u"key"_s};
        o.google.clientId = u"client"_s;
        o.urlLauncher = &launcher;
        auth = std::make_unique<AuthService>(tokens, o);
        env->backend.handle("GET", u"/deals/reports/summary"_s, [](const FakeRequest& r) {
            // The route answers by query: without ownerUid it sends the report for everyone, and
            // with one a smaller report with a single owner and a generatedAt that is not a date.
            if (r.queryValue(u"ownerUid"_s).isEmpty()) return FakeReply::json(parseJson(kEveryone));
            return FakeReply::json(parseJson(R"({"byStage": [{"stageId": 4, "name": "Proposal", "dealCount": 1, "totalValue": 5}],
                "byOwner": [{"ownerUid": "u1", "ownerName": "Ann"}], "generatedAt": "not a time"})"));
        });
    }
    void cleanup() {
        // The screen was built on *auth and opened through the env, so the env goes first;
        // otherwise a screen still open could outlive the service it was given.
        env.reset();
        auth.reset();
    }

    void money_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("written");
        QTest::newRow("zero") << 0.0 << u"£0"_s;
        QTest::newRow("grouped") << 1234.0 << u"£1,234"_s;
        // Halves move away from zero on the magnitude and the sign turns into brackets: 1234.5
        // becomes 1,235. Rounding upwards would give (£1,234).
        QTest::newRow("a negative half away from zero") << -1234.5 << u"(£1,235)"_s;
        QTest::newRow("a half up, never to even") << 999.5 << u"£1,000"_s;
        // Rounding to even would give £2 here.
        QTest::newRow("two and a half up") << 2.5 << u"£3"_s;
        QTest::newRow("a million") << 1000000.0 << u"£1,000,000"_s;
    }
    void money() {
        QFETCH(double, value);
        QFETCH(QString, written);
        QCOMPARE(report::money(value), written);
    }

    void monthsStampsAndRates() {
        QCOMPARE(report::month(u"2025-03"_s), u"Mar 2025"_s);
        QCOMPARE(report::month(u"2025-13"_s), u"2025-13"_s);
        QCOMPARE(report::month(u"spring"_s), u"spring"_s);
        // London keeps UTC in early March, so the hour stays 9; the July stamp below moves on by
        // one.
        QCOMPARE(report::stamp(u"2025-03-07T09:05:00Z"_s), u"7 Mar 09:05"_s);
        QCOMPARE(report::stamp(u"2025-07-07T09:05:00Z"_s), u"7 Jul 10:05"_s);  // summer time in London
        QCOMPARE(report::stamp(u"yesterday"_s), u"yesterday"_s);
        // With nothing won or lost there is no total to divide by, hence the dash. The arguments
        // are won and lost: 1 and 2 give 1 / 3, or 33%.
        QCOMPARE(report::winRate(0, 0), u"—"_s);
        QCOMPARE(report::winRate(1, 2), u"33%"_s);
        QCOMPARE(report::winRate(2, 1), u"67%"_s);
        // A value of 0 still gets 2% of the bar, the least fill, which the stage-bar test below
        // turns into pixels.
        QCOMPARE(report::barFill(0, 100), 0.02);
        QCOMPARE(report::barFill(100, 100), 1.0);
    }

    void ages_data() {
        QTest::addColumn<int>("daysAgo");
        QTest::addColumn<QString>("label");
        QTest::newRow("a few hours") << 0 << u"today"_s;
        QTest::newRow("one day") << 1 << u"1 day"_s;
        QTest::newRow("59 days") << 59 << u"59 days"_s;
        QTest::newRow("60 days") << 60 << u"2 months"_s;
        // A month counts as 30 days from day 60 on: 75 / 30 = 2.5, and the half goes up to 3.
        QTest::newRow("75 days: 2.5 away from zero") << 75 << u"3 months"_s;
        QTest::newRow("in the future") << -3 << u"today"_s;
    }
    void ages() {
        QFETCH(int, daysAgo);
        QFETCH(QString, label);
        const QDateTime now(QDate(2025, 6, 1), QTime(12, 0));
        // Zero days ago means 09:00 on the same day, so that row has an age of a few hours. With
        // -3, addDays() gets +3 and the date lies ahead.
        const QDateTime then = now.addDays(-daysAgo).addSecs(daysAgo == 0 ? -3 * 3600 : 0);
        QCOMPARE(report::age(then.toString(Qt::ISODate), now), label);
        QCOMPARE(report::age(std::nullopt, now), u"—"_s);
        QCOMPARE(report::age(u"garbage"_s, now), u"—"_s);
    }

    // A stage with no value ("0 · £0", as an owner's report often has) draws the least fill, a
    // sliver at the start of its bar, and its track still shows the bar's whole length in every
    // theme: an empty bar, not a stub standing alone.
    void anEmptyStageShowsASliverOfItsBar_data() {
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(velmora::VelmoraThemeMode::light);
        QTest::newRow("dark") << int(velmora::VelmoraThemeMode::dark);
        QTest::newRow("classic") << int(velmora::VelmoraThemeMode::classic);
        QTest::newRow("high contrast") << int(velmora::VelmoraThemeMode::highContrast);
    }
    void anEmptyStageShowsASliverOfItsBar() {
        QFETCH(int, mode);
        auto& themes = velmora::VelmoraThemeService::instance();
        const velmora::VelmoraThemeMode before = themes.mode();
        themes.setMode(velmora::VelmoraThemeMode(mode));
        // The theme service is one shared instance, and a failed QVERIFY2 returns from the test at
        // once, so a scope guard puts the old mode back on that path too.
        const auto restore = qScopeGuard([&] { themes.setMode(before); });
        const QColor surface = velmora::VelmoraThemes::color(velmora::ColorRole::surface);
        const QColor primary = velmora::VelmoraThemes::color(velmora::ColorRole::primary);
        // The bar on a card's surface.
        QWidget card;
        card.setAutoFillBackground(true);
        QPalette palette = card.palette();
        palette.setColor(QPalette::Window, surface);
        card.setPalette(palette);
        card.resize(500, 16);
        // barFill(0, 1) is 0.02 and the bar is 500 px wide, so about 10 px should be filled. The
        // card owns the bar as its parent.
        auto* bar = new StageBar(report::barFill(0, 1), &card);
        bar->setGeometry(0, 4, 500, 8);
        const QImage image = card.grab().toImage();
        // The fill: 2 % of 500, from the left edge.
        int filled = 0;
        // Row 8 runs through the middle of the bar, which covers rows 4 to 11. A contrast below
        // 1.05 counts as the primary colour, and 8 to 11 px leaves room for softened edges.
        for (int x = 0; x < 500; ++x)
            if (contrast(image.pixelColor(x, 8), primary) < 1.05) ++filled;
        QVERIFY2(filled >= 8 && filled <= 11, qPrintable(u"%1 px filled"_s.arg(filled)));
        QVERIFY(contrast(image.pixelColor(4, 8), primary) < 1.05);
        // The track: seen against the card right up to the bar's far end.
        double best = 1;
        // The best contrast in the last stretch counts, not the average, so a thin outline is
        // enough to show where the track ends.
        for (int y = 4; y < 12; ++y)
            for (int x = 450; x < 498; ++x) best = qMax(best, contrast(image.pixelColor(x, y), surface));
        QVERIFY2(best >= 1.2, qPrintable(u"the track's end at %1:1 against the card"_s.arg(best, 0, 'f', 2)));
    }

    void theReportForEveryone() {
        ReportsScreen* s = openScreen();
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QWidget* view = s->stateView()->currentWidget();
        // Only stages not yet won or lost count: 0 + 40000. Signed, worth 9000, is marked isWon
        // and stays out.
        QCOMPARE(texts(view->findChild<QWidget*>(u"tile_Open pipeline"_s), u"tileValue"_s), QStringList{u"£40,000"_s});
        QCOMPARE(texts(view->findChild<QWidget*>(u"tile_Open pipeline"_s), u"tileCaption"_s), QStringList{u"5 open"_s});
        QCOMPARE(texts(view->findChild<QWidget*>(u"tile_Win rate"_s), u"tileValue"_s), QStringList{u"67%"_s});
        QCOMPARE(texts(view->findChild<QWidget*>(u"tile_Lost"_s), u"tileCaption"_s),
                 QStringList{u"1 deal"_s});
        QList<double> fills;
        for (StageBar* b : view->findChildren<StageBar*>()) fills << b->fill();
        // Bars are scaled to the largest open stage: Proposal is 40000 / 40000 = 1.0, Lead In has
        // 0 and gets the least fill. Signed has no bar.
        QCOMPARE(fills, (QList<double>{0.02, 1.0}));
        QCOMPARE(texts(view, u"stageName"_s), (QStringList{u"Lead In"_s, u"Proposal"_s}));
        QCOMPARE(texts(view, u"forecastMonth"_s), (QStringList{u"Mar 2025"_s, u"Unscheduled"_s}));
        QCOMPARE(texts(view, u"forecastValue"_s), (QStringList{u"£1,000"_s, u"£10"_s}));
        QCOMPARE(texts(view, u"ownerName"_s), (QStringList{u"Ann"_s, u"Unknown"_s, u"Unassigned"_s}));
        QCOMPARE(texts(view, u"staleAge"_s), QStringList{u"2 months"_s});
        QCOMPARE(texts(view, u"staleAbout"_s), QStringList{u"Acme · Ann"_s});
        QCOMPARE(texts(view, u"snapshotLine"_s), QStringList{u"Snapshot at 7 Mar 09:05"_s});

        // Owners without an id are not offered.
        QVERIFY(s->ownerButton()->isVisibleTo(s));
        QStringList entries;
        for (QAction* a : s->ownerMenu()->actions()) entries << a->text();
        QCOMPARE(entries, (QStringList{u"Everyone"_s, u"Ann"_s, u"Unknown"_s}));
    }

    void choosingAnOwnerAndThenEveryone() {
        ReportsScreen* s = openScreen();
        // Entry 0 is Everyone, so entry 1 is Ann, whose id u1 must go out as the query value.
        QVERIFY(loadAgain(s, [s] { s->ownerMenu()->actions()[1]->trigger(); }));
        QCOMPARE(env->backend.requestsTo("GET", u"/deals/reports/summary"_s).last().queryValue(u"ownerUid"_s), u"u1"_s);
        QWidget* view = s->stateView()->currentWidget();
        QVERIFY(!view->findChild<QWidget*>(u"reportCard_By owner"_s));
        QCOMPARE(texts(view, u"snapshotLine"_s), QStringList{u"Snapshot at not a time"_s});
        QCOMPARE(s->ownerMenu()->actions().size(), 3);  // everyone's owners stay offered
        QVERIFY(s->ownerButton()->isVisibleTo(s));
        // The filter shows: the owner is ticked and named on the button.
        QVERIFY(s->ownerMenu()->actions()[1]->isChecked());
        QVERIFY(!s->ownerMenu()->actions()[0]->isChecked());
        QCOMPARE(s->ownerButton()->toolTip(), u"Showing Ann’s deals — filter by owner"_s);
        QVERIFY(loadAgain(s, [s] { s->ownerMenu()->actions()[0]->trigger(); }));
        QVERIFY(!s->ownerFilter());
        QVERIFY(s->stateView()->currentWidget()->findChild<QWidget*>(u"reportCard_By owner"_s));
        QVERIFY(s->ownerMenu()->actions()[0]->isChecked());
        QCOMPARE(s->ownerButton()->toolTip(), u"Filter by owner"_s);
    }

    void onlyClosedStagesAndOneOwner() {
        // Takes the place of the handler set in init(), so it must come before openScreen().
        // Without a status block, won and lost count as 0 and the win rate is a dash.
        env->backend.onJson("GET", u"/deals/reports/summary"_s, parseJson(R"({
            "byStage": [{"stageId": 5, "name": "Won", "isWon": true, "totalValue": 10}, {"stageId": 6, "name": "Lost", "isLost": true}],
            "byOwner": [{"ownerUid": "u1", "ownerName": "Ann"}]})"));
        ReportsScreen* s = openScreen();
        QWidget* view = s->stateView()->currentWidget();
        QCOMPARE(texts(view->findChild<QWidget*>(u"tile_Open pipeline"_s), u"tileValue"_s), QStringList{u"£0"_s});
        QCOMPARE(texts(view->findChild<QWidget*>(u"reportCard_Pipeline by stage"_s), u"cardEmpty"_s),
                 QStringList{u"No open deals."_s});
        QCOMPARE(texts(view->findChild<QWidget*>(u"tile_Win rate"_s), u"tileValue"_s), QStringList{u"—"_s});
        QVERIFY(!view->findChild<QWidget*>(u"reportCard_By owner"_s));
        QVERIFY(!s->ownerButton()->isVisibleTo(s));
    }

    void aFailedLoadShowsTheErrorAndNoStagesSaySo() {
        env->backend.onJson("GET", u"/deals/reports/summary"_s, QJsonObject{{u"message"_s, u"down"_s}}, 500);
        ReportsScreen* s = openScreen();
        QCOMPARE(s->stateView()->face(), StateFace::error);
        // The same screen recovers from the error: reload() picks up the new reply, and an empty
        // byStage gets a sentence of its own.
        env->backend.onJson("GET", u"/deals/reports/summary"_s, QJsonObject{{u"byStage"_s, QJsonArray()}});
        QVERIFY(loadAgain(s, [s] { s->reload(); }));
        QCOMPARE(texts(s, u"reportEmpty"_s), QStringList{u"No pipeline data to report yet."_s});
    }
};

QTEST_MAIN(TstPipelineReport)
#include "tst_pipeline_report.moc"
