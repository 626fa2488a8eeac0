// The password dialog of the settings screen over a fake sign-in service: what it refuses before
// sending anything, the show toggle, one request per change, and failures kept in the dialog.
#include "await_task.h"
#include "settings_env.h"

#include "features/auth/widgets/auth_text_field.h"
#include "features/settings/change_password_dialog.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// Runs the settings screen and its password dialog against a fake sign-in service. A test signs
// in, opens the dialog by clicking its settings row, types into the fields and submits by button
// or Enter; changeSettled marks the end of a change, successful or not. A change makes two
// requests in order, a sign-in with the current password and then the update with the new one, so
// the update count tells how far it got. The first sign-in uses the same endpoint, so special
// replies are registered only after signInAndOpen.
class TestChangePasswordDialog : public QObject {
    Q_OBJECT

    std::unique_ptr<AuthScreenEnv> env;
    // Plain pointers to widgets in the window that env owns: usable only after signInAndOpen, and
    // only until cleanup resets env.
    SettingsWindow shown;

    // The order matters: the fake has to run before signIn can reach it, and the screen is built
    // on the signed-in env->auth. The address is read from env->email here, so a test that wants
    // another one sets it beforehand.
    void signInAndOpen() {
        env->startFake();
        awaitTask(env->auth->signIn(env->email, QStringLiteral("secret-1")));
        shown = SettingsWindow::open(*env);
    }
    // Returns null if the click opened no dialog, so callers check it. A dialog that is not
    // exposed in time only causes a warning.
    ChangePasswordDialog* openDialog() {
        clickTile(shown.screen->changePasswordTile());
        ChangePasswordDialog* dialog = shown.screen->changePasswordDialog();
        if (dialog && !QTest::qWaitForWindowExposed(dialog)) qWarning("the dialog was not exposed");
        return dialog;
    }
    // Types key by key, so the fields react as they would to a user. The text is added to whatever
    // a field already holds, which is why this is meant for a freshly opened dialog.
    static void fill(ChangePasswordDialog* dialog, const QString& current, const QString& next,
                     const QString& confirm) {
        QTest::keyClicks(dialog->currentField()->edit(), current);
        QTest::keyClicks(dialog->newField()->edit(), next);
        QTest::keyClicks(dialog->confirmField()->edit(), confirm);
    }

private slots:
    // Where the dialog and its fields are, once every pending layout has run.
    static QList<QRect> placement(ChangePasswordDialog* dialog) {
        // Delivers queued layout requests first, so the positions below are read after any pending
        // change has taken effect.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        // The first entry holds only the dialog's size, with an empty origin, so moving the dialog
        // on the screen makes no difference but growing does. The other entries are relative to
        // the dialog.
        QList<QRect> rects{QRect(QPoint(), dialog->size())};
        for (const char* name : {"currentPasswordField", "newPasswordField", "confirmPasswordField"}) {
            auto* edit = dialog->findChild<QWidget*>(QLatin1String(name));
            rects << QRect(edit->mapTo(dialog, QPoint()), edit->size());
        }
        rects << QRect(dialog->submitButton()->mapTo(dialog, QPoint()), dialog->submitButton()->size());
        return rects;
    }

    // The fake is not started here, which leaves a test room to alter env before signInAndOpen.
    void init() { env = std::make_unique<AuthScreenEnv>(); }
    void cleanup() { env.reset(); }

    // Each row breaks a single rule. The five-character password is confirmed correctly, so only
    // its length, one short of 6, can be the reason. The field column holds an object name, from
    // which the test also derives the name of the error label.
    void invalidFormSendsNothing_data() {
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("next");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("noCurrentPassword")
            << QString() << QStringLiteral("secret-2") << QStringLiteral("secret-2")
            << QStringLiteral("currentPasswordField") << QStringLiteral("Enter your current password");
        QTest::newRow("fiveCharacterNewPassword")
            << QStringLiteral("secret-1") << QStringLiteral("12345") << QStringLiteral("12345")
            << QStringLiteral("newPasswordField") << QStringLiteral("At least 6 characters");
        QTest::newRow("confirmationDiffers")
            << QStringLiteral("secret-1") << QStringLiteral("secret-2") << QStringLiteral("secret-3")
            << QStringLiteral("confirmPasswordField") << QStringLiteral("Passwords don’t match");
    }
    void invalidFormSendsNothing() {
        QFETCH(QString, current);
        QFETCH(QString, next);
        QFETCH(QString, confirm);
        QFETCH(QString, field);
        QFETCH(QString, message);
        signInAndOpen();
        ChangePasswordDialog* dialog = openDialog();
        QVERIFY(dialog);
        // Signing in has already made requests, so the count is taken here and compared, not
        // expected to be zero.
        const int sentBefore = env->signInServiceRequests();

        fill(dialog, current, next, confirm);
        // Taken after typing and before submitting, so a difference can come only from showing the
        // message.
        const QList<QRect> before = placement(dialog);
        click(dialog->submitButton());
        // There is no wait after the click: a refused form is dealt with at once, without ever
        // becoming busy.
        QVERIFY(!dialog->isBusy());
        QCOMPARE(dialog->findChild<QLabel*>(field + QStringLiteral("Error"))->text(), message);
        // The message takes room kept for it: nothing grows or moves under the pointer.
        QCOMPARE(placement(dialog), before);
        QVERIFY(dialog->isVisible());
        QCOMPARE(env->signInServiceRequests(), sentBefore);
    }

    // A single action switches all three fields together, and its tooltip names what the next
    // trigger will do, so it reads "Show" while the text is hidden. The second trigger checks the
    // way back.
    void showToggleRevealsAllThreeFields() {
        signInAndOpen();
        ChangePasswordDialog* dialog = openDialog();
        QVERIFY(dialog);
        const QList<QLineEdit*> edits{dialog->currentField()->edit(), dialog->newField()->edit(),
                                      dialog->confirmField()->edit()};
        for (QLineEdit* e : edits) QCOMPARE(e->echoMode(), QLineEdit::Password);
        QCOMPARE(dialog->showAction()->toolTip(), QStringLiteral("Show"));
        dialog->showAction()->trigger();
        for (QLineEdit* e : edits) QCOMPARE(e->echoMode(), QLineEdit::Normal);
        QCOMPARE(dialog->showAction()->toolTip(), QStringLiteral("Hide"));
        dialog->showAction()->trigger();
        for (QLineEdit* e : edits) QCOMPARE(e->echoMode(), QLineEdit::Password);
    }

    void enterWhileChangingSendsOnce() {
        signInAndOpen();
        // A slow re-authentication, so the second Enter lands while the first change runs.
        env->firebase->handle(
            "POST", QStringLiteral("/v1/accounts:signInWithPassword"),
            [this](const FakeRequest&) { return FakeReply::json(env->tokens()).after(300ms); });
        env->firebase->handle("POST", QStringLiteral("/v1/accounts:update"),
                              [this](const FakeRequest&) { return FakeReply::json(env->tokens()); });
        // Forgets the sign-in made by signInAndOpen. It went to the same endpoint as the
        // re-authentication and would make the count of 1 below come out as 2.
        env->firebase->clearRequests();
        ChangePasswordDialog* dialog = openDialog();
        QVERIFY(dialog);
        QSignalSpy settled(dialog, &ChangePasswordDialog::changeSettled);
        // The fake answers with tokens whatever the password is, so the added blanks do not get
        // the change refused. The confirmation has the same trailing blank, since it must match
        // the new password.
        fill(dialog, QStringLiteral(" secret-1"), QStringLiteral("secret-22 "), QStringLiteral("secret-22 "));
        QTest::keyClick(dialog->confirmField()->edit(), Qt::Key_Return);
        // Checked right after the key press, while the delayed reply is still on its way: the
        // dialog must lock before any answer arrives.
        QVERIFY(dialog->isBusy());
        QVERIFY(!dialog->submitButton()->isEnabled());
        QVERIFY(!dialog->cancelButton()->isEnabled());
        // Return goes to the field and not to the disabled button, so disabling the button alone
        // would not be enough to stop a second change.
        QTest::keyClick(dialog->confirmField()->edit(), Qt::Key_Return);
        QTest::keyClick(dialog, Qt::Key_Escape);  // no closing while the change runs
        QVERIFY(dialog->isVisible());

        // wait() looks only for a new emission. If the change had already settled while the keys
        // were being handled, waiting would time out, so the spy's count is looked at first.
        QVERIFY(!settled.isEmpty() || settled.wait(5000));
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:signInWithPassword")), 1);
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:update")), 1);
        // Sent exactly as typed, blanks included.
        const FakeRequest reauth =
            env->firebase->requestsTo("POST", QStringLiteral("/v1/accounts:signInWithPassword")).first();
        QCOMPARE(reauth.json()[QLatin1String("password")].toString(), QStringLiteral(" secret-1"));
        const FakeRequest update =
            env->firebase->requestsTo("POST", QStringLiteral("/v1/accounts:update")).first();
        QCOMPARE(update.json()[QLatin1String("password")].toString(), QStringLiteral("secret-22 "));
        // Polled, because the dialog need not be gone at the moment the change settles.
        QTRY_VERIFY(!shown.screen->changePasswordDialog());
        QCOMPARE(env->snackText(), QStringLiteral("Password changed."));
    }

    void failureStaysInTheDialog_data() {
        QTest::addColumn<bool>("withEmail");
        QTest::addColumn<QString>("restError");
        QTest::addColumn<QString>("text");
        // Refused: said through the write runner, in this program's words.
        QTest::newRow("tooManyAttempts")
            << true << QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER")
            << QStringLiteral(
                   "Couldn’t change the password: too many attempts. Please wait a moment and try again.");
        // The empty error text means that no special reply is registered: this change fails
        // because the account has no address, not because of the server's answer.
        QTest::newRow("accountWithoutEmail")
            << false << QString() << QStringLiteral("Couldn’t change the password: you are not signed in.");
    }
    void failureStaysInTheDialog() {
        QFETCH(bool, withEmail);
        QFETCH(QString, restError);
        QFETCH(QString, text);
        // Must come before signInAndOpen, which signs in with this address.
        if (!withEmail) env->email.clear();
        signInAndOpen();
        // Confirms the starting point: with no address to show, the account row falls back to
        // "Signed in".
        if (!withEmail) QCOMPARE(shown.screen->accountTile()->title(), QStringLiteral("Signed in"));
        // Registered after the first sign-in, which therefore succeeds; only the re-authentication
        // is refused.
        if (!restError.isEmpty())
            env->firebase->onJson(
                "POST", QStringLiteral("/v1/accounts:signInWithPassword"),
                QJsonObject{{QStringLiteral("error"), QJsonObject{{QStringLiteral("code"), 400},
                                                                  {QStringLiteral("message"), restError}}}},
                400);
        ChangePasswordDialog* dialog = openDialog();
        QVERIFY(dialog);
        QSignalSpy settled(dialog, &ChangePasswordDialog::changeSettled);
        fill(dialog, QStringLiteral("secret-1"), QStringLiteral("secret-22"), QStringLiteral("secret-22"));
        const QList<QRect> before = placement(dialog);
        click(dialog->submitButton());
        // The row without an address has no reply to wait for and may settle during the click, so
        // an emission already recorded counts too.
        QVERIFY(!settled.isEmpty() || settled.wait(5000));
        QCOMPARE(dialog->errorText(), text);
        QCOMPARE(placement(dialog), before);
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isBusy());
        QVERIFY(dialog->submitButton()->isEnabled());
        QCOMPARE(dialog->newField()->text(), QStringLiteral("secret-22"));  // what was typed stays
        // Both failures come before the update is sent, so the password is certainly unchanged and
        // the dialog may say "Couldn’t".
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:update")), 0);
    }

    // The new password sent and no answer back: it may have been changed, which the dialog says
    // (not "Couldn't"), keeping what was typed.
    void aChangeLeftUnansweredMayHaveBeenMade() {
        signInAndOpen();
        // Only the update goes unanswered. The re-authentication still succeeds, which takes the
        // change to the point where its outcome can no longer be known.
        env->firebase->handle("POST", QStringLiteral("/v1/accounts:update"), [](const FakeRequest&) {
            FakeReply never = FakeReply::json(QJsonObject());
            never.hang = true;
            return never;
        });
        ChangePasswordDialog* dialog = openDialog();
        QVERIFY(dialog);
        QSignalSpy settled(dialog, &ChangePasswordDialog::changeSettled);
        fill(dialog, QStringLiteral("secret-1"), QStringLiteral("secret-22"), QStringLiteral("secret-22"));
        click(dialog->submitButton());
        // The change settles only when the client gives up waiting, so these ten seconds have to
        // be longer than its own time limit.
        QVERIFY(settled.wait(10000));
        QCOMPARE(dialog->errorText(),
                 QStringLiteral("No answer from the server in time: the password may have been changed."));
        QVERIFY(dialog->isVisible());
        QVERIFY(!dialog->isBusy());
        QCOMPARE(dialog->newField()->text(), QStringLiteral("secret-22"));
        // Exactly one update: a change that may already have been made is not sent again.
        QCOMPARE(env->firebase->count("POST", QStringLiteral("/v1/accounts:update")), 1);
    }
};

QTEST_MAIN(TestChangePasswordDialog)
#include "tst_change_password_dialog.moc"
