// The engagement chip and its sheet: what the chip says, how it loads (once, when on screen, six at
// a time, never showing an earlier contact's figures), and the sheet's tiles, timeline and links.
#include "engagement_env.h"

#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/widgets/contact_engagement_chip.h"
#include "features/engagement/widgets/contact_engagement_sheet.h"
#include "features/engagement/widgets/lead_score_explainer.h"
#include "recording_url_launcher.h"
#include "velmora_design/velmora_kit.h"

#include <QAbstractItemModelTester>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QToolButton>
#include <QToolTip>
#include <QUrlQuery>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;
using velmora::ColorRole;

namespace {

// The defaults describe a contact that has not bounced and has neither a bounce type nor a score,
// so a test row names just what matters to it.
ContactEngagement engagement(qint64 opens, qint64 clicks, bool bounced = false,
                             std::optional<QString> bounceType = std::nullopt,
                             std::optional<qint64> leadScore = std::nullopt) {
    ContactEngagement e;
    e.openCount = opens;
    e.clickCount = clicks;
    e.bounced = bounced;
    e.bounceType = bounceType;
    e.leadScore = leadScore;
    return e;
}

// The tooltip a list's viewport shows for the pointer resting at `pos`, as shown (empty for none).
QString tipAt(QAbstractItemView* view, QPoint pos) {
    // The help event is sent straight to the viewport, where an item view handles its tooltips, so
    // no hover delay is involved. The position is in viewport coordinates, the same ones the
    // view's rectangle getters are used with below.
    QToolTip::hideText();
    QHelpEvent help(QEvent::ToolTip, pos, view->viewport()->mapToGlobal(pos));
    QApplication::sendEvent(view->viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

QStringList labelTexts(const QWidget* w) {
    QStringList out;
    // isVisibleTo(w) asks whether the label would show if w did. A label in a hidden part of w is
    // left out, while w itself need not be on screen.
    for (const QLabel* l : w->findChildren<QLabel*>())
        if (l->isVisibleTo(w) && !l->text().isEmpty()) out << l->text();
    return out;
}

}  // namespace

// Lets a test table carry the struct as a column, since QTest keeps its data in QVariant-like
// storage. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ContactEngagement)

class TstEngagementChip : public QObject {
    Q_OBJECT

    std::unique_ptr<EngagementEnv> env;
    // Chips reach this through a static pointer, not a constructor argument, so init and cleanup
    // must set and clear it around each test.
    std::unique_ptr<EngagementRepository> repo;
    // A plain member that lives through all the tests; init empties its record so that one test's
    // links do not show up in the next.
    RecordingUrlLauncher launcher;

    // A row widget holding a chip, placed in the window.
    QWidget* row(QWidget* parent = nullptr) {
        // A child added to a window that is already visible stays hidden until show() is called.
        // The tests use this to decide when a chip comes on screen and so when it loads.
        auto* w = new QWidget(parent ? parent : env->window.get());
        w->resize(400, 40);
        return w;
    }

    // The backend reply must be registered before this is called. Returns null when no load
    // finishes within five seconds, so callers check the pointer first.
    ContactEngagementSheet* openSheet(const QString& email = u"a@x.com"_s) {
        auto* sheet = new ContactEngagementSheet(env->window.get(), u"SC1"_s, email);
        // The spy is connected before open(), which starts the load. wait() counts only signals
        // that arrive while it runs, so the load has to end after open() has returned.
        QSignalSpy loaded(sheet, &ContactEngagementSheet::loadFinished);
        sheet->open();
        if (!loaded.wait(5000)) return nullptr;
        return sheet;
    }

private slots:
    void init() {
        env = std::make_unique<EngagementEnv>();
        QVERIFY(env->start());
        repo = std::make_unique<EngagementRepository>(*env->api);
        ContactEngagementChip::setRepository(repo.get());
        UrlLauncher::setInstanceForTests(&launcher);
        launcher.opened.clear();
    }
    void cleanup() {
        // The order matters: the window and its chips go first, then the static pointer is
        // cleared, and the repository is freed once nothing refers to it.
        env.reset();
        ContactEngagementChip::setRepository(nullptr);
        repo.reset();
        UrlLauncher::setInstanceForTests(nullptr);
    }

    void whatTheChipSays_data() {
        QTest::addColumn<ContactEngagement>("given");
        QTest::addColumn<QString>("label");
        QTest::addColumn<ColorRole>("color");
        QTest::addColumn<QString>("icon");
        // A bounce wins over everything else: three opens, a click and a score of 42 are given,
        // and the label is still just "Bounced (hard)".
        QTest::newRow("bounced with type, score and counts left out")
            << engagement(3, 1, true, u"hard"_s, 42) << u"Bounced (hard)"_s << ColorRole::error
            << u"error_outline"_s;
        QTest::newRow("bounced without type")
            << engagement(0, 0, true) << u"Bounced"_s << ColorRole::error << u"error_outline"_s;
        // The score comes first, then opens, then clicks. A single click is enough to change both
        // colour and icon from those of a contact who only opened.
        QTest::newRow("score, opens and a click")
            << engagement(3, 1, false, std::nullopt, 42) << u"Lead 42 · Opened ×3 · Clicked ×1"_s
            << ColorRole::tertiary << u"ads_click"_s;
        // No counts, no bounce and no score still give a label. Whether there is anything to show
        // at all is decided elsewhere, as the next test checks.
        QTest::newRow("delivery only")
            << engagement(0, 0) << u"Emailed"_s << ColorRole::primary << u"drafts"_s;
        QTest::newRow("opens without clicks")
            << engagement(2, 0) << u"Opened ×2"_s << ColorRole::primary << u"drafts"_s;
    }
    void whatTheChipSays() {
        QFETCH(ContactEngagement, given);
        QFETCH(QString, label);
        QFETCH(ColorRole, color);
        QFETCH(QString, icon);
        // These are static functions of the figures, so no widget or request is needed.
        QCOMPARE(ContactEngagementChip::labelFor(given), label);
        QCOMPARE(ContactEngagementChip::colorFor(given), color);
        QCOMPARE(ContactEngagementChip::iconFor(given), icon);
    }

    void aChipShowsWhatItLoadedAndOnlyWhenThereIsSomething_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("label");  // empty: no chip
        // The reply has no counts, but one delivered event is enough for the chip to appear.
        QTest::newRow("a delivery only")
            << QByteArray(R"({"events": [{"eventType": "delivered"}]})") << u"Emailed"_s;
        // A score says nothing about mail having been sent, so the chip stays hidden even at 80.
        QTest::newRow("a lead score alone: no chip") << QByteArray(R"({"leadScore": 80})") << QString();
        // An empty reply is this table's mark for a server error; the test turns it into a 500.
        QTest::newRow("a failure: no chip") << QByteArray() << QString();
    }
    void aChipShowsWhatItLoadedAndOnlyWhenThereIsSomething() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, label);
        if (reply.isEmpty())
            env->backend.onJson("GET", u"/engagement/contact"_s, QJsonObject{{u"message"_s, u"no"_s}}, 500);
        else
            env->backend.on("GET", u"/engagement/contact"_s, FakeReply::text(reply, 200, "application/json"));
        QWidget* holder = row();
        holder->show();
        auto* chip = new ContactEngagementChip(u"SC1"_s, u"a+b@x.com"_s, holder);
        // The failure case passes through this wait too, so loaded reports the end of an answered
        // load, whether it succeeded or not.
        QSignalSpy loaded(chip, &ContactEngagementChip::loaded);
        QVERIFY(loaded.wait(5000));
        // The plus sign must survive the query string, where an unescaped one can be read as a
        // space.
        QCOMPARE(env->backend.last().queryValue(u"email"_s), u"a+b@x.com"_s);
        // Asked relative to the holder, so the answer depends on the chip's own state and not on
        // the window's.
        QCOMPARE(chip->isVisibleTo(holder), !label.isEmpty());
        if (!label.isEmpty()) QCOMPARE(chip->button()->text(), label);
        // Shown again, it does not ask again (a failure is not retried either).
        holder->hide();
        holder->show();
        // Gives a request started by the second show a chance to go out before the count is taken.
        QCoreApplication::processEvents();
        QCOMPARE(env->backend.count("GET", u"/engagement/contact"_s), 1);
    }

    // A load the server never answered is no answer about the contact: the chip loads again once
    // the server answers, without the page being built anew.
    void aChipTheServerLeftUnansweredLoadsOnceItAnswers() {
        // Short delays keep the test quick. They are static, so the guard puts them back even when
        // a failed check returns early.
        RereadWhenBack::setDelays(std::chrono::milliseconds(100), std::chrono::milliseconds(100));
        const auto restore = qScopeGuard([] { RereadWhenBack::resetDelaysForTests(); });
        // Shared with the handler, which stays registered in the backend after this function has
        // returned and its locals are gone.
        auto asked = std::make_shared<int>(0);
        env->backend.handle("GET", u"/engagement/contact"_s, [asked](const FakeRequest&) {
            if ((*asked)++ == 0) {
                FakeReply never;
                // The request is accepted but gets no reply, so it ends through the client's own
                // five-second receive timeout, not through an error status.
                never.hang = true;
                return never;
            }
            return FakeReply::json(QJsonObject{{u"openCount"_s, 3}, {u"clickCount"_s, 1}});
        });
        QWidget* holder = row();
        holder->show();
        auto* chip = new ContactEngagementChip(u"SC1"_s, u"a@x.com"_s, holder);
        QSignalSpy loaded(chip, &ContactEngagementChip::loaded);
        // The limit has to cover that timeout, the retry delay and the second request. If loaded
        // fired for the unanswered attempt, the visibility check below would fail.
        QVERIFY(loaded.wait(15000));
        QVERIFY(chip->isVisibleTo(holder));
        QCOMPARE(chip->button()->text(), u"Opened ×3 · Clicked ×1"_s);
        // The hung request and one retry, no more.
        QCOMPARE(*asked, 2);
    }

    void aReboundChipNeverShowsTheEarlierContact() {
        env->backend.handle("GET", u"/engagement/contact"_s, [](const FakeRequest& r) {
            // Both delays run from their own request: the first reply is due after 150 ms, the
            // second after 400 ms. The stale figures therefore arrive while the second load is
            // pending, and a chip that accepted them would show "Opened ×7".
            const bool first = r.queryValue(u"email"_s) == u"first@x.com"_s;
            // The first contact's reply comes back after the second one was asked for.
            return FakeReply::json(QJsonObject{{u"openCount"_s, first ? 7 : 2}})
                .after(std::chrono::milliseconds(first ? 150 : 400));
        });
        QWidget* holder = row();
        holder->show();
        auto* chip = new ContactEngagementChip(u"SC1"_s, u"first@x.com"_s, holder);
        // Waits until the first request has reached the server, so that the contact is changed in
        // mid-load and not before the load began.
        QTRY_COMPARE(env->backend.count("GET", u"/engagement/contact"_s), 1);
        QSignalSpy loaded(chip, &ContactEngagementChip::loaded);
        chip->setContact(u"SC1"_s, u"second@x.com"_s);
        // The chip must hide at once, before any event loop turn, or the earlier contact's figures
        // could stay up during the new load.
        QVERIFY(!chip->isVisibleTo(holder));
        QVERIFY(loaded.wait(5000));
        QCOMPARE(loaded.size(), 1);  // the first reply was dropped
        QCOMPARE(chip->button()->text(), u"Opened ×2"_s);
        QCOMPARE(env->backend.count("GET", u"/engagement/contact"_s), 2);
    }

    void fiftyChipsShareSixLoads() {
        // The 20 ms delay makes the loads overlap; instant replies might never fill the slots.
        env->backend.on(
            "GET", u"/engagement/contact"_s,
            FakeReply::json(QJsonObject{{u"clickCount"_s, 1}}).after(std::chrono::milliseconds(20)));
        int most = 0;
        // Sampled whenever a request arrives, which is when the number of open loads can have just
        // grown.
        connect(&env->backend, &FakeBackend::requestReceived, this,
                [&most] { most = std::max(most, ContactEngagementChip::loadsInFlight()); });
        // The card stays hidden while it is filled, so all fifty chips ask for a slot together
        // when it is shown.
        QWidget* card = row();
        QList<ContactEngagementChip*> chips;
        for (int i = 0; i < 50; ++i)
            chips << new ContactEngagementChip(u"SC1"_s, u"p%1@x.com"_s.arg(i), card);
        card->show();
        QTRY_VERIFY_WITH_TIMEOUT(
            std::all_of(chips.begin(), chips.end(), [](auto* c) { return c->engagement(); }), 10000);
        QVERIFY(most <= ContactEngagementChip::kMaxInFlight);
        // Guards the check above, which would also pass if nothing had ever been sampled.
        QVERIFY(most >= 1);
        QCOMPARE(env->backend.count("GET", u"/engagement/contact"_s), 50);
        // The counter is shared by all chips, so a slot that was not given back would slow or
        // block later loads, even in other tests.
        QCOMPARE(ContactEngagementChip::loadsInFlight(), 0);
    }

    void aChipInAHiddenCardWaitsUntilShown() {
        env->backend.onJson("GET", u"/engagement/contact"_s, QJsonObject{{u"openCount"_s, 1}});
        QWidget* card = row();
        card->hide();
        // The chip sits two levels down and its direct parent was never hidden explicitly, so it
        // has to respect a hidden ancestor. Showing the card shows this inner row with it.
        QWidget* inner = row(card);
        auto* chip = new ContactEngagementChip(u"SC1"_s, u"a@x.com"_s, inner);
        QCoreApplication::processEvents();
        QCOMPARE(env->backend.count("GET", u"/engagement/contact"_s), 0);
        QSignalSpy loaded(chip, &ContactEngagementChip::loaded);
        card->show();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(env->backend.count("GET", u"/engagement/contact"_s), 1);
    }

    void aLeadScoreAloneIsAnEmptySheet() {
        env->backend.onJson("GET", u"/engagement/contact"_s, QJsonObject{{u"leadScore"_s, 80}});
        ContactEngagementSheet* sheet = openSheet();
        QVERIFY(sheet);
        // The sheet follows the chip's rule: a score without any mail activity counts as empty, so
        // neither tiles nor a timeline appear.
        QCOMPARE(sheet->stateView()->face(), StateFace::empty);
        QVERIFY(labelTexts(sheet).contains(u"No email engagement recorded for this contact yet."_s));
        QVERIFY(!sheet->findChild<QWidget*>(u"scoreTiles"_s));
        QCOMPARE(sheet->heightFraction(), 0.6);
        sheet->reject();
    }

    void theSheetShowsTilesAndTheTimelineAsPlainText() {
        // One event per case: 0 is a non-unique open with markup in its campaign, 1 a click on a
        // web address, 2 a click with an empty address, 3 a click on a file address, and 4 a
        // bounce with markup in its reason and address.
        const QJsonArray events{
            QJsonObject{{u"eventType"_s, u"open"_s}, {u"isUnique"_s, false}, {u"campaign"_s, u"<b>x</b>"_s}},
            QJsonObject{{u"eventType"_s, u"click"_s}, {u"url"_s, u"https://example.com/p?a=1&b=2"_s}},
            QJsonObject{{u"eventType"_s, u"click"_s}, {u"url"_s, u""_s}},
            QJsonObject{{u"eventType"_s, u"click"_s}, {u"url"_s, u"file:///etc/passwd"_s}},
            QJsonObject{
                {u"eventType"_s, u"bounce"_s}, {u"reason"_s, u"<b>x</b>"_s}, {u"url"_s, u"<b>x</b>"_s}}};
        env->backend.onJson("GET", u"/engagement/contact"_s,
                            QJsonObject{{u"openCount"_s, 3},
                                        {u"clickCount"_s, 1},
                                        {u"leadScore"_s, 42},
                                        {u"engagementScore"_s, 30},
                                        {u"lastEngagedAt"_s, u"2024-03-05T10:00:00Z"_s},
                                        {u"events"_s, events}});
        ContactEngagementSheet* sheet = openSheet();
        QVERIFY(sheet);
        const QStringList texts = labelTexts(sheet);
        QVERIFY(texts.contains(u"Last engaged: 2024-03-05"_s));
        // The summary leads the list; then one row per event, in the order sent.
        EngagementTimelineView* view = sheet->timeline();
        const QAbstractItemModel* model = view->model();
        // Checks the model's consistency from here on, and reports a breach as a failure of this
        // test.
        QAbstractItemModelTester tester(sheet->timelineModel(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);
        // One summary row and five event rows.
        QCOMPARE(model->rowCount(), 6);
        // The summary is a real widget set on row 0, so its tiles can be found as children. The
        // event rows are reached through model roles and rectangles instead.
        QVERIFY(view->indexWidget(model->index(0, 0))->findChild<QWidget*>(u"leadScoreTile"_s));
        // Maps an event's place in the reply to its row, past the summary: event 0 is row 1 and
        // event 4 is row 5.
        const auto row = [&](int event) {
            return model->index(EngagementTimelineModel::rowOfEvent(event), 0);
        };
        QCOMPARE(row(0).data(EngagementTimelineModel::TitleRole).toString(), u"Open"_s);
        QVERIFY(row(0).data(EngagementTimelineModel::LikelyBotRole).toBool());
        QVERIFY(!row(1).data(EngagementTimelineModel::LikelyBotRole).toBool());
        // The mark follows isUnique: event 0 sends false and has one, while event 1 leaves the
        // field out and has none. An empty rectangle means nothing is drawn there.
        QVERIFY(!view->botMarkRect(row(0).row()).isEmpty());
        QVERIFY(view->botMarkRect(row(1).row()).isEmpty());
        // Only the web address gets an open button, and it opens through the launcher.
        QVERIFY(view->openButtonRect(row(2).row()).isEmpty());
        QVERIFY(view->openButtonRect(row(3).row()).isEmpty());
        // The address is still shown as text; it just cannot be opened.
        QCOMPARE(row(3).data(EngagementTimelineModel::AddressTextRole).toString(), u"file:///etc/passwd"_s);
        const QRect open = view->openButtonRect(row(1).row());
        QVERIFY(!open.isEmpty());
        // Escaped for plain show.
        QVERIFY(tipAt(view, open.center()).contains(u"Open https://example.com/p?a=1&amp;b=2"_s));
        QVERIFY(tipAt(view, view->botMarkRect(row(0).row()).center())
                    .contains(u"Likely automated (non-unique / bot/proxy) — not a human"_s));
        // The button is an area of the row, not a widget, so the click goes to the viewport at the
        // button's centre.
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, open.center());
        QCOMPARE(launcher.opened, QList<QUrl>{QUrl(u"https://example.com/p?a=1&b=2"_s)});
        // Markup in outside text is painted as written, and its row reads it as written.
        QVERIFY(row(4).data(Qt::DisplayRole).toString().contains(u"<b>x</b>"_s));
        QVERIFY(row(0).data(Qt::AccessibleTextRole).toString().contains(u"<b>x</b>"_s));
        QCOMPARE(row(4).data(EngagementTimelineModel::AddressTextRole).toString(), u"<b>x</b>"_s);

        // The lead-score tile explains with the sheet's figures.
        QWidget* leadTile = sheet->findChild<QWidget*>(u"leadScoreTile"_s);
        QVERIFY(leadTile);
        QTest::mouseClick(leadTile, Qt::LeftButton);
        // Searched from the window, since the dialog may be parented to the sheet or to the window
        // itself.
        auto* explainer = EngagementEnv::waitForDialog<LeadScoreExplainerDialog>(env->window.get());
        QVERIFY(explainer);
        LeadScoreInfo expected;
        expected.leadScore = 42;
        expected.engagementScore = 30;
        expected.opens = 3;
        expected.clicks = 1;
        expected.lastEngagedAt = u"2024-03-05T10:00:00Z"_s;
        // Every figure comes from the one reply above: score 42, engagement 30, three opens, one
        // click and the last date. Opening the explainer needs no values of its own.
        QVERIFY(explainer->info() == expected);
        explainer->accept();
        sheet->reject();
    }

    // "Retry" (after a failure, or once more) asks again and shows what the new reply holds, the
    // summary too when the events are the same.
    void aSecondLoadShowsTheNewFigures() {
        // Both replies carry the same event and differ only in the open count, so a refresh that
        // compared events alone would leave the old summary in place.
        const QJsonArray events{QJsonObject{{u"eventType"_s, u"open"_s}}};
        env->backend.onJson("GET", u"/engagement/contact"_s,
                            QJsonObject{{u"openCount"_s, 1}, {u"events"_s, events}});
        ContactEngagementSheet* sheet = openSheet();
        QVERIFY(sheet);
        QWidget* summary = sheet->timeline()->indexWidget(sheet->timelineModel()->index(0));
        // contains() on a string list matches whole entries, so the trailing space is part of the
        // label text.
        QVERIFY(summary && labelTexts(summary).contains(u"1 "_s));
        env->backend.onJson("GET", u"/engagement/contact"_s,
                            QJsonObject{{u"openCount"_s, 5}, {u"events"_s, events}});
        QSignalSpy loaded(sheet, &ContactEngagementSheet::loadFinished);
        sheet->load();
        QVERIFY(loaded.wait(5000));
        // Looked up again because the reload may have replaced the summary widget, which would
        // leave the earlier pointer dangling.
        summary = sheet->timeline()->indexWidget(sheet->timelineModel()->index(0));
        QVERIFY(summary && labelTexts(summary).contains(u"5 "_s));
        // The summary and one event: the second load replaces the rows and does not add to them.
        QCOMPARE(sheet->timelineModel()->rowCount(), 2);
        sheet->reject();
    }

    void seeEverythingClosesTheSheetAndOpensTheContact() {
        env->backend.onJson("GET", u"/engagement/contact"_s, QJsonObject{{u"openCount"_s, 1}});
        // A QPointer turns null if closing deletes the sheet, so the check after the click accepts
        // either a deleted sheet or a hidden one.
        QPointer<ContactEngagementSheet> sheet = openSheet(u"ann@x.com"_s);
        QVERIFY(sheet);
        sheet->seeEverythingButton()->click();
        QTRY_VERIFY(!sheet || !sheet->isVisible());
        // The environment records an opening only if the navigator can be found from the calling
        // widget, so this also shows that the call came from a widget still attached to the
        // window.
        QCOMPARE(env->opened.size(), 1);
        QCOMPARE(env->opened[0].email, u"ann@x.com"_s);
        // No particular tab is asked for.
        QCOMPARE(env->opened[0].tab, QString());
    }

    // Both web schemes pass. The rest fail for different reasons: no text, a scheme that is not a
    // web one, or no scheme at all.
    void onlyAbsoluteWebAddressesAreLaunchable_data() {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("launchable");
        QTest::newRow("https") << u"https://x.com/a?b=1"_s << true;
        QTest::newRow("http") << u"http://x.com"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("file") << u"file:///etc/passwd"_s << false;
        QTest::newRow("javascript") << u"javascript:alert(1)"_s << false;
        QTest::newRow("custom scheme") << u"myapp://open"_s << false;
        QTest::newRow("relative") << u"/path"_s << false;
    }
    void onlyAbsoluteWebAddressesAreLaunchable() {
        QFETCH(QString, address);
        QFETCH(bool, launchable);
        // An address that must not be opened comes back as an empty optional, not as an invalid
        // QUrl.
        QCOMPARE(ContactEngagementSheet::launchableUrl(address).has_value(), launchable);
    }
};

// The tests create widgets, so main() has to set up a QApplication before the class runs.
QTEST_MAIN(TstEngagementChip)
#include "tst_engagement_chip.moc"
