/*
 * Runs IdentityToolkitClient through sign-up, account lookup, token refresh and Google sign-in
 * against a running Authentication emulator, waiting on the asynchronous calls with awaitTask or
 * awaitFailure. Each test gets a new client from init, but nothing here removes accounts, so the
 * tests draw unique e-mail addresses instead of clearing up. Tokens returned by one call feed the
 * next, and comparing localId shows that they all speak of one account. Without an emulator host
 * the entire class is skipped.
 */
#include "auth_emulator.h"
#include "await_task.h"
#include "fake_firebase_tokens.h"
#include "platform/firebase_auth/firebase_auth_error.h"
#include "platform/firebase_auth/firebase_user.h"
#include "platform/firebase_auth/identity_toolkit_client.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

// The REST client against the real Firebase Authentication emulator.
class TestIdentityToolkitEmulator : public QObject {
    Q_OBJECT
    std::unique_ptr<IdentityToolkitClient> m_client;

private slots:
    void initTestCase() {
        if (AuthEmulator::host().isEmpty()) QSKIP("The auth_emulator fixture did not run.");
    }
    void init() { m_client = std::make_unique<IdentityToolkitClient>(AuthEmulator::endpoints()); }

    void emulatorAddressesFollowTheOfficialLayout() {
        // One server answers for both services, so each service name becomes a path below the same
        // host and port. The key appears in neither address.
        const FirebaseAuthEndpoints e =
            FirebaseAuthEndpoints::forEmulator(QStringLiteral("127.0.0.1:9099"), QStringLiteral("k"));
        QCOMPARE(e.identityToolkit,
                 QUrl(QStringLiteral("http://127.0.0.1:9099/identitytoolkit.googleapis.com")));
        QCOMPARE(e.secureToken, QUrl(QStringLiteral("http://127.0.0.1:9099/securetoken.googleapis.com")));
    }

    void signUpLookupAndRefresh() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("rest"));
        const AuthTokens created = awaitTask(m_client->signUp(email, QStringLiteral("first-pass")));
        QVERIFY(!created.idToken.isEmpty());
        QVERIFY(!created.refreshToken.isEmpty());
        // Reads the claims inside the token, which checks whom it was issued for and not only that
        // some string came back.
        QCOMPARE(decodeJwtPayload(created.idToken)[QLatin1String("email")].toString(), email);

        const AccountInfo info = awaitTask(m_client->lookup(created.idToken));
        QCOMPARE(info.localId, created.localId);
        QCOMPARE(info.providerIds, QStringList{QStringLiteral("password")});

        const AuthTokens refreshed = awaitTask(m_client->refresh(created.refreshToken));
        QCOMPARE(refreshed.localId, created.localId);
        QVERIFY(!refreshed.idToken.isEmpty());

        // The address was registered by the first signUp above, so a different password does not
        // help.
        QCOMPARE(
            awaitFailure<FirebaseAuthException>(m_client->signUp(email, QStringLiteral("other-pass"))).code(),
            QStringLiteral("email-already-in-use"));
        // A new address leaves the three-character password as the one reason for refusal;
        // Firebase asks for at least six.
        QCOMPARE(
            awaitFailure<FirebaseAuthException>(
                m_client->signUp(AuthEmulator::uniqueEmail(QStringLiteral("weak")), QStringLiteral("123")))
                .code(),
            QStringLiteral("weak-password"));
    }

    void googleIdTokenSignsIn() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("google"));
        // The emulator takes unsigned provider tokens, so a made-up one works. Deriving sub from
        // the unique address gives each run a Google account of its own.
        const QString googleToken =
            fakeJwt(QJsonObject{{QStringLiteral("sub"), QString(QStringLiteral("g-") + email)},
                                {QStringLiteral("email"), email},
                                {QStringLiteral("email_verified"), true}});
        const AuthTokens t =
            awaitTask(m_client->signInWithIdp(QStringLiteral("google.com"), googleToken, QString()));
        QVERIFY(!t.idToken.isEmpty());
        QCOMPARE(t.email, email);
        const AccountInfo info = awaitTask(m_client->lookup(t.idToken));
        QCOMPARE(info.providerIds, QStringList{QStringLiteral("google.com")});
    }

    void garbageRefreshTokenIsRefused() {
        const auto e = awaitFailure<FirebaseAuthException>(m_client->refresh(QStringLiteral("not-a-token")));
        // Either code will do; the last argument prints the one received when neither matches.
        QVERIFY2(e.code() == QLatin1String("invalid-user-token") ||
                     e.code() == QLatin1String("user-token-expired"),
                 qPrintable(e.code()));
    }
};

QTEST_GUILESS_MAIN(TestIdentityToolkitEmulator)
#include "tst_identity_toolkit_emulator.moc"
