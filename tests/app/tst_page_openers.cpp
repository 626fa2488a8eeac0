// The openers start-up installs: a company number opens (or replaces with) the company page, an
// address opens the person's page, a blank address says so.
#include "app/auth_gate.h"
#include "app/kelvanto_app.h"
#include "app/page_openers.h"
#include "app/startup.h"
#include "core/diagnostics/error_routing.h"
#include "core/features/beta_features.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "features/company/company_detail_screen.h"
#include "features/contacts/contact_detail_screen.h"
#include "platform/firebase_core/firebase_app.h"
#include "platform/preferences/preferences.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_theme_service.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace kelvanto;

// Both slots start the whole program on the same `boxes` folder and preferences file, so the
// second one runs on whatever the first left there.
class TstPageOpeners : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

private slots:
    void initTestCase() { Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini"))); }

    void companyAndPersonPagesOpenFromAnyScreen() {
        // These services are process-wide and outlive a RunningApp. Without the resets the second
        // slot would start with the state of the first.
        velmora::VelmoraThemeService::resetForTests();
        BetaFeatures::resetForTests();
        FirebaseApp::resetForTests();
        // Has to be registered before the start. Qt Test also fails the slot if the message never
        // arrives, so this checks that start-up got as far as trying Firebase.
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        // The empty second option means no company was asked for on the command line; the other
        // slot fills it in.
        auto running = startKelvanto(StartupOptions{dir.filePath(QStringLiteral("boxes")), {}});
        uninstallToolkitErrorRouting();
        running->window->show();
        QVERIFY(QTest::qWaitForWindowExposed(running->window.get()));
        Navigator& nav = running->window->navigator();

        // The navigator itself serves as the starting widget here, while later calls start from a
        // page inside it. Both must lead to the same navigator.
        openCompany(&nav, QStringLiteral("09876543"));
        QCOMPARE(nav.depth(), 2);
        auto* page = qobject_cast<CompanyDetailScreen*>(nav.current());
        QVERIFY(page);
        QCOMPARE(page->companyNumber(), QStringLiteral("09876543"));

        // Put in place of the current page: going back leaves the screen that opened the first.
        openCompany(nav.current(), CompanyOpenRequest{QStringLiteral("SC612345"), true, true});
        QCOMPARE(nav.depth(), 2);
        // Fetched again, since the earlier pointer belongs to the page that was just replaced.
        page = qobject_cast<CompanyDetailScreen*>(nav.current());
        QVERIFY(page);
        QCOMPARE(page->companyNumber(), QStringLiteral("SC612345"));

        // The blanks around the address must be gone from both the title and the page's own email.
        openContact(page, QStringLiteral("  grace@harbourlane.example "));
        QCOMPARE(nav.depth(), 3);
        auto* bar = nav.current()->findChild<TopBar*>();
        QVERIFY(bar);
        QCOMPARE(bar->title(), QStringLiteral("grace@harbourlane.example"));
        auto* person = qobject_cast<ContactDetailScreen*>(nav.current());
        QVERIFY(person);
        QCOMPARE(person->email(), QStringLiteral("grace@harbourlane.example"));

        // Nothing is left once the blanks are trimmed, so no page is pushed: the depth stays at 3
        // and a snack bar gives the reason.
        openContact(nav.current(), QStringLiteral("   "));
        QCOMPARE(nav.depth(), 3);
        velmora::SnackBarHost* host = velmora::SnackBarHost::find(running->window.get());
        QVERIFY(host);
        QCOMPARE(host->currentText(), QStringLiteral("No email address held for this person"));
        QCOMPARE(host->currentDurationMs(), 4000);
    }

    // --company: the page opens the first time the signed-in user reaches a destination, once.
    void companyFromTheCommandLineOpensAfterSignIn() {
        velmora::VelmoraThemeService::resetForTests();
        BetaFeatures::resetForTests();
        FirebaseApp::resetForTests();
        QTest::ignoreMessage(QtDebugMsg, "Firebase init failed: no Firebase API key in this build");
        auto running =
            startKelvanto(StartupOptions{dir.filePath(QStringLiteral("boxes")), QStringLiteral("04567890")});
        uninstallToolkitErrorRouting();
        Navigator& nav = running->window->navigator();
        // Index 0 is the bottom of the stack, where the gate stays even after a page is pushed
        // over it.
        auto* gate = qobject_cast<AuthGate*>(nav.widget(0));
        QVERIFY(gate);
        QCOMPARE(nav.depth(), 1);  // nobody signed in yet
        // Nobody can sign in without Firebase, so the gate's signal is emitted by hand. The
        // sign-in face must not use up the waiting company.
        emit gate->faceChanged(AuthGate::Face::signIn);
        QCOMPARE(nav.depth(), 1);
        emit gate->faceChanged(AuthGate::Face::home);
        QCOMPARE(nav.depth(), 2);
        auto* page = qobject_cast<CompanyDetailScreen*>(nav.current());
        QVERIFY(page);
        QCOMPARE(page->companyNumber(), QStringLiteral("04567890"));
        // A second arrival at home, as after signing out and in again, must not open the company
        // again: the depth stays at 2.
        emit gate->faceChanged(AuthGate::Face::home);
        QCOMPARE(nav.depth(), 2);
    }
};

QTEST_MAIN(TstPageOpeners)
#include "tst_page_openers.moc"
