/*
 * Drives the sign-in screen with simulated keys and clicks, then checks both what it shows and
 * what the AuthService behind it holds. Before each test or data row, init builds a new
 * environment, token store, service and screen, and cleanup takes them down, so no session carries
 * over. Requests finish asynchronously, so the tests wait for the screen to stop being busy before
 * reading its result.
 */
#include "auth_emulator.h"
#include "auth_screen_env.h"
#include "await_task.h"
#include "features/auth/reset_password_dialog.h"
#include "features/auth/sign_in_screen.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;

// The sign-in screen against the real Firebase Authentication emulator.
class TestSignInScreenEmulator : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> env;
    // Set by init and nulled in cleanup before env is reset, so it does not outlive the
    // environment it came from.
    SignInScreen* screen = nullptr;

    QLineEdit* edit(const char* name) const { return env->find<QLineEdit>(QLatin1String(name)); }
    QPushButton* button(const char* name) const { return env->find<QPushButton>(QLatin1String(name)); }
    // Selecting all and pressing Backspace empties the field first; otherwise the new text would
    // be added to what it already held.
    void type(QLineEdit* e, const QString& text) {
        e->setFocus();
        e->selectAll();
        QTest::keyClick(e, Qt::Key_Backspace);
        QTest::keyClicks(e, text);
    }

private slots:
    void initTestCase() {
        // A skip here makes Qt Test skip the whole class, not just this function.
        if (AuthEmulator::host().isEmpty()) QSKIP("The auth_emulator fixture did not run.");
    }
    void init() {
        env = std::make_unique<AuthScreenEnv>();
        env->store = std::make_shared<FakeTokenStore>();
        AuthServiceOptions options;
        options.firebase.endpoints = AuthEmulator::endpoints();
        env->auth = std::make_unique<AuthService>(env->store, options);
        screen = env->show(new SignInScreen(*env->auth));
    }
    void cleanup() {
        screen = nullptr;
        env.reset();
    }

    // Both rows expect one message, so the screen does not reveal whether an address has an
    // account.
    void wrongPasswordAndUnknownUserReadTheSame_data() {
        QTest::addColumn<bool>("knownUser");
        QTest::newRow("wrong password") << true;
        QTest::newRow("address without an account") << false;
    }
    void wrongPasswordAndUnknownUserReadTheSame() {
        QFETCH(bool, knownUser);
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("screen"));
        if (knownUser) {
            awaitTask(env->auth->registerUser(email, QStringLiteral("right-pass")));
            // Without this sign-out, a session left by the registration could fail the final check
            // that nobody is signed in.
            awaitTask(env->auth->signOut());
        }
        type(edit("emailField"), email);
        type(edit("passwordField"), QStringLiteral("wrong-pass"));
        click(button("submitButton"));
        // Proves the submit started; if it had not, the wait below would pass at once.
        QVERIFY(screen->isBusy());
        QTRY_VERIFY(!screen->isBusy());
        QCOMPARE(screen->errorText(), QStringLiteral("Incorrect email or password."));
        QVERIFY(!env->auth->currentUser().has_value());
    }

    void createAnAccountSignsItInAndRemembersTheAddress() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("new"));
        QTest::mouseClick(env->find<QCheckBox>(QStringLiteral("rememberMeCheck")), Qt::LeftButton);
        click(button("modeSwitchButton"));
        type(edit("emailField"), email);
        type(edit("passwordField"), QStringLiteral("pass-word"));
        // The spy must be connected before the submit, or it could miss the signal.
        QSignalSpy changes(env->auth.get(), &AuthService::idTokenChanged);
        click(button("submitButton"));
        QTRY_VERIFY(!screen->isBusy());
        QVERIFY(screen->errorText().isEmpty());
        QCOMPARE(env->auth->currentUser()->email, email);
        QVERIFY(changes.count() >= 1);  // what the gates react to
        QCOMPARE(Preferences::string(QStringLiteral("remember_email")), email);

        // The same address again: already taken.
        awaitTask(env->auth->signOut());
        // Nothing is retyped: this relies on the screen keeping its create-account mode and both
        // fields after the first submit.
        click(button("submitButton"));
        QTRY_VERIFY(!screen->isBusy());
        QCOMPARE(screen->errorText(),
                 QStringLiteral("That email already has an account — try signing in instead."));
    }

    void resetLinkIsSent() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("reset"));
        awaitTask(env->auth->registerUser(email, QStringLiteral("pass-word")));
        awaitTask(env->auth->signOut());
        type(edit("emailField"), email);
        click(button("forgotPasswordButton"));
        ResetPasswordDialog* dialog = nullptr;
        // The lookup is repeated until the dialog exists and is visible; the null check comes
        // first because early tries may find none.
        QTRY_VERIFY((dialog = screen->findChild<ResetPasswordDialog*>()) && dialog->isVisible());
        QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("resetSendButton")), Qt::LeftButton);
        // No address is typed into the dialog, so the one in this message has to come from the
        // sign-in field.
        QTRY_COMPARE(env->snackText(),
                     QStringLiteral("Password reset email sent to ") + email + QLatin1Char('.'));
    }
};

QTEST_MAIN(TestSignInScreenEmulator)
#include "tst_sign_in_screen_emulator.moc"
