// The update views on the offscreen platform, driven by the real service on the fake platform:
// the strip, the forced dialog, the test-build badge and the version toggle with its hidden
// switch. With KELVANTO_SCREENSHOT_DIR set, it also saves screenshots in light and dark.
#include "await_task.h"
#include "update_test_env.h"

#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_update_checker/test_build_toggle.h"
#include "velmora_update_checker/update_banner.h"
#include "velmora_update_checker/update_platform.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>
#include <QWindow>

using namespace kelvanto;
using namespace kelvanto::test;
using velmora::UpdateService;
using velmora::UpdateStatus;

namespace {
// Served path and advertised URL share this constant: installerHeldAt42() registers the reply
// under it and installerUrl() builds the address from it, so changing one side alone would turn
// the download into a miss.
const QByteArray kInstallerPathUpdateViews = "/downloads/kelvanto-setup.exe";

// The tests hold no pointer to a forced dialog, so it is looked up among the application's
// top-level widgets. Hidden dialogs are left out, which makes the list size a count of what the
// user sees.
QList<velmora::ForcedUpdateDialog*> forcedDialogs() {
    QList<velmora::ForcedUpdateDialog*> found;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* d = qobject_cast<velmora::ForcedUpdateDialog*>(w); d && d->isVisible()) found.append(d);
    return found;
}

// The window every route sits in, reduced to what the views need: a snack-bar host, the banner,
// the badge and a page.
struct Frame {
    // Held by value, so its destructor deletes the child widgets the three raw pointers below
    // refer to. Those pointers must not be used once the Frame has gone.
    QWidget window;
    velmora::UpdateBanner* banner;
    velmora::TestBuildBadge* badge;
    QWidget* page;
    Frame() {
        window.resize(720, 480);
        auto* column = new QVBoxLayout(&window);
        // Zero margins and spacing let the strip reach the window's edges: strips() compares the
        // bar's width with the window's, and badgeMarksTestBuilds() expects the badge at x = 0.
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        banner = new velmora::UpdateBanner(&window);
        column->addWidget(banner);
        badge = new velmora::TestBuildBadge(&window);
        // badgeMarksTestBuilds() reads these numbers back: the label must sit at (8, 2) inside the
        // badge while the badge itself starts at the window's left edge.
        badge->setContentsMargins(8, 2, 8, 2);
        column->addWidget(badge, 0, Qt::AlignLeft);
        page = new QWidget(&window);
        // Stretch 1 gives the page the height the banner and badge leave over, so it moves down
        // when one of them appears.
        column->addWidget(page, 1);
        // The tests reach this host through SnackBarHost::find(), both from the window and from a
        // widget deep inside it.
        velmora::SnackBarHost::install(&window);
        window.show();
    }
};

// Resizes the widget and switches the theme for each picture, then puts both back, so checks that
// follow a call still see the state they had. Without the environment variable it returns before
// touching anything.
void shoot(QWidget* widget, const QString& name) {
    const QString dir = qEnvironmentVariable("KELVANTO_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    auto& themes = velmora::VelmoraThemeService::instance();
    // The theme service is one shared instance, so a mode left behind would carry over into later
    // tests.
    const velmora::VelmoraThemeMode before = themes.mode();
    const QSize wide = widget->size();
    // Windows also at a narrow width; dialogs keep their own size.
    QList<QSize> sizes = {wide};
    // A 720×480 window gives four pictures, light and dark at 720 and at 380 wide; a dialog gives
    // two. The file name carries the requested width.
    if (!qobject_cast<QDialog*>(widget)) sizes.append(QSize(380, wide.height()));
    for (const QSize& size : sizes) {
        widget->resize(size);
        for (auto mode : {velmora::VelmoraThemeMode::light, velmora::VelmoraThemeMode::dark}) {
            themes.setMode(mode);
            // Pending restyle and layout events have to be delivered before the grab, or the
            // picture could still show the previous theme or size.
            QCoreApplication::processEvents();
            widget->grab().save(dir + QLatin1Char('/') + name + QLatin1Char('-') +
                                velmora::themeModeName(mode) + QLatin1Char('-') +
                                QString::number(size.width()) + QStringLiteral(".png"));
        }
    }
    widget->resize(wide);
    themes.setMode(before);
}
}  // namespace

// Each test gets its own UpdateTestEnv from init(). The Frames are locals of the test functions,
// so the views are destroyed before cleanup() drops the environment they were fed from.
class TestUpdateViews : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateTestEnv> env;

    // The minimum build picks the view: the tests pass 0 to get the strip and 20, the offered
    // build itself, to get the forced dialog. The status is windowsUpdate in both cases. A failing
    // QCOMPARE here returns from this helper, not from the test that called it.
    void offer(int minBuild, const QByteArray& installer) {
        env->server->on(kProductionManifest, ScriptedReply::json(manifest("1.5.0", 20, minBuild, installer)));
        awaitTask(env->service().init());
        QCOMPARE(env->service().status(), UpdateStatus::windowsUpdate);
    }
    // Reads the manifest again after the test changed it.
    void recheck() { awaitTask(env->service().setTestBuildsEnabled(env->service().testBuildsEnabled())); }
    // Asks the running server for the full address, so it has to be called after init() has made
    // this test's environment. The encoded form is what manifest() takes as its installer
    // argument.
    QByteArray installerUrl() const { return env->server->url(kInstallerPathUpdateViews).toEncoded(); }
    // An installer whose download stops at 42 % until released.
    void installerHeldAt42() {
        // 1000 bytes in total with a stop after 420 gives 420 / 1000 = 42 %. The body is plain
        // filler; the JSON helper only serves to build the reply.
        ScriptedReply reply = ScriptedReply::json(QByteArray(1000, 'x'));
        reply.holdAfter = 420;
        env->server->on(kInstallerPathUpdateViews, reply);
    }

private slots:
    // Qt Test runs this once, before the first test, so the theme is set up before a view is
    // built.
    void initTestCase() { velmora::VelmoraThemeService::instance().init(); }
    void init() { env = std::make_unique<UpdateTestEnv>(); }
    void cleanup() {
        // The environment goes first, then dialogs still on screen are deleted; one left over
        // would be counted by the next test's forcedDialogs() checks. The loop walks a returned
        // list of pointers, so deleting dialogs does not disturb it.
        env.reset();
        for (velmora::ForcedUpdateDialog* d : forcedDialogs()) delete d;
    }

    // A build that should update itself and cannot (made without its publisher) says so once on
    // screen, not only when it was configured; the next start of the same version says nothing.
    void anUnpinnedBuildSaysSoOnce() {
        // Set before init(), so the service already finds a platform that cannot install, and the
        // reason why, at its first start.
        env->platform->installs = false;
        env->platform->problem = velmora::kUnpinnedBuildText;
        {
            // The inner scope destroys this window before the next start, so the second Frame
            // begins with a snack-bar host of its own.
            Frame f;
            QVERIFY(QTest::qWaitForWindowExposed(&f.window));
            awaitTask(env->service().init());
            QTRY_COMPARE(velmora::SnackBarHost::find(&f.window)->currentText(), velmora::kUnpinnedBuildText);
            // Showing the notice uses it up: once the text is on screen the service has none left
            // to hand out.
            QVERIFY(env->service().setupNotice().isEmpty());
            // A build that cannot install does not even ask the server for a manifest, and so
            // offers no strip either.
            QVERIFY(env->server->requests.isEmpty());
            QVERIFY(!f.banner->bar());
        }
        // What the first start remembered about the notice has to outlast apply(), because the
        // same version must now stay silent.
        env->apply();  // the next start
        Frame again;
        QVERIFY(QTest::qWaitForWindowExposed(&again.window));
        awaitTask(env->service().init());
        QVERIFY(env->service().setupNotice().isEmpty());
        QVERIFY(!velmora::SnackBarHost::find(&again.window)->isShowing());
        // A new version says it once more.
        env->platform->versionText = QStringLiteral("1.6.0");
        // The window from the second start stays open this time, so its existing views have to
        // pick up the notice after apply().
        env->apply();
        awaitTask(env->service().init());
        QTRY_COMPARE(velmora::SnackBarHost::find(&again.window)->currentText(), velmora::kUnpinnedBuildText);
    }

    void upToDateShowsNothing() {
        // No init() is called here, so this is how the views look before the test has asked for a
        // check. A height of 0 means the banner takes no room from the page.
        Frame f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        QVERIFY(!f.banner->bar());
        QCOMPARE(f.banner->height(), 0);
        QVERIFY(!f.badge->isVisible());
    }

    void strips_data() {
        QTest::addColumn<QByteArray>("installer");  // empty: the attempt fails
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("action");
        QTest::addColumn<QColor>("colour");
        // This URL is never fetched: strips() presses the button only in the row with an empty
        // installer. The leading FF of the colours is full opacity, followed by red, green and
        // blue.
        QTest::newRow("offer") << QByteArray("https://127.0.0.1:9/x.exe")
                               << QStringLiteral("A new version is available to install.")
                               << QStringLiteral("Update") << QColor(0xFF1565C0u);
        QTest::newRow("error") << QByteArray()
                               << QStringLiteral("This release has no Windows installer URL set.")
                               << QStringLiteral("Retry") << QColor(0xFFC62828u);
    }
    void strips() {
        QFETCH(QByteArray, installer);
        QFETCH(QString, message);
        QFETCH(QString, action);
        QFETCH(QColor, colour);
        Frame f;
        // The Frame exists before the offer arrives, so the strip has to appear through the banner
        // following the service, not through its construction.
        offer(0, installer);
        // The red strip is reached by way of the blue one: the offer comes first, and pressing its
        // button fails because the manifest names no installer.
        if (installer.isEmpty()) {
            QVERIFY(f.banner->bar());
            QTest::mouseClick(f.banner->bar()->actionButton(), Qt::LeftButton);
            QTRY_VERIFY(env->service().error().has_value());
        }
        // Fetched after the failed attempt, so the checks below read the bar the banner shows now
        // and not one taken before the click.
        velmora::BannerBar* bar = f.banner->bar();
        QVERIFY(bar);
        QTRY_VERIFY(bar->isVisible());
        QCOMPARE(bar->messageLabel()->text(), message);
        QCOMPARE(bar->actionButton()->text(), action);
        QVERIFY(bar->actionButton()->isVisible());
        // A pixel three in from the corner lies clear of the text and the button, so it shows the
        // strip's background.
        QCOMPARE(bar->grab().toImage().pixelColor(3, 3), colour);
        QTRY_COMPARE(bar->width(), f.window.width());
        shoot(&f.window, installer.isEmpty() ? QStringLiteral("strip-red") : QStringLiteral("strip-blue"));
    }

    // 0% from the moment the download starts until the first report, then whole percentages.
    void stripShowsDownloadProgress() {
        Frame f;
        installerHeldAt42();
        offer(0, installerUrl());
        // The spy must exist before the click, or a reply held early would go unnoticed and the
        // wait below would time out.
        QSignalSpy held(env->server.get(), &ReleaseServer::replyHeld);
        QTest::mouseClick(f.banner->bar()->actionButton(), Qt::LeftButton);
        velmora::BannerBar* bar = f.banner->bar();
        // Read straight after the click without waiting, so the switch from button to 0% has to
        // happen within the click itself.
        QVERIFY(!bar->actionButton()->isVisible());
        QCOMPARE(bar->percentLabel()->text(), QStringLiteral("0%"));
        QVERIFY(held.wait());
        // The server holding its reply does not mean the client has read the 420 bytes yet, so the
        // label is polled.
        QTRY_COMPARE(bar->percentLabel()->text(), QStringLiteral("42%"));
        QVERIFY(bar->percentLabel()->isVisible());
        shoot(&f.window, QStringLiteral("strip-download"));
        env->server->releaseHeld();
        // Once progress is gone the strip shows its button again, so the user can start another
        // attempt.
        QTRY_VERIFY(!env->service().progress());
        QVERIFY(bar->actionButton()->isVisible());
    }

    void forcedDialogBlocksAndExplains() {
        Frame f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        // Minimum build 20 makes the update mandatory, and the empty installer makes the first
        // attempt fail further down.
        offer(20, QByteArray());
        QTRY_COMPARE(forcedDialogs().size(), 1);
        QVERIFY(!f.banner->bar());
        // Repeated refreshes must find the dialog already open instead of stacking a second one on
        // it.
        for (int i = 0; i < 10; ++i) f.banner->refresh();
        QCoreApplication::processEvents();
        QCOMPARE(forcedDialogs().size(), 1);
        velmora::ForcedUpdateDialog* dialog = forcedDialogs().constFirst();
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Update required"));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowCloseButtonHint));

        // Neither Escape nor a click on the program behind it closes it.
        QTest::keyClick(dialog, Qt::Key_Escape);
        QTest::mouseClick(f.page, Qt::LeftButton);
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());

        // A failed attempt says why, as plain text.
        QVERIFY(!dialog->errorLabel()->isVisible());
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        QTRY_VERIFY(dialog->errorLabel()->isVisible());
        QCOMPARE(dialog->errorLabel()->text(),
                 QStringLiteral("This release has no Windows installer URL set."));
        // The text format is pinned so that markup inside an error message would be shown
        // literally and not rendered.
        QCOMPARE(dialog->errorLabel()->textFormat(), Qt::PlainText);
        QVERIFY(dialog->updateButton()->isVisible());
        shoot(dialog, QStringLiteral("forced-error"));

        // The next attempt clears it and shows the download instead of the button.
        installerHeldAt42();
        // The minimum build stays at 20, so the update remains mandatory; what changes is that an
        // installer can now be fetched. The dialog opened earlier is used again below, so it has
        // to survive the recheck.
        env->server->on(kProductionManifest, ScriptedReply::json(manifest("1.5.0", 20, 20, installerUrl())));
        recheck();
        QSignalSpy held(env->server.get(), &ReleaseServer::replyHeld);
        QTest::mouseClick(dialog->updateButton(), Qt::LeftButton);
        // Checked before waiting for the download: the old error has to go when the attempt
        // starts, not when it ends.
        QVERIFY(!dialog->errorLabel()->isVisible());
        QVERIFY(held.wait());
        QTRY_COMPARE(dialog->downloadingLabel()->text(), QStringLiteral("Downloading… 42%"));
        QVERIFY(!dialog->updateButton()->isVisible());
        shoot(dialog, QStringLiteral("forced-download"));
        env->server->releaseHeld();
        QTRY_VERIFY(!env->service().progress());
        // The end of the download must neither close the dialog, nor open another, nor swap it for
        // the strip.
        QCOMPARE(forcedDialogs().size(), 1);
        QVERIFY(!f.banner->bar());
    }

    // The window system's close (Alt+F4, logging off) ends the program in order instead of
    // revealing the unsupported program behind the dialog.
    void windowSystemCloseEndsTheProgram() {
        Frame f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        offer(20, installerUrl());
        QTRY_COMPARE(forcedDialogs().size(), 1);
        velmora::ForcedUpdateDialog* dialog = forcedDialogs().constFirst();
        QVERIFY(dialog->windowHandle());
        // Closing the QWindow takes the route of a close request from the system, which Escape and
        // clicks do not use.
        dialog->windowHandle()->close();  // as the window system asks
        QCoreApplication::processEvents();
        QVERIFY(dialog->isVisible());
        // The fake platform records the exit code, so the test keeps running; exactly one exit
        // with code 0 is expected while the dialog still covers the program.
        QCOMPARE(env->platform->exits, QList<int>{0});
    }

    void badgeMarksTestBuilds() {
        Frame f;
        // Running build 21 is ahead of production's build 20 at the same version 1.4.0, and that
        // is what makes it a test build.
        env->platform->buildText = QStringLiteral("21");
        env->server->on(kProductionManifest, ScriptedReply::json(manifest("1.4.0", 20)));
        env->platform->versionText = QStringLiteral("1.4.0");
        awaitTask(env->service().init());
        QVERIFY(env->service().runningTestBuild());
        QTRY_VERIFY(f.badge->isVisible());
        QCOMPARE(f.badge->label()->text(), QStringLiteral("TEST BUILD"));
        QCOMPARE(f.badge->geometry().left(), 0);
        QCOMPARE(f.badge->label()->geometry().topLeft(), QPoint(8, 2));
        // The badge has a row of its own above the page and must not overlap it.
        QVERIFY(f.badge->geometry().bottom() < f.page->geometry().top());
        // The middle of the top edge is read, away from the corners, so the pixel belongs to the
        // label's outline.
        QCOMPARE(f.badge->label()->grab().toImage().pixelColor(f.badge->label()->width() / 2, 0),
                 QColor(0xFFF59E0Bu));
        shoot(&f.window, QStringLiteral("badge"));
    }

    void versionLine_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("known") << QStringLiteral("1.4.0") << QStringLiteral("13")
                               << QStringLiteral("Version 1.4.0 (Build 13)");
        QTest::newRow("unknown") << QString() << QString() << QStringLiteral("Version");
    }
    void versionLine() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, line);
        env->platform->versionText = version;
        env->platform->buildText = build;
        // The argument is the number of taps that unlocks the switch. The platform texts are set
        // before this, since the toggle asks for them on its own.
        velmora::TestBuildToggle toggle(5);
        // The version arrives later, so a placeholder stands in at first. With both texts empty
        // the line ends up as the bare word "Version", without empty brackets.
        QCOMPARE(toggle.versionLabel()->text(), QStringLiteral("Version …"));
        QTRY_COMPARE(toggle.versionLabel()->text(), line);
    }

    // Taps 1–5 on the version line: nothing, nothing, two left, one left, unlocked, each hint
    // replacing the one before; the list then scrolls the switch into view and a sixth tap does
    // nothing.
    void tapsUnlockTheSwitch() {
        // This is a static setting that would reach later tests, so the last line of the test sets
        // it back to 1.
        velmora::SnackBarHost::setTimeScaleForTests(1000);  // hints stay up while they are read
        Frame f;
        auto* scroll = new QScrollArea(f.page);
        (new QVBoxLayout(f.page))->addWidget(scroll);
        auto* list = new QWidget();
        auto* column = new QVBoxLayout(list);
        auto* filler = new QWidget(list);
        // 900 pixels is taller than the whole 480-pixel window, so the toggle starts below the
        // visible part of the list and has to be scrolled to.
        filler->setFixedHeight(900);
        column->addWidget(filler);
        auto* toggle = new velmora::TestBuildToggle(5, list);
        column->addWidget(toggle);
        scroll->setWidget(list);
        scroll->setWidgetResizable(true);
        QVERIFY(QTest::qWaitForWindowExposed(&f.window));
        velmora::SnackBarHost* snacks = velmora::SnackBarHost::find(toggle);
        QVERIFY(snacks);
        QWidget* switchRow = toggle->findChild<QWidget*>(QStringLiteral("testBuildSwitchRow"));

        // One entry per tap, empty where no hint is due. With five taps needed, the third leaves 5
        // − 3 = 2, the fourth leaves 1 and the fifth unlocks.
        const QStringList hints = {QString(), QString(), QStringLiteral("2 more taps…"),
                                   QStringLiteral("1 more tap…"),
                                   QStringLiteral("Test builds option unlocked")};
        for (const QString& hint : hints) {
            // Checked before each tap, the fifth included, so four taps must not be enough to
            // reveal the switch.
            QVERIFY(!switchRow->isVisible());
            QTest::mouseClick(toggle->versionLabel(), Qt::LeftButton);
            QCOMPARE(snacks->isShowing(), !hint.isEmpty());
            if (hint.isEmpty()) continue;
            QCOMPARE(snacks->currentText(), hint);
            // Nothing may be waiting: hints that queued up would lag behind quick taps and show an
            // outdated count.
            QCOMPARE(snacks->waitingCount(), 0);
        }
        QVERIFY(toggle->isUnlocked());
        QTRY_VERIFY(switchRow->isVisible());
        // The whole toggle comes into view at the bottom edge of the list.
        QTRY_VERIFY(toggle->mapTo(scroll->viewport(), QPoint(0, toggle->height())).y() <=
                    scroll->viewport()->height());
        // Proves that the list really scrolled, and that the toggle is not in view merely because
        // everything fitted.
        QVERIFY(scroll->verticalScrollBar()->value() > 0);

        QTest::mouseClick(toggle->versionLabel(), Qt::LeftButton);
        // The counter stops at the unlocking number, so further taps neither count on nor bring a
        // new hint.
        QCOMPARE(toggle->taps(), 5);
        QCOMPARE(snacks->currentText(), QStringLiteral("Test builds option unlocked"));
        // Unlocking reveals the switch but does not turn test builds on.
        QVERIFY(!env->service().testBuildsEnabled());
        // Removes the hint so that it does not cover part of the screenshot.
        snacks->clear();
        shoot(&f.window, QStringLiteral("toggle-unlocked"));
        velmora::SnackBarHost::setTimeScaleForTests(1);
    }

    void switchShowsAtOnceWhenTestBuildsAreOn() {
        // Stands for a choice stored by an earlier run, so it has to be written before init(). The
        // toggle must then show its switch without a single tap.
        Preferences::setBool(QStringLiteral("velmora_receive_test_builds"), true);
        awaitTask(env->service().init());
        QWidget host;
        auto* toggle = new velmora::TestBuildToggle(5, &host);
        host.show();
        QVERIFY(toggle->isUnlocked());
        QVERIFY(toggle->toggle()->isVisible());
        QVERIFY(toggle->toggle()->isChecked());
    }

    // Turning the switch stores the choice and checks the test channel; it stays after turning off.
    void switchStoresTheChoiceAndChecks() {
        // The test channel carries build 15 against 13 on production, so reading the right
        // manifest makes a difference to the outcome.
        env->server->on(kProductionManifest, ScriptedReply::json(manifest("1.4.0", 13)));
        env->server->on(kTestManifest, ScriptedReply::json(manifest("1.4.0", 15)));
        awaitTask(env->service().init());
        QWidget host;
        auto* toggle = new velmora::TestBuildToggle(1, &host);
        host.show();
        toggle->tap();
        // Created after init() has finished, so the signal it waits for comes from the check the
        // switch starts.
        QSignalSpy checked(&env->service(), &UpdateService::checkFinished);

        QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
        // The choice has to be in force and stored right after the click, before the check it
        // starts has finished.
        QVERIFY(env->service().testBuildsEnabled());
        QVERIFY(Preferences::boolean(QStringLiteral("velmora_receive_test_builds")));
        QVERIFY(checked.wait());
        QCOMPARE(env->server->count(kTestManifest), 1);
        QCOMPARE(env->service().status(), UpdateStatus::windowsUpdate);

        QTest::mouseClick(toggle->toggle(), Qt::LeftButton);
        // The fallback is true, so a missing key would fail here: turning the switch off has to
        // store an explicit false.
        QVERIFY(!Preferences::boolean(QStringLiteral("velmora_receive_test_builds"), true));
        QVERIFY(!toggle->toggle()->isChecked());
        QVERIFY(toggle->toggle()->isVisible());
    }
};

QTEST_MAIN(TestUpdateViews)
#include "tst_update_views.moc"
