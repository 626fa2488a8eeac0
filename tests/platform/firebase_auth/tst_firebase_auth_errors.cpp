/*
 * Feeds HTTP statuses and reply bodies to FirebaseAuthException::fromReply and checks the error
 * code and message that come out. A data table drives the code mapping, one row per run, and
 * separate tests cover which part of the service's text may reach the message. No server or
 * network is involved, since the bodies are built in place.
 */
#include "platform/firebase_auth/firebase_auth_error.h"

#include <QTest>

using namespace kelvanto;

// Failed replies of the sign-in services become the SDK's error codes.
class TestFirebaseAuthErrors : public QObject {
    Q_OBJECT
private slots:
    void fromReply_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("code");

        // Builds the nested error body around a name, so rest("EMAIL_EXISTS") carries
        // "message":"EMAIL_EXISTS". The name is pasted in unescaped, so it must not contain quotes
        // or backslashes.
        const auto rest = [](const char* name) -> QByteArray {
            return "{\"error\":{\"code\":400,\"message\":\"" + QByteArray(name) + "\",\"errors\":[]}}";
        };
        QTest::newRow("unknown e-mail") << 400 << rest("EMAIL_NOT_FOUND") << "user-not-found";
        QTest::newRow("wrong password") << 400 << rest("INVALID_PASSWORD") << "wrong-password";
        QTest::newRow("invalid login credentials")
            << 400 << rest("INVALID_LOGIN_CREDENTIALS") << "invalid-credential";
        QTest::newRow("disabled") << 400 << rest("USER_DISABLED") << "user-disabled";
        // The name ends before " : "; the detail after it must not stop the match.
        QTest::newRow("too many attempts")
            << 400 << rest("TOO_MANY_ATTEMPTS_TRY_LATER : Try again later") << "too-many-requests";
        QTest::newRow("weak password")
            << 400 << rest("WEAK_PASSWORD : Password should be at least 6 characters") << "weak-password";
        QTest::newRow("e-mail exists") << 400 << rest("EMAIL_EXISTS") << "email-already-in-use";
        QTest::newRow("credential too old")
            << 400 << rest("CREDENTIAL_TOO_OLD_LOGIN_AGAIN") << "requires-recent-login";
        QTest::newRow("token expired") << 400 << rest("TOKEN_EXPIRED") << "user-token-expired";
        QTest::newRow("invalid refresh token")
            << 400 << rest("INVALID_REFRESH_TOKEN") << "invalid-user-token";
        QTest::newRow("invalid e-mail") << 400 << rest("INVALID_EMAIL") << "invalid-email";
        QTest::newRow("not enabled") << 400 << rest("OPERATION_NOT_ALLOWED") << "operation-not-allowed";
        // Here "error" is a plain string instead of an object, so the parser has to accept both
        // shapes.
        QTest::newRow("oauth-style refusal")
            << 400 << QByteArray(R"({"error":"invalid_grant","error_description":"Bad"})")
            << "invalid-user-token";
        QTest::newRow("unknown name") << 400 << rest("SOMETHING_NEW") << "internal-error";
        // Status 0 with an empty body stands for a request that got no HTTP answer.
        QTest::newRow("no reply") << 0 << QByteArray() << "network-request-failed";
        // Without a readable name the status decides: 500 falls back to internal-error, while an
        // empty 429 still means too-many-requests.
        QTest::newRow("unreadable 500") << 500 << QByteArray("<html>oops</html>") << "internal-error";
        QTest::newRow("bare 429") << 429 << QByteArray() << "too-many-requests";
    }
    void fromReply() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, code);
        const FirebaseAuthException e = FirebaseAuthException::fromReply(status, body);
        QCOMPARE(e.code(), code);
        // Holds for the empty and unreadable bodies too, so a message cannot depend on the reply
        // having text.
        QVERIFY(!e.message().isEmpty());
    }

    void weakPasswordKeepsTheServiceDetail() {
        const auto e = FirebaseAuthException::fromReply(
            400, R"({"error":{"message":"WEAK_PASSWORD : Password should be at least 6 characters"}})");
        // The text after " : " is kept and gains a closing full stop.
        QCOMPARE(e.message(), QStringLiteral("Password should be at least 6 characters."));
    }

    void otherDetailsAreNotRepeated() {
        // The service may echo what was sent (a token, an address) after the name.
        const auto e = FirebaseAuthException::fromReply(
            400,
            R"({"error":{"message":"INVALID_IDP_RESPONSE : Unable to parse id_token: secret-token-text"}})");
        QCOMPARE(e.code(), QStringLiteral("invalid-credential"));
        QVERIFY(!e.message().contains(QLatin1String("secret-token-text")));
        // toString is checked separately, because it could carry raw text that message leaves out.
        QVERIFY(!e.toString().contains(QLatin1String("secret-token-text")));
    }

    void notSignedIn() {
        const auto e = FirebaseAuthException::withCode(QStringLiteral("no-current-user"));
        QCOMPARE(e.message(), QStringLiteral("You are not signed in."));
    }
};

QTEST_GUILESS_MAIN(TestFirebaseAuthErrors)
#include "tst_firebase_auth_errors.moc"
