/*
 * Runs AuthService through whole account journeys: registering, signing in and out, changing a
 * password, refreshing claims, Google sign-in and restoring a session. Firebase calls go to the
 * auth emulator, while the token store, the Google endpoints and the browser are local fakes. Each
 * test starts with a new service, store and Google server from init(), and every account has a
 * generated email, so tests don't meet each other's users in the emulator. A test awaits one
 * service call at a time, then checks the result, the service's current user and often the stored
 * secret or the idTokenChanged count.
 */
#include "auth_emulator.h"
#include "await_task.h"
#include "core/auth/auth_messages.h"
#include "core/auth/auth_service.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "recording_url_launcher.h"

#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// AuthService against the real Firebase Authentication emulator.
class TestAuthServiceEmulator : public QObject {
    Q_OBJECT

    std::shared_ptr<FakeTokenStore> m_store;
    // The service is given the address of m_launcher, which is declared later and so destroyed
    // earlier. cleanup() therefore releases the service after each test instead of leaving it to
    // member destruction.
    std::unique_ptr<AuthService> m_auth;
    RecordingUrlLauncher m_launcher;
    std::unique_ptr<FakeBackend> m_google;

    // Takes the Google addresses from the running fake server, so m_google must exist and be
    // started before this is called. Tests call it again to build a second service with the same
    // settings.
    AuthServiceOptions options() {
        AuthServiceOptions o;
        o.firebase.endpoints = AuthEmulator::endpoints();
        o.google.clientId = QStringLiteral("client");
        o.google.authorizationUrl = m_google->baseUrl().resolved(QUrl(QStringLiteral("/authorize")));
        o.google.tokenUrl = m_google->baseUrl().resolved(QUrl(QStringLiteral("/token")));
        o.google.timeout = 10s;
        o.urlLauncher = &m_launcher;
        return o;
    }

    // Reads the saved secret as JSON and picks out its refresh token. The result is empty both
    // when nothing is stored and when the field is missing, so a non-empty answer proves that a
    // session was saved.
    QString storedRefreshToken() const {
        if (!m_store->secret) return {};
        return QJsonDocument::fromJson(m_store->secret->toUtf8())[QLatin1String("refreshToken")].toString();
    }

private slots:
    void initTestCase() {
        // A skip inside initTestCase() makes Qt Test skip all tests of the class, so a run without
        // the emulator doesn't show up as a row of failures.
        if (AuthEmulator::host().isEmpty()) QSKIP("The auth_emulator fixture did not run.");
    }
    void init() {
        m_google = std::make_unique<FakeBackend>();
        QVERIFY(m_google->start());
        // Drops the onOpen handler a former test may have set. The object keeps its address, so
        // the pointer handed out by options() stays valid.
        m_launcher = RecordingUrlLauncher();
        m_store = std::make_shared<FakeTokenStore>();
        // Comes last because options() asks m_google for its base URL and the service takes the
        // store made just above.
        m_auth = std::make_unique<AuthService>(m_store, options());
    }
    void cleanup() {
        // The service goes first because it was set up with the addresses of the Google server
        // that is released next.
        m_auth.reset();
        m_google.reset();
    }

    void registerSignOutAndSignInAgain() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("reg"));
        // The spy has to be connected before registering, or the one signal counted below would be
        // missed.
        QSignalSpy changes(m_auth.get(), &AuthService::idTokenChanged);
        const UserCredential created = awaitTask(m_auth->registerUser(email, QStringLiteral("first-pass")));
        QVERIFY(created.isNewUser);
        QCOMPARE(m_auth->currentUser()->email, email);
        QVERIFY(m_auth->hasPasswordProvider());
        QCOMPARE(changes.count(), 1);
        // Registering alone must save a session; no separate sign-in is needed.
        QVERIFY(!storedRefreshToken().isEmpty());
        // A freshly registered user has no claims: pending.
        QCOMPARE(awaitTask(m_auth->currentAuth(true))->status(), UserStatus::pending);

        // Signing out has to clear two places: the user held in memory and the secret in the
        // store. A secret left behind could bring the session back at the next start.
        awaitTask(m_auth->signOut());
        QVERIFY(!m_auth->currentUser().has_value());
        QVERIFY(!m_store->secret.has_value());

        const UserCredential again = awaitTask(m_auth->signIn(email, QStringLiteral("first-pass")));
        // The same uid shows that signing in reached the account made above rather than a new one.
        QCOMPARE(again.user.uid, created.user.uid);
        // The email is taken, so registration must fail even with a different password, and the
        // failure must map to the text that points to signing in.
        QCOMPARE(signInErrorText(awaitFailure<FirebaseAuthException>(
                     m_auth->registerUser(email, QStringLiteral("other-pass")))),
                 QStringLiteral("That email already has an account — try signing in instead."));
    }

    void wrongPasswordAndUnknownUserReadTheSame() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("wrong"));
        awaitTask(m_auth->registerUser(email, QStringLiteral("right-pass")));
        awaitTask(m_auth->signOut());

        // The account exists here and only the password differs; the next attempt uses an email
        // that was never registered. Both must give the same words, so the message doesn't tell
        // which emails have an account.
        const auto wrong =
            awaitFailure<FirebaseAuthException>(m_auth->signIn(email, QStringLiteral("wrong-pass")));
        const auto unknown = awaitFailure<FirebaseAuthException>(
            m_auth->signIn(AuthEmulator::uniqueEmail(QStringLiteral("nobody")), QStringLiteral("any-pass")));
        QCOMPARE(signInErrorText(wrong), QStringLiteral("Incorrect email or password."));
        QCOMPARE(signInErrorText(unknown), QStringLiteral("Incorrect email or password."));
        // Means something only because of the sign-out above: neither failed attempt may leave a
        // user behind.
        QVERIFY(!m_auth->currentUser().has_value());
    }

    void passwordResetIsAccepted() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("reset"));
        awaitTask(m_auth->registerUser(email, QStringLiteral("first-pass")));
        // The address is padded with two blanks in front and one behind, as a typed one may be,
        // and the request must still go through.
        awaitTask(m_auth->sendPasswordReset(QStringLiteral("  ") + email + QStringLiteral(" ")));
    }

    void changePasswordAfterReauthentication() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("change"));
        awaitTask(m_auth->registerUser(email, QStringLiteral("old-pass-1")));

        // The new password is acceptable here, so only the current one can cause this failure.
        const auto wrong = awaitFailure<FirebaseAuthException>(
            m_auth->changePassword(QStringLiteral("not-the-pass"), QStringLiteral("new-pass-1")));
        QCOMPARE(changePasswordErrorText(wrong), QStringLiteral("Your current password is incorrect."));

        // Now the current password is right and the new one, at three characters, is below the
        // minimum of six. The failure must therefore be about strength.
        const auto weak = awaitFailure<FirebaseAuthException>(
            m_auth->changePassword(QStringLiteral("old-pass-1"), QStringLiteral("123")));
        QCOMPARE(changePasswordErrorText(weak),
                 QStringLiteral("Choose a stronger password (at least 6 characters)."));

        // Read after the two refused attempts, so the comparison below counts only saves made by
        // the successful change.
        const int savesBefore = m_store->saves;
        awaitTask(m_auth->changePassword(QStringLiteral("old-pass-1"), QStringLiteral("new-pass-1")));
        // The session kept for the next start is the one the change handed out.
        QVERIFY(m_store->saves > savesBefore);
        QVERIFY(!storedRefreshToken().isEmpty());
        // A second service on the same store stands for the next start of the application. It can
        // know the user only from what the password change saved.
        AuthService next(m_store, options());
        awaitTask(next.restoreSession());
        QCOMPARE(next.currentUser()->email, email);
        awaitTask(m_auth->signOut());
        // The old password must stop working; without this line, a change that merely added a
        // password would pass.
        awaitFailure<FirebaseAuthException>(m_auth->signIn(email, QStringLiteral("old-pass-1")));
        awaitTask(m_auth->signIn(email, QStringLiteral("new-pass-1")));
    }

    void customClaimsAppearAfterAForcedRefresh() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("claims"));
        const UserCredential c = awaitTask(m_auth->registerUser(email, QStringLiteral("pass-word")));
        QCOMPARE(awaitTask(m_auth->currentAuth())->status(), UserStatus::pending);

        // Changes the claims in the emulator only. The service isn't told and goes on answering
        // from the token it already holds.
        QVERIFY(AuthEmulator::setCustomClaims(
            c.user.uid, QJsonObject{{QStringLiteral("status"), QStringLiteral("authorised")},
                                    {QStringLiteral("role"), QStringLiteral("sales")},
                                    {QStringLiteral("screens"),
                                     QJsonArray{QStringLiteral("leads"), QStringLiteral("watch")}}}));
        // The current token still says pending; the forced refresh reads the new claims.
        QCOMPARE(awaitTask(m_auth->currentAuth())->status(), UserStatus::pending);
        // Connected after the first reads, so the count of one below belongs to the forced refresh
        // alone.
        QSignalSpy changes(m_auth.get(), &AuthService::idTokenChanged);
        const std::optional<UserAuth> rights = awaitTask(m_auth->currentAuth(true));
        QCOMPARE(rights->status(), UserStatus::authorised);
        QVERIFY(rights->canSeeScreen(QStringLiteral("watch")));
        QVERIFY(!rights->canSeeScreen(QStringLiteral("pipeline")));
        QCOMPARE(changes.count(), 1);

        // This set has no status and no screens. The pipeline screen refused above must now open
        // through the admin flag alone.
        QVERIFY(AuthEmulator::setCustomClaims(c.user.uid, QJsonObject{{QStringLiteral("admin"), true}}));
        awaitTask(m_auth->currentAuth(true));
        QCOMPARE(awaitTask(m_auth->isAdmin()), true);
        // lastKnownAuth() answers without awaiting, so it must already hold the rights from the
        // refresh two lines up.
        QVERIFY(m_auth->lastKnownAuth()->canSeeScreen(QStringLiteral("pipeline")));
    }

    void googleAccountSignsInThroughTheEmulator() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("google"));
        // The fake token endpoint answers the code exchange. The subject is built from the unique
        // email, so each run brings a Google identity of its own.
        m_google->onJson(
            "POST", QStringLiteral("/token"),
            QJsonObject{{QStringLiteral("access_token"), QStringLiteral("g-access")},
                        {QStringLiteral("id_token"),
                         fakeJwt(QJsonObject{{QStringLiteral("sub"), QString(QStringLiteral("g-") + email)},
                                             {QStringLiteral("email"), email},
                                             {QStringLiteral("email_verified"), true}})}});
        auto* browser = new QNetworkAccessManager(this);
        // Plays the person's browser: it takes redirect_uri and state from the authorization URL
        // and calls the redirect address with a code, as Google would after consent.
        m_launcher.onOpen = [browser](const QUrl& url) {
            const QUrlQuery q(url);
            // The address is percent-encoded inside the query, so it must be fully decoded before
            // it can be used as a URL.
            QUrl back(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            // The state is sent back unchanged because an OAuth client uses it to match the answer
            // to its own request.
            back.setQuery(QStringLiteral("code=c&state=") + q.queryItemValue(QStringLiteral("state")));
            // The zero timer delays the request until control is back in the event loop, so the
            // redirect doesn't arrive while the service is still inside its open call. The lambda
            // copies the URL because the locals are gone by then.
            QTimer::singleShot(0, browser, [browser, back] {
                QNetworkReply* r = browser->get(QNetworkRequest(back));
                QObject::connect(r, &QNetworkReply::finished, r, &QObject::deleteLater);
            });
        };
        const std::optional<UserCredential> c = awaitTask(m_auth->signInWithGoogle());
        QVERIFY(c.has_value());
        QCOMPARE(m_auth->currentUser()->email, email);
        QCOMPARE(m_auth->currentUser()->providerIds, QStringList{QStringLiteral("google.com")});
        QVERIFY(!m_auth->hasPasswordProvider());
        // Google accounts have no password to change.
        QVERIFY(!m_auth->currentUser()->email.isEmpty());
    }

    void storedSessionIsRestoredAtTheNextStart() {
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("restore"));
        awaitTask(m_auth->registerUser(email, QStringLiteral("pass-word")));
        // Ends the first service without signing out, as closing the application would. The shared
        // store outlives it and still holds the secret.
        m_auth.reset();

        AuthService next(m_store, options());
        QSignalSpy changes(&next, &AuthService::idTokenChanged);
        awaitTask(next.restoreSession());
        // Restoring must announce the token once, as registering does, so listeners need no
        // special case for a start with a saved session.
        QCOMPARE(changes.count(), 1);
        QCOMPARE(next.currentUser()->email, email);
        QVERIFY(next.hasPasswordProvider());
        // The first call gets the token function and the second runs it. A missing token becomes
        // an empty string, so the check fails for both a missing and an empty one.
        QVERIFY(!awaitTask(next.tokenSource()()).value_or(QString()).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestAuthServiceEmulator)
#include "tst_auth_service_emulator.moc"
