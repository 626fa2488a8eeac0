// The team settings screen against the fake backend and the error log screen over the real log:
// what a row shows, what a save sends (trimmed, null for empty, the key as one path segment), the
// entry icons and colours, copy, clear, live entries and the verbosity; the surplus credits run
// (cap, confirmation, refusals, result) and the group rows' texts.
#include "admin_env.h"

#include "core/widgets/state_view.h"
#include "features/admin/app_settings/app_settings_screen.h"
#include "features/admin/error_log/error_log_screen.h"
#include "features/admin/groups/manage_groups_screen.h"
#include "features/admin/hunter_surplus/hunter_surplus_screen.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"

#include <QClipboard>
#include <QFontInfo>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Builds one entry of the list the fake backend returns for `/settings`. The hint is fixed and
// carries tags, so a row built from it is given markup as data.
QJsonObject setting(const QString& key, const QJsonValue& value, const QString& label) {
    return {
        {u"key"_s, key}, {u"value"_s, value}, {u"label"_s, label}, {u"hint"_s, u"<b>Who gets a copy</b>"_s}};
}

// Reads the value through the widget tree, by object name. A missing row and a missing label both
// give an empty string, so comparing with a non-empty text also fails when the row was not built.
QString valueShown(AppSettingsScreen* screen, const QString& key) {
    QWidget* row = screen->row(key);
    auto* label = row ? row->findChild<QLabel*>(u"settingValue"_s) : nullptr;
    return label ? label->text() : QString();
}

}  // namespace

// A test here registers its replies first, then pushes a screen on `env->nav` and waits for the
// screen's own signal. A slot ending in `_data` fills the table for the slot of the same name,
// which then runs once per row.
class TstAdminTools : public QObject {
    Q_OBJECT

    std::unique_ptr<AdminEnv> env;

    // Shows a settings screen whose first load has finished, or returns null if that takes over
    // five seconds; callers check the pointer before using it. The navigator gets the screen, so
    // the tests do not delete it.
    AppSettingsScreen* openSettings(const QJsonArray& settings) {
        env->backend.onJson("GET", u"/settings"_s, QJsonObject{{u"settings"_s, settings}});
        // The PUT reply repeats the original list whatever was sent, so a reload shows the old
        // value again. The list is captured by value because the handler runs after this method
        // has returned.
        env->backend.handle("PUT", u"/settings/*"_s, [settings](const FakeRequest&) {
            return FakeReply::json(QJsonObject{{u"settings"_s, settings}});
        });
        auto* screen = new AppSettingsScreen();
        // The spy has to exist before the push, or the signal could pass unseen. `wait` looks for
        // a new emission, so this relies on the load finishing from the event loop and not inside
        // `push`.
        QSignalSpy loaded(screen, &AppSettingsScreen::loadFinished);
        env->nav->push(screen);
        if (!loaded.wait(5000)) return nullptr;
        // Forgets the opening GET, so a test can take `requests().first()` as the first request it
        // caused itself.
        env->backend.clearRequests();
        return screen;
    }

private slots:
    // Qt Test runs this before each data row too, so rows do not share a backend or a navigator.
    // If the check fails, the test function is skipped.
    void init() {
        env = std::make_unique<AdminEnv>();
        QVERIFY(env->start());
    }
    // Runs after a failed check as well. Dropping the old environment here means it is gone before
    // `init` builds the next one; assigning over it there would let the two overlap.
    void cleanup() { env.reset(); }

    // The answer is a QVariant because the dialog can yield two kinds: a string for entered text
    // and `false` for cancel. An empty string is therefore an answer, not a cancel, and is sent as
    // null.
    void savingSendsTheTrimmedValue_data() {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QJsonValue>("sent");  // undefined: nothing sent
        QTest::newRow("blanks around") << QVariant(u" abc "_s) << QJsonValue(u"abc"_s);
        QTest::newRow("empty clears") << QVariant(u""_s) << QJsonValue(QJsonValue::Null);
        QTest::newRow("cancel") << QVariant(false) << QJsonValue(QJsonValue::Undefined);
    }
    void savingSendsTheTrimmedValue() {
        QFETCH(QVariant, answer);
        QFETCH(QJsonValue, sent);
        // The stored value is three blanks, which the row has to treat like no value: it reads
        // "Not set" below.
        AppSettingsScreen* screen = openSettings({setting(u"crm_bcc"_s, u"   "_s, u"CRM copy address"_s)});
        QVERIFY(screen);
        QCOMPARE(valueShown(screen, u"crm_bcc"_s), u"Not set"_s);
        QSignalSpy saved(screen, &AppSettingsScreen::saveFinished);
        // Created after the opening load, so it records just the reload that follows a save.
        QSignalSpy loaded(screen, &AppSettingsScreen::loadFinished);
        // The answer has to be queued before the click, because the click is what opens the dialog
        // that uses it up.
        velmora::DialogAnswers::setNextAnswer(answer);
        QTest::mouseClick(screen->row(u"crm_bcc"_s), Qt::LeftButton);
        // The title shows that the dialog was really asked, so the empty request list means
        // cancelled and not "nothing happened". `qWait(0)` lets events already queued run first,
        // so a request started from one would be seen.
        if (sent.isUndefined()) {
            QCOMPARE(velmora::DialogAnswers::lastTitle(), u"CRM copy address"_s);
            QTest::qWait(0);
            QVERIFY(env->backend.requests().isEmpty());
            QVERIFY(env->snack().isEmpty());
            return;
        }
        QVERIFY(saved.wait(5000));
        // The first request is the PUT. For " abc " its body is {"value": "abc"}; for the empty
        // answer it is {"value": null}, with the key still present.
        QCOMPARE(env->backend.requests().first().json().toObject(), (QJsonObject{{u"value"_s, sent}}));
        QCOMPARE(env->snack(), u"CRM copy address saved"_s);
        QVERIFY(loaded.wait(5000));
        // Checked after the reload has finished, so both requests are in the list and their order
        // is fixed: the save, then one fresh read.
        QCOMPARE(env->sent(), (QStringList{u"PUT /settings/crm_bcc"_s, u"GET /settings"_s}));
    }

    // The key holds the characters that would change a URL's meaning if left as they are: slashes,
    // a `..` part and a question mark.
    void aKeyTravelsAsOneSegmentAndAFailureIsShown() {
        AppSettingsScreen* screen = openSettings({setting(u"crm/../x?y"_s, u"a@b.c"_s, u"Odd"_s)});
        QVERIFY(screen);
        QCOMPARE(valueShown(screen, u"crm/../x?y"_s), u"a@b.c"_s);
        // Registered after `openSettings`, so this refusal takes the place of the accepting PUT
        // handler set up there.
        env->backend.onJson("PUT", u"/settings/*"_s, QJsonObject{{u"message"_s, u"read only"_s}}, 403);
        QSignalSpy saved(screen, &AppSettingsScreen::saveFinished);
        velmora::DialogAnswers::setNextAnswer(u"new"_s);
        // Calls the edit directly, with the same key, value and label the row was built from; the
        // queued answer "new" is what gets sent.
        screen->edit(AppSetting{u"crm/../x?y"_s, u"a@b.c"_s, u"Odd"_s, std::nullopt, std::nullopt});
        QVERIFY(saved.wait(5000));
        // Exactly one request: a refused save is not followed by a reload.
        QCOMPARE(env->backend.requests().size(), 1);
        // In the raw path "/" becomes %2F and "?" becomes %3F while the dots stay, so the key is
        // one segment after `/settings/`. Decoding it gives the key back unchanged, which the next
        // check confirms.
        QCOMPARE(env->backend.requests().first().path, u"/settings/crm%2F..%2Fx%3Fy"_s);
        QCOMPARE(env->backend.requests().first().decodedPath, u"/settings/crm/../x?y"_s);
        // Refused: said in plain words, and the value shown goes back.
        QCOMPARE(env->snack(), u"Couldn’t save Odd: read only."_s);
        QCOMPARE(valueShown(screen, u"crm/../x?y"_s), u"a@b.c"_s);
    }

    // `loadFinished` also comes for a load that failed, which is why one spy serves both the
    // failure and the retry: each `wait` takes the next emission.
    void aFailedLoadOffersRetry() {
        env->backend.onJson("GET", u"/settings"_s, QJsonObject{{u"message"_s, u"down"_s}}, 500);
        auto* screen = new AppSettingsScreen();
        QSignalSpy loaded(screen, &AppSettingsScreen::loadFinished);
        env->nav->push(screen);
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->stateView()->face(), StateFace::error);
        // The new reply must be in place before the click. An answered but empty list shows the
        // empty face, which differs from the error face of the 500 before.
        env->backend.onJson("GET", u"/settings"_s, QJsonObject{{u"settings"_s, QJsonArray{}}});
        screen->refreshButton()->click();
        QVERIFY(loaded.wait(5000));
        QCOMPARE(screen->stateView()->face(), StateFace::empty);
    }

    // The icon follows `handled` alone, while the alarm depends on the code too: a handled 404
    // stays quiet, a handled 503 alarms, and an unhandled entry alarms without a code.
    void entryIconsAndColours_data() {
        QTest::addColumn<bool>("handled");
        QTest::addColumn<int>("code");  // -1: none
        QTest::addColumn<QString>("icon");
        QTest::addColumn<bool>("alarming");
        QTest::addColumn<QString>("subtitleEnd");
        QTest::newRow("handled 404 is muted") << true << 404 << u"error_outline"_s << false << u"API · 404"_s;
        QTest::newRow("handled 503 alarms") << true << 503 << u"error_outline"_s << true << u"API · 503"_s;
        QTest::newRow("unhandled without a code") << false << -1 << u"warning_amber"_s << true << u"API"_s;
        QTest::newRow("a code of 0 is never shown") << true << 0 << u"error_outline"_s << false << u"API"_s;
    }
    void entryIconsAndColours() {
        QFETCH(bool, handled);
        QFETCH(int, code);
        QFETCH(QString, icon);
        QFETCH(bool, alarming);
        QFETCH(QString, subtitleEnd);
        ErrorEntry e;
        // Local time on purpose: the subtitle shows the clock time, so 9:05:07 has to read
        // "09:05:07" in whatever time zone the test runs.
        e.time = QDateTime(QDate(2026, 7, 1), QTime(9, 5, 7), Qt::LocalTime);
        e.source = u"API"_s;
        e.message = u"<b>x</b>"_s;
        e.handled = handled;
        // Minus one leaves the code unset, while 0 is stored as a real value. That keeps "no code"
        // and "code 0" apart, though both subtitles end in plain "API".
        if (code >= 0) e.statusCode = code;
        QCOMPARE(ErrorLogModel::iconName(e), icon);
        QCOMPARE(ErrorLogModel::isAlarming(e), alarming);
        QCOMPARE(ErrorLogModel::subtitle(e), u"09:05:07 · "_s + subtitleEnd);
    }

    // Two entries alike to the millisecond (a poller failing twice at once) are two entries:
    // opening one opens only that one, and it stays the one open when newer entries arrive.
    void entriesAlikeToTheMillisecondOpenOneAtATime() {
        // The two entries agree in time, source and message and differ in their detail, so an
        // identity built from those three fields would open both at once.
        ErrorEntry e;
        e.time = QDateTime(QDate(2026, 7, 1), QTime(9, 5, 7, 120), Qt::LocalTime);
        e.source = u"API"_s;
        e.message = u"Mailbox status"_s;
        e.detail = u"first"_s;
        ErrorEntry twin = e;
        twin.detail = u"second"_s;
        ErrorLogModel model;
        model.setEntries({twin, e});  // newest first
        // Row 1 is `e`, the older of the pair in the list's order; its twin in row 0 has to stay
        // closed.
        model.toggleExpanded(1);
        QVERIFY(model.index(1).data(ErrorLogModel::ExpandedRole).toBool());
        QVERIFY(!model.index(0).data(ErrorLogModel::ExpandedRole).toBool());
        QVERIFY(model.index(0).data(ErrorLogModel::KeyRole) != model.index(1).data(ErrorLogModel::KeyRole));
        ErrorEntry later = e;
        later.time = later.time.addSecs(60);
        // The newer entry takes row 0 and pushes `e` from row 1 to row 2. The open state has to
        // follow the entry's key: if it were kept by row number, `twin` would now be the open one.
        model.setEntries({later, twin, e});
        QVERIFY(model.index(2).data(ErrorLogModel::ExpandedRole).toBool());
        QVERIFY(!model.index(1).data(ErrorLogModel::ExpandedRole).toBool());
        QVERIFY(!model.index(0).data(ErrorLogModel::ExpandedRole).toBool());
    }

    void theLogScreenFollowsTheLog() {
        // The log is one object shared by the whole process, and the screen finds it without being
        // handed it. The first checks need it empty and at normal verbosity.
        ErrorLog& log = ErrorLog::instance();
        auto* screen = new ErrorLogScreen();
        env->nav->push(screen);
        QVERIFY(screen->showsEmptyText());
        QVERIFY(!screen->copyButton()->isEnabled());
        QVERIFY(!screen->clearButton()->isEnabled());
        QVERIFY(screen->verbosityButton(ErrorVerbosity::normal)->isChecked());

        // The row count is read right after these calls with no wait, so the model has to take in
        // a new entry within the `log` call itself.
        log.log(u"<i>first</i>"_s, u"detail line"_s, u"API"_s, 404);
        log.log(u"second"_s, std::nullopt, u"Uncaught"_s, std::nullopt, false);
        QVERIFY(!screen->showsEmptyText());
        QCOMPARE(screen->model()->rowCount(), 2);
        // The list is newest first: "second" is row 0 and the earlier entry row 1. The tags in the
        // first message must come back as they were logged.
        QCOMPARE(screen->model()->index(0).data().toString(), u"second"_s);
        QCOMPARE(screen->model()->index(1).data().toString(), u"<i>first</i>"_s);
        QVERIFY(!screen->model()->index(1).data(ErrorLogModel::ExpandedRole).toBool());
        // The click goes to the viewport, since that is the widget that receives a list view's
        // mouse events and the one `visualRect` is measured in.
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                          screen->list()->visualRect(screen->model()->index(1)).center());
        QVERIFY(screen->model()->index(1).data(ErrorLogModel::ExpandedRole).toBool());
        // The detail shows under the opened row as selectable monospace text.
        QLabel* detail = nullptr;
        // The label may appear some time after the click, so the condition is retried, and it
        // fetches the pointer afresh on each try. Later checks use this same `detail` pointer.
        QTRY_VERIFY((detail = screen->detailLabel(1)) && detail->isVisible());
        QCOMPARE(detail->text(), u"detail line"_s);
        QCOMPARE(detail->textFormat(), Qt::PlainText);
        QVERIFY(detail->textInteractionFlags().testFlag(Qt::TextSelectableByMouse));
        // QFontInfo describes the font actually in use, while QFont only holds what was asked for,
        // so this also fails if the request fell back to a proportional font.
        QVERIFY(QFontInfo(detail->font()).fixedPitch());
        // The label has to lie wholly inside its row and start below the top third: in a row 90
        // pixels high, more than 30 down. It compares the two rectangles directly, so both must be
        // in viewport coordinates.
        const auto underItsRow = [&](int row) {
            const QRect rowRect = screen->list()->visualRect(screen->model()->index(row));
            return rowRect.contains(detail->geometry()) && detail->y() > rowRect.top() + rowRect.height() / 3;
        };
        QVERIFY(underItsRow(1));
        QVERIFY(!screen->detailLabel(0));
        // Selecting in it does not close the entry.
        QTest::mouseClick(detail, Qt::LeftButton, {}, QPoint(4, 4));
        QVERIFY(screen->model()->index(1).data(ErrorLogModel::ExpandedRole).toBool());
        // A new entry (the mailbox poller logs one a minute while the backend is down) moves the
        // opened one down a row; it stays open, and nothing else opens.
        log.log(u"third"_s, std::nullopt, u"API"_s, 503);
        // With "third" in front, the opened entry has gone from row 1 to row 2.
        QCOMPARE(screen->model()->rowCount(), 3);
        QVERIFY(screen->model()->index(2).data(ErrorLogModel::ExpandedRole).toBool());
        QVERIFY(!screen->model()->index(1).data(ErrorLogModel::ExpandedRole).toBool());
        QVERIFY(!screen->model()->index(0).data(ErrorLogModel::ExpandedRole).toBool());
        // Its text went down with it, the same text a selection may be in.
        QTRY_VERIFY(screen->detailLabel(2) == detail && underItsRow(2));
        // The check above compares pointers: the label must be moved, not replaced, because a new
        // label would lose the selection made in the old one.
        QVERIFY(!screen->detailLabel(1));
        // Closed, it takes its text along.
        QTest::mouseClick(screen->list()->viewport(), Qt::LeftButton, {},
                          screen->list()->visualRect(screen->model()->index(2)).topLeft() + QPoint(30, 8));
        // That click was aimed near the row's top left corner, away from the detail text: a click
        // on the text leaves the entry open, as seen before.
        QVERIFY(!screen->model()->index(2).data(ErrorLogModel::ExpandedRole).toBool());
        QTRY_VERIFY(!screen->detailLabel(2));

        // Compared with the log's own text, so the copy holds what the log holds at this moment
        // and not a separate rendering by the screen.
        screen->copyButton()->click();
        QCOMPARE(QGuiApplication::clipboard()->text(), log.asText());
        QCOMPARE(env->snack(), u"Log copied"_s);

        // One click has two effects, both read at once: the running log changes its verbosity, and
        // the choice is stored in the preferences under its name.
        screen->verbosityButton(ErrorVerbosity::silent)->click();
        QCOMPARE(log.verbosity(), ErrorVerbosity::silent);
        QCOMPARE(Preferences::string(u"error_verbosity"_s), u"silent"_s);

        // Clearing goes through to the log itself. With no entries left, both buttons are disabled
        // again, as they were when the screen opened.
        screen->clearButton()->click();
        QVERIFY(log.entries().isEmpty());
        QVERIFY(screen->showsEmptyText());
        QVERIFY(!screen->copyButton()->isEnabled());
        QVERIFY(!screen->clearButton()->isEnabled());
    }

    // `refused` is needed because an empty `body` has two meanings: for a blank cap an empty
    // object is sent, for a refused one there is no request at all.
    void theCapIsReadStrictly_data() {
        QTest::addColumn<QString>("cap");
        QTest::addColumn<QJsonObject>("body");  // empty with `refused`: nothing sent
        QTest::addColumn<bool>("refused");
        QTest::newRow("blank") << u"  "_s << QJsonObject{} << false;
        QTest::newRow("forty") << u"40"_s << QJsonObject{{u"maxCredits"_s, 40}} << false;
        QTest::newRow("zero") << u"0"_s << QJsonObject{} << true;
        // Twenty-five digits do not fit a 64-bit integer, whose largest value has 19, so the
        // parser has to notice the overflow and not send a wrapped or cut number.
        QTest::newRow("25 digits") << u"1234567890123456789012345"_s << QJsonObject{} << true;
    }
    void theCapIsReadStrictly() {
        QFETCH(QString, cap);
        QFETCH(QJsonObject, body);
        QFETCH(bool, refused);
        env->backend.onJson("GET", u"/hunter/usage"_s,
                            QJsonObject{{u"remaining"_s, 250}, {u"resetDate"_s, u"2026-04-01"_s}});
        env->backend.onJson("POST", u"/hunter/spend-surplus"_s,
                            QJsonObject{{u"ran"_s, true},
                                        {u"reason"_s, u"<b>done</b>"_s},
                                        {u"creditsSpent"_s, 40},
                                        {u"emailsFound"_s, 3},
                                        {u"creditsRemaining"_s, 210}});
        auto* screen = new HunterSurplusScreen();
        QSignalSpy usage(screen, &HunterSurplusScreen::usageLoaded);
        env->nav->push(screen);
        QVERIFY(usage.wait(5000));
        QCOMPARE(screen->creditText(), u"250 credits remaining"_s);
        QCOMPARE(screen->renewsText(), u"Renews 1 Apr 2026"_s);
        // Drops the opening usage read, so the count of 1 at the end stands for the read made
        // after the run.
        env->backend.clearRequests();
        screen->capField()->setText(cap);
        QSignalSpy finished(screen, &HunterSurplusScreen::runFinished);
        velmora::DialogAnswers::setNextAnswer(true);
        screen->runButton()->click();
        // The refusal is checked straight after the click without waiting. No confirmation is
        // reached, so the queued `true` would be left over and has to be cleared before returning.
        if (refused) {
            QCOMPARE(env->snack(), u"Enter a whole number of credits, or leave the cap blank."_s);
            QVERIFY(env->backend.requests().isEmpty());
            velmora::DialogAnswers::clear();
            return;
        }
        QVERIFY(finished.wait(5000));
        QCOMPARE(velmora::DialogAnswers::lastTitle(), u"Spend surplus credits?"_s);
        // "40" is sent as the number 40, not as text; a blank cap leaves `maxCredits` out
        // altogether.
        QCOMPARE(env->backend.requests().first().json().toObject(), body);
        QVERIFY(screen->resultCard());
        QCOMPARE(screen->resultCard()->findChild<QLabel*>(u"resultTitle"_s)->text(), u"Run complete"_s);
        QTRY_COMPARE(env->backend.count("GET", u"/hunter/usage"_s), 1);  // the position is read again
    }

    // Covers the two ways one of the figures can be missing: without a cap the sentence falls back
    // on the remaining credits, and with a cap of 40 it does not need them.
    void theConfirmationText() {
        const QString first =
            u"This will use Hunter credits to look up missing contacts across your deals, leads "
            u"and watched companies.\n\n"_s;
        QCOMPARE(HunterSurplusScreen::confirmText(std::nullopt, 250),
                 first + u"Up to all remaining credits (about 250 remaining) may be spent. Continue?"_s);
        QCOMPARE(HunterSurplusScreen::confirmText(40, std::nullopt),
                 first + u"Up to 40 credits may be spent. Continue?"_s);
    }

    // The result's figures stand out in bold beside their labels, in the theme's own type (whose
    // text styles set a weight of their own).
    void theResultFiguresAreBold() {
        // Puts the theme in force before the screen is built, so the weights are checked against
        // the theme's own styles and not the platform's default font.
        velmora::VelmoraThemeService::instance().setMode(velmora::VelmoraThemeMode::light);
        env->backend.onJson("GET", u"/hunter/usage"_s, QJsonObject{{u"remaining"_s, 250}});
        env->backend.onJson("POST", u"/hunter/spend-surplus"_s,
                            QJsonObject{{u"ran"_s, true}, {u"creditsSpent"_s, 40}, {u"emailsFound"_s, 3}});
        auto* screen = new HunterSurplusScreen();
        QSignalSpy usage(screen, &HunterSurplusScreen::usageLoaded);
        env->nav->push(screen);
        QVERIFY(usage.wait(5000));
        QSignalSpy finished(screen, &HunterSurplusScreen::runFinished);
        velmora::DialogAnswers::setNextAnswer(true);
        screen->runButton()->click();
        QVERIFY(finished.wait(5000));
        QVERIFY(screen->resultCard());
        const QList<QLabel*> figures = screen->resultCard()->findChildren<QLabel*>(u"figure"_s);
        // Guards the loop below, which would pass without checking a thing if no label had this
        // name. The reply leaves out `reason` and `creditsRemaining`, and the card still has six
        // figures.
        QCOMPARE(figures.size(), 6);
        for (QLabel* figure : figures) {
            QTRY_VERIFY(figure->isVisible());
            QCOMPARE(figure->font().weight(), QFont::Bold);
            // Its label beside it stays in the body weight.
            auto* label = figure->parentWidget()->findChildren<QLabel*>().first();
            // `findChildren` returns the first label under the same parent; if that were the
            // figure itself, the weight check would be comparing the wrong widget.
            QVERIFY(label != figure);
            QCOMPARE(label->font().weight(), QFont::Normal);
        }
        // The application's style sheet outlives `env`, so it is emptied here for the tests that
        // follow.
        qApp->setStyleSheet(QString());
    }

    // A refused run says why, in the server's words; a run left without an answer says credits may
    // have been spent, never that it failed. Either way the credit position is read again.
    void runsRefusedOrUnansweredShowTheirTexts_data() {
        // The server's message is fitted into a sentence: its first letter is lowered and it ends
        // in one full stop, whether it had one ("Admin access is required.") or not ("broke").
        QTest::addColumn<int>("status");  // 0: no answer in time
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        QTest::newRow("402") << 402 << u"No Hunter credits left this month."_s
                             << u"Couldn’t run: no Hunter credits left this month."_s;
        QTest::newRow("401") << 401 << u"Admin access is required."_s
                             << u"Couldn’t run: admin access is required."_s;
        QTest::newRow("403") << 403 << u"Admin access is required."_s
                             << u"Couldn’t run: admin access is required."_s;
        QTest::newRow("500") << 500 << u"broke"_s << u"Couldn’t run: broke."_s;
        QTest::newRow("no answer in time")
            << 0 << u"broke"_s << u"No answer from the server in time: credits may have been spent."_s;
    }
    void runsRefusedOrUnansweredShowTheirTexts() {
        QFETCH(int, status);
        QFETCH(QString, message);
        QFETCH(QString, text);
        // Cuts the wait for a run's answer to 300 ms, well inside the five seconds given to
        // `finished`, so the unanswered row ends by the screen's own timeout.
        env->companies->setSurplusReceiveTimeout(std::chrono::milliseconds(300));
        env->backend.onJson("GET", u"/hunter/usage"_s, QJsonObject{{u"message"_s, u"down"_s}}, 500);
        env->backend.onJson("POST", u"/hunter/spend-surplus"_s, QJsonObject{{u"message"_s, message}},
                            status ? status : 200);
        auto* screen = new HunterSurplusScreen();
        QSignalSpy usage(screen, &HunterSurplusScreen::usageLoaded);
        env->nav->push(screen);
        // `usageLoaded` is emitted for a failed read as well; the text below tells the two apart.
        QVERIFY(usage.wait(5000));
        QCOMPARE(screen->creditText(), u"Couldn’t read the credit position."_s);
        env->backend.onJson("GET", u"/hunter/usage"_s, QJsonObject{{u"remaining"_s, 180}});
        // Paused after the opening read and before the run, so the POST gets no reply. The 200
        // registered for that row is therefore not what the run's outcome rests on.
        if (!status) env->backend.pause();
        QSignalSpy finished(screen, &HunterSurplusScreen::runFinished);
        velmora::DialogAnswers::setNextAnswer(true);
        screen->runButton()->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(screen->errorText(), std::optional<QString>(text));
        QVERIFY(!screen->resultCard());
        QVERIFY(screen->runButton()->isEnabled());
        // The position is asked for again at once, and shown once the backend answers.
        QTRY_COMPARE(env->backend.count("GET", u"/hunter/usage"_s), 2);
        if (!status) env->backend.resume();
        QTRY_COMPARE(screen->creditText(), u"180 credits remaining"_s);
        // Checked again after the credit position has arrived: a good usage read must not wipe out
        // the message about the run.
        QCOMPARE(screen->errorText(), std::optional<QString>(text));
    }

    // `ran` being false is an answer, not an error: the card is shown, with its own title and
    // icon, and no error text is looked for.
    void aRunThatDidNotRunShowsTheInformationIcon() {
        env->backend.onJson("GET", u"/hunter/usage"_s, QJsonObject{{u"remaining"_s, 5}});
        env->backend.onJson(
            "POST", u"/hunter/spend-surplus"_s,
            QJsonObject{{u"ran"_s, false}, {u"reason"_s, u"Below the floor"_s}, {u"emailsFound"_s, 0}});
        auto* screen = new HunterSurplusScreen();
        QSignalSpy usage(screen, &HunterSurplusScreen::usageLoaded);
        env->nav->push(screen);
        QVERIFY(usage.wait(5000));
        QSignalSpy finished(screen, &HunterSurplusScreen::runFinished);
        velmora::DialogAnswers::setNextAnswer(true);
        screen->runButton()->click();
        QVERIFY(finished.wait(5000));
        QCOMPARE(screen->resultCard()->findChild<QLabel*>(u"resultTitle"_s)->text(), u"Didn’t run"_s);
        QCOMPARE(screen->resultCard()->findChild<velmora::IconLabel*>(u"resultIcon"_s)->iconName(),
                 u"info"_s);
        // A failed read after the run keeps the last figure.
        env->backend.onJson("GET", u"/hunter/usage"_s, QJsonObject{{u"message"_s, u"down"_s}}, 500);
        screen->refreshButton()->click();
        QVERIFY(usage.wait(5000));
        // The failed read does not replace the figure with the "Couldn’t read" text, which appears
        // when there is no earlier figure to keep.
        QTRY_COMPARE(screen->creditText(), u"5 credits remaining"_s);
    }

    // These texts come from static functions, so no screen or backend reply is needed. The counts
    // 1, 2 and 3 cover the singular and plural forms, and " · shared" is added after the count.
    void groupTexts() {
        Group one;
        one.name = u"Solo"_s;
        one.companyNumbers = {u"1"_s};
        Group shared;
        shared.shared = true;
        shared.companyNumbers = {u"1"_s, u"2"_s, u"3"_s};
        Group two;
        two.companyNumbers = {u"1"_s, u"2"_s};
        QCOMPARE(ManageGroupsScreen::groupSubtitle(one), u"1 company"_s);
        QCOMPARE(ManageGroupsScreen::groupSubtitle(shared), u"3 companies · shared"_s);
        QCOMPARE(ManageGroupsScreen::deleteQuestion(two),
                 u"The group is removed. Its 2 companies stay on the watch list."_s);
    }
};

// Supplies `main` with the QApplication that widgets need. The moc include after it is required
// because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TstAdminTools)
#include "tst_admin_tools.moc"
