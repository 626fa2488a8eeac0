#include "app/kelvanto_app.h"
#include "app/startup.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_routing.h"
#include "core/features/beta_features.h"
#include "core/sic_codes.h"
#include "platform/firebase_core/firebase_app.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/velmora_theme_service.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

using namespace kelvanto;
using velmora::VelmoraThemeMode;
using velmora::VelmoraThemeService;

class TestStartup : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    std::unique_ptr<RunningApp> start() {
        VelmoraThemeService::resetForTests();
        BetaFeatures::resetForTests();
        FirebaseApp::resetForTests();
        auto running = startKelvanto(StartupOptions{dir.filePath(QStringLiteral("boxes"))});
        uninstallToolkitErrorRouting();
        return running;
    }

private slots:
    // The reason start-up failed is an error's own words: shown as written, never as markup.
    void failureBoxShowsPlainText() {
        const QString reason = QStringLiteral("<b>Disk</b> full & <a href=\"https://example.com\">see</a>");
        const auto box = startupFailureBox(reason);
        QCOMPARE(box->textFormat(), Qt::PlainText);
        QCOMPARE(box->text(), reason);
        QCOMPARE(box->windowTitle(), QStringLiteral("Kelvanto could not start"));
        box->show();
        bool shownAsWritten = false;
        for (const QLabel* label : box->findChildren<QLabel*>())
            shownAsWritten |= label->text() == reason && label->textFormat() == Qt::PlainText;
        QVERIFY(shownAsWritten);
        box->close();
    }

    void initTestCase() { Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini"))); }

    // First start chooses and stores dark; later starts keep the user's choice.
    void themeChoiceOnFirstAndLaterStarts() {
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        {
            auto running = start();
            QCOMPARE(VelmoraThemeService::instance().mode(), VelmoraThemeMode::dark);
            QCOMPARE(Preferences::string(QStringLiteral("velmora_theme_mode")), QStringLiteral("dark"));
            VelmoraThemeService::instance().setMode(VelmoraThemeMode::light);
        }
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

    void sicCodes_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("labelled");
        QTest::newRow("blanks around") << "  62012 " << "  62012  — Business and domestic software development";
        QTest::newRow("extra leading zero") << "062012" << "062012 — Business and domestic software development";
        QTest::newRow("four characters") << "1110" << "1110 — Growing of cereals (except rice), leguminous crops and oil seeds";
        QTest::newRow("unknown") << "99998" << "99998";
        QTest::newRow("empty") << "" << "";
    }
    void sicCodes() {
        QFETCH(QString, code);
        QFETCH(QString, labelled);
        SicCodes::resetForTests();
        SicCodes::ensureLoaded();
        QCOMPARE(SicCodes::labelled(code), labelled);
    }

    void sicTableFromBadAssetIsEmptyButLoaded() {
        SicCodes::loadFromJson("[1,2,3]");
        QVERIFY(SicCodes::isLoaded());
        QVERIFY(!SicCodes::describe(QStringLiteral("62012")).has_value());
        SicCodes::resetForTests();
        QVERIFY(!SicCodes::describe(QStringLiteral("62012")).has_value());  // not loaded: nothing
    }

    void betaFlagNotifiesBeforeItIsStored() {
        BetaFeatures::resetForTests();
        bool storedWhenNotified = true;
        bool onWhenNotified = false;
        {
            QObject ctx;
            connect(&BetaFeatures::instance(), &BetaFeatures::enabledChanged, &ctx, [&](bool on) {
                onWhenNotified = on && BetaFeatures::on();
                storedWhenNotified = Preferences::contains(QStringLiteral("beta_features_enabled")) &&
                                     Preferences::boolean(QStringLiteral("beta_features_enabled"));
            });
            BetaFeatures::set(true);
        }
        QVERIFY(onWhenNotified);
        QVERIFY(!storedWhenNotified);
        BetaFeatures::resetForTests();
        BetaFeatures::init();
        QVERIFY(BetaFeatures::on());
        BetaFeatures::set(false);
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
