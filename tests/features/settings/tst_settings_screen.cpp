// The settings screen's own choices, over a fake sign-in service: the theme and the hidden
// test-build switch behind the version line.
#include "await_task.h"
#include "settings_env.h"

#include "velmora_design/about_footer.h"
#include "velmora_update_checker/test_build_toggle.h"
#include "velmora_update_checker/update_service.h"

#include <QLabel>

using namespace kelvanto;
using namespace kelvanto::test;
using velmora::VelmoraThemeMode;
using velmora::VelmoraThemeService;

// Every case starts signed in, with the settings window open. The theme and update services are
// single instances shared by the whole process, so what a case changes there must be reset
// explicitly.
class TestSettingsScreen : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> env;
    // Set by init() for each case, and once more by testBuildChoiceOutlivesARestart() to stand for
    // a second visit.
    SettingsWindow shown;

private slots:
    // The order matters: the user is signed in and the theme service is started before the window
    // opens, so the screen is built from a known account and a newly started service.
    void init() {
        env = std::make_unique<AuthScreenEnv>();
        env->startFake();
        awaitTask(env->auth->signIn(env->email, QStringLiteral("secret-1")));
        VelmoraThemeService::resetForTests();
        VelmoraThemeService::instance().init();  // choices are stored from here on
        shown = SettingsWindow::open(*env);
    }
    void cleanup() {
        env.reset();
        VelmoraThemeService::resetForTests();
    }

    void themeChoiceSwitchesTheWholeProgram_data() {
        // The mode travels as an int, which spares the enum a metatype declaration; the test casts
        // it back.
        QTest::addColumn<int>("mode");
        QTest::newRow("light") << int(VelmoraThemeMode::light);
        QTest::newRow("dark") << int(VelmoraThemeMode::dark);
        QTest::newRow("classic") << int(VelmoraThemeMode::classic);
        QTest::newRow("highContrast") << int(VelmoraThemeMode::highContrast);
    }
    void themeChoiceSwitchesTheWholeProgram() {
        QFETCH(int, mode);
        const auto target = VelmoraThemeMode(mode);
        // Starting from a different mode makes the click a real change. For light the start is
        // dark, for the three others it is light.
        const auto other =
            target == VelmoraThemeMode::light ? VelmoraThemeMode::dark : VelmoraThemeMode::light;
        VelmoraThemeService& themes = VelmoraThemeService::instance();
        themes.setMode(other);
        QVERIFY(shown.screen->themeTile(other)->isChecked());

        clickTile(shown.screen->themeTile(target));
        QCOMPARE(themes.mode(), target);
        // The choice is stored as the mode's name, not as its number.
        QCOMPARE(Preferences::string(QStringLiteral("velmora_theme_mode")), velmora::themeModeName(target));
        // Walks through all four tiles, so a second tile left marked would be noticed as well.
        for (VelmoraThemeMode m : {VelmoraThemeMode::light, VelmoraThemeMode::dark, VelmoraThemeMode::classic,
                                   VelmoraThemeMode::highContrast})
            QCOMPARE(shown.screen->themeTile(m)->isChecked(), m == target);

        // A change made elsewhere moves the mark too.
        themes.setMode(other);
        QVERIFY(shown.screen->themeTile(other)->isChecked());
        QVERIFY(!shown.screen->themeTile(target)->isChecked());
    }

    void themeTilesShowTheirNames() {
        SettingsTile* tile = shown.screen->themeTile(VelmoraThemeMode::highContrast);
        QCOMPARE(tile->title(), QStringLiteral("High Contrast"));
        QCOMPARE(tile->subtitleLabel()->text(), QStringLiteral("Maximum contrast for accessibility"));
    }

    // The footer and the test-build line would each name the version: the screen shows it once.
    void versionIsShownOnce() {
        auto* footer = shown.screen->findChild<velmora::VelmoraAboutFooter*>();
        QVERIFY(footer);
        // The version arrives later than the window. Counting before that could miss a line the
        // footer had yet to show.
        QTRY_VERIFY(footer->version().has_value());
        // Only visible labels count, so a label may hold the version as long as it stays hidden.
        // The one line left must be the test-build line, since that is the one users tap.
        int lines = 0;
        for (QLabel* label : shown.screen->findChildren<QLabel*>())
            if (label->isVisible() && label->text().contains(QStringLiteral("Version"))) ++lines;
        QCOMPARE(lines, 1);
        QVERIFY(env->find<QLabel>(QStringLiteral("testBuildVersionLine"))->isVisible());
    }

    // A row clicked before a page was opened over the settings is not lit when the settings come
    // back; a row reached with Tab shows where the focus is.
    void aClickedRowIsNotLitWhenTheSettingsComeBack() {
        // Two rows of the same kind are compared, so the only difference between them is how each
        // got the focus.
        auto* clicked = env->find<SettingsTile>(QStringLiteral("themeTile_dark"));
        auto* tabbed = env->find<SettingsTile>(QStringLiteral("themeTile_classic"));
        QVERIFY(clicked && tabbed);
        QTRY_VERIFY(clicked->isVisible());
        clickTile(clicked);
        QTRY_VERIFY(clicked->hasFocus());
        // A page opened over the settings, then closed: the focus comes back to the row.
        shown.navigator->push(new QLabel(QStringLiteral("Admin Panel")));
        // Waiting until the row is really covered gives the wait after pop() a meaning; otherwise
        // it could pass before the page had changed.
        QTRY_VERIFY(!clicked->isVisible());
        // Back is pressed at the top of the page, away from the row.
        QTest::mouseMove(shown.navigator, QPoint(8, 8));
        shown.navigator->pop();
        QTRY_VERIFY(clicked->isVisible());
        // This is the reason Qt gives when a window becomes active again. It puts the row in a
        // defined state: focused, but neither by the mouse nor by Tab.
        clicked->setFocus(Qt::ActiveWindowFocusReason);
        QVERIFY(clicked->hasFocus());
        // Nothing is drawn over the background along the row's top edge.
        const auto lit = [](SettingsTile* tile) {
            // One pixel is sampled, halfway along the row and one pixel below its top edge. In an
            // image 400 pixels wide that is (200, 1), away from the text and the corners. Any
            // colour other than the window background counts as lit.
            const QImage face = tile->grab().toImage();
            return face.pixelColor(face.width() / 2, 1).rgb() !=
                   tile->palette().color(QPalette::Window).rgb();
        };
        // Retried, because a highlight left by the click may still have to be repainted away. The
        // row without the outline is checked first, so the sample point is known to show plain
        // background when nothing is drawn.
        QTRY_VERIFY(!lit(clicked));
        tabbed->setFocus(Qt::TabFocusReason);
        QVERIFY(lit(tabbed));
    }

    void versionLineUnlocksTestBuilds_data() {
        QTest::addColumn<int>("taps");
        QTest::addColumn<bool>("revealed");
        // The two rows sit on either side of the limit: the fourth tap must do nothing visible,
        // the fifth must reveal the switch.
        QTest::newRow("fourTapsKeepItHidden") << 4 << false;
        QTest::newRow("fiveTapsRevealIt") << 5 << true;
    }
    void versionLineUnlocksTestBuilds() {
        QFETCH(int, taps);
        QFETCH(bool, revealed);
        velmora::TestBuildToggle* toggle = shown.screen->testBuildToggle();
        QLabel* line = env->find<QLabel>(QStringLiteral("testBuildVersionLine"));
        QVERIFY(line && line->isVisible());
        QVERIFY(line->text().startsWith(QStringLiteral("Version ")));
        auto* sw = env->find<velmora::ToggleSwitch>(QStringLiteral("testBuildSwitch"));
        // The switch exists from the start and is only hidden, so it can be looked up before any
        // tap.
        QVERIFY(sw && !sw->isVisible());

        for (int i = 0; i < taps; ++i) QTest::mouseClick(line, Qt::LeftButton);
        QCOMPARE(sw->isVisible(), revealed);
        QCOMPARE(toggle->isUnlocked(), revealed);
        if (!revealed) return;

        QCOMPARE(env->find<QLabel>(QStringLiteral("testBuildSwitchTitle"))->text(),
                 QStringLiteral("Receive test builds"));
        QCOMPARE(
            env->find<QLabel>(QStringLiteral("testBuildSwitchSubtitle"))->text(),
            QStringLiteral("Test builds may be unstable. You can turn this off any time and reinstall the "
                           "current release."));
        // Revealing the switch must not turn it on; receiving test builds takes a click of its
        // own.
        QVERIFY(!sw->isChecked());
        QTest::mouseClick(sw, Qt::LeftButton);
        QVERIFY(velmora::UpdateService::instance().testBuildsEnabled());
        // The click has to reach both the running service and the stored preference; the service
        // alone would forget it at the next start.
        QVERIFY(Preferences::boolean(QStringLiteral("velmora_receive_test_builds")));
        QTest::mouseClick(sw, Qt::LeftButton);
        QVERIFY(!velmora::UpdateService::instance().testBuildsEnabled());
    }

    // As a user would: five taps reveal the switch, the choice outlives a restart (a new visit
    // then shows the switch without taps) and turns off again.
    void testBuildChoiceOutlivesARestart() {
        // Starts from a new service, so a choice held in memory by an earlier case cannot decide
        // the result.
        velmora::UpdateService::resetForTests({});
        awaitTask(velmora::UpdateService::instance().init());
        QLabel* line = env->find<QLabel>(QStringLiteral("testBuildVersionLine"));
        for (int i = 0; i < 5; ++i) QTest::mouseClick(line, Qt::LeftButton);
        auto* sw = env->find<velmora::ToggleSwitch>(QStringLiteral("testBuildSwitch"));
        QVERIFY(sw->isVisible());
        QTest::mouseClick(sw, Qt::LeftButton);
        QVERIFY(Preferences::boolean(QStringLiteral("velmora_receive_test_builds")));

        velmora::UpdateService::resetForTests({});  // the program starts again
        awaitTask(velmora::UpdateService::instance().init());
        QVERIFY(velmora::UpdateService::instance().testBuildsEnabled());
        // Opens a second window over the same environment. The switch is looked up again because
        // the old pointer belongs to the first window.
        shown = SettingsWindow::open(*env);
        sw = env->find<velmora::ToggleSwitch>(QStringLiteral("testBuildSwitch"));
        QVERIFY(sw->isVisible());
        QVERIFY(sw->isChecked());
        // No taps were counted in this visit, so the switch is visible because of the stored
        // choice alone.
        QCOMPARE(shown.screen->testBuildToggle()->taps(), 0);

        QTest::mouseClick(sw, Qt::LeftButton);
        // With true as the fallback, a missing entry would read as true. The check therefore
        // passes only if false was really stored.
        QVERIFY(!Preferences::boolean(QStringLiteral("velmora_receive_test_builds"), true));
        QVERIFY(!velmora::UpdateService::instance().testBuildsEnabled());
        // Turning the choice off does not hide the switch during the visit, so the user can change
        // their mind.
        QVERIFY(sw->isVisible());
        velmora::UpdateService::resetForTests({});
    }

    void versionLineNamesVersionAndBuild_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("build");
        QTest::addColumn<QString>("line");
        QTest::newRow("both") << QStringLiteral("1.4.2") << QStringLiteral("57")
                              << QStringLiteral("Version 1.4.2 (Build 57)");
        QTest::newRow("noBuild") << QStringLiteral("1.4.2") << QString() << QStringLiteral("Version 1.4.2");
        // Without a version the build is left out too: build 57 alone gives just "Version", with
        // no empty brackets.
        QTest::newRow("unknown") << QString() << QStringLiteral("57") << QStringLiteral("Version");
    }
    void versionLineNamesVersionAndBuild() {
        QFETCH(QString, version);
        QFETCH(QString, build);
        QFETCH(QString, line);
        QCOMPARE(velmora::TestBuildToggle::versionLine(version, build), line);
    }
};

QTEST_MAIN(TestSettingsScreen)
#include "tst_settings_screen.moc"
