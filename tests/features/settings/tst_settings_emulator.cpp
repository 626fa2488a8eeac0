// The settings screen against the real Firebase Authentication emulator: who may change a
// password, the change itself, the Admin Panel for administrators, and signing out from the
// settings destination wherever the shell put it.
#include "auth_emulator.h"
#include "await_task.h"
#include "fake_firebase_tokens.h"
#include "settings_env.h"

#include "app/auth_gate.h"
#include "app/destination_registry.h"
#include "app/kelvanto_app.h"
#include "core/nav/destination_screens.h"
#include "features/admin/panel/admin_screen.h"
#include "features/auth/sign_in_screen.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/settings/change_password_dialog.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>

using namespace kelvanto;
using namespace kelvanto::test;

// Each test function, and each row of its data, runs between init() and cleanup(), so the
// environment, token store and service are new every time. The emulator is not emptied in between,
// so every case works with an account of its own.
class TestSettingsEmulator : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> env;

    // Registers through the service under test, which also leaves that user signed in: callers
    // read currentUser() or open the settings straight afterwards, without a signIn() of their
    // own.
    QString registerUser(const QString& tag, const QString& password) {
        // The same tag comes back for every data row ("admin" is registered three times), and
        // Firebase refuses a second account with the same address, so a fixed address would fail
        // from the second row on.
        const QString email = AuthEmulator::uniqueEmail(tag);
        awaitTask(env->auth->registerUser(email, password));
        return email;
    }
    void signInWithGoogle(const QString& email) {
        // The subject is derived from the address, so two addresses can never stand for the same
        // Google account. The outer QString turns the joined text into a plain string, also where
        // Qt's string builder makes + return another type.
        const QString googleToken =
            fakeJwt(QJsonObject{{QStringLiteral("sub"), QString(QStringLiteral("g-") + email)},
                                {QStringLiteral("email"), email},
                                {QStringLiteral("email_verified"), true}});
        // Uses the Firebase client beneath AuthService, so no browser takes part. The emulator
        // does not check the signature of a Google token, which is why one made up here is
        // accepted.
        awaitTask(env->auth->firebase().signInWithIdp(QStringLiteral("google.com"), googleToken, QString()));
    }
    // Fills in and submits the dialog as a user would, then waits for the answer. It returns null
    // when the tile opened no dialog. After a successful change the dialog goes away, so callers
    // should look into the returned pointer only when the change was refused.
    ChangePasswordDialog* changePassword(SettingsScreen* screen, const QString& current,
                                         const QString& next) {
        clickTile(screen->changePasswordTile());
        ChangePasswordDialog* dialog = screen->changePasswordDialog();
        if (!dialog) return nullptr;
        // The spy has to listen before the click, or an answer given during the click would be
        // missed.
        QSignalSpy settled(dialog, &ChangePasswordDialog::changeSettled);
        QTest::keyClicks(dialog->currentField()->edit(), current);
        QTest::keyClicks(dialog->newField()->edit(), next);
        QTest::keyClicks(dialog->confirmField()->edit(), next);
        click(dialog->submitButton());
        // wait() looks only for a further signal, so an answer that is already there must be
        // checked first or the full ten seconds would pass. A timeout only warns; the caller's own
        // checks then fail.
        if (settled.isEmpty() && !settled.wait(10000)) qWarning("the change did not answer");
        return dialog;
    }
    // Null whenever the current page is not the gate. The sign-out test relies on this to see that
    // settings took the gate's place.
    static AuthGate* gate(KelvantoApp& app) { return qobject_cast<AuthGate*>(app.navigator().current()); }

private slots:
    void initTestCase() {
        // A skip in initTestCase() skips the whole class, so a run without the emulator does not
        // count as failed.
        if (AuthEmulator::host().isEmpty()) QSKIP("The auth_emulator fixture did not run.");
    }
    void init() {
        env = std::make_unique<AuthScreenEnv>();
        env->store = std::make_shared<FakeTokenStore>();
        AuthServiceOptions options;
        // The options are handed over when the service is built, so the emulator's endpoints must
        // be set before that.
        options.firebase.endpoints = AuthEmulator::endpoints();
        env->auth = std::make_unique<AuthService>(env->store, options);
    }
    void cleanup() {
        env.reset();
        // The registered screens belong to no object of the test and would outlive env, so they
        // are cleared by hand for the next case.
        DestinationScreens::clear();
    }

    void changePasswordOnlyForPasswordAccounts_data() {
        QTest::addColumn<bool>("google");
        QTest::newRow("emailAndPassword") << false;
        QTest::newRow("googleOnly") << true;
    }
    void changePasswordOnlyForPasswordAccounts() {
        QFETCH(bool, google);
        QString email;
        if (google) {
            email = AuthEmulator::uniqueEmail(QStringLiteral("google"));
            signInWithGoogle(email);
        } else {
            email = registerUser(QStringLiteral("password"), QStringLiteral("secret-123"));
        }
        SettingsWindow shown = SettingsWindow::open(*env);
        QCOMPARE(shown.screen->accountTile()->title(), email);
        QCOMPARE(shown.screen->changePasswordTile()->isVisible(), !google);
        // Signing out is offered in both rows; only the password tile depends on how the user
        // signed in.
        QVERIFY(shown.screen->signOutTile()->isVisible());
    }

    void wrongCurrentPasswordIsNamed() {
        registerUser(QStringLiteral("wrong"), QStringLiteral("secret-123"));
        SettingsWindow shown = SettingsWindow::open(*env);
        ChangePasswordDialog* dialog =
            changePassword(shown.screen, QStringLiteral("not-my-password"), QStringLiteral("fresh-secret-9"));
        QVERIFY(dialog);
        QCOMPARE(dialog->errorText(),
                 QStringLiteral("Couldn’t change the password: your current password is incorrect."));
        QVERIFY(dialog->isVisible());
        // A refused change must leave the dialog usable: open, no longer busy and with the typed
        // text kept, so the user can correct it and submit again.
        QVERIFY(!dialog->isBusy());
        QCOMPARE(dialog->currentField()->text(), QStringLiteral("not-my-password"));
    }

    void passwordChanges() {
        const QString email = registerUser(QStringLiteral("change"), QStringLiteral("secret-123"));
        SettingsWindow shown = SettingsWindow::open(*env);
        QVERIFY(changePassword(shown.screen, QStringLiteral("secret-123"), QStringLiteral("fresh-secret-9")));
        // The dialog may close a little after it has reported its answer, hence the retry.
        QTRY_VERIFY(!shown.screen->changePasswordDialog());
        QCOMPARE(env->snackText(), QStringLiteral("Password changed."));
        QVERIFY(env->auth->currentUser());  // still signed in

        awaitTask(env->auth->signOut());
        // The old password no longer signs in (the emulator says "wrong-password", the service
        // "invalid-credential"); the new one does.
        awaitFailure<FirebaseAuthException>(env->auth->signIn(email, QStringLiteral("secret-123")));
        awaitTask(env->auth->signIn(email, QStringLiteral("fresh-secret-9")));
    }

    void adminPanelOnlyForAdministrators_data() {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<bool>("shown");
        QTest::newRow("administrator") << QJsonObject{{QStringLiteral("admin"), true}} << true;
        QTest::newRow("authorisedUser")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")}} << false;
        // The claim must be the boolean true: the text "true" does not make an administrator.
        QTest::newRow("adminAsText") << QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")},
                                                    {QStringLiteral("admin"), QStringLiteral("true")}}
                                     << false;
    }
    void adminPanelOnlyForAdministrators() {
        QFETCH(QJsonObject, claims);
        QFETCH(bool, shown);
        registerUser(QStringLiteral("admin"), QStringLiteral("secret-123"));
        QVERIFY(AuthEmulator::setCustomClaims(env->auth->currentUser()->uid, claims));
        // Custom claims travel inside the ID token, and the one from registration was issued
        // before they were set. A new token is needed before the window opens.
        awaitTask(env->auth->currentAuth(true));

        SettingsWindow window = SettingsWindow::open(*env);
        // Without this wait the rows that expect no tile would pass merely because the check had
        // not finished.
        QTRY_VERIFY(window.screen->isAdminChecked());
        QCOMPARE(window.screen->adminTile()->isVisible(), shown);
        if (!shown) return;

        clickTile(window.screen->adminTile());
        auto* admin = qobject_cast<AdminScreen*>(window.navigator->current());
        QVERIFY(admin);
        QCOMPARE(window.navigator->depth(), 2);
        QVERIFY(admin->findChild<QLabel*>(QStringLiteral("topBarTitle")));
        QCOMPARE(admin->findChild<QLabel*>(QStringLiteral("topBarTitle"))->text(),
                 QStringLiteral("Admin Panel"));
        click(admin->backButton());
        // Back must show the same settings object again, not a newly built one.
        QCOMPARE(window.navigator->current(), window.screen);
    }

    void signingOutEndsOnTheSignInScreen_data() {
        QTest::addColumn<QJsonObject>("claims");
        QTest::addColumn<bool>("viaRail");
        // Settings replaced the gate as the current destination.
        QTest::newRow("fromAnotherDestination")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")},
                           {QStringLiteral("screens"), QJsonArray{QStringLiteral("watch")}}}
            << true;
        // A user who may see no other screen lands on settings inside the gate.
        QTest::newRow("settingsAsHome")
            << QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")}} << false;
    }
    void signingOutEndsOnTheSignInScreen() {
        QFETCH(QJsonObject, claims);
        QFETCH(bool, viaRail);
        // The screens must be registered before the app is built, because the shell can then open
        // them.
        registerDestinationScreens(nullptr);
        awaitTask(env->auth->restoreSession());  // start-up has looked for a stored session
        registerUser(QStringLiteral("signout"), QStringLiteral("secret-123"));
        QVERIFY(AuthEmulator::setCustomClaims(env->auth->currentUser()->uid, claims));
        KelvantoApp app(*env->auth);
        app.show();
        // The gate is tested for null on every retry, as another page may be current.
        QTRY_VERIFY(gate(app) && gate(app)->face() == AuthGate::Face::home);
        if (viaRail) {
            auto* home = qobject_cast<AppScaffold*>(gate(app)->shown());
            QVERIFY(home);
            goToDestination(home, home->destination(), AppDestination::settings, *env->auth);
            QVERIFY(!gate(app));
        }
        SettingsScreen* settings = nullptr;
        // The assignment sits inside the condition so that each retry searches again. Searching
        // the whole app finds the screen both inside the gate and in place of it.
        QTRY_VERIFY((settings = app.findChild<SettingsScreen*>()) && settings->isVisible());

        clickTile(settings->signOutTile());
        QTRY_VERIFY(!env->auth->currentUser());
        QTRY_VERIFY(gate(app) && gate(app)->face() == AuthGate::Face::signIn);
        // A depth of 1 means no settings page is left beneath the sign-in screen to go back to.
        QCOMPARE(app.navigator().depth(), 1);
        QTRY_VERIFY(app.findChild<SignInScreen*>() && app.findChild<SignInScreen*>()->isVisible());
    }
};

QTEST_MAIN(TestSettingsEmulator)
#include "tst_settings_emulator.moc"
