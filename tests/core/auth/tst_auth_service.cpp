/*
 * Tests AuthService with a local fake server that answers as Firebase and as Google, and a token
 * store kept in memory. init() builds a new server, store and service for each slot; a slot then
 * changes the claims, the clock or a reply and checks both the service's state and the requests
 * the server received. Token replies are made when a request arrives, so a change to m_claims
 * shows up with the next sign-in or refresh, not before.
 */
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "recording_url_launcher.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QTimer>
#include <QUrlQuery>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// AuthService over fake sign-in services: rights, the token for backend requests, password
// change, Google sign-in and signing out.
class TestAuthService : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_firebase;
    // Shared with the service, so a slot can look at what was saved or give the same session to a
    // second service.
    std::shared_ptr<FakeTokenStore> m_store;
    RecordingUrlLauncher m_launcher;
    std::unique_ptr<AuthService> m_auth;
    // The service's clock, moved by hand, so a token can expire without waiting.
    QDateTime m_now;
    // Goes up by one with each set of tokens, which makes every ID token different from the one
    // before.
    int m_serial = 0;
    QJsonObject m_claims;  // custom claims of the next token

    AuthServiceOptions options() {
        AuthServiceOptions o;
        // The sign-in service and the token service are the same server here, told apart by path.
        o.firebase.endpoints = {m_firebase->baseUrl(), m_firebase->baseUrl(), QStringLiteral("key")};
        // Reads m_now at each call, so changing the member moves the time for a service that
        // already exists.
        o.firebase.now = [this] { return m_now; };
        o.google.clientId = QStringLiteral("client");
        o.google.authorizationUrl = m_firebase->baseUrl().resolved(QUrl(QStringLiteral("/google/authorize")));
        o.google.tokenUrl = m_firebase->baseUrl().resolved(QUrl(QStringLiteral("/google/token")));
        o.google.timeout = 10s;
        o.urlLauncher = &m_launcher;
        return o;
    }

    // The values in the braces are evaluated from left to right, so the ID token raises the serial
    // and the refresh token below uses the raised number: the first call after init() gives
    // "refresh-1".
    QJsonObject tokens(const QString& uid = QStringLiteral("u1")) {
        return QJsonObject{
            {QStringLiteral("localId"), uid},
            {QStringLiteral("email"), QStringLiteral("ann@example.com")},
            {QStringLiteral("idToken"), fakeIdToken(uid, m_claims, ++m_serial)},
            {QStringLiteral("refreshToken"), QString(QStringLiteral("refresh-") + QString::number(m_serial))},
            {QStringLiteral("expiresIn"), QStringLiteral("3600")}};
    }

    // Sets which provider the account lookup reports. hasPasswordProvider() follows from it: true
    // after a sign-in with "password", false with "google.com".
    void lookupReplies(const QString& provider) {
        m_firebase->onJson(
            "POST", QStringLiteral("/v1/accounts:lookup"),
            QJsonObject{{QStringLiteral("users"),
                         QJsonArray{QJsonObject{
                             {QStringLiteral("localId"), QStringLiteral("u1")},
                             {QStringLiteral("email"), QStringLiteral("ann@example.com")},
                             {QStringLiteral("providerUserInfo"),
                              QJsonArray{QJsonObject{{QStringLiteral("providerId"), provider}}}}}}}});
    }

    void signIn() {
        awaitTask(m_auth->signIn(QStringLiteral("ann@example.com"), QStringLiteral("pass-word")));
    }

private slots:
    void init() {
        m_now = QDateTime(QDate(2025, 3, 1), QTime(9, 0), Qt::UTC);
        m_serial = 0;
        m_claims = {};
        // A new launcher drops the list of opened URLs and the onOpen hook of the slot before.
        m_launcher = RecordingUrlLauncher();
        m_firebase = std::make_unique<FakeBackend>();
        QVERIFY(m_firebase->start());
        m_store = std::make_shared<FakeTokenStore>();
        m_firebase->handle("POST", QStringLiteral("/v1/accounts:signInWithPassword"),
                           [this](const FakeRequest&) { return FakeReply::json(tokens()); });
        // A refresh gives a new ID token but repeats "refresh-1", the refresh token of the first
        // sign-in.
        m_firebase->handle("POST", QStringLiteral("/v1/token"), [this](const FakeRequest&) {
            const QJsonObject t = tokens();
            return FakeReply::json(QJsonObject{{QStringLiteral("id_token"), t[QLatin1String("idToken")]},
                                               {QStringLiteral("refresh_token"), QStringLiteral("refresh-1")},
                                               {QStringLiteral("expires_in"), QStringLiteral("3600")},
                                               {QStringLiteral("user_id"), QStringLiteral("u1")}});
        });
        lookupReplies(QStringLiteral("password"));
        // Comes last because options() needs the address of the running server.
        m_auth = std::make_unique<AuthService>(m_store, options());
    }
    void cleanup() {
        // The service goes before the server that it sends its requests to.
        m_auth.reset();
        m_firebase.reset();
    }

    void backendRequestsCarryTheIdToken() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/health"),
                       QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        // The backend is a server of its own, so its last request is not mixed up with the sign-in
        // traffic.
        ApiClient api(ApiClientOptions{backend.baseUrl()});
        api.setTokenSource(m_auth->tokenSource());

        awaitTask(api.get(QStringLiteral("/health")));
        QVERIFY(!backend.last().hasHeader("Authorization"));  // nobody signed in

        signIn();
        const QString token = awaitTask(m_auth->firebase().getIdToken());
        awaitTask(api.get(QStringLiteral("/health")));
        QCOMPARE(backend.last().header("Authorization"), "Bearer " + token.toUtf8());

        // Past the hour the request hook refreshes the token first.
        m_now = m_now.addSecs(3 * 3600);
        awaitTask(api.get(QStringLiteral("/health")));
        // The sign-in at 09:00 brought a token for 3600 seconds, good until 10:00. The clock now
        // says 12:00, so the request needed exactly one refresh.
        QCOMPARE(m_firebase->count("POST", QStringLiteral("/v1/token")), 1);
        QVERIFY(backend.last().header("Authorization") != "Bearer " + token.toUtf8());
        // A JWT starts with "ey", the Base64 form of the opening brace and quote of its JSON
        // header, so a real token was sent and not an empty one.
        QVERIFY(backend.last().header("Authorization").startsWith("Bearer ey"));
    }

    void currentAuthIsNoneWhenSignedOut() {
        // Without a user, even a forced refresh gives no value instead of failing.
        QCOMPARE(awaitTask(m_auth->currentAuth(true)), std::nullopt);
        QCOMPARE(awaitTask(m_auth->isAdmin()), false);
        QVERIFY(!m_auth->hasPasswordProvider());
    }

    void forcedRefreshBringsNewRights() {
        signIn();
        // A token without custom claims counts as pending.
        QCOMPARE(m_auth->lastKnownAuth()->status(), UserStatus::pending);
        const std::optional<UserAuth> before = awaitTask(m_auth->currentAuth());
        QCOMPARE(before->status(), UserStatus::pending);

        // The rights change on the server only; the token already held still carries the old ones
        // until the forced refresh.
        m_claims = QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")},
                               {QStringLiteral("screens"), QJsonArray{QStringLiteral("leads")}}};
        // Both spies are created after the sign-in, so they count only the signals of the refresh:
        // one for the token and one for the rights.
        QSignalSpy changes(m_auth.get(), &AuthService::idTokenChanged);
        QSignalSpy rights(m_auth.get(), &AuthService::lastKnownAuthChanged);
        const std::optional<UserAuth> after = awaitTask(m_auth->currentAuth(true));
        QCOMPARE(after->status(), UserStatus::authorised);
        QVERIFY(after->canSeeScreen(QStringLiteral("leads")));
        QVERIFY(!after->canSeeScreen(QStringLiteral("pipeline")));
        QCOMPARE(changes.count(), 1);
        QCOMPARE(rights.count(), 1);
        QCOMPARE(m_auth->lastKnownAuth(), after);
        QCOMPARE(awaitTask(m_auth->isAdmin()), false);
    }

    void adminFlagComesFromTheCurrentToken() {
        m_claims = QJsonObject{{QStringLiteral("admin"), true}};
        signIn();
        QCOMPARE(awaitTask(m_auth->isAdmin()), true);
        // No refresh was requested, so the answer came from the token received at sign-in.
        QCOMPARE(m_firebase->count("POST", QStringLiteral("/v1/token")), 0);
    }

    void malformedClaimsFailCurrentAuth() {
        // The status is a number where the other slots use text. Sign-in still goes through, the
        // last known rights stay empty, and the error appears only when currentAuth() is asked.
        m_claims = QJsonObject{{QStringLiteral("status"), 3}};
        signIn();
        QVERIFY(!m_auth->lastKnownAuth().has_value());
        awaitFailure<MalformedClaimsError>(m_auth->currentAuth());
    }

    void changePasswordNeedsASignedInUser() {
        const auto e = awaitFailure<FirebaseAuthException>(
            m_auth->changePassword(QStringLiteral("old-pass"), QStringLiteral("new-pass")));
        // changePasswordErrorText() shows this code and message to the user, so its table test
        // uses the same pair.
        QCOMPARE(e.code(), QStringLiteral("no-current-user"));
        QCOMPARE(e.message(), QStringLiteral("You are not signed in."));
    }

    void wrongCurrentPasswordStopsThePasswordChange() {
        signIn();
        // Set only after the first sign-in, because checking the current password uses the same
        // address. From here on, each password sign-in is refused.
        m_firebase->onJson(
            "POST", QStringLiteral("/v1/accounts:signInWithPassword"),
            QJsonObject{{QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("message"), QStringLiteral("INVALID_PASSWORD")}}}},
            400);
        const auto e = awaitFailure<FirebaseAuthException>(
            m_auth->changePassword(QStringLiteral("not-it"), QStringLiteral("new-pass")));
        QCOMPARE(e.code(), QStringLiteral("wrong-password"));
        // The refusal must stop the change before any update is sent, and the user stays signed
        // in.
        QCOMPARE(m_firebase->count("POST", QStringLiteral("/v1/accounts:update")), 0);
        QVERIFY(m_auth->currentUser().has_value());
    }

    void passwordChangeReauthenticatesThenUpdates() {
        signIn();
        m_firebase->handle("POST", QStringLiteral("/v1/accounts:update"),
                           [this](const FakeRequest&) { return FakeReply::json(tokens()); });
        awaitTask(m_auth->changePassword(QStringLiteral("pass-word"), QStringLiteral("new-pass-word")));
        const QList<FakeRequest> signIns =
            m_firebase->requestsTo("POST", QStringLiteral("/v1/accounts:signInWithPassword"));
        // One sign-in comes from the set-up and one from the check of the current password, which
        // must carry the old password. The last request of all is the update with the new one.
        QCOMPARE(signIns.size(), 2);
        QCOMPARE(signIns.last().json()[QLatin1String("password")].toString(), QStringLiteral("pass-word"));
        QCOMPARE(m_firebase->last().json()[QLatin1String("password")].toString(),
                 QStringLiteral("new-pass-word"));
        // The serial is 1 after the sign-in, 2 after the check and 3 after the update, so the
        // store must hold "refresh-3": the tokens of the update replace the earlier ones.
        QVERIFY(m_store->secret->contains(QStringLiteral("refresh-%1").arg(m_serial)));
    }

    void cancelledGoogleSignInGivesNone() {
        // The launcher has no hook here, so nothing ever calls the redirect address. The timer
        // cancels while awaitTask is waiting, well before the timeout of 10 seconds.
        QTimer::singleShot(20, m_auth.get(), [this] { m_auth->cancelGoogleSignIn(); });
        QCOMPARE(awaitTask(m_auth->signInWithGoogle()), std::nullopt);
        QCOMPARE(m_launcher.opened.size(), 1);
        // A cancelled sign-in is an empty result and not an error, and nothing is sent to
        // Firebase.
        QCOMPARE(m_firebase->count("POST", QStringLiteral("/v1/accounts:signInWithIdp")), 0);
        QVERIFY(!m_auth->currentUser().has_value());
    }

    void googleSignInExchangesTheGoogleIdToken() {
        const QString googleToken = fakeJwt(QJsonObject{{QStringLiteral("sub"), QStringLiteral("g-1")}});
        m_firebase->onJson("POST", QStringLiteral("/google/token"),
                           QJsonObject{{QStringLiteral("access_token"), QStringLiteral("g-access")},
                                       {QStringLiteral("id_token"), googleToken}});
        m_firebase->handle("POST", QStringLiteral("/v1/accounts:signInWithIdp"),
                           [this](const FakeRequest&) { return FakeReply::json(tokens()); });
        lookupReplies(QStringLiteral("google.com"));
        auto* browser = new QNetworkAccessManager(this);
        // Acts as the browser: it returns to the redirect address with a code and the state taken
        // from the URL. The timer delays the request until the launcher call is over.
        m_launcher.onOpen = [browser](const QUrl& url) {
            const QUrlQuery q(url);
            QUrl back(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            back.setQuery(QStringLiteral("code=c&state=") + q.queryItemValue(QStringLiteral("state")));
            QTimer::singleShot(0, browser, [browser, back] {
                QNetworkReply* r = browser->get(QNetworkRequest(back));
                QObject::connect(r, &QNetworkReply::finished, r, &QObject::deleteLater);
            });
        };
        const std::optional<UserCredential> c = awaitTask(m_auth->signInWithGoogle());
        QVERIFY(c.has_value());
        QCOMPARE(c->providerId, QStringLiteral("google.com"));
        const QString postBody = m_firebase->requestsTo("POST", QStringLiteral("/v1/accounts:signInWithIdp"))
                                     .first()
                                     .json()[QLatin1String("postBody")]
                                     .toString();
        // The postBody field of the JSON request is itself a query string, so it is parsed a
        // second time. The Google ID token must come out of it unchanged.
        const QUrlQuery sent(postBody);
        QCOMPARE(sent.queryItemValue(QStringLiteral("providerId")), QStringLiteral("google.com"));
        QCOMPARE(sent.queryItemValue(QStringLiteral("id_token"), QUrl::FullyDecoded), googleToken);
        QVERIFY(!m_auth->hasPasswordProvider());
    }

    void signOutEndsTheSessionWithOneChange() {
        signIn();
        QVERIFY(m_auth->hasPasswordProvider());
        // Created after the sign-in, so the single change counted below belongs to signOut().
        QSignalSpy changes(m_auth.get(), &AuthService::idTokenChanged);
        awaitTask(m_auth->signOut());
        QCOMPARE(changes.count(), 1);
        QVERIFY(!m_auth->currentUser().has_value());
        QVERIFY(!m_auth->lastKnownAuth().has_value());
        QVERIFY(!m_store->secret.has_value());
        // The first pair of brackets fetches the token source and the second one calls it. No
        // value means that requests go out without an Authorization header.
        QCOMPARE(awaitTask(m_auth->tokenSource()()), std::nullopt);
    }

    void restoredSessionEmitsOneChange() {
        signIn();
        // The first service stays signed in, because signing out would empty the store that the
        // second one restores from.
        AuthService restarted(m_store, options());
        QVERIFY(!restarted.isReady());
        QSignalSpy changes(&restarted, &AuthService::idTokenChanged);
        awaitTask(restarted.restoreSession());
        // Restoring must announce the user once, not once for each step, and only then does the
        // service count as ready.
        QCOMPARE(changes.count(), 1);
        QVERIFY(restarted.isReady());
        QCOMPARE(restarted.currentUser()->uid, QStringLiteral("u1"));
        QVERIFY(restarted.lastKnownAuth().has_value());
    }
};

QTEST_GUILESS_MAIN(TestAuthService)
#include "tst_auth_service.moc"
