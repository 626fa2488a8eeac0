/*
 * Runs FirebaseAuth against an in-process HTTP backend, an in-memory token store and a clock the
 * tests move by hand. Before a test, init registers replies for sign-in, account lookup and token
 * exchange, then builds the auth object on them; a test may replace a reply or rebuild the object
 * with another token address. Tests then move the clock or fill the store, run a task to its end,
 * and compare the requests sent, the stored secret, the current user and the number of
 * idTokenChanged signals.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "platform/firebase_auth/firebase_auth.h"
#include "platform/firebase_auth/firebase_auth_error.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// The session of FirebaseAuth against fake Identity Toolkit and Secure Token services:
// tokens, the shared refresh, the stored session and its restoring.
class TestFirebaseAuthSession : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    // Shared with the auth object, so a test can plant a secret before restoring and read what is
    // left after a sign-out.
    std::shared_ptr<FakeTokenStore> m_store;
    std::unique_ptr<FirebaseAuth> m_auth;
    // The time FirebaseAuth sees. Moving it ages a token without waiting.
    QDateTime m_now;
    // Number put into the next fake ID token. Sign-in yields 1 and the first refresh 2, so a
    // token's serial tells which exchange produced it.
    int m_serial = 0;
    QString m_refreshToken;

    // Builds a stored session as it would lie in the token store. The keys must match those
    // FirebaseAuth reads when it restores; a renamed key there has to be renamed here too.
    static QString blob(const QString& refreshToken) {
        return QString::fromUtf8(
            QJsonDocument(QJsonObject{{QStringLiteral("refreshToken"), refreshToken},
                                      {QStringLiteral("uid"), QStringLiteral("u1")},
                                      {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                      {QStringLiteral("providers"), QJsonArray{QStringLiteral("password")}}})
                .toJson(QJsonDocument::Compact));
    }

    // An empty tokenUrl sends token exchanges to the same backend as the other calls. Passing
    // another address lets the token service fail alone while sign-in keeps working.
    FirebaseAuthOptions options(const QUrl& tokenUrl = {}) {
        FirebaseAuthOptions o;
        o.endpoints = {m_backend->baseUrl(), tokenUrl.isEmpty() ? m_backend->baseUrl() : tokenUrl,
                       QStringLiteral("test-key")};
        // Captures this instead of a time, so a later change of m_now is seen by an auth object
        // that already exists.
        o.now = [this] { return m_now; };
        // Must stay well above the 100 ms delay of the token reply, or refreshes would end as
        // timeouts.
        o.requestTimeout = 5s;
        return o;
    }

    // Replaces the current auth object. Signal spies must be created after this call, because they
    // watch one particular object.
    void makeAuth(const QUrl& tokenUrl = {}) {
        m_auth = std::make_unique<FirebaseAuth>(m_store, options(tokenUrl));
    }

    void signIn() {
        awaitTask(m_auth->signInWithEmailAndPassword(QStringLiteral("ann@example.com"),
                                                     QStringLiteral("pass-word-1")));
    }

private slots:
    void init() {
        m_now = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
        m_serial = 0;
        m_refreshToken = QStringLiteral("refresh-1");
        m_backend = std::make_unique<FakeBackend>();
        // The server has to be running before makeAuth below, which copies its base URL into the
        // options.
        QVERIFY(m_backend->start());
        m_store = std::make_shared<FakeTokenStore>();

        // The reply is built per request, so it takes the next serial and the current
        // m_refreshToken. With expiresIn at 3600 seconds, a sign-in at 09:00 gives a token good
        // until 10:00.
        m_backend->handle(
            "POST", QStringLiteral("/v1/accounts:signInWithPassword"), [this](const FakeRequest&) {
                return FakeReply::json(QJsonObject{
                    {QStringLiteral("localId"), QStringLiteral("u1")},
                    {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                    {QStringLiteral("idToken"), fakeIdToken(QStringLiteral("u1"), {}, ++m_serial)},
                    {QStringLiteral("refreshToken"), m_refreshToken},
                    {QStringLiteral("expiresIn"), QStringLiteral("3600")}});
            });
        // Supplies the provider list, which the sign-in reply does not contain.
        m_backend->onJson(
            "POST", QStringLiteral("/v1/accounts:lookup"),
            QJsonObject{{QStringLiteral("users"),
                         QJsonArray{QJsonObject{{QStringLiteral("localId"), QStringLiteral("u1")},
                                                {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                                                {QStringLiteral("providerUserInfo"),
                                                 QJsonArray{QJsonObject{{QStringLiteral("providerId"),
                                                                         QStringLiteral("password")}}}}}}}});
        // Unlike the sign-in token, a refreshed one carries the admin claim, which lets a test see
        // that claims came from the new token. The field names here use snake case, while the
        // account calls use camel case.
        m_backend->handle("POST", QStringLiteral("/v1/token"), [this](const FakeRequest&) {
            return FakeReply::json(
                       QJsonObject{{QStringLiteral("id_token"),
                                    fakeIdToken(QStringLiteral("u1"),
                                                QJsonObject{{QStringLiteral("admin"), true}}, ++m_serial)},
                                   {QStringLiteral("refresh_token"), m_refreshToken},
                                   {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                   {QStringLiteral("user_id"), QStringLiteral("u1")}})
                .after(100ms);
        });
        makeAuth();
    }
    void cleanup() {
        // The auth object goes first, so it is never left pointing at a backend that has been
        // destroyed.
        m_auth.reset();
        m_backend.reset();
    }

    void signInSendsCredentialsAndKeepsTheSession() {
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        const UserCredential c = awaitTask(m_auth->signInWithEmailAndPassword(
            QStringLiteral("ann@example.com"), QStringLiteral("pass-word-1")));
        QCOMPARE(c.user.uid, QStringLiteral("u1"));
        // The provider comes from the lookup, yet the whole sign-in must still count as a single
        // change.
        QCOMPARE(c.user.providerIds, QStringList{QStringLiteral("password")});
        QCOMPARE(changes.count(), 1);

        const FakeRequest sent =
            m_backend->requestsTo("POST", QStringLiteral("/v1/accounts:signInWithPassword")).first();
        QCOMPARE(sent.queryValue(QStringLiteral("key")), QStringLiteral("test-key"));
        QCOMPARE(sent.json()[QLatin1String("email")].toString(), QStringLiteral("ann@example.com"));
        QCOMPARE(sent.json()[QLatin1String("password")].toString(), QStringLiteral("pass-word-1"));
        QCOMPARE(sent.json()[QLatin1String("returnSecureToken")].toBool(), true);

        QVERIFY(m_store->secret.has_value());
        QCOMPARE(QJsonDocument::fromJson(m_store->secret->toUtf8())[QLatin1String("refreshToken")].toString(),
                 QStringLiteral("refresh-1"));
    }

    void concurrentCallersShareOneRefresh() {
        signIn();
        m_now = m_now.addSecs(2 * 3600);  // the ID token has expired
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        // Both tasks are started before either is awaited, since a QCoro task begins running when
        // it is called. Awaiting the first before starting the second would test two calls in
        // sequence and prove nothing about sharing. The auth pointer is a parameter, so it is
        // copied into the coroutine's own frame.
        const QStringList tokens = awaitTask([](FirebaseAuth* auth) -> QCoro::Task<QStringList> {
            QCoro::Task<QString> first = auth->getIdToken();
            QCoro::Task<QString> second = auth->getIdToken();
            const QString a = co_await std::move(first);
            const QString b = co_await std::move(second);
            co_return QStringList{a, b};
        }(m_auth.get()));
        QCOMPARE(m_backend->count("POST", QStringLiteral("/v1/token")), 1);
        QCOMPARE(tokens.at(0), tokens.at(1));
        // Serial 1 went to the sign-in, so 2 means exactly one new token was made and both callers
        // received it.
        QCOMPARE(decodeJwtPayload(tokens.at(0))[QLatin1String("serial")].toInt(), 2);
        QCOMPARE(changes.count(), 1);

        // Also requires that no other request follows the token exchange.
        const FakeRequest sent = m_backend->last();
        // Compared byte for byte, so the order of the two form fields matters as well.
        QCOMPARE(sent.body, QByteArray("grant_type=refresh_token&refresh_token=refresh-1"));
        QCOMPARE(sent.header("Content-Type"), QByteArray("application/x-www-form-urlencoded"));
    }

    void freshTokenIsUsedAsItIs() {
        signIn();
        // At 09:30 half an hour of the token's life remains, so no exchange is expected.
        m_now = m_now.addSecs(30 * 60);
        awaitTask(m_auth->getIdToken());
        QCOMPARE(m_backend->count("POST", QStringLiteral("/v1/token")), 0);
    }

    void tokenNearItsExpiryIsRefreshedFirst() {
        // A long job keeps working past the hour: four minutes before expiry counts as expired.
        signIn();
        // 09:56, with the token running out at 10:00. The refresh must happen although the token
        // is still formally valid.
        m_now = m_now.addSecs(56 * 60);
        const QString token = awaitTask(m_auth->getIdToken());
        QCOMPARE(m_backend->count("POST", QStringLiteral("/v1/token")), 1);
        QCOMPARE(decodeJwtPayload(token)[QLatin1String("serial")].toInt(), 2);
        // The new expiry counts from the moment of the refresh: 09:56 plus 3600 seconds is 10:56.
        QCOMPARE(m_auth->currentUser()->tokenExpiresAt, m_now.addSecs(3600));
    }

    void forcedRefreshGivesNewClaims() {
        signIn();
        QVERIFY(!m_auth->currentUser()->claims.contains(QLatin1String("admin")));
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        // The clock has not moved, so only the true argument can cause this exchange.
        awaitTask(m_auth->getIdToken(true));
        QCOMPARE(m_backend->count("POST", QStringLiteral("/v1/token")), 1);
        QCOMPARE(m_auth->currentUser()->claims[QLatin1String("admin")].toBool(), true);
        QCOMPARE(changes.count(), 1);
    }

    void revokedRefreshTokenSignsOutCleanly() {
        signIn();
        // Takes the place of the token reply registered in init. Sign-in has already finished, so
        // only the refresh meets the error.
        m_backend->onJson(
            "POST", QStringLiteral("/v1/token"),
            QJsonObject{{QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("code"), 400},
                                     {QStringLiteral("message"), QStringLiteral("TOKEN_EXPIRED")}}}},
            400);
        m_now = m_now.addSecs(2 * 3600);
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        const auto e = awaitFailure<FirebaseAuthException>(m_auth->getIdToken());
        QCOMPARE(e.code(), QStringLiteral("user-token-expired"));
        QVERIFY(!m_auth->currentUser().has_value());
        QVERIFY(!m_store->secret.has_value());
        QCOMPARE(changes.count(), 1);
        // A second call must fail for lack of a user, which shows that the first failure really
        // ended the session.
        QCOMPARE(awaitFailure<FirebaseAuthException>(m_auth->getIdToken()).code(),
                 QStringLiteral("no-current-user"));
    }

    void unreachableTokenServiceKeepsTheSession() {
        // Only the token address refuses connections; sign-in still reaches the fake backend.
        makeAuth(FakeBackend::refusedUrl());
        signIn();
        m_now = m_now.addSecs(2 * 3600);
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        QCOMPARE(awaitFailure<FirebaseAuthException>(m_auth->getIdToken()).code(),
                 QStringLiteral("network-request-failed"));
        // A network failure says nothing about the refresh token, so user and secret must survive
        // for a later attempt, and listeners hear of no change.
        QVERIFY(m_auth->currentUser().has_value());
        QVERIFY(m_store->secret.has_value());
        QCOMPARE(changes.count(), 0);
    }

    void restoredSessionEmitsOneChange() {
        // Planted after the auth object was built, so the secret has to be read when
        // restoreSession runs, not in the constructor.
        m_store->secret = blob(QStringLiteral("refresh-1"));
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        awaitTask(m_auth->restoreSession());
        QCOMPARE(changes.count(), 1);
        QVERIFY(m_auth->isSessionRestored());
        QCOMPARE(m_auth->currentUser()->uid, QStringLiteral("u1"));
        QCOMPARE(m_auth->currentUser()->email, QStringLiteral("ann@example.com"));
        QVERIFY(m_auth->currentUser()->hasProvider(QStringLiteral("password")));
        // The blob holds no ID token, so restoring needs one exchange to obtain it.
        QCOMPARE(m_backend->count("POST", QStringLiteral("/v1/token")), 1);
        // Within the hour the restored token serves every request without another exchange.
        awaitTask(m_auth->getIdToken());
        QCOMPARE(m_backend->count("POST", QStringLiteral("/v1/token")), 1);
        QCOMPARE(changes.count(), 1);
    }

    // An empty store still gives one signal, so a listener waiting for the first state is told
    // that nobody is signed in, and no request is sent.
    void restoringNothingEmitsOneChange() {
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        awaitTask(m_auth->restoreSession());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!m_auth->currentUser().has_value());
        QCOMPARE(m_backend->requests().size(), 0);
    }

    void restoringARevokedSessionSignsOutWithOneChange() {
        m_store->secret = blob(QStringLiteral("refresh-1"));
        m_backend->onJson(
            "POST", QStringLiteral("/v1/token"),
            QJsonObject{{QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("message"), QStringLiteral("USER_DISABLED")}}}},
            400);
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        // The refusal must end as a signed-out state with the secret erased, still counted as one
        // change and not as a restore followed by a sign-out.
        awaitTask(m_auth->restoreSession());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!m_auth->currentUser().has_value());
        QVERIFY(!m_store->secret.has_value());
    }

    void restoringOfflineKeepsTheUser() {
        makeAuth(FakeBackend::refusedUrl());
        m_store->secret = blob(QStringLiteral("refresh-1"));
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        awaitTask(m_auth->restoreSession());
        QCOMPARE(changes.count(), 1);
        // No token reply arrives here, so the user has to be rebuilt from the stored blob.
        QCOMPARE(m_auth->currentUser()->uid, QStringLiteral("u1"));
        QVERIFY(m_store->secret.has_value());
    }

    void signOutForgetsTheStoredSession() {
        signIn();
        QSignalSpy changes(m_auth.get(), &FirebaseAuth::idTokenChanged);
        awaitTask(m_auth->signOut());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!m_auth->currentUser().has_value());
        QVERIFY(!m_store->secret.has_value());
    }

    void passwordChangeReplacesTheStoredRefreshToken() {
        signIn();
        // The reply brings a new refresh token, refresh-2, in place of the refresh-1 stored at
        // sign-in.
        m_backend->onJson("POST", QStringLiteral("/v1/accounts:update"),
                          QJsonObject{{QStringLiteral("localId"), QStringLiteral("u1")},
                                      {QStringLiteral("idToken"), fakeIdToken(QStringLiteral("u1"), {}, 50)},
                                      {QStringLiteral("refreshToken"), QStringLiteral("refresh-2")},
                                      {QStringLiteral("expiresIn"), QStringLiteral("3600")}});
        awaitTask(m_auth->updatePassword(QStringLiteral("new-pass-2")));
        QCOMPARE(m_backend->last().json()[QLatin1String("password")].toString(),
                 QStringLiteral("new-pass-2"));
        // Both checks are needed: the new token must be stored, and the old one must not linger
        // anywhere in the secret.
        QVERIFY(m_store->secret->contains(QLatin1String("refresh-2")));
        QVERIFY(!m_store->secret->contains(QLatin1String("refresh-1")));
    }

    void plainHttpGoesOnlyToLoopback_data() {
        QTest::addColumn<QUrl>("url");
        QTest::addColumn<bool>("safe");
        QTest::newRow("https") << QUrl(QStringLiteral("https://identitytoolkit.googleapis.com/v1")) << true;
        QTest::newRow("loopback") << QUrl(QStringLiteral("http://127.0.0.1:9099/x")) << true;
        QTest::newRow("localhost") << QUrl(QStringLiteral("http://localhost:9099/x")) << true;
        QTest::newRow("remote http") << QUrl(QStringLiteral("http://auth.example.com/x")) << false;
        // A loopback host is not enough by itself; the scheme has to be http or https.
        QTest::newRow("other scheme") << QUrl(QStringLiteral("ftp://127.0.0.1/x")) << false;
    }
    void plainHttpGoesOnlyToLoopback() {
        QFETCH(QUrl, url);
        QFETCH(bool, safe);
        QCOMPARE(IdentityToolkitClient::isSafeAddress(url), safe);
    }
};

QTEST_GUILESS_MAIN(TestFirebaseAuthSession)
#include "tst_firebase_auth_session.moc"
