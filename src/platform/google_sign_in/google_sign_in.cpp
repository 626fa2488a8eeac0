/*
 * Signs a user in with Google through the web browser and returns the ID and access tokens.
 * signIn() ends an earlier attempt, has start() set up a new one and waits for attemptFinished();
 * the browser's answer arrives at a local listening handler. Success, error, timeout, cancel() and
 * destruction all go through finish(), which takes the attempt down and fills the Outcome shared
 * with signIn(). At most one attempt is held in m_running, and its number keeps late callbacks of
 * an older one from ending it.
 */
#include "platform/google_sign_in/google_sign_in.h"

#include "kelvanto/build_config.h"
#include "platform/async/signal_wait.h"
#include "platform/google_sign_in/loopback_reply_handler.h"
#include "platform/google_sign_in/pkce.h"
#include "platform/url_launcher/url_launcher.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QOAuth2AuthorizationCodeFlow>
#include <QTimer>
#include <QUrlQuery>

namespace kelvanto {

// Shared by signIn() and Running, so the result outlives the attempt that finish() destroys. Done
// with neither tokens nor error means cancelled or timed out.
struct GoogleSignIn::Outcome {
    bool done = false;
    std::optional<GoogleAuthTokens> tokens;
    std::optional<QString> error;
};

// The pointers do not own: handler and flow are children of the GoogleSignIn, nam and timer of the
// handler. finish() disposes of them with deleteLater().
struct GoogleSignIn::Running {
    quint64 id = 0;
    std::shared_ptr<Outcome> outcome;
    LoopbackReplyHandler* handler = nullptr;  // owns the network manager of this attempt
    QOAuth2AuthorizationCodeFlow* flow = nullptr;
    QNetworkAccessManager* nam = nullptr;
    QTimer* timer = nullptr;
};

// Nothing is checked here; start() reports an empty client id or an invalid URL as a sign-in
// error.
GoogleSignInOptions GoogleSignInOptions::fromBuild() {
    GoogleSignInOptions o;
    o.clientId = QString::fromUtf8(build::googleOAuthClientId);
    o.clientSecret = QString::fromUtf8(build::googleOAuthClientSecret);
    o.authorizationUrl = QUrl(QString::fromUtf8(build::googleOAuthAuthorizationUrl));
    o.tokenUrl = QUrl(QString::fromUtf8(build::googleOAuthTokenUrl));
    return o;
}

GoogleSignIn::GoogleSignIn(GoogleSignInOptions options, UrlLauncher& launcher, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_launcher(launcher) {}

GoogleSignIn::~GoogleSignIn() {
    if (m_running) finish(m_running->id, std::nullopt, std::nullopt);
}

QUrl GoogleSignIn::redirectUri() const {
    return m_running ? QUrl(m_running->handler->callback()) : QUrl();
}

QHostAddress GoogleSignIn::listenAddress() const {
    return m_running && m_running->handler->isListening() ? m_running->handler->listenAddress()
                                                          : QHostAddress();
}

QCoro::Task<std::optional<GoogleAuthTokens>> GoogleSignIn::signIn() {
    // A second call therefore ends the first, whose caller gets none.
    cancel();
    auto outcome = std::make_shared<Outcome>();
    start(outcome);
    QPointer<GoogleSignIn> self(this);
    // Checked before waiting, because start() may already have finished the attempt, for instance
    // without a client id, and its signal would be missed. The signal carries no number, so each
    // waking checks this call's own outcome.
    while (!outcome->done) {
        co_await waitForSignal(this, &GoogleSignIn::attemptFinished);
        if (!self) co_return std::nullopt;
    }
    if (outcome->error) throw GoogleSignInError(*outcome->error);
    const std::optional<GoogleAuthTokens> tokens = outcome->tokens;
    co_return tokens;
}

void GoogleSignIn::cancel() {
    if (m_running) finish(m_running->id, std::nullopt, std::nullopt);
}

QCoro::Task<void> GoogleSignIn::signOut() {
    // No tokens are kept in this class, so ending a running attempt is all there is to do.
    cancel();
    co_return;
}

void GoogleSignIn::start(std::shared_ptr<Outcome> outcome) {
    const quint64 id = ++m_attemptId;
    m_running = std::make_unique<Running>();
    Running& run = *m_running;
    run.id = id;
    run.outcome = outcome;
    // All four objects are made before the checks below, since finish() uses each of them without
    // a null test.
    run.handler = new LoopbackReplyHandler(this);
    run.nam = new QNetworkAccessManager(run.handler);
    run.flow = new QOAuth2AuthorizationCodeFlow(run.nam, this);
    run.timer = new QTimer(run.handler);

    if (m_options.clientId.isEmpty() || !m_options.authorizationUrl.isValid() ||
        !m_options.tokenUrl.isValid()) {
        finish(id, std::nullopt, QStringLiteral("Google sign-in is not set up in this build."));
        return;
    }
    if (!run.handler->isListening()) {
        finish(id, std::nullopt, QStringLiteral("Could not start listening for Google's answer."));
        return;
    }

    QOAuth2AuthorizationCodeFlow* flow = run.flow;
    flow->setAuthorizationUrl(m_options.authorizationUrl);
    flow->setAccessTokenUrl(m_options.tokenUrl);
    flow->setClientIdentifier(m_options.clientId);
    if (!m_options.clientSecret.isEmpty()) flow->setClientIdentifierSharedKey(m_options.clientSecret);
    flow->setScope(m_options.scope);
    flow->setReplyHandler(run.handler);

    // PKCE, which this Qt version's flow does not do itself.
    const Pkce pkce = Pkce::generate();
    // One pair has to serve both requests, so it is captured by value: the challenge goes out with
    // the browser request, and the verifier later proves that the token request comes from the
    // same program.
    flow->setModifyParametersFunction([pkce](QAbstractOAuth::Stage stage,
                                             QMultiMap<QString, QVariant>* parameters) {
        if (stage == QAbstractOAuth::Stage::RequestingAuthorization) {
            parameters->insert(QStringLiteral("code_challenge"), pkce.challenge);
            parameters->insert(QStringLiteral("code_challenge_method"), QString::fromLatin1(Pkce::method));
        } else if (stage == QAbstractOAuth::Stage::RequestingAccessToken) {
            parameters->insert(QStringLiteral("code_verifier"), pkce.verifier);
        }
    });

    LoopbackReplyHandler* handler = run.handler;
    connect(flow, &QAbstractOAuth::authorizeWithBrowser, this, [this, id, handler](const QUrl& url) {
        // The callback must bring back the state this very request carries.
        handler->setExpectedState(QUrlQuery(url).queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded));
        if (!m_launcher.openUrl(url))
            finish(id, std::nullopt, QStringLiteral("The web browser could not be opened."));
    });
    connect(handler, &LoopbackReplyHandler::authorizationFailed, this, [this, id](const QString& error) {
        if (error == QLatin1String("access_denied"))
            finish(id, std::nullopt, std::nullopt);  // the user said no: a cancel, not a failure
        else
            finish(id, std::nullopt, QStringLiteral("Google did not complete the sign-in (%1).").arg(error));
    });
    connect(handler, &LoopbackReplyHandler::tokenRequestFailed, this,
            [this, id](const QString& message) { finish(id, std::nullopt, message); });
    connect(handler, &LoopbackReplyHandler::tokenReplyReceived, this, [this, id](const QVariantMap& values) {
        finish(id,
               GoogleAuthTokens{values.value(QStringLiteral("id_token")).toString(),
                                values.value(QStringLiteral("access_token")).toString()},
               std::nullopt);
    });
    // Several of these signals may report the same failure; the first ends the attempt and
    // finish() ignores the rest.
    connect(
        flow, &QAbstractOAuth2::error, this, [this, id](const QString& error, const QString&, const QUrl&) {
            finish(id, std::nullopt, QStringLiteral("Google did not complete the sign-in (%1).").arg(error));
        });

    run.timer->setSingleShot(true);
    run.timer->setInterval(m_options.timeout);
    // Running out of time ends like a cancel, with no error for the caller.
    connect(run.timer, &QTimer::timeout, this, [this, id] { finish(id, std::nullopt, std::nullopt); });
    run.timer->start();

    // Comes last because the browser may be opened during this call, and a failure there runs
    // finish(), which destroys `run`. `flow` itself stays valid until the event loop deletes it.
    flow->grant();
}

void GoogleSignIn::finish(quint64 id, std::optional<GoogleAuthTokens> tokens, std::optional<QString> error) {
    // The number tells a late callback of an older attempt from one of the current attempt.
    if (!m_running || m_running->id != id) return;
    // Taken out of m_running first, so a nested call of finish() returns at once and redirectUri()
    // no longer sees the attempt.
    std::unique_ptr<Running> run = std::move(m_running);

    // Nothing of this attempt may report again: stop listening, drop its signals and end a
    // token request still on its way.
    run->timer->stop();
    run->handler->close();
    run->handler->disconnect(this);
    run->flow->disconnect(this);
    // Comes after the disconnects, because abort() makes a reply emit its signals at once and they
    // would be reported as a failed sign-in.
    for (QNetworkReply* reply : run->nam->findChildren<QNetworkReply*>()) reply->abort();
    // Deleted later, not here, as finish() may be running inside a signal of one of these objects.
    run->flow->deleteLater();
    run->handler->deleteLater();

    // The outcome must be complete before the signal, because signIn() reads it on waking.
    run->outcome->tokens = std::move(tokens);
    run->outcome->error = std::move(error);
    run->outcome->done = true;
    emit attemptFinished();
}

}  // namespace kelvanto

#include "moc_google_sign_in.cpp"
