// The gates and the shell end to end against the Firebase Authentication emulator: a new user waits
// on the pending screen, gets in after an administrator grants rights, moves between destinations
// and signs out from one of them.
#include "auth_emulator.h"
#include "await_task.h"
#include "fake_token_store.h"

#include "app/auth_gate.h"
#include "app/kelvanto_app.h"
#include "core/auth/auth_service.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/destination_screens.h"
#include "core/nav/navigator.h"
#include "core/nav/sectioned_rail.h"
#include "features/auth/pending_approval_screen.h"
#include "features/auth/sign_in_screen.h"
#include "platform/preferences/preferences.h"

#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

// Each slot builds its own AuthService on a new token store, so no session passes from one slot to
// the next. The preferences file in `dir` is shared by them all.
class TestGates : public QObject {
    Q_OBJECT
    QTemporaryDir dir;

    // The endpoints come from the emulator fixture, so accounts are registered and claims changed
    // there and not in a live project.
    std::unique_ptr<AuthService> makeAuth() {
        AuthServiceOptions options;
        options.firebase.endpoints = AuthEmulator::endpoints();
        return std::make_unique<AuthService>(std::make_shared<FakeTokenStore>(), options);
    }
    // Null when the navigator's current widget is something other than the gate. The tests rely on
    // that to tell that a destination has replaced it.
    static AuthGate* gate(KelvantoApp& app) { return qobject_cast<AuthGate*>(app.navigator().current()); }
    // A scaffold turns up in two places: inside the gate, as its shown face right after sign-in,
    // or directly on the navigator once a destination was chosen. Null means neither, for example
    // while the sign-in face shows.
    static AppScaffold* shownScaffold(KelvantoApp& app) {
        QWidget* top = app.navigator().current();
        if (auto* s = qobject_cast<AppScaffold*>(top)) return s;
        if (auto* g = qobject_cast<AuthGate*>(top)) return qobject_cast<AppScaffold*>(g->shown());
        return nullptr;
    }

private slots:
    void initTestCase() {
        // Skipping in initTestCase skips every test function of the class, so a machine without
        // the emulator reports a skip and not a row of failures.
        if (AuthEmulator::host().isEmpty()) QSKIP("the Authentication emulator fixture did not run");
        // Redirected before any slot runs, because the pin button below writes a preference and
        // must not touch the user's own settings.
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        DestinationScreens::clear();
    }

    void newUserWaitsThenGetsInAndSignsOut() {
        auto auth = makeAuth();
        KelvantoApp app(*auth);
        app.show();
        awaitTask(auth->restoreSession());
        // QTRY_VERIFY keeps the event loop turning while it polls, which lets the gate react to
        // the auth change. The null test comes first because the current widget need not be a
        // gate.
        QTRY_VERIFY(gate(app) && gate(app)->face() == AuthGate::Face::signIn);
        QVERIFY(app.findChild<SignInScreen*>());

        // A freshly registered user has no claims: pending.
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("gate"));
        awaitTask(auth->registerUser(email, QStringLiteral("secret-123")));
        QTRY_VERIFY(gate(app)->face() == AuthGate::Face::pending);
        auto* pending = app.findChild<PendingApprovalScreen*>();
        QVERIFY(pending);

        // An administrator grants the watch list; the re-check lets the user in without signing out.
        QVERIFY(AuthEmulator::setCustomClaims(auth->currentUser()->uid,
                                              QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")},
                                                          {QStringLiteral("screens"), QJsonArray{QStringLiteral("watch")}}}));
        // Firebase puts custom claims only into newly issued ID tokens, so the token held since
        // registration knows nothing of the grant. Passing true asks for the re-check that brings
        // it in.
        awaitTask(auth->currentAuth(true));
        QTRY_VERIFY(gate(app)->face() == AuthGate::Face::home);
        AppScaffold* home = shownScaffold(app);
        QVERIFY(home);
        // No top contacts for this user: the first destination they may see.
        QCOMPARE(home->destination(), AppDestination::watch);
        // One granted screen still yields two sections: the one holding the watch list, and Admin,
        // which for this user holds nothing but the settings.
        QStringList titles;
        for (const NavSection& s : home->sections()) titles << s.title;
        QCOMPARE(titles, (QStringList{QStringLiteral("Due Diligence"), QStringLiteral("Admin")}));
        QCOMPARE(home->sections().last().destinations, QList<AppDestination>{AppDestination::settings});

        // Choosing a destination replaces the gate; choosing the shown one does nothing.
        goToDestination(home, AppDestination::watch, AppDestination::watch, *auth);
        // From watch to watch: a depth of 1 shows that no second screen was stacked on the gate.
        QCOMPARE(app.navigator().depth(), 1);
        goToDestination(home, AppDestination::watch, AppDestination::settings, *auth);
        // The scaffold is looked up again instead of using `home`, which belonged to the gate that
        // this step replaces.
        QTRY_VERIFY(shownScaffold(app) && shownScaffold(app)->destination() == AppDestination::settings);
        QVERIFY(!gate(app));

        // Signing out from a destination ends on the sign-in screen.
        awaitTask(auth->signOut());
        QTRY_VERIFY(gate(app) && gate(app)->face() == AuthGate::Face::signIn);
        // Still 1, so the gate took the place of the settings screen and was not pushed over it.
        QCOMPARE(app.navigator().depth(), 1);
    }

    void disabledUserIsHeld() {
        auto auth = makeAuth();
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("disabled"));
        awaitTask(auth->registerUser(email, QStringLiteral("secret-123")));
        // The account is disabled and an administrator at once. The pending face is expected, so
        // admin rights must not outweigh the disabled status.
        QVERIFY(AuthEmulator::setCustomClaims(auth->currentUser()->uid,
                                              QJsonObject{{QStringLiteral("status"), QStringLiteral("disabled")},
                                                          {QStringLiteral("admin"), true}}));
        KelvantoApp app(*auth);
        app.show();
        QTRY_VERIFY(gate(app)->face() == AuthGate::Face::pending);
        // Disabled: only "Sign out", no re-check.
        QTRY_VERIFY(app.findChild<PendingApprovalScreen*>());
        awaitTask(auth->signOut());
    }

    void adminLandsOnTopContactsAndSeesEverySection() {
        auto auth = makeAuth();
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("admin"));
        awaitTask(auth->registerUser(email, QStringLiteral("secret-123")));
        // The admin claim alone, with no status and no screens list, has to be enough to reach the
        // home face.
        QVERIFY(AuthEmulator::setCustomClaims(auth->currentUser()->uid, QJsonObject{{QStringLiteral("admin"), true}}));
        KelvantoApp app(*auth);
        // Sized before it is shown, well above the 760-pixel limit, so the scaffold starts in its
        // wide form.
        app.resize(1280, 800);
        app.show();
        QTRY_VERIFY(gate(app)->face() == AuthGate::Face::home);
        AppScaffold* home = shownScaffold(app);
        QCOMPARE(home->destination(), AppDestination::topContacts);
        // Four sections, against two for the user above who was granted the watch list alone.
        QCOMPARE(home->sections().size(), 4);
        QVERIFY(home->isWide());

        // 759 pixels: the drawer; 760: the rail.
        app.resize(759, 700);
        // The same `home` pointer is used across the resizes: the scaffold switches between rail
        // and drawer in place and is not rebuilt.
        QTRY_VERIFY(!home->isWide());
        home->openDrawer();
        QVERIFY(home->drawer() && home->drawer()->isOpen());
        // The drawer must mark the destination already on screen, although it was opened after
        // that destination was chosen.
        QCOMPARE(home->drawer()->selectedEntry(), std::optional<AppDestination>(AppDestination::topContacts));
        app.resize(760, 700);
        QTRY_VERIFY(home->isWide());

        // Pinning is remembered for the next screen.
        const bool pinned = home->isRailPinned();
        QTest::mouseClick(home->findChild<QToolButton*>(QStringLiteral("pinButton")), Qt::LeftButton);
        QCOMPARE(home->isRailPinned(), !pinned);
        QCOMPARE(Preferences::boolean(QStringLiteral("nav_rail_expanded")), !pinned);
        awaitTask(auth->signOut());
    }
};

// The class is declared in a .cpp file, so its moc output has to be included below for the slots
// to be found and linked.
QTEST_MAIN(TestGates)
#include "tst_gates.moc"
