/*
 * Runs whole sign-ins over real loopback sockets and checks both what the program sends and how
 * each attempt ends. signIn() hands the consent address to the recording launcher, whose onOpen
 * hook takes the redirect address and state from it; a visit to that redirect address then
 * delivers the code, which the program exchanges at the fake token endpoint. Three endings are
 * told apart: tokens, an empty optional for a cancelled attempt, and a GoogleSignInError for a
 * failure. A test sets its hook before the signIn() call that should use it, because the browser
 * is opened during that call.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "fake_firebase_tokens.h"
#include "platform/google_sign_in/google_sign_in.h"
#include "platform/google_sign_in/pkce.h"
#include "recording_url_launcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QUrlQuery>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// Google sign-in against a fake authorization and token endpoint on loopback; the test plays
// the browser.
class TestGoogleSignIn : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_google;
    // Each GoogleSignIn is built on this one object, so a test can change `onOpen` or read
    // `opened` after the sign-in object exists.
    RecordingUrlLauncher m_launcher;
    QNetworkAccessManager m_browser;
    QList<int> m_visits;  // HTTP status of each visit to the redirect address (0: no answer)
    QString m_idToken;

    // Both endpoints are taken from the running fake, so this can only be called after init() has
    // started it.
    GoogleSignInOptions options() {
        GoogleSignInOptions o;
        o.clientId = QStringLiteral("client-123.apps.example");
        o.clientSecret = QStringLiteral("installed-secret");
        o.authorizationUrl = m_google->baseUrl().resolved(QUrl(QStringLiteral("/authorize")));
        o.tokenUrl = m_google->baseUrl().resolved(QUrl(QStringLiteral("/token")));
        o.timeout = 10s;
        return o;
    }

    static QString param(const QUrl& url, const QString& key) {
        // Percent escapes are decoded here, but QUrlQuery leaves a plus sign as a plus and does
        // not turn it into a space.
        return QUrlQuery(url).queryItemValue(key, QUrl::FullyDecoded);
    }

    // The browser coming back from Google to the program's listener.
    void visit(const QUrl& redirect, const QList<std::pair<QString, QString>>& items) {
        QUrl url = redirect;
        QUrlQuery q;
        // Values are escaped first because QUrlQuery expects encoded text: `4/code-abc` travels as
        // `4%2Fcode-abc`, and an ampersand or percent sign in a state could not split or alter the
        // query.
        for (const auto& [k, v] : items) q.addQueryItem(k, QString::fromLatin1(QUrl::toPercentEncoding(v)));
        url.setQuery(q);
        QNetworkReply* reply = m_browser.get(QNetworkRequest(url));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // The status is recorded only when the reply finishes, which may be after the sign-in
            // itself has ended. Tests therefore wait for m_visits with QTRY_COMPARE. A missing
            // status converts to 0.
            m_visits.append(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
            reply->deleteLater();
        });
    }

    // Makes the launcher answer with a browser that acts on a later turn of the event loop. The
    // zero timer lets the open call return first, so the callback cannot arrive while signIn() is
    // still inside the launcher. Everything is captured by value, because the address passed to
    // the hook need not live that long.
    void answerLater(std::function<void(const QUrl& redirect, const QString& state)> browser) {
        m_launcher.onOpen = [browser](const QUrl& url) {
            const QUrl redirect(param(url, QStringLiteral("redirect_uri")));
            const QString state = param(url, QStringLiteral("state"));
            QTimer::singleShot(0, [browser, redirect, state] { browser(redirect, state); });
        };
    }

private slots:
    void init() {
        m_google = std::make_unique<FakeBackend>();
        QVERIFY(m_google->start());
        // A fresh launcher also drops the last test's hook. Some hooks capture that test's local
        // variables by reference and must not be called once it has returned.
        m_launcher = RecordingUrlLauncher();
        m_visits.clear();
        m_idToken = fakeJwt(QJsonObject{{QStringLiteral("sub"), QStringLiteral("g-1")},
                                        {QStringLiteral("email"), QStringLiteral("ann@example.com")}});
        // The default answer is a successful exchange; a test that needs another one registers it
        // again for the same path before signing in.
        m_google->onJson("POST", QStringLiteral("/token"),
                         QJsonObject{{QStringLiteral("access_token"), QStringLiteral("g-access")},
                                     {QStringLiteral("id_token"), m_idToken},
                                     {QStringLiteral("expires_in"), 3599},
                                     {QStringLiteral("token_type"), QStringLiteral("Bearer")}});
    }
    void cleanup() { m_google.reset(); }

    void completesWithPkceAndState() {
        GoogleSignIn google(options(), m_launcher);
        answerLater([this](const QUrl& redirect, const QString& state) {
            visit(redirect,
                  {{QStringLiteral("code"), QStringLiteral("4/code-abc")}, {QStringLiteral("state"), state}});
        });
        const std::optional<GoogleAuthTokens> tokens = awaitTask(google.signIn());
        QVERIFY(tokens.has_value());
        QCOMPARE(tokens->idToken, m_idToken);
        QCOMPARE(tokens->accessToken, QStringLiteral("g-access"));

        QCOMPARE(m_launcher.opened.size(), 1);
        const QUrl consent = m_launcher.opened.first();
        QCOMPARE(consent.path(), QStringLiteral("/authorize"));
        QCOMPARE(param(consent, QStringLiteral("response_type")), QStringLiteral("code"));
        QCOMPARE(param(consent, QStringLiteral("client_id")), QStringLiteral("client-123.apps.example"));
        // The scope is a list separated by spaces, so it is split and `openid` has to match as a
        // whole entry, not as part of a longer scope name.
        QVERIFY(param(consent, QStringLiteral("scope"))
                    .split(QLatin1Char(' '))
                    .contains(QStringLiteral("openid")));
        QCOMPARE(param(consent, QStringLiteral("code_challenge_method")), QStringLiteral("S256"));
        QVERIFY(param(consent, QStringLiteral("state")).size() >= 8);

        QCOMPARE(m_google->count("POST", QStringLiteral("/token")), 1);
        // The token exchange is the last request the fake received, and its body is a form, which
        // reads like a URL query.
        const QUrlQuery sent(QString::fromUtf8(m_google->last().body));
        // Takes the value still encoded and decodes it in one step, so `4%2Fcode-abc` in the form
        // becomes `4/code-abc`.
        const auto field = [&sent](const char* key) {
            return QUrl::fromPercentEncoding(
                sent.queryItemValue(QLatin1String(key), QUrl::FullyEncoded).toUtf8());
        };
        QCOMPARE(field("grant_type"), QStringLiteral("authorization_code"));
        QCOMPARE(field("code"), QStringLiteral("4/code-abc"));
        QCOMPARE(field("client_id"), QStringLiteral("client-123.apps.example"));
        // OAuth wants the same redirect address in the exchange as in the consent request,
        // including the port chosen for this attempt.
        QCOMPARE(field("redirect_uri"), param(consent, QStringLiteral("redirect_uri")));
        const QString verifier = field("code_verifier");
        // PKCE (RFC 7636) sets 43 characters as the shortest verifier, which is the length of 32
        // bytes in unpadded base64url.
        QVERIFY(verifier.size() >= 43);
        // Ties the two requests together: the challenge shown to the browser has to be the one
        // derived from the verifier sent with the code.
        QCOMPARE(Pkce::challengeFor(verifier), param(consent, QStringLiteral("code_challenge")));
        // The tokens can be ready before the browser has finished reading its page, so the visit
        // is waited for.
        QTRY_COMPARE(m_visits, QList<int>{200});
    }

    // A callback with a wrong state and one with none are each answered 400 and leave the attempt
    // running. The genuine callback that follows still completes it, and only its code reaches the
    // token endpoint.
    void wrongStateIsRejected() {
        GoogleSignIn google(options(), m_launcher);
        answerLater([this](const QUrl& redirect, const QString& state) {
            visit(redirect, {{QStringLiteral("code"), QStringLiteral("forged")},
                             {QStringLiteral("state"), QStringLiteral("not-") + state}});
            visit(redirect, {{QStringLiteral("code"), QStringLiteral("no-state")}});
            // The pause lets both bad visits be answered first; the good one ends the attempt and
            // closes the listener, after which they would get no 400.
            QTimer::singleShot(100, this, [this, redirect, state] {
                visit(redirect,
                      {{QStringLiteral("code"), QStringLiteral("real")}, {QStringLiteral("state"), state}});
            });
        });
        const auto tokens = awaitTask(google.signIn());
        QVERIFY(tokens.has_value());
        QCOMPARE(m_google->count("POST", QStringLiteral("/token")), 1);
        QVERIFY(m_google->last().body.contains("code=real"));
        QTRY_COMPARE(m_visits.size(), 3);
        // Counted by status and not by position, since the replies may finish in any order.
        QCOMPARE(m_visits.count(400), 2);
        QCOMPARE(m_visits.count(200), 1);
    }

    void onlyOneCallbackIsAccepted() {
        GoogleSignIn google(options(), m_launcher);
        // Plain sockets are used so that the test decides when each tab connects and when it
        // sends, which QNetworkAccessManager would not allow.
        QTcpSocket first, second;
        QUrl redirect;
        QString state;
        m_launcher.onOpen = [&](const QUrl& url) {
            redirect = QUrl(param(url, QStringLiteral("redirect_uri")));
            state = param(url, QStringLiteral("state"));
        };
        auto task = google.signIn();
        // No event loop has run since signIn() was called, so this also requires the browser to be
        // opened before the task first waits.
        QVERIFY(redirect.isValid());
        // Two tabs reach the listener before either sends its callback.
        first.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        second.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        // A connection counts as made once the system has queued it, even if the listener has not
        // yet accepted it. That is why the second tab may later see either of two outcomes.
        QVERIFY(first.waitForConnected(2000));
        QVERIFY(second.waitForConnected(2000));
        const QByteArray request =
            "GET /?code=c1&state=" + QUrl::toPercentEncoding(state) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
        first.write(request);
        // Also stops on a closed connection, so that a listener which hangs up fails at the next
        // check instead of after the full wait.
        QTRY_VERIFY(first.bytesAvailable() > 0 || first.state() == QAbstractSocket::UnconnectedState);
        QVERIFY(first.readAll().startsWith("HTTP/1.1 200"));
        // The other tab is turned away: "409" when the listener had taken its connection,
        // a closed connection when it had not yet; never a second sign-in.
        second.write(request);
        QTRY_VERIFY(second.bytesAvailable() > 0 || second.state() == QAbstractSocket::UnconnectedState);
        const QByteArray answer = second.readAll();
        QVERIFY2(answer.isEmpty() || answer.startsWith("HTTP/1.1 409"), answer.constData());
        // The event loop already ran during the waits above, so the exchange may be done by now;
        // the task keeps its result until it is awaited.
        QVERIFY(awaitTask(std::move(task)).has_value());
        QCOMPARE(m_google->count("POST", QStringLiteral("/token")), 1);
        // The listener is gone once the answer came.
        QTcpSocket late;
        late.connectToHost(QHostAddress::LocalHost, quint16(redirect.port()));
        QVERIFY(!late.waitForConnected(500));
    }

    void listenerIsBoundToLoopbackOnly() {
        GoogleSignIn google(options(), m_launcher);
        QUrl redirect;
        m_launcher.onOpen = [&](const QUrl& url) {
            redirect = QUrl(param(url, QStringLiteral("redirect_uri")));
        };
        auto task = google.signIn();
        QCOMPARE(redirect.host(), QStringLiteral("127.0.0.1"));
        QCOMPARE(google.listenAddress(), QHostAddress(QHostAddress::LocalHost));
        QCOMPARE(google.redirectUri(), redirect);
        QTcpSocket v6;
        v6.connectToHost(QHostAddress::LocalHostIPv6, quint16(redirect.port()));
        QVERIFY(!v6.waitForConnected(500));
        // No browser will come back in this test, so the attempt is cancelled and awaited to end
        // it before the locals go away.
        google.cancel();
        QCOMPARE(awaitTask(std::move(task)), std::nullopt);
    }

    void cancelEndsAsCancelled() {
        GoogleSignIn google(options(), m_launcher);
        // The timer fires while awaitTask() is running the event loop. With `google` as its
        // context it is dropped if that object goes first.
        QTimer::singleShot(50, &google, [&google] { google.cancel(); });
        QCOMPARE(awaitTask(google.signIn()), std::nullopt);
        QVERIFY(!google.isRunning());
        QCOMPARE(m_google->count("POST", QStringLiteral("/token")), 0);
    }

    void timeOutEndsAsCancelled() {
        GoogleSignInOptions o = options();
        // No hook is set, so nothing visits the listener and only this limit can end the attempt.
        // Running out of time gives the same empty result as a cancel, not an exception.
        o.timeout = 150ms;
        GoogleSignIn google(o, m_launcher);
        QCOMPARE(awaitTask(google.signIn()), std::nullopt);
        QVERIFY(!google.isRunning());
    }

    void refusalInTheBrowserEndsAsCancelled() {
        GoogleSignIn google(options(), m_launcher);
        answerLater([this](const QUrl& redirect, const QString& state) {
            // The refusal carries the right state, so it belongs to this attempt and ends it.
            // Without a code there is nothing to exchange, hence no token request.
            visit(redirect, {{QStringLiteral("error"), QStringLiteral("access_denied")},
                             {QStringLiteral("state"), state}});
        });
        QCOMPARE(awaitTask(google.signIn()), std::nullopt);
        QCOMPARE(m_google->count("POST", QStringLiteral("/token")), 0);
    }

    void failedTokenExchangeIsAnError() {
        m_google->onJson("POST", QStringLiteral("/token"),
                         QJsonObject{{QStringLiteral("error"), QStringLiteral("invalid_grant")},
                                     {QStringLiteral("error_description"), QStringLiteral("Bad Request")}},
                         400);
        GoogleSignIn google(options(), m_launcher);
        answerLater([this](const QUrl& redirect, const QString& state) {
            visit(redirect,
                  {{QStringLiteral("code"), QStringLiteral("c")}, {QStringLiteral("state"), state}});
        });
        const auto e = awaitFailure<GoogleSignInError>(google.signIn());
        // The endpoint's own error code has to reach the message, so that a refused code can be
        // told from other failures.
        QVERIFY(e.message().contains(QLatin1String("invalid_grant")));
    }

    void browserThatCannotOpenIsAnError() {
        // Set before signIn(), which asks the launcher at once. A browser that does not open is
        // reported as an error, unlike a user who turns back, which gives an empty result.
        m_launcher.result = false;
        GoogleSignIn google(options(), m_launcher);
        awaitFailure<GoogleSignInError>(google.signIn());
        QVERIFY(!google.isRunning());
    }

    void newAttemptCancelsTheRunningOne() {
        GoogleSignIn google(options(), m_launcher);
        // Started while no hook is set, so this attempt stays waiting. The hook added next serves
        // only the second call, and so the tokens can only belong to that one.
        auto first = google.signIn();
        answerLater([this](const QUrl& redirect, const QString& state) {
            visit(redirect,
                  {{QStringLiteral("code"), QStringLiteral("c")}, {QStringLiteral("state"), state}});
        });
        auto second = google.signIn();
        QCOMPARE(awaitTask(std::move(first)), std::nullopt);
        QVERIFY(awaitTask(std::move(second)).has_value());
    }
};

QTEST_GUILESS_MAIN(TestGoogleSignIn)
#include "tst_google_sign_in.moc"
