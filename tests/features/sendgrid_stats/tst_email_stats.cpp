// Email Stats against the fake backend, as a user meets it: from navigation and from Campaign
// Stats, the follow-up loads by campaign name, failures, a quick switch between campaigns while a
// reply is late, recompute, the import flow and the drill-downs.
#include "fake_file_picker.h"
#include "json_fixture.h"
#include "stats_env.h"

#include "core/nav/app_scaffold.h"
#include "core/widgets/state_view.h"
#include "features/engagement/campaign_events_import.h"
#include "features/engagement/top_contacts_screen.h"
#include "features/sendgrid/email_stats_controller.h"
#include "features/sendgrid/email_stats_screen.h"
#include "features/sendgrid/widgets/campaign_recipients_sheet.h"
#include "features/sendgrid/widgets/email_stats_figures.h"
#include "features/sendgrid/widgets/stats_controls.h"
#include "velmora_design/velmora_kit.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

#ifndef KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_STD_OPTIONAL_QSTRING
// The drill-down table keeps an optional campaign id in a test column, and column values pass
// through Qt's metatype system, so the type is declared here.
Q_DECLARE_METATYPE(std::optional<QString>)

#endif
namespace {

// Delivered equals requests, and clicks, bounces and spam are fixed, so the two arguments alone
// tell one reply from another. A test can then trace a figure on screen back to the request that
// brought it.
QJsonObject figures(int requests, int uniqueOpens) {
    return QJsonObject{
        {u"requests"_s, requests}, {u"delivered"_s, requests}, {u"unique_opens"_s, uniqueOpens},
        {u"unique_clicks"_s, 3},   {u"bounces"_s, 0},          {u"spam_reports"_s, 0}};
}

// Human clicks stay at 1; the opens figure marks which campaign a reply belongs to.
QJsonObject truth(int humanOpens) {
    return QJsonObject{{u"humanOpens"_s, humanOpens}, {u"humanClicks"_s, 1}};
}

}  // namespace

// Each test gets a fresh environment with default replies from init(). The usual path is open(),
// which pushes the screen and waits until the load and its follow-ups are done, then checks on the
// requests the backend saw and on labels found by object name. Tests about timing build the screen
// themselves, since open() would wait past the moment they need to see.
class TstEmailStats : public QObject {
    Q_OBJECT

    std::unique_ptr<StatsEnv> env;

    // Opens the screen as the app would and returns it once it has settled, or null after five
    // seconds, so callers check the result first. An empty id means all email. Only with inShell
    // does the screen get the auth object, and only then does it have a scaffold of its own.
    EmailStatsScreen* open(std::optional<QString> id, bool inShell = false) {
        auto* screen = new EmailStatsScreen(inShell ? env->auth.get() : nullptr, *env->api, std::move(id));
        // The spy has to exist before the push, or follow-ups that finish early would go uncounted
        // and the wait below would time out.
        QSignalSpy followed(screen->controller(), &EmailStatsController::followUpsFinished);
        env->nav->push(screen);
        // A failed load starts no follow-ups: then wait for the load's end alone.
        EmailStatsController* c = screen->controller();
        // The second half lets a failed load count as settled, so the failure tests get a screen
        // back rather than null.
        if (!QTest::qWaitFor([&] { return !followed.isEmpty() || (!c->loading() && c->error()); }, 5000))
            return nullptr;
        return screen;
    }

    QString headline(const EmailStatsScreen* s, const QString& card,
                     const QString& part = QStringLiteral("headlineValue")) {
        auto* box = named(s->content(), u"headline_"_s + card);
        auto* label = box ? named<QLabel>(box, part) : nullptr;
        return label ? label->text() : u"<none>"_s;
    }

    // Covers GET requests only; tests of recompute and import ask the backend for their POSTs
    // directly.
    QList<FakeRequest> to(const QString& route) { return env->backend.requestsTo("GET", route); }

private slots:
    // Runs before every test function and every data row. The replies set here are defaults: a
    // test that wants another answer registers the same route again, and the later registration is
    // the one that counts.
    void init() {
        env = std::make_unique<StatsEnv>();
        QVERIFY(env->start());
        FakeBackend& b = env->backend;
        b.onJson("GET", u"/sendgrid/account"_s, QJsonObject{{u"reputation"_s, 97.5}});
        // The three sends differ on purpose: "a" has a status and a send time, "b" has an empty
        // status and so shows as its bare name, and "e" has an empty name, which is not the same
        // as having none.
        b.onJson("GET", u"/sendgrid/singlesends"_s,
                 json("{\"campaigns\": [ {\"id\": \"a\", \"name\": \"Alpha\", \"status\": \"triggered\", "
                      "\"sendAt\": \"2025-03-05T09:00:00Z\"}, {\"id\": \"b\", \"name\": \"Beta\", "
                      "\"status\": \"\"}, {\"id\": \"e\", \"name\": \"\", \"status\": \"draft\"}]}"));
        b.onJson("GET", u"/sendgrid/stats"_s, QJsonObject{{u"totals"_s, figures(100, 40)}});
        // One pattern serves whichever send is asked for, told apart by the path. Opens are a
        // quarter of the requests in whole numbers: "a" gives 200 and 50, "b" gives 300 and 75,
        // and another id gives 50 and 12, as 50 / 4 drops the half.
        b.handle("GET", u"/sendgrid/singlesends/*/stats"_s, [](const FakeRequest& r) {
            const int requests = r.path.contains(u"/a/"_s) ? 200 : r.path.contains(u"/b/"_s) ? 300 : 50;
            return FakeReply::json(QJsonObject{{u"stats"_s, figures(requests, requests / 4)}});
        });
        // Verified counts are asked for by campaign name, not id: 11 opens can only come from
        // Alpha's reply.
        b.handle("GET", u"/engagement/campaign/truth"_s, [](const FakeRequest& r) {
            return FakeReply::json(truth(r.queryValue(u"campaign"_s) == u"Alpha"_s ? 11 : 22));
        });
        b.onJson("GET", u"/engagement/campaign/links"_s,
                 json("[{\"url\": \"https://x.example/a?utm=1\", \"totalClicks\": 2, \"uniqueClicks\": "
                      "2, \"rawClicks\": 9}]"));
        b.onJson("GET", u"/engagement/campaign/timeline"_s,
                 json("[{\"bucket\": \"2025-03-05\", \"opens\": 3, \"clicks\": 1}, {\"bucket\": "
                      "\"2025-03-06\", \"opens\": 1}]"));
        b.onJson("GET", u"/engagement/top-contacts"_s,
                 json("[{\"email\": \"ann@x.com\", \"contactName\": \"Ann\", \"leadScore\": 72, "
                      "\"openCount\": 3}]"));
    }
    // Qt Test calls this after a failed test too, so neither the window nor the backend's request
    // log carries over into the next one.
    void cleanup() { env.reset(); }

    // Without a campaign the figures come from the general stats route, and whatever depends on a
    // campaign name is left out: the verified counts, the links and timeline cards, and the
    // import.
    void fromNavigationItShowsAllEmail() {
        EmailStatsScreen* s = open(std::nullopt, true);
        QVERIFY(s);
        QVERIFY(s->scaffold());
        QCOMPARE(s->picker()->currentText(), u"All email (last 7 days)"_s);
        // The entry for all email comes first, followed by the three sends in the order of the
        // reply. Other tests rely on this when they pick Beta by index 2.
        QCOMPARE(s->picker()->count(), 4);
        QCOMPARE(s->picker()->itemText(1), u"Alpha · Triggered"_s);
        QCOMPARE(s->picker()->itemText(2), u"Beta"_s);
        QCOMPARE(to(u"/sendgrid/stats"_s).size(), 1);
        // The seven days named in the picker are not part of this request; the drill-down from the
        // same view does send days=7.
        QCOMPARE(to(u"/sendgrid/stats"_s).first().rawQuery, QString());
        QCOMPARE(headline(s, u"Opened"_s), u"40"_s);
        // With no verified counts the value and the subline show the same figure. Once they are
        // loaded the subline names SendGrid, as the next test shows.
        QCOMPARE(headline(s, u"Opened"_s, u"headlineSubline"_s), u"40"_s);
        QVERIFY(!s->importButton()->isEnabled());
        QCOMPARE(s->importButton()->toolTip(),
                 velmora::plainToolTip(u"Select a campaign to import events"_s));
        QVERIFY(!named(s->content(), u"linksCard"_s));
        QVERIFY(!named(s->content(), u"timelineCard"_s));
        QCOMPARE(named<QLabel>(s->content(), u"topContactsScope"_s)->text(), u"by lead score"_s);
        QCOMPARE(to(u"/engagement/campaign/truth"_s).size(), 0);
        QCOMPARE(to(u"/engagement/top-contacts"_s).first().rawQuery, u"limit=10"_s);
        // The account reply says 97.5, and the card rounds it to a whole percentage.
        QCOMPARE(named<QLabel>(s->content(), u"reputationValue"_s)->text(), u"98%"_s);
    }

    // The stats are fetched by id, but the engagement routes know a campaign by its name, so the
    // screen has to find the id in the list of single sends before the follow-ups can start.
    void aListedSendFollowsByName() {
        EmailStatsScreen* s = open(u"a"_s);
        QVERIFY(s);
        QVERIFY(!s->scaffold());
        QCOMPARE(s->picker()->currentText(), u"Alpha · Triggered"_s);
        QCOMPARE(to(u"/sendgrid/singlesends/a/stats"_s).size(), 1);
        QCOMPARE(to(u"/sendgrid/stats"_s).size(), 0);
        for (const QString& route : {u"/engagement/campaign/truth"_s, u"/engagement/campaign/links"_s,
                                     u"/engagement/campaign/timeline"_s}) {
            QCOMPARE(to(route).size(), 1);
            QCOMPARE(to(route).first().queryValue(u"campaign"_s), u"Alpha"_s);
        }
        QCOMPARE(to(u"/engagement/top-contacts"_s).first().queryValue(u"campaign"_s), u"Alpha"_s);
        // The verified 11 takes the main place, and SendGrid's own count, 200 / 4 = 50, moves to
        // the subline.
        QCOMPARE(headline(s, u"Opened"_s), u"11"_s);
        QCOMPARE(headline(s, u"Opened"_s, u"headlineSubline"_s), u"SendGrid: 50"_s);
        QVERIFY(s->importButton()->isEnabled());
        QCOMPARE(s->importButton()->toolTip(), velmora::plainToolTip(u"Import events for “Alpha”"_s));
        QVERIFY(named(s->content(), u"linksCard"_s));
        QVERIFY(named(s->content(), u"timelineCard"_s));
        QCOMPARE(named<QLabel>(s->content(), u"topContactsScope"_s)->text(), u"this campaign"_s);
    }

    // An id alone is enough for SendGrid's figures but not for the engagement routes. Truth, links
    // and timeline are not asked for, top contacts falls back to the general ranking, and import
    // stays disabled, as there is no name to file the events under.
    void anIdTheListLacksHasNoName() {
        EmailStatsScreen* s = open(u"zz"_s);
        QVERIFY(s);
        QCOMPARE(to(u"/sendgrid/singlesends/zz/stats"_s).size(), 1);
        QCOMPARE(to(u"/engagement/campaign/truth"_s).size(), 0);
        QCOMPARE(to(u"/engagement/campaign/links"_s).size(), 0);
        QCOMPARE(to(u"/engagement/campaign/timeline"_s).size(), 0);
        QCOMPARE(to(u"/engagement/top-contacts"_s).first().rawQuery, u"limit=10"_s);
        QVERIFY(!s->importButton()->isEnabled());
        // With no verified count the headline keeps SendGrid's figure: 50 requests, and 50 / 4 =
        // 12 in whole numbers.
        QCOMPARE(headline(s, u"Opened"_s), u"12"_s);
    }

    // An empty name is still a name here, unlike an id the list lacks. Links and timeline are
    // asked for with an empty campaign value, while the verified counts are skipped and top
    // contacts goes without the filter.
    void aCampaignWithAnEmptyNameAsksLinksButNoTruth() {
        EmailStatsScreen* s = open(u"e"_s);
        QVERIFY(s);
        QCOMPARE(to(u"/engagement/campaign/truth"_s).size(), 0);
        QCOMPARE(to(u"/engagement/campaign/links"_s).first().rawQuery, u"campaign="_s);
        QCOMPARE(to(u"/engagement/campaign/timeline"_s).first().rawQuery, u"campaign="_s);
        QCOMPARE(to(u"/engagement/top-contacts"_s).first().rawQuery, u"limit=10"_s);
    }

    void noRequestsShowDashes() {
        // There are bounces but no requests, so the rates have nothing to be a share of. They read
        // as a dash rather than zero, while the subline still gives the plain count of 2.
        env->backend.onJson("GET", u"/sendgrid/stats"_s,
                            QJsonObject{{u"totals"_s, QJsonObject{{u"bounces"_s, 2}}}});
        EmailStatsScreen* s = open(std::nullopt);
        QVERIFY(s);
        QCOMPARE(headline(s, u"Delivered"_s), u"—"_s);
        QCOMPARE(headline(s, u"Bounces"_s), u"—"_s);
        QCOMPARE(headline(s, u"Bounces"_s, u"headlineSubline"_s), u"2"_s);
    }

    // The account and the figures are essential, so losing either puts the whole screen in its
    // error state. Without the list of sends the screen still works and only the picker is gone.
    void failures_data() {
        QTest::addColumn<QString>("route");
        QTest::addColumn<bool>("errorView");
        QTest::newRow("account") << u"/sendgrid/account"_s << true;
        QTest::newRow("figures") << u"/sendgrid/stats"_s << true;
        QTest::newRow("single sends") << u"/sendgrid/singlesends"_s << false;
    }
    void failures() {
        QFETCH(QString, route);
        QFETCH(bool, errorView);
        env->backend.onJson("GET", route, QJsonObject{{u"message"_s, u"down"_s}}, 500);
        EmailStatsScreen* s = open(std::nullopt);
        QVERIFY(s);
        QCOMPARE(s->stateView()->face() == StateFace::error, errorView);
        if (!errorView) {
            QVERIFY(!s->picker());
            // The follow-ups run even though the list failed, here without a campaign filter.
            QCOMPARE(to(u"/engagement/top-contacts"_s).first().rawQuery, u"limit=10"_s);
        }
    }

    void aLateReplyForAnEarlierChoiceIsDropped() {
        // Alpha's verified counts come back only after the switch to Beta has been shown.
        env->backend.handle("GET", u"/engagement/campaign/truth"_s, [](const FakeRequest& r) {
            const bool alpha = r.queryValue(u"campaign"_s) == u"Alpha"_s;
            const FakeReply reply = FakeReply::json(truth(alpha ? 11 : 22));
            return alpha ? reply.after(std::chrono::milliseconds(1500)) : reply;
        });
        // Built by hand because open() waits for the follow-ups, and by then Alpha's slow reply
        // would have arrived and nothing would be late.
        auto* s = new EmailStatsScreen(nullptr, *env->api, u"a"_s);
        EmailStatsController* c = s->controller();
        env->nav->push(s);
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && c->stats() && s->picker(), 5000);
        // Alpha's request must have reached the backend before the switch, otherwise there would
        // be no late reply to drop.
        QTRY_COMPARE(to(u"/engagement/campaign/truth"_s).size(), 1);
        QSignalSpy dropped(c, &EmailStatsController::staleReplyDropped);
        // Setting the index in code does not make a combo box emit activated(), which Qt keeps for
        // a choice by the user, so the test emits it as well. Index 2 is Beta.
        s->picker()->setCurrentIndex(2);
        emit s->picker()->activated(2);
        QTRY_VERIFY_WITH_TIMEOUT(c->truth() && c->truth()->humanOpens == 22, 5000);
        QCOMPARE(headline(s, u"Opened"_s), u"22"_s);
        // wait() only reports a signal that comes while it waits; the second half covers a reply
        // dropped before that.
        QVERIFY(dropped.wait(5000) || !dropped.isEmpty());
        QTRY_VERIFY(to(u"/engagement/campaign/truth"_s).size() == 2);
        // Checked again after the drop: Alpha's 11 must not have replaced Beta's 22, neither in
        // the controller nor on the card.
        QCOMPARE(c->truth()->humanOpens, qint64(22));
        QCOMPARE(headline(s, u"Opened"_s), u"22"_s);
        QCOMPARE(c->selectedCampaignName(), std::optional<QString>(u"Beta"_s));
    }

    void aSwitchClearsTheEarlierChoicesFiguresAtOnce() {
        EmailStatsScreen* s = open(u"a"_s);
        QVERIFY(s);
        QVERIFY(s->controller()->truth());
        QVERIFY(!s->controller()->links().isEmpty());
        // The delay keeps the new load pending, so the checks below see the state between the two
        // campaigns. Only requests made from here on get this reply.
        env->backend.on(
            "GET", u"/sendgrid/singlesends/*/stats"_s,
            FakeReply::json(QJsonObject{{u"stats"_s, figures(1, 1)}}).after(std::chrono::milliseconds(300)));
        // The event loop does not run between this call and the checks that follow, so the old
        // figures must be cleared within the selection itself and not when the new reply arrives.
        // Otherwise one campaign's figures would stand under another's name.
        spawnSelect(s, u"b"_s);
        QVERIFY(s->controller()->loading());
        QVERIFY(!s->controller()->truth());
        QVERIFY(s->controller()->links().isEmpty());
        QVERIFY(s->controller()->timelinePoints().isEmpty());
        QVERIFY(s->controller()->topContacts().isEmpty());
        QTRY_VERIFY(!s->controller()->loading());
    }

    // The user opens the Campaign list while the verified counts, links and top contacts are still
    // on their way: their replies fill in the cards below and leave the list open.
    void anOpenCampaignListStaysOpenWhileRepliesArrive() {
        // Holding back this one reply keeps followUpsFinished from firing until the list has been
        // opened.
        env->backend.handle("GET", u"/engagement/campaign/truth"_s, [](const FakeRequest&) {
            return FakeReply::json(truth(11)).after(std::chrono::milliseconds(400));
        });
        auto* s = new EmailStatsScreen(nullptr, *env->api, u"a"_s);
        EmailStatsController* c = s->controller();
        QSignalSpy followed(c, &EmailStatsController::followUpsFinished);
        env->nav->push(s);
        QTRY_VERIFY_WITH_TIMEOUT(!c->loading() && s->picker(), 5000);
        QVERIFY(followed.isEmpty());
        // A QPointer turns null when its widget is deleted. If the replies caused the picker to be
        // built anew, the check further down would fail cleanly instead of reading a dead object.
        const QPointer<QComboBox> picker = s->picker();
        const QPointer<QWidget> reputation = named(s->content(), u"reputationCard"_s);
        QVERIFY(reputation);
        picker->showPopup();
        QTRY_VERIFY(picker->view()->isVisible());
        QVERIFY(followed.wait(5000));
        QCOMPARE(headline(s, u"Opened"_s), u"11"_s);
        QVERIFY(named(s->content(), u"linksCard"_s));
        QVERIFY(picker);
        QVERIFY(picker->view()->isVisible());
        QCOMPARE(picker->currentText(), u"Alpha · Triggered"_s);
        // The parts the replies do not touch stay as they were made.
        QCOMPARE(named(s->content(), u"reputationCard"_s), reputation.data());
        picker->hidePopup();
    }

    // Rates read with one decimal, as every other share on the screen and the campaign table.
    void headlineRatesHaveOneDecimal() {
        SendgridStats stats;
        // Both rates are shares of requests: 1924 / 2000 = 96.2% and 76 / 2000 = 3.8%. Taken from
        // the delivered count, the bounces would come out at 4.0%.
        stats.totals = {{u"requests"_s, 2000}, {u"delivered"_s, 1924}, {u"bounces"_s, 76}};
        const QList<email_stats::Headline> lines = email_stats::headlines(stats, std::nullopt);
        QCOMPARE(lines.at(1).value, u"96.2%"_s);
        QCOMPARE(lines.at(4).value, u"3.8%"_s);
    }

    // An invalid QVariant stands for a dialog closed without a choice, and it must act like a
    // refusal. An empty snack text marks the rows in which nothing may be sent.
    void recompute_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("snack");
        QTest::newRow("closed without an answer") << QVariant() << 200 << QString();
        QTest::newRow("cancelled") << QVariant(false) << 200 << QString();
        QTest::newRow("yes") << QVariant(true) << 200 << u"Recomputed 12 contacts."_s;
        QTest::newRow("failure") << QVariant(true) << 500 << u"Couldn’t recompute: busy."_s;
    }
    void recompute() {
        QFETCH(QVariant, answer);
        QFETCH(int, status);
        QFETCH(QString, snack);
        env->backend.onJson(
            "POST", u"/engagement/recompute-scores"_s,
            status == 200 ? QJsonObject{{u"updated"_s, 12}} : QJsonObject{{u"message"_s, u"busy"_s}}, status);
        EmailStatsScreen* s = open(std::nullopt);
        QVERIFY(s);
        // Has to be set before the click, as the click opens the dialog that uses it.
        velmora::DialogAnswers::setNextAnswer(answer);
        s->recomputeButton()->click();
        if (snack.isEmpty()) {
            // The title shows that the question was really asked; without it, a button that did
            // nothing would pass the count of zero too.
            QTRY_COMPARE(velmora::DialogAnswers::lastTitle(), u"Recompute engagement?"_s);
            QCOMPARE(env->backend.count("POST", u"/engagement/recompute-scores"_s), 0);
            return;
        }
        QVERIFY(env->waitForSnack(snack));
        QTRY_VERIFY(s->recomputeButton()->isEnabled() && !s->controller()->recomputing());
        QCOMPARE(env->backend.count("POST", u"/engagement/recompute-scores"_s), 1);
        // The account is fetched on each load, so a second request means the screen reloaded. That
        // happens after a success only: new scores could change the ranking, a failure changes
        // nothing.
        QTRY_COMPARE(to(u"/sendgrid/account"_s).size(), status == 200 ? 2 : 1);
    }

    // Goes through the flow twice, first with the file dialog cancelled and then to the end. The
    // number of account requests tells whether the screen reloaded.
    void theImportFlowReloadsOnlyWithAResult() {
        FakeFilePicker* picker = FakeFilePicker::install();
        env->backend.onJson("POST", u"/engagement/events"_s, QJsonObject{{u"recorded"_s, 1}});
        EmailStatsScreen* s = open(u"a"_s);
        QVERIFY(s);
        s->importButton()->click();  // the user cancels the file dialog
        QTRY_COMPARE(picker->requests.size(), 1);
        QCOMPARE(to(u"/sendgrid/account"_s).size(), 1);
        // The file has neither a campaign nor a time column, so both values in the sent event must
        // come from the selected send: its name and its send time.
        picker->nextFile =
            PickedFile{u"events.csv"_s, QString(), QByteArray("email,event\r\nann@x.com,open\r\n")};
        velmora::DialogAnswers::setNextAnswer(true);
        s->importButton()->click();
        CampaignImportResultDialog* result = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT(
            (result = env->window->findChild<CampaignImportResultDialog*>()) && result->isVisible(), 5000);
        const QJsonArray sent =
            env->backend.requestsTo("POST", u"/engagement/events"_s).first().json()[u"events"_s].toArray();
        QCOMPARE(sent.first()[u"campaign"_s].toString(), u"Alpha"_s);
        QCOMPARE(sent.first()[u"eventAt"_s].toString(), u"2025-03-05T09:00:00Z"_s);
        // The button is looked up inside the result dialog, and the reload is awaited only after
        // the dialog has been finished.
        result->findChild<QPushButton*>(u"campaignImportDone"_s)->click();
        QTRY_COMPARE(to(u"/sendgrid/account"_s).size(), 2);
        // The picker is installed through a static call and does not belong to the environment, so
        // cleanup() would not remove it.
        FilePicker::install({});
    }

    // Without a campaign the sheet is limited by days and says so in its heading; with one it is
    // limited by name and the days are left out.
    void drillDownsPassTheCampaignOrSevenDays_data() {
        QTest::addColumn<std::optional<QString>>("id");
        QTest::addColumn<QString>("heading");
        QTest::addColumn<QString>("query");
        QTest::newRow("all e-mail") << std::optional<QString>() << u"Opened · last 7 days · 0"_s
                                    << u"days=7&type=open"_s;
        QTest::newRow("a campaign") << std::optional<QString>(u"a"_s) << u"Opened · 0"_s
                                    << u"campaign=Alpha&type=open"_s;
    }
    void drillDownsPassTheCampaignOrSevenDays() {
        QFETCH(std::optional<QString>, id);
        QFETCH(QString, heading);
        QFETCH(QString, query);
        // An empty list of recipients is what puts the 0 at the end of both headings.
        env->backend.onJson("GET", u"/engagement/campaign/recipients"_s, QJsonArray{});
        EmailStatsScreen* s = open(id);
        QVERIFY(s);
        auto* card = named<TapRow>(s->content(), u"headline_Opened"_s);
        QVERIFY(card && card->isTappable());
        QTest::mouseClick(card, Qt::LeftButton);
        CampaignRecipientsSheet* sheet = nullptr;
        // The lookup is repeated until the sheet exists and has its reply, since the heading
        // includes the number of recipients.
        QTRY_VERIFY((sheet = env->window->findChild<CampaignRecipientsSheet*>()) && !sheet->isLoading());
        QCOMPARE(sheet->heading()->text(), heading);
        QCOMPARE(to(u"/engagement/campaign/recipients"_s).first().rawQuery, query);
        sheet->reject();
    }

    // The full list must keep the campaign of the card it was opened from, with a limit of 100
    // where the card asks for 10.
    void seeAllPushesTopContactsForTheName() {
        EmailStatsScreen* s = open(u"a"_s);
        QVERIFY(s);
        named<QPushButton>(s->content(), u"seeAllTopContacts"_s)->click();
        auto* top = qobject_cast<TopContactsScreen*>(env->nav->current());
        QVERIFY(top);
        // The strip may show its text cut short, so the whole text is compared. The cast is
        // unchecked and relies on the strip being an ElidedLabel.
        QCOMPARE(static_cast<velmora::ElidedLabel*>(top->rankingStrip())->fullText(),
                 u"Ranked by engagement · Alpha"_s);
        QTRY_VERIFY(env->backend.last().path == u"/engagement/top-contacts"_s &&
                    env->backend.last().rawQuery == u"limit=100&campaign=Alpha"_s);
    }

private:
    // Chooses a send as a user would, but by id, so a test does not depend on the order of the
    // list. The id must be in the picker: findData gives -1 for an unknown one, which would clear
    // the selection.
    void spawnSelect(EmailStatsScreen* s, const QString& id) {
        s->picker()->setCurrentIndex(s->picker()->findData(id));
        emit s->picker()->activated(s->picker()->findData(id));
    }
};

// Supplies main() with a QApplication. The moc include after it is needed because the Q_OBJECT
// class is defined in a .cpp file.
QTEST_MAIN(TstEmailStats)
#include "tst_email_stats.moc"
