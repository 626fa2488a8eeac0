// The Top Contacts screen as a user meets it: the ranking strip and request, the painted rows,
// reloads and failures, the score circle and the row, and the pushed form without the shell.
#include "engagement_env.h"

#include "core/nav/app_scaffold.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/engagement/top_contacts_screen.h"
#include "features/engagement/widgets/lead_score_explainer.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {

// Email goes in last, so it replaces any email already in the extra fields. The object is taken by
// value, which lets a test pass its fields inline and still get a finished contact back.
QJsonObject contact(const QString& email, QJsonObject extra = {}) {
    extra.insert(u"email"_s, email);
    return extra;
}

// Scores fall by one from 100 and the emails differ, so the order is unambiguous: ranked(3) gives
// p0, p1 and p2 with 100, 99 and 98, and ranked(100) ends at a score of 1.
QJsonArray ranked(int n) {
    QJsonArray out;
    for (int i = 0; i < n; ++i) out.append(contact(u"p%1@x.com"_s.arg(i), {{u"leadScore"_s, 100 - i}}));
    return out;
}

}  // namespace

class TstTopContacts : public QObject {
    Q_OBJECT

    std::unique_ptr<EngagementEnv> env;

    // Pushes a screen and hands it over once its first load has ended, or null if that takes over
    // five seconds. QVERIFY cannot be used here because it returns without a value, so callers
    // check the pointer themselves. With inShell false the screen gets no auth object, which is
    // what makes it the pushed form. Any special reply must be registered before this call.
    TopContactsScreen* open(std::optional<QString> campaign = std::nullopt, bool inShell = true) {
        auto* screen =
            new TopContactsScreen(std::move(campaign), inShell ? env->auth.get() : nullptr, *env->api);
        // The spy is connected before the push, because the push is what starts the load. wait()
        // counts only emissions that arrive while it runs.
        QSignalSpy loaded(screen, &TopContactsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        return screen;
    }

private slots:
    // Runs before each test function and again before each data row, so request counts, navigation
    // depth and opened contacts start afresh. The three-contact reply is a default; a test that
    // needs another registers it for the same path, and that one answers from then on.
    void init() {
        env = std::make_unique<EngagementEnv>();
        QVERIFY(env->start());
        env->backend.onJson("GET", u"/engagement/top-contacts"_s, ranked(3));
    }
    void cleanup() { env.reset(); }

    void theStripAndTheRequestFollowTheCampaign_data() {
        QTest::addColumn<std::optional<QString>>("campaign");
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QString>("query");
        QTest::newRow("no campaign") << std::optional<QString>() << u"Ranked by lead score · all campaigns"_s
                                     << u"limit=100"_s;
        // An empty string must act like no campaign at all: the same strip text, and no campaign
        // parameter in the query.
        QTest::newRow("empty campaign is none")
            << std::optional<QString>(u""_s) << u"Ranked by lead score · all campaigns"_s << u"limit=100"_s;
        // The strip shows the name as typed, while the query carries it encoded: each space
        // becomes %20 and the ampersand %26. A bare ampersand would end the value after "May " and
        // start another parameter.
        QTest::newRow("named campaign")
            << std::optional<QString>(u"May & June"_s) << u"Ranked by engagement · May & June"_s
            << u"limit=100&campaign=May%20%26%20June"_s;
    }
    void theStripAndTheRequestFollowTheCampaign() {
        QFETCH(std::optional<QString>, campaign);
        QFETCH(QString, strip);
        QFETCH(QString, query);
        TopContactsScreen* s = open(campaign);
        QVERIFY(s);
        // The full text is compared because the painted text of an eliding label depends on its
        // width. The cast is unchecked and relies on the strip being an ElidedLabel.
        QCOMPARE(static_cast<velmora::ElidedLabel*>(s->rankingStrip())->fullText(), strip);
        QCOMPARE(env->backend.last().rawQuery, query);
    }

    // The rows sit on both sides of each band edge: 70 is green, 69 and 40 are primary, 39 is
    // muted. A contact without a score is muted too, but shows a dash instead of a number.
    void rowsShowScoreBandsSubtitlesAndCounts_data() {
        QTest::addColumn<QJsonObject>("reply");
        QTest::addColumn<QString>("score");
        QTest::addColumn<QColor>("band");
        QTest::addColumn<QString>("subtitle");
        const QColor green = VelmoraThemes::color(ColorRole::success);
        const QColor primary = VelmoraThemes::color(ColorRole::primary);
        const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
        QTest::newRow("70 green, both parts")
            << contact(u"a@x.com"_s,
                       {{u"leadScore"_s, 70}, {u"position"_s, u"CEO"_s}, {u"companyName"_s, u"Acme"_s}})
            << u"70"_s << green << u"CEO · Acme"_s;
        QTest::newRow("69 primary, company only")
            << contact(u"a@x.com"_s, {{u"leadScore"_s, 69}, {u"companyName"_s, u"Acme"_s}}) << u"69"_s
            << primary << u"Acme"_s;
        QTest::newRow("40 primary, neither")
            << contact(u"a@x.com"_s, {{u"leadScore"_s, 40}}) << u"40"_s << primary << QString();
        // An empty position counts as absent, so no lone separator is left in the subtitle.
        QTest::newRow("39 muted, empty position")
            << contact(u"a@x.com"_s, {{u"leadScore"_s, 39}, {u"position"_s, u""_s}}) << u"39"_s << muted
            << QString();
        QTest::newRow("none muted with a dash") << contact(u"a@x.com"_s) << u"—"_s << muted << QString();
    }
    void rowsShowScoreBandsSubtitlesAndCounts() {
        QFETCH(QJsonObject, reply);
        QFETCH(QString, score);
        QFETCH(QColor, band);
        QFETCH(QString, subtitle);
        // The counts are the same for every data row, so they are added here and give "12o · 3c"
        // each time.
        reply.insert(u"openCount"_s, 12);
        reply.insert(u"clickCount"_s, 3);
        env->backend.onJson("GET", u"/engagement/top-contacts"_s, QJsonArray{reply});
        TopContactsScreen* s = open();
        QVERIFY(s);
        const QModelIndex row = s->model()->index(0, 0);
        QCOMPARE(row.data(TopContactsModel::ScoreTextRole).toString(), score);
        QCOMPARE(scoreBandColor(s->model()->contacts().first().leadScore), band);
        QCOMPARE(row.data(TopContactsModel::SubtitleRole).toString(), subtitle);
        QCOMPARE(row.data(TopContactsModel::CountsRole).toString(), u"12o · 3c"_s);
    }

    void aHundredRowsAreRankedAndNothingMoreIsAsked() {
        env->backend.onJson("GET", u"/engagement/top-contacts"_s, ranked(100));
        TopContactsScreen* s = open();
        QVERIFY(s);
        // The tester checks the model's consistency now and on later changes, and reports a breach
        // as a test failure.
        QAbstractItemModelTester tester(s->model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(s->model()->rowCount(), 100);
        QCOMPARE(s->model()->index(0, 0).data(TopContactsModel::RankRole).toInt(), 1);
        QCOMPARE(s->model()->index(99, 0).data(TopContactsModel::RankRole).toInt(), 100);
        s->list()->scrollToBottom();
        // Lets work queued by the scroll run before the requests are counted. The count must stay
        // at one: reaching the last row asks for no further page.
        QCoreApplication::processEvents();
        QCOMPARE(env->backend.count("GET", u"/engagement/top-contacts"_s), 1);
    }

    // A reload the server cannot serve yet (503) keeps the list, says it waits, and Retry (or the
    // server's return) shows the new one.
    void aFailedReloadKeepsTheListAndRetryShowsTheNewList() {
        TopContactsScreen* s = open();
        QVERIFY(s);
        QCOMPARE(s->stateView()->face(), StateFace::content);
        const int before = s->model()->rowCount();
        env->backend.onJson("GET", u"/engagement/top-contacts"_s, QJsonObject{{u"message"_s, u"down"_s}},
                            503);
        // The spy inside open() is gone by now, so a new one is needed. It serves both reloads,
        // since each wait() looks for a further emission.
        QSignalSpy loaded(s, &TopContactsScreen::loadFinished);
        s->refreshButton()->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QCOMPARE(s->model()->rowCount(), before);
        QCOMPARE(s->stateView()->note(), StateView::Note::waiting);
        // The good reply has to be in place before Retry is clicked. Five rows instead of the
        // first three show that the list was really replaced.
        env->backend.onJson("GET", u"/engagement/top-contacts"_s, ranked(5));
        QPushButton* retry = nullptr;
        // Only a button that is visible and reads Retry counts, as the user could click no other.
        for (QPushButton* b : s->stateView()->findChildren<QPushButton*>())
            if (b->text() == u"Retry"_s && b->isVisible()) retry = b;
        QVERIFY(retry);
        retry->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(s->stateView()->face(), StateFace::content);
        QCOMPARE(s->model()->rowCount(), 5);
    }

    // The reply is held back for 300 ms to leave time to look at the loading state. open() is no
    // use here, because it returns only after loading has ended.
    void refreshIsDisabledWhileLoading() {
        env->backend.on("GET", u"/engagement/top-contacts"_s,
                        FakeReply::json(ranked(2)).after(std::chrono::milliseconds(300)));
        auto* s = new TopContactsScreen(std::nullopt, env->auth.get(), *env->api);
        QSignalSpy loaded(s, &TopContactsScreen::loadFinished);
        env->nav->push(s);
        QTRY_VERIFY(env->backend.count("GET", u"/engagement/top-contacts"_s) == 1);
        QVERIFY(!s->refreshButton()->isEnabled());
        QCOMPARE(s->stateView()->face(), StateFace::loading);
        QVERIFY(loaded.wait(5000));
        QVERIFY(s->refreshButton()->isEnabled());
    }

    void theCircleExplainsAndTheRowOpensTheContact() {
        env->backend.onJson("GET", u"/engagement/top-contacts"_s,
                            QJsonArray{contact(u"ann@x.com"_s, {{u"leadScore"_s, 72},
                                                                {u"engagementScore"_s, 50},
                                                                {u"openCount"_s, 5},
                                                                {u"clickCount"_s, 2},
                                                                {u"position"_s, u"Director"_s}})});
        TopContactsScreen* s = open();
        QVERIFY(s);
        QListView* list = s->list();
        const QRect row = list->visualRect(s->model()->index(0, 0));
        // visualRect() gives viewport coordinates, so the click goes to the viewport and not to
        // the list itself. The delegate supplies the circle's place within the row.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, TopContactDelegate::circleRect(row).center());
        auto* explainer = EngagementEnv::waitForDialog<LeadScoreExplainerDialog>(env->window.get());
        QVERIFY(explainer);
        LeadScoreInfo expected;
        expected.leadScore = 72;
        expected.engagementScore = 50;
        expected.opens = 5;
        expected.clicks = 2;
        expected.position = u"Director"_s;
        QVERIFY(explainer->info() == expected);
        explainer->accept();
        // The click on the circle must not also count as a click on the row.
        QVERIFY(env->opened.isEmpty());

        // This point is far enough right to miss the circle, so the same row now opens the
        // contact, on its email tab.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(row.left() + 200, row.center().y()));
        QCOMPARE(env->opened.size(), 1);
        QCOMPARE(env->opened[0].email, u"ann@x.com"_s);
        QCOMPARE(env->opened[0].tab, u"email"_s);
    }

    void theCalculatorExplainsTheRulesOnly() {
        TopContactsScreen* s = open();
        QVERIFY(s);
        s->explainButton()->click();
        auto* explainer = EngagementEnv::waitForDialog<LeadScoreExplainerDialog>(env->window.get());
        QVERIFY(explainer);
        // A default info object means that no contact's figures are passed along, although three
        // contacts are loaded.
        QVERIFY(explainer->info() == LeadScoreInfo{});
        explainer->accept();
    }

    void inTheShellItHasTheRailAndPushedItHasABackArrow() {
        TopContactsScreen* home = open();
        QVERIFY(home);
        QVERIFY(home->scaffold());
        QCOMPARE(home->scaffold()->destination(), AppDestination::topContacts);

        TopContactsScreen* pushed = open(u"May"_s, false);
        QVERIFY(pushed);
        QVERIFY(!pushed->scaffold());
        QVERIFY(pushed->findChildren<AppScaffold*>().isEmpty());
        auto* back = pushed->topBar()->findChild<QToolButton*>(u"backButton"_s);
        QVERIFY(back);
        QCOMPARE(env->nav->depth(), 2);
        back->click();
        // The pop may finish after the click returns, so the depth is polled. The screen
        // underneath must then be the very same object, not a new one.
        QTRY_COMPARE(env->nav->depth(), 1);
        QCOMPARE(env->nav->current(), home);
    }

    void aReplyAfterTheScreenClosedChangesNothing() {
        open();
        env->backend.on("GET", u"/engagement/top-contacts"_s,
                        FakeReply::json(ranked(2)).after(std::chrono::milliseconds(200)));
        QPointer<TopContactsScreen> s = new TopContactsScreen(std::nullopt, nullptr, *env->api);
        env->nav->push(s);
        // The count is two because open() already made one request. Waiting for it ensures that
        // the request has reached the server before the screen is popped.
        QTRY_VERIFY(env->backend.count("GET", u"/engagement/top-contacts"_s) == 2);
        env->nav->pop();
        // QPointer turns null when its object is destroyed, so this proves that the screen is
        // deleted and not merely hidden.
        QTRY_VERIFY(!s);
        // A second screen asked later with the same delay: once it has its reply, so had the first.
        TopContactsScreen* later = open(std::nullopt, false);
        QVERIFY(later);
        QCOMPARE(later->model()->rowCount(), 2);
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }
};

// Widgets need a QApplication, which this macro creates.
QTEST_MAIN(TstTopContacts)
#include "tst_top_contacts.moc"
