/*
 * Starts the program inside the test process on a temporary folder and checks what start-up leaves
 * behind, from the stored theme and open boxes to the window's layout and its error messages.
 * Slots that need a running window call start(), which first clears the process-wide services,
 * since these outlive a RunningApp. Preferences and the `boxes` folder last for the whole class,
 * so a slot can see what an earlier start stored. Each start logs that Firebase has no key, and
 * the slot has to register that message beforehand. The last slots test the SIC table and the beta
 * flag without a window.
 */
#include "app/kelvanto_app.h"
#include "app/startup.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_routing.h"
#include "core/features/beta_features.h"
#include "core/nav/navigator.h"
#include "core/sic_codes.h"
#include "features/auth/sign_in_screen.h"
#include "platform/box_store/box_store.h"
#include "platform/firebase_core/firebase_app.h"
#include "platform/preferences/preferences.h"
#include "update_test_env.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_update_checker/update_banner.h"

#include <QBoxLayout>
#include <QLocale>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvanto;
using velmora::VelmoraThemeMode;
using velmora::VelmoraThemeService;

// Qt Test runs the slots in the order they are declared, and that matters here. The theme slot
// needs the first start on an empty preferences file, and the beta slot comes last because it
// stores a flag that windowOpensWithoutFirebase expects never to have been stored.
class TestStartup : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The caller owns the running program, and letting go of the pointer ends it. The theme slot
    // uses this to get two starts in a row.
    std::unique_ptr<RunningApp> start() {
        VelmoraThemeService::resetForTests();
        BetaFeatures::resetForTests();
        FirebaseApp::resetForTests();
        auto running = startKelvanto(StartupOptions{dir.filePath(QStringLiteral("boxes")), {}});
        uninstallToolkitErrorRouting();
        return running;
    }

private slots:
    // The reason start-up failed is an error's own words: shown as written, never as markup.
    void failureBoxShowsPlainText() {
        // Tags and an ampersand together: text taken for markup would lose the tags and turn the
        // link into a clickable word.
        const QString reason = QStringLiteral("<b>Disk</b> full & <a href=\"https://example.com\">see</a>");
        const auto box = startupFailureBox(reason);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), reason);
        QCOMPARE(box->windowTitle(), QStringLiteral("Kelvanto could not start"));
        box->show();
        bool shownAsWritten = false;
        // The box's own text() returns the string it was given however it is drawn, so the labels
        // inside are checked too. One match is enough; other labels, such as the icon's, are
        // passed over.
        for (const QLabel* label : box->findChildren<QLabel*>())
            shownAsWritten |= label->text() == reason && label->textFormat() == Qt::PlainText;
        QVERIFY(shownAsWritten);
        box->close();
    }

    // Qt Test calls this slot by its name ahead of all the others, so the redirect is in place
    // even for slots declared above it.
    void initTestCase() { Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini"))); }

    // First start chooses and stores dark; later starts keep the user's choice.
    void themeChoiceOnFirstAndLaterStarts() {
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        {
            // The block ends the first program before the second one starts.
            auto running = start();
            QCOMPARE(VelmoraThemeService::instance().mode(), VelmoraThemeMode::dark);
            QCOMPARE(Preferences::string(QStringLiteral("velmora_theme_mode")), QStringLiteral("dark"));
            // The service is reset by the next start(), so light can only come back by way of the
            // preferences.
            VelmoraThemeService::instance().setMode(VelmoraThemeMode::light);
        }
        // One registration covers one message, so the second start needs its own.
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        auto running = start();
        QCOMPARE(VelmoraThemeService::instance().mode(), VelmoraThemeMode::light);
    }

    // Without Firebase options the window still opens, with every box and the SIC table ready.
    void windowOpensWithoutFirebase() {
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        auto running = start();
        QVERIFY(!FirebaseApp::isInitialized());
        QVERIFY(HiveBoxes::isOpen());
        QVERIFY(SicCodes::isLoaded());
        QVERIFY(!BetaFeatures::on());  // never stored: off
        running->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(running->window.get()));
        QCOMPARE(running->window->windowTitle(), QStringLiteral("Kelvanto"));
    }

    // A box file cut short stops start-up with the store's message, which the program shows
    // before it exits with 1, and the file stays as it was for the user to move aside.
    void aDamagedBoxStopsStartUp() {
        const QString boxes = dir.filePath(QStringLiteral("damaged-boxes"));
        QString path;
        {
            // Scoped so that the store is closed and its rows are written before the file is cut.
            // Only the path is carried out of the block.
            BoxStore store(boxes);
            Box& box = store.open(QStringLiteral("companies"));
            path = box.filePath();
            std::map<BoxKey, QVariant> rows;
            for (int i = 0; i < 1000; ++i)
                rows.emplace(BoxKey(QString::number(i)),
                             QVariantMap{{QStringLiteral("company_name"),
                                          QStringLiteral("Example %1 Limited").arg(i)}});
            box.putAll(rows);
        }
        // Taking the last 100 bytes off stands for a write that was broken off partway.
        QVERIFY(QFile::resize(path, QFileInfo(path).size() - 100));
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();

        // start() is not used because it opens the shared `boxes` folder; its resets are repeated
        // here by hand for the damaged one.
        VelmoraThemeService::resetForTests();
        BetaFeatures::resetForTests();
        FirebaseApp::resetForTests();
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        QString message;
        try {
            // If this does not throw, `message` stays empty and the prefix check below fails, so
            // no separate failure line is needed.
            auto running = startKelvanto(StartupOptions{boxes, {}});
        } catch (const BoxStoreError& e) {
            message = QString::fromUtf8(e.what());
        }
        // Needed after a failed start as well, and placed outside the try block so that it runs
        // whether or not start-up threw.
        uninstallToolkitErrorRouting();
        QVERIFY2(message.startsWith(QStringLiteral("The local store file ") + path +
                                    QStringLiteral(" is damaged or is not a Kelvanto store")),
                 qPrintable(message));
        // A start that fails must not leave the boxes half open.
        QVERIFY(!HiveBoxes::isOpen());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.readAll() == before);
    }

    // Whatever the machine's locale, the program reads in US English; above every route sit the
    // update banner, then the test-build badge at the left.
    void theWindowFramesEveryRouteInUsEnglish() {
        // Set to German first, so that en_US can only come from start-up and not from the machine
        // running the test.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        auto running = start();
        QCOMPARE(QLocale().name(), QStringLiteral("en_US"));
        auto* column = qobject_cast<QBoxLayout*>(running->window->layout());
        QVERIFY(column);
        // The exact count rules out a further widget slipped in between these three.
        QCOMPARE(column->count(), 3);
        QCOMPARE(column->itemAt(0)->widget()->objectName(), QStringLiteral("updateBanner"));
        QCOMPARE(column->itemAt(1)->widget()->objectName(), QStringLiteral("testBuildBadge"));
        QCOMPARE(column->itemAt(1)->alignment(), Qt::AlignLeft);
        QCOMPARE(column->itemAt(2)->widget(), &running->window->navigator());
    }

    // Start-up starts the release check; a test build is then marked above every route, the
    // sign-in screen and a screen pushed over it included.
    void testBuildBadgeSitsAboveEveryRoute() {
        // Made before the start, because start-up sends the release check, and declared before
        // `running` so that it is destroyed after the program.
        test::UpdateTestEnv updates(false);
        updates.platform->buildText = QStringLiteral("21");
        // The program reports build 21 while the production manifest names 20, and being ahead of
        // the release is expected to count as a test build.
        updates.server->on(test::kProductionManifest, test::ScriptedReply::json(test::manifest("1.4.0", 20)));
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        auto running = start();
        running->window->show();
        // The manifest's reply arrives through the event loop, so the state is polled and not read
        // once.
        QTRY_VERIFY(velmora::UpdateService::instance().runningTestBuild());
        auto* badge = running->window->findChild<velmora::TestBuildBadge*>();
        QVERIFY(badge);
        QTRY_VERIFY(running->window->findChild<SignInScreen*>());
        QTRY_VERIFY(badge->isVisible());
        QCOMPARE(badge->label()->text(), QStringLiteral("TEST BUILD"));
        Navigator& nav = running->window->navigator();
        // Both widgets sit in the window's own layout, so their geometries share one coordinate
        // system and can be compared directly.
        QVERIFY(badge->geometry().bottom() < nav.geometry().top());
        auto* pushed = new QLabel(QStringLiteral("Pushed"));
        nav.push(pushed);
        QTRY_VERIFY(pushed->isVisible());
        QVERIFY(badge->isVisible());
        QVERIFY(badge->geometry().bottom() < nav.geometry().top());
    }

    // The program built without Firebase options says so where people sign in.
    void signInScreenSaysTheBuildHasNoFirebaseOptions() {
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        auto running = start();
        running->window->show();
        SignInScreen* screen = nullptr;
        // The search is part of the polled expression, so it is repeated until the screen exists,
        // and `screen` is set once it passes.
        QTRY_VERIFY((screen = running->window->findChild<SignInScreen*>()) != nullptr);
        QVERIFY(screen->errorText().startsWith(
            QLatin1String("Signing in cannot work in this build: it was made without Firebase settings.")));
    }

    // The label keeps the code as it was typed, while the lookup ignores blanks and a differing
    // number of leading zeros: "062012" finds the text of 62012 but is still shown as 062012. A
    // code that isn't found, or an empty one, comes back unchanged and without a dash.
    void sicCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("labelled");
        QTest::newRow("blanks around") << "  62012 "
                                       << "  62012  — Business and domestic software development";
        QTest::newRow("extra leading zero") << "062012"
                                            << "062012 — Business and domestic software development";
        QTest::newRow("four characters")
            << "1110"
            << "1110 — Growing of cereals (except rice), leguminous crops and oil seeds";
        QTest::newRow("unknown") << "99998"
                                 << "99998";
        QTest::newRow("empty") << ""
                               << "";
    }
    void sicCodes() {
        QFETCH(QString, code);
        QFETCH(QString, labelled);
        // Runs for each row, so every code is looked up in a freshly loaded table.
        SicCodes::resetForTests();
        SicCodes::ensureLoaded();
        QCOMPARE(SicCodes::labelled(code), labelled);
    }

    void sicTableFromBadAssetIsEmptyButLoaded() {
        // Valid JSON of the wrong shape: an array of numbers where a table is needed. It must
        // count as loaded and simply describe nothing.
        SicCodes::loadFromJson("[1,2,3]");
        QVERIFY(SicCodes::isLoaded());
        QVERIFY(!SicCodes::describe(QStringLiteral("62012")).has_value());
        SicCodes::resetForTests();
        QVERIFY(!SicCodes::describe(QStringLiteral("62012")).has_value());  // not loaded: nothing
    }

    void betaFlagNotifiesBeforeItIsStored() {
        BetaFeatures::resetForTests();
        // Both flags start at the opposite of what is expected, so the test fails if the handler
        // never runs.
        bool storedWhenNotified = true;
        bool onWhenNotified = false;
        {
            // The connection ends with `ctx`, so the reset and the later set() calls don't reach
            // the handler.
            QObject ctx;
            connect(&BetaFeatures::instance(), &BetaFeatures::enabledChanged, &ctx, [&](bool on) {
                onWhenNotified = on && BetaFeatures::on();
                // Checks for the key and its value, since a stored false would not mean that the
                // new choice had been saved.
                storedWhenNotified = Preferences::contains(QStringLiteral("beta_features_enabled")) &&
                                     Preferences::boolean(QStringLiteral("beta_features_enabled"));
            });
            BetaFeatures::set(true);
        }
        QVERIFY(onWhenNotified);
        QVERIFY(!storedWhenNotified);
        // The reset drops the value in memory, so init() can only find the flag on if set() stored
        // it after notifying.
        BetaFeatures::resetForTests();
        BetaFeatures::init();
        QVERIFY(BetaFeatures::on());
        // Leaves the stored flag off again.
        BetaFeatures::set(false);
    }
};

// Creates the QApplication that the widgets need before any slot runs.
QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
