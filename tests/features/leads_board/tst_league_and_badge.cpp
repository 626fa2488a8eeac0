/*
 * Covers three things that show how warm the leads are: the league list, the score chip painted in
 * its rows, and the signal count on the navigation icon. League tests set a reply first and then
 * open the tab, which loads by itself. Chip tests call the static colour and painting functions
 * directly and measure the result. Badge tests install the count source with the environment's API
 * client, create icons, a drawer or a rail, and count the requests; settle() makes sure late
 * replies and stray requests are in before the final check.
 */
#include "leads_env.h"

#include "await_task.h"
#include "core/nav/app_nav_drawer.h"
#include "core/nav/sectioned_rail.h"

#include "core/nav/nav_icon.h"
#include "features/engagement/widgets/lead_score_explainer.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/league/league_screen.h"
#include "features/leads/league/score_chip.h"
#include "features/leads/to_process/signal_count_badge.h"
#include "support/contrast.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QPainter>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Adds the league's figures to an ordinary lead in stage 1. They are inserted last, so they
// replace any of the same name in extra.
QJsonObject entry(qint64 id, const QString& title, int score, int opens, int clicks, QJsonObject extra = {}) {
    QJsonObject o = leadJson(id, 1, title, std::move(extra));
    o.insert(u"score"_s, score);
    o.insert(u"openCount"_s, opens);
    o.insert(u"clickCount"_s, clicks);
    return o;
}

}  // namespace

// The league of the hottest leads, the score chip, and the count of new signals on "To Process".
class TstLeagueAndBadge : public QObject {
    Q_OBJECT

    std::unique_ptr<LeadsEnv> env;

    // Puts the tab on a page of its own and waits for its first load. The reply for the league
    // must already be set. The spy is created before the page is pushed, so the load cannot end
    // unseen; if nothing arrives within 5 seconds the result is null, which callers have to check.
    LeagueTab* openLeague() {
        auto* page = new QWidget();
        auto* col = new QVBoxLayout(page);
        auto* tab = new LeagueTab(*env->api, page);
        col->addWidget(tab);
        QSignalSpy loaded(tab, &LeagueTab::loadFinished);
        env->nav->push(page);
        if (!loaded.wait(5000)) return nullptr;
        return tab;
    }

    // A later round trip: once it ends, every request sent before it has been answered.
    void settle() {
        // This replaces whatever board reply was set before, so it is of use only to tests that do
        // not look at the board.
        env->backend.onJson("GET", u"/leads/board"_s, boardJson({}, {}));
        LeadsRepository repo(*env->api);
        (void)awaitTask(repo.board());
    }

private slots:
    void init() {
        env = std::make_unique<LeadsEnv>();
        QVERIFY(env->start());
        // The registry is reached through static calls and so outlives the environment. It is
        // emptied before and after each test to keep one test's entries out of the next.
        DestinationScreens::clear();
    }
    void cleanup() {
        // Cleared while the environment still exists, so no entry is left behind that was made for
        // an API client already gone.
        DestinationScreens::clear();
        env.reset();
    }

    void theLeagueRanksEveryRowInReplyOrder() {
        QJsonArray rows;
        // Lead 1 scores 200 and Lead 200 scores 1, so the reply is already in falling order and
        // position i has to become rank i + 1.
        for (int i = 0; i < 200; ++i) rows.append(entry(i + 1, u"Lead %1"_s.arg(i + 1), 200 - i, 1, 1));
        env->backend.onJson("GET", u"/leads/league"_s, QJsonObject{{u"leads"_s, rows}});
        LeagueTab* tab = openLeague();
        QVERIFY(tab);
        // Watches the model for breaches of Qt's item model rules and reports them as failures of
        // this test.
        QAbstractItemModelTester tester(tab->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(tab->model()->rowCount(), 200);
        // Ranks count from 1 while rows count from 0: row 0 is rank 1 and row 199 is rank 200.
        QCOMPARE(tab->model()->index(0, 0).data(LeagueModel::RankRole).toInt(), 1);
        QCOMPARE(tab->model()->index(199, 0).data(LeagueModel::RankRole).toInt(), 200);
        QCOMPARE(tab->model()->index(199, 0).data().toString(), u"Lead 200"_s);
        // The tab asks for 200 rows itself, which is why the list above has exactly that many.
        QCOMPARE(env->backend.requestsTo("GET", u"/leads/league"_s).first().queryValue(u"limit"_s), u"200"_s);
    }

    void theSecondLineJoinsWhoAndTheCounts_data() {
        QTest::addColumn<QJsonObject>("extra");
        QTest::addColumn<QString>("subtitle");
        // With nobody to name, the line is the counts alone, without a leading separator. A count
        // of zero is still written out.
        QTest::newRow("no contact, no company") << QJsonObject{} << u"0 opens · 3 clicks"_s;
        QTest::newRow("contact and company")
            << QJsonObject{{u"contactName"_s, u"Ann"_s}, {u"companyName"_s, u"Acme Ltd"_s}}
            << u"Ann · Acme Ltd  ·  0 opens · 3 clicks"_s;
    }
    void theSecondLineJoinsWhoAndTheCounts() {
        QFETCH(QJsonObject, extra);
        // Goes through the JSON parser and the static text function only, so neither a screen nor
        // a request is needed.
        const LeagueEntry e = LeagueEntry::fromJson(entry(1, u"T"_s, 10, 0, 3, extra));
        QTEST(LeagueModel::subtitleFor(e), "subtitle");
    }

    void anEmptyLeagueSaysHowLeadsGetThere() {
        // The reply lacks the leads key altogether, which has to be treated like an empty list and
        // not as an error.
        env->backend.onJson("GET", u"/leads/league"_s, QJsonObject{});
        LeagueTab* tab = openLeague();
        QVERIFY(tab);
        QCOMPARE(tab->stateView()->face(), StateFace::empty);
        QStringList texts;
        // Only the face on display is searched, so labels of other states cannot slip into the
        // comparison.
        for (QLabel* l : tab->stateView()->currentWidget()->findChildren<QLabel*>()) texts << l->text();
        QCOMPARE(texts, (QStringList{u"No ranked leads yet."_s,
                                     u"Leads rise here as people open and click your mailshots."_s}));
    }

    void theChipExplainsTheScoreAndTheRowOpensTheLead() {
        env->backend.onJson("GET", u"/leads/league"_s,
                            QJsonObject{{u"leads"_s, QJsonArray{entry(9, u"Acme"_s, 72, 5, 2)}}});
        LeagueTab* tab = openLeague();
        QVERIFY(tab);
        QListView* list = tab->list();
        const QRect row = list->visualRect(tab->model()->index(0, 0));
        // The chip is painted by the delegate and is no widget of its own, so its place has to be
        // calculated from the row, the score and the font. The score passed here must match the
        // row's 72 for the click to land on it.
        const QRect chip = LeagueRowDelegate::chipRect(row, 72, list->font());
        // visualRect gives viewport coordinates, so the click is sent to the viewport and not to
        // the list.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, chip.center());
        auto* explainer = LeadsEnv::waitForDialog<LeadScoreExplainerDialog>(env->window.get());
        QVERIFY(explainer);
        LeadScoreInfo expected;
        expected.leadScore = 72;
        expected.opens = 5;
        expected.clicks = 2;
        expected.bounced = false;
        QVERIFY(explainer->info() == expected);
        // Closes the explainer before the next click, which is meant for the row underneath.
        explainer->accept();

        // Created after the first load, so the only thing it can record is the reload on coming
        // back from the lead.
        QSignalSpy reloaded(tab, &LeagueTab::loadFinished);
        // The same row is clicked away from the chip, 100 pixels from its left edge, which opens
        // the lead instead of the explainer.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 100, row.center().y()));
        QTRY_VERIFY(qobject_cast<LeadDetailScreen*>(env->nav->current()));
        QCOMPARE(qobject_cast<LeadDetailScreen*>(env->nav->current())->lead().leadId, 9);
        env->nav->pop();
        QVERIFY(reloaded.wait(5000));
    }

    // The blend runs from 0 to 100 and is held at both ends: 50 gives a fraction of 0.5, while -5
    // counts as 0 and 130 as 1.
    void theChipDeepensWithTheScore_data() {
        QTest::addColumn<int>("score");
        QTest::addColumn<double>("fraction");
        QTest::newRow("0: the surface colour") << 0 << 0.0;
        QTest::newRow("below 0 as 0") << -5 << 0.0;
        QTest::newRow("50: half-way") << 50 << 0.5;
        QTest::newRow("130: the full container colour") << 130 << 1.0;
    }
    void theChipDeepensWithTheScore() {
        QFETCH(int, score);
        QFETCH(double, fraction);
        const QColor a = velmora::VelmoraThemes::color(velmora::ColorRole::surfaceContainerHighest);
        const QColor b = velmora::VelmoraThemes::color(velmora::ColorRole::primaryContainer);
        const QColor c = ScoreChip::background(score);
        // One step of tolerance per channel allows for rounding: half-way between 200 and 101 is
        // 150.5, so both 150 and 151 pass.
        QVERIFY(std::abs(c.red() - (a.red() + (b.red() - a.red()) * fraction)) <= 1);
        QVERIFY(std::abs(c.green() - (a.green() + (b.green() - a.green()) * fraction)) <= 1);
        QVERIFY(std::abs(c.blue() - (a.blue() + (b.blue() - a.blue()) * fraction)) <= 1);
        ScoreChip chip(score, false);
        // Only the colour is limited to the range; the chip keeps the score it was given, even -5
        // or 130.
        QCOMPARE(chip.score(), score);
    }

    // The score is painted readably on its chip at every score in every theme (the high-contrast
    // theme's blend of white into black once gave grey chips under white figures).
    void theScoreReadsOnItsChipInEveryTheme_data() {
        QTest::addColumn<velmora::VelmoraThemeMode>("mode");
        QTest::addColumn<int>("score");
        const QList<std::pair<const char*, velmora::VelmoraThemeMode>> modes{
            {"light", velmora::VelmoraThemeMode::light},
            {"dark", velmora::VelmoraThemeMode::dark},
            {"classic", velmora::VelmoraThemeMode::classic},
            {"high contrast", velmora::VelmoraThemeMode::highContrast}};
        // Four themes times three scores make twelve rows, named like "dark: 50" so a failure
        // shows which pair it was.
        for (const auto& [name, mode] : modes)
            for (int score : {0, 50, 100}) QTest::addRow("%s: %d", name, score) << mode << score;
    }
    void theScoreReadsOnItsChipInEveryTheme() {
        QFETCH(velmora::VelmoraThemeMode, mode);
        QFETCH(int, score);
        auto& themes = velmora::VelmoraThemeService::instance();
        // The theme belongs to a service shared by the whole program, so the mode is remembered
        // here and put back after painting.
        const velmora::VelmoraThemeMode before = themes.mode();
        themes.setMode(mode);
        const QSize size = ScoreChip::sizeFor(score, false, QApplication::font());
        QImage image(size, QImage::Format_ARGB32);
        // Starts out transparent, so that pixels the chip does not cover, or covers only in part
        // at its rounded edge, can be told apart by their alpha.
        image.fill(Qt::transparent);
        {
            // The inner scope ends the painter before any pixel is read, so that the drawing is
            // complete.
            QPainter p(&image);
            ScoreChip::paint(p, QRectF(QPointF(0, 0), QSizeF(size)), score, false, QApplication::font());
        }
        // Restored before the first check, because a failing check returns at once and would leave
        // the later tests in the wrong theme.
        themes.setMode(before);
        // The top middle, one pixel down, serves as the chip's own colour, being inside the edge
        // and above the figures.
        const QColor chip = image.pixelColor(size.width() / 2, 1);
        // A contrast ratio is never below 1, so that is the starting point. The highest ratio
        // among opaque pixels is taken to be the core of the figures, because their smoothed edges
        // lie between the two colours.
        double strongest = 1;
        for (int y = 0; y < size.height(); ++y)
            for (int x = 0; x < size.width(); ++x)
                if (image.pixelColor(x, y).alpha() == 255)
                    strongest = std::max(strongest, kelvanto::test::contrast(image.pixelColor(x, y), chip));
        // The high-contrast theme is held to 7:1, the others to 4.5:1.
        const double needed = mode == velmora::VelmoraThemeMode::highContrast ? 7.0 : 4.5;
        QVERIFY2(strongest >= needed, qPrintable(QStringLiteral("%1:1").arg(strongest, 0, 'f', 2)));
    }

    void theBadgeShowsTheSignalCount_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<int>("status");
        QTest::addColumn<int>("badge");
        QTest::newRow("seven") << QJsonObject{{u"count"_s, 7}} << 200 << 7;
        QTest::newRow("none") << QJsonObject{{u"count"_s, 0}} << 200 << 0;
        // An icon that has never had a count stays at 0 when the request fails.
        QTest::newRow("a failure") << QJsonObject{{u"message"_s, u"down"_s}} << 500 << 0;
    }
    void theBadgeShowsTheSignalCount() {
        QFETCH(QJsonObject, reply);
        QFETCH(int, status);
        env->backend.onJson("GET", u"/leads/signals/count"_s, reply, status);
        // Installed after the reply is set and before the icon is made, since the icon asks by
        // itself. The guarded pointer leaves the client owned by the environment.
        SignalCountBadge::install(QPointer<ApiClient>(env->api.get()));
        NavIcon icon(AppDestination::leadSignals, 22);
        icon.show();
        QTRY_COMPARE(env->backend.count("GET", u"/leads/signals/count"_s), 1);
        // A logged request does not mean its reply has been handled. Two of the rows expect 0,
        // which is also the starting value, so without this wait they would pass too early.
        settle();
        QTEST(icon.badgeCount(), "badge");
    }

    void theCountIsAskedForOnEachNewIconAndEachDrawerOpeningOnly() {
        env->backend.onJson("GET", u"/leads/signals/count"_s, QJsonObject{{u"count"_s, 3}});
        SignalCountBadge::install(QPointer<ApiClient>(env->api.get()));
        // The window owns the icons here, so the first one lives on while the second asks for its
        // own count.
        auto* first = new NavIcon(AppDestination::leadSignals, 22, env->window.get());
        first->show();
        QTRY_COMPARE(first->badgeCount(), 3);
        // Another screen's rail makes a new icon, which asks again.
        env->backend.onJson("GET", u"/leads/signals/count"_s, QJsonObject{{u"count"_s, 5}});
        auto* second = new NavIcon(AppDestination::leadSignals, 22, env->window.get());
        second->show();
        QTRY_COMPARE(second->badgeCount(), 5);
        // Shown again, the same icon does not ask; a refused refresh keeps its count.
        second->hide();
        second->show();
        env->backend.onJson("GET", u"/leads/signals/count"_s, QJsonObject{{u"message"_s, u"down"_s}}, 500);
        second->refreshBadge();
        // Three requests are one for each icon and one for the explicit refresh. Had showing the
        // second icon again asked as well, there would be four.
        QTRY_COMPARE(env->backend.count("GET", u"/leads/signals/count"_s), 3);
        settle();
        // Unlike a new icon, which shows 0 after a failure, this one had a count of 5 to keep.
        QCOMPARE(second->badgeCount(), 5);
    }

    void eachDrawerOpeningAsksAgain() {
        env->backend.onJson("GET", u"/leads/signals/count"_s, QJsonObject{{u"count"_s, 2}});
        SignalCountBadge::install(QPointer<ApiClient>(env->api.get()));
        auto* drawer =
            new AppNavDrawer(AppDestination::leads, visibleSections([](const QString&) { return true; }),
                             env->window.get());
        drawer->open();
        // Waits for the first opening's request before closing, so the two openings cannot blur
        // into one.
        QTRY_COMPARE(env->backend.count("GET", u"/leads/signals/count"_s), 1);
        drawer->close();
        drawer->open();
        QTRY_COMPARE(env->backend.count("GET", u"/leads/signals/count"_s), 2);
        settle();
        // Counted once more after settling, because the wait above ends as soon as it sees two and
        // would miss a third that came later.
        QCOMPARE(env->backend.count("GET", u"/leads/signals/count"_s), 2);
    }

    void aRebuiltRailKeepsTheCountWithoutAsking() {
        env->backend.onJson("GET", u"/leads/signals/count"_s, QJsonObject{{u"count"_s, 4}});
        SignalCountBadge::install(QPointer<ApiClient>(env->api.get()));
        SectionedRail rail(AppDestination::leads, visibleSections([](const QString&) { return true; }), true,
                           nullptr);
        rail.show();
        // Looks the icon up afresh on each call, because a rebuild destroys the old ones and a
        // stored pointer would dangle. Icons whose parent has no object name are passed over, and
        // null is returned while there is no match.
        const auto iconOf = [&rail] {
            for (NavIcon* i : rail.findChildren<NavIcon*>())
                if (i->destination() == AppDestination::leadSignals &&
                    !i->parentWidget()->objectName().isEmpty())
                    return i;
            return static_cast<NavIcon*>(nullptr);
        };
        QTRY_VERIFY(iconOf() && iconOf()->badgeCount() == 4);
        // The second wait therefore finds a new icon, which must show 4 from what is already
        // known.
        rail.setPinned(false);  // rebuilds every tile
        QTRY_VERIFY(iconOf() && iconOf()->badgeCount() == 4);
        settle();
        // One request in all: the rail asked when it was first shown and not when it was rebuilt.
        QCOMPARE(env->backend.count("GET", u"/leads/signals/count"_s), 1);
    }
};

QTEST_MAIN(TstLeagueAndBadge)
#include "tst_league_and_badge.moc"
