/*
 * Runs real sign-in flows through AuthService against the auth emulator, with local fake servers
 * for Google and the backend, and then searches everything the flows left behind for secrets. Each
 * flow records the secrets it used in m_secrets and the texts of its failures in m_failures, while
 * a message handler collects the printed output in g_output. The last slot compares these lists
 * with the output and the error log. Qt Test runs the slots in the order of declaration, so the
 * flows must stay above that slot.
 */
#include "auth_emulator.h"
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/error_routing.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "fake_token_store.h"
#include "platform/preferences/preferences.h"
#include "recording_url_launcher.h"

#include <QLoggingCategory>
#include <QMutex>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {
// Qt may call a message handler from any thread, so each access to g_output takes this lock.
QMutex g_mutex;
QString g_output;
// Stands in for Qt's own printing: while it is installed, messages are stored with their category
// and not passed on to the console. A null category is stored as empty text.
void capture(QtMsgType, const QMessageLogContext& context, const QString& message) {
    QMutexLocker lock(&g_mutex);
    g_output += QString::fromUtf8(context.category ? context.category : "") + QLatin1Char(' ') + message +
                QLatin1Char('\n');
}
}  // namespace

// Sign-in flows, successful and failing, with every message and the error log captured: no
// password, ID token or refresh token may appear in either.
class TestAuthSecrets : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_secrets;
    QStringList m_failures;  // the text of every failure the flows raised
    // One store serves all the flows, so a service created later can find the session that an
    // earlier one saved.
    std::shared_ptr<FakeTokenStore> m_store = std::make_shared<FakeTokenStore>();
    RecordingUrlLauncher m_launcher;
    std::unique_ptr<FakeBackend> m_fakes;

    // Texts under 6 characters are left out because they could turn up in the output by chance,
    // and an empty one is contained in every string, which would make the last slot fail. The
    // password "12345" would be dropped here for that reason.
    void keep(const QString& secret) {
        if (secret.size() < 6 || m_secrets.contains(secret)) return;
        m_secrets.append(secret);
        // A JWT's payload alone would give it away too.
        const QStringList parts = secret.split(QLatin1Char('.'));
        // A JWT is three parts joined by dots, so "head.payload.signature" adds both the whole
        // token and "payload". A password without dots splits into one part and is kept only
        // whole.
        if (parts.size() == 3 && parts.at(1).size() >= 6) m_secrets.append(parts.at(1));
    }
    // Call this after every step that can change the tokens, while the user is still signed in; a
    // token that was replaced before the call is never searched for. A stored session without a
    // refreshToken field gives an empty string, which keep() drops.
    void keepSession(AuthService& auth) {
        if (m_store->secret)
            keep(
                QJsonDocument::fromJson(m_store->secret->toUtf8())[QLatin1String("refreshToken")].toString());
        if (auth.currentUser()) keep(awaitTask(auth.firebase().getIdToken()));
    }
    // Waits for a task that must throw and keeps the text of the exception for the last slot.
    // QFAIL returns from this helper, not from the slot that called it.
    template <typename T>
    void expectFailure(QCoro::Task<T> task) {
        try {
            // A void task has no result to discard, so the cast in the other branch is compiled
            // only for tasks that return a value.
            if constexpr (std::is_void_v<T>)
                awaitTask(std::move(task));
            else
                (void)awaitTask(std::move(task));
            QFAIL("the flow should have failed");
        } catch (const std::exception& e) {
            m_failures.append(QString::fromUtf8(e.what()));
        }
    }

    // Firebase calls go to the emulator and both Google addresses to m_fakes, which must therefore
    // be started first. The launcher is handed over as a plain pointer to a member, which outlives
    // the services made inside the slots.
    AuthServiceOptions options() {
        AuthServiceOptions o;
        o.firebase.endpoints = AuthEmulator::endpoints();
        o.google.clientId = QStringLiteral("client");
        o.google.clientSecret = QStringLiteral("installed-app-secret");
        o.google.authorizationUrl = m_fakes->baseUrl().resolved(QUrl(QStringLiteral("/authorize")));
        o.google.tokenUrl = m_fakes->baseUrl().resolved(QUrl(QStringLiteral("/token")));
        o.google.timeout = 10s;
        o.urlLauncher = &m_launcher;
        return o;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the test slots too, so without the emulator no flow runs.
        if (AuthEmulator::host().isEmpty()) QSKIP("The auth_emulator fixture did not run.");
        // Keeps the preferences in a temporary directory, so the run neither reads nor changes the
        // real ones.
        Preferences::useFile(m_dir.filePath(QStringLiteral("prefs.ini")));
        ErrorLog::resetForTests();
        // Everything the program and Qt print, except the fake servers' own request dumps.
        QLoggingCategory::setFilterRules(QStringLiteral("*.debug=true\nqt.httpserver.debug=false"));
        qInstallMessageHandler(capture);
        installToolkitErrorRouting();  // criticals reach the error log, then our capture
        m_fakes = std::make_unique<FakeBackend>();
        QVERIFY(m_fakes->start());
    }
    void cleanupTestCase() {
        // Taken down in the reverse order of the set-up: first the routing that was put on top,
        // then the handler beneath it.
        uninstallToolkitErrorRouting();
        qInstallMessageHandler(nullptr);
    }

    void passwordFlows() {
        AuthService auth(m_store, options());
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("secret"));
        const QString first = QStringLiteral("Pw-first-93814");
        const QString second = QStringLiteral("Pw-second-27161");
        const QString wrong = QStringLiteral("Pw-wrong-55120");
        for (const QString& p : {first, second, wrong}) keep(p);

        awaitTask(auth.registerUser(email, first));
        keepSession(auth);
        // Passing true forces a refresh, which can bring new tokens, so the session is recorded
        // again afterwards.
        awaitTask(auth.currentAuth(true));
        keepSession(auth);
        // Two ways to fail: a wrong current password, then a new password of five characters where
        // at least six are needed. The account must still have its first password afterwards,
        // because the next change relies on it.
        expectFailure(auth.changePassword(wrong, second));
        expectFailure(auth.changePassword(first, QStringLiteral("12345")));
        awaitTask(auth.changePassword(first, second));
        keepSession(auth);
        awaitTask(auth.signOut());
        // The same wrong password is tried on a known address and on an unknown one, so both
        // refusals are searched for it.
        expectFailure(auth.signIn(email, wrong));
        expectFailure(auth.signIn(AuthEmulator::uniqueEmail(QStringLiteral("nobody")), wrong));
        awaitTask(auth.signIn(email, second));
        keepSession(auth);

        // A second service over the same store acts as a restart of the program: it has only the
        // saved session to work from.
        AuthService restarted(m_store, options());
        awaitTask(restarted.restoreSession());
        keepSession(restarted);

        // Backend failures with the token on board are logged without it.
        ApiClient api(ApiClientOptions{m_fakes->baseUrl()});
        api.setTokenSource(restarted.tokenSource());
        m_fakes->onJson("GET", QStringLiteral("/fails"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Boom")}}, 500);
        expectFailure(api.get(QStringLiteral("/fails")));
        // Proves that the failed request really carried the token; without it, a clean log would
        // say nothing about this case.
        QVERIFY(m_fakes->last().header("Authorization").startsWith("Bearer "));
        // The address refuses connections, so this failure comes from the network and not from an
        // HTTP status such as the 500 above.
        ApiClient offline(ApiClientOptions{FakeBackend::refusedUrl()});
        offline.setTokenSource(restarted.tokenSource());
        expectFailure(offline.get(QStringLiteral("/anything")));
    }

    void googleFlows() {
        const QString googleId =
            fakeJwt(QJsonObject{{QStringLiteral("sub"), QStringLiteral("g-secret-user")},
                                {QStringLiteral("email"), AuthEmulator::uniqueEmail(QStringLiteral("g"))}});
        keep(googleId);
        keep(QStringLiteral("g-access-token-81234"));
        keep(QStringLiteral("installed-app-secret"));
        keep(QStringLiteral("secret-code-77"));
        m_fakes->onJson("POST", QStringLiteral("/token"),
                        QJsonObject{{QStringLiteral("access_token"), QStringLiteral("g-access-token-81234")},
                                    {QStringLiteral("id_token"), googleId}});
        auto* browser = new QNetworkAccessManager(this);
        // Plays the part of the browser: it reads the redirect address and the state from the
        // sign-in URL and calls the redirect address with a code, as Google would after consent.
        // The hook stays set, so the later sign-ins in this slot pass through it too.
        m_launcher.onOpen = [browser](const QUrl& url) {
            const QUrlQuery q(url);
            const QUrl redirect(q.queryItemValue(QStringLiteral("redirect_uri"), QUrl::FullyDecoded));
            const QString state = q.queryItemValue(QStringLiteral("state"));
            // The zero timer puts the requests off until control is back in the event loop, after
            // the launcher call has returned.
            QTimer::singleShot(0, browser, [browser, redirect, state] {
                // The callback with a wrong state is sent first. The sign-in must still succeed
                // with the real state, so the forged one must not end it.
                for (const QString& s : {QStringLiteral("forged"), state}) {
                    QUrl back = redirect;
                    back.setQuery(QStringLiteral("code=secret-code-77&state=") + s);
                    QNetworkReply* r = browser->get(QNetworkRequest(back));
                    QObject::connect(r, &QNetworkReply::finished, r, &QObject::deleteLater);
                }
            });
        };
        AuthService auth(m_store, options());
        QVERIFY(awaitTask(auth.signInWithGoogle()).has_value());
        keepSession(auth);

        // Google refuses the code.
        m_fakes->onJson(
            "POST", QStringLiteral("/token"),
            QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                        {QStringLiteral("error_description"), QStringLiteral("secret-code-77 is bad")}},
            400);
        // The error description in this reply repeats the authorization code, so an error text
        // that copied the description would be caught by the last slot.
        expectFailure(auth.signInWithGoogle());
        // Firebase refuses the Google token.
        m_fakes->onJson("POST", QStringLiteral("/token"),
                        QJsonObject{{QStringLiteral("access_token"), QStringLiteral("g-access-token-81234")},
                                    {QStringLiteral("id_token"), QStringLiteral("{not json at all")}});
        // This text is no JWT, yet it is passed along as the ID token, so it is searched for like
        // a real one.
        keep(QStringLiteral("{not json at all"));
        expectFailure(auth.signInWithGoogle());
    }

    void revokedAndUnreachableSessions() {
        FakeBackend tokenService;
        QVERIFY(tokenService.start());
        tokenService.onJson(
            "POST", QStringLiteral("/v1/token"),
            QJsonObject{{QStringLiteral("error"),
                         QJsonObject{{QStringLiteral("message"), QStringLiteral("TOKEN_EXPIRED")}}}},
            400);
        AuthServiceOptions o = options();
        // Only the token service is replaced. Registration still works through the emulator, while
        // the forced refresh below meets the TOKEN_EXPIRED reply.
        o.firebase.endpoints.secureToken = tokenService.baseUrl();
        AuthService auth(m_store, o);
        const QString email = AuthEmulator::uniqueEmail(QStringLiteral("revoked"));
        awaitTask(auth.registerUser(email, QStringLiteral("Pw-revoked-4411")));
        keep(QStringLiteral("Pw-revoked-4411"));
        // Has to come before the forced refresh, because after that no session is left to read the
        // tokens from.
        keepSession(auth);
        expectFailure(auth.currentAuth(true));  // the service refuses the refresh token: signed out
        QVERIFY(!auth.currentUser().has_value());

        AuthServiceOptions down = options();
        // Both service addresses refuse connections, so the sign-in fails before any service can
        // answer.
        down.firebase.endpoints = {FakeBackend::refusedUrl(), FakeBackend::refusedUrl(), QStringLiteral("k")};
        AuthService offline(m_store, down);
        expectFailure(offline.signIn(email, QStringLiteral("Pw-revoked-4411")));
    }

    void nothingSecretWasPrintedOrLogged() {
        // Keeps the search from passing on an empty list. Run alone, this slot stops here, because
        // the flows have recorded nothing.
        QVERIFY(m_secrets.size() >= 10);
        const QString log = ErrorLog::instance().asText();
        QVERIFY2(!log.isEmpty(), "the failures should have reached the error log");
        QString output;
        {
            // The text is copied under the lock and searched without it. capture() takes the same
            // lock, which is not recursive, so a message logged by this thread during the search
            // would otherwise block for good.
            QMutexLocker lock(&g_mutex);
            output = g_output;
        }
        const QString failures = m_failures.join(QLatin1Char('\n'));
        for (const QString& secret : std::as_const(m_secrets)) {
            QVERIFY2(!log.contains(secret), qPrintable(QStringLiteral("error log holds a secret")));
            if (output.contains(secret)) {
                // Shows where the leak came from without printing the secret itself: the text from
                // the start of the line up to the secret, at most 120 characters. With the secret
                // at 50 and the last line break before it at 9, the line starts at 10 and 40
                // characters are shown. With no line break, lastIndexOf gives -1 and the line
                // starts at 0.
                const qsizetype at = output.indexOf(secret);
                const qsizetype lineStart = output.lastIndexOf(QLatin1Char('\n'), at) + 1;
                // Written straight to stderr, because a Qt message would go to capture() and not
                // be seen.
                fprintf(stderr, "debug output holds a secret in a line starting: %s\n",
                        qPrintable(output.mid(lineStart, std::min<qsizetype>(at - lineStart, 120))));
            }
            QVERIFY2(!output.contains(secret), qPrintable(QStringLiteral("debug output holds a secret")));
            QVERIFY2(!failures.contains(secret),
                     qPrintable(QStringLiteral("an error message holds a secret")));
        }
    }
};

QTEST_GUILESS_MAIN(TestAuthSecrets)
#include "tst_auth_secrets.moc"
