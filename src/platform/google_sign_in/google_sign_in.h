#pragma once

#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>

class QNetworkAccessManager;
class QOAuth2AuthorizationCodeFlow;
class QTimer;

namespace kelvanto {

class LoopbackReplyHandler;
class UrlLauncher;

struct GoogleSignInOptions {
    QString clientId;
    QString clientSecret;  // installed apps' secrets are not confidential
    QUrl authorizationUrl;
    QUrl tokenUrl;
    QString scope = QStringLiteral("openid email profile");
    // An attempt nobody finishes in the browser ends as cancelled after this long.
    std::chrono::milliseconds timeout{std::chrono::minutes(5)};

    // The build's OAuth client and Google's endpoints.
    static GoogleSignInOptions fromBuild();
};

// What Google gives for Firebase: the account's ID token and the access token.
struct GoogleAuthTokens {
    QString idToken;
    QString accessToken;
};

// A Google sign-in that failed (as opposed to one the user cancelled).
class GoogleSignInError : public std::runtime_error {
public:
    explicit GoogleSignInError(const QString& message) : std::runtime_error(message.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
};

// Google account sign-in on the desktop: the authorization-code flow (Qt NetworkAuth) with
// PKCE and a `state` check. The system browser shows Google's consent page; its redirect comes
// back to a listener on 127.0.0.1 that accepts one callback. Cancel, a refusal in the browser
// and the time-out all end as "no account" without an error.
class GoogleSignIn : public QObject {
    Q_OBJECT
public:
    GoogleSignIn(GoogleSignInOptions options, UrlLauncher& launcher, QObject* parent = nullptr);
    ~GoogleSignIn() override;

    // Runs one attempt; none when cancelled or timed out. Starting another cancels this one.
    QCoro::Task<std::optional<GoogleAuthTokens>> signIn();
    void cancel();
    // The desktop flow keeps no Google session of its own, so this only ends a running attempt.
    QCoro::Task<void> signOut();

    bool isRunning() const { return m_running != nullptr; }
    // Of the running attempt (tests): where the browser is sent back, and the listener's address.
    QUrl redirectUri() const;
    QHostAddress listenAddress() const;

signals:
    // Internal: the running attempt has ended.
    void attemptFinished();

private:
    struct Outcome;
    struct Running;
    void start(std::shared_ptr<Outcome> outcome);
    void finish(quint64 id, std::optional<GoogleAuthTokens> tokens, std::optional<QString> error);

    GoogleSignInOptions m_options;
    UrlLauncher& m_launcher;
    std::unique_ptr<Running> m_running;
    quint64 m_attemptId = 0;
};

}  // namespace kelvanto
