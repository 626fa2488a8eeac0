/*
 * Checks the exact sentences that three functions build from the code and message of a
 * FirebaseAuthException: one for sign-in, one for a password change and one for a password reset.
 * The first two are table tests: the slot ending in _data fills rows with a code, a message and
 * the expected text, and Qt Test runs the slot of the same name once for each row. Whole strings
 * are compared, so a change of wording or punctuation has to be made both here and in the
 * function.
 */
#include "core/auth/auth_messages.h"

#include <QTest>

using namespace kelvanto;

// The words shown for sign-in service errors.
class TestAuthMessages : public QObject {
    Q_OBJECT
private slots:
    // Values enter a row in column order: code, message, expected text. A message of "x" that is
    // absent from the expected text shows that the function uses its own words for that code. The
    // first four rows share one sentence, so the text does not tell an unknown address from a
    // wrong password.
    void signIn_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        const QString incorrect = QStringLiteral("Incorrect email or password.");
        QTest::newRow("wrong password") << "wrong-password"
                                        << "x" << incorrect;
        QTest::newRow("unknown user") << "user-not-found"
                                      << "x" << incorrect;
        QTest::newRow("invalid credential") << "invalid-credential"
                                            << "x" << incorrect;
        QTest::newRow("invalid login credentials") << "invalid-login-credentials"
                                                   << "x" << incorrect;
        // This code and internal-error have their own sentence and still show the code in
        // parentheses; the other codes with their own sentence in this table do not.
        QTest::newRow("not enabled")
            << "operation-not-allowed"
            << "x"
            << "Email/password sign-in is not enabled for this app yet. Please contact "
               "support. (operation-not-allowed)";
        // The dash here and the curly apostrophe in the next row are not ASCII. The comparison is
        // exact, so a plain hyphen or a straight quote in either place fails the row.
        QTest::newRow("e-mail in use") << "email-already-in-use"
                                       << "x"
                                       << "That email already has an account — try signing in instead.";
        QTest::newRow("invalid e-mail") << "invalid-email"
                                        << "x"
                                        << "That email address doesn’t look valid.";
        QTest::newRow("disabled") << "user-disabled"
                                  << "x"
                                  << "This account has been disabled. Please contact support.";
        QTest::newRow("too many") << "too-many-requests"
                                  << "x"
                                  << "Too many attempts. Please wait a moment and try again.";
        QTest::newRow("weak") << "weak-password"
                              << "x"
                              << "Please choose a stronger password (at least 6 characters).";
        QTest::newRow("network") << "network-request-failed"
                                 << "x"
                                 << "No network connection. Check your internet and try again.";
        QTest::newRow("internal")
            << "internal-error"
            << "x"
            << "Sign-in failed — please check your email and password and try again. If it "
               "keeps happening, contact support. (internal-error)";
        // A code without its own sentence falls back to the exception's message followed by the
        // code: "Other account." and user-mismatch give "Other account. (user-mismatch)".
        QTest::newRow("other code with message") << "user-mismatch"
                                                 << "Other account."
                                                 << "Other account. (user-mismatch)";
        // With an empty message as well, a general sentence takes the place of the message and the
        // code still follows it.
        QTest::newRow("other code without message") << "odd-code"
                                                    << ""
                                                    << "Authentication failed. (odd-code)";
    }
    void signIn() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(signInErrorText(FirebaseAuthException(code, message)), text);
    }

    void changePassword_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("text");
        // The same codes read differently here than at sign-in: the user is already known, so the
        // text can say that the current password is the wrong part.
        QTest::newRow("wrong password") << "wrong-password"
                                        << "x"
                                        << "Your current password is incorrect.";
        QTest::newRow("invalid credential") << "invalid-credential"
                                            << "x"
                                            << "Your current password is incorrect.";
        QTest::newRow("weak") << "weak-password"
                              << "x"
                              << "Choose a stronger password (at least 6 characters).";
        QTest::newRow("recent login") << "requires-recent-login"
                                      << "x"
                                      << "Please sign out and back in, then try again.";
        QTest::newRow("too many") << "too-many-requests"
                                  << "x"
                                  << "Too many attempts. Please wait a moment and try again.";
        // This code takes the fallback of message plus code, so the user sees the message that
        // came with the exception.
        QTest::newRow("not signed in") << "no-current-user"
                                       << "You are not signed in."
                                       << "You are not signed in. (no-current-user)";
        QTest::newRow("no message") << "odd-code"
                                    << ""
                                    << "Could not change password. (odd-code)";
    }
    void changePassword() {
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, text);
        QCOMPARE(changePasswordErrorText(FirebaseAuthException(code, message)), text);
    }

    // Unlike the other two functions, this one gives back the message alone, with no code added,
    // even for invalid-email, which has its own sentence at sign-in. An empty message gives the
    // general sentence.
    void passwordReset() {
        QCOMPARE(passwordResetErrorText(
                     FirebaseAuthException(QStringLiteral("invalid-email"), QStringLiteral("Bad."))),
                 QStringLiteral("Bad."));
        QCOMPARE(passwordResetErrorText(FirebaseAuthException(QStringLiteral("x"), QString())),
                 QStringLiteral("Could not send reset email."));
    }
};

QTEST_GUILESS_MAIN(TestAuthMessages)
#include "tst_auth_messages.moc"
