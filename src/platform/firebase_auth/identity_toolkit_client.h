#pragma once

#include "platform/net/reply_size_cap.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <chrono>

namespace kelvanto {

// Where the Identity Toolkit and Secure Token services answer, and the API key they want.
struct FirebaseAuthEndpoints {
    QUrl identityToolkit;  // e.g. https://identitytoolkit.googleapis.com
    QUrl secureToken;      // e.g. https://securetoken.googleapis.com
    QString apiKey;

    // The build's addresses and the default app's API key; with FIREBASE_AUTH_EMULATOR_HOST
    // set, both services on that emulator ("http://<host>/identitytoolkit.googleapis.com", …).
    static FirebaseAuthEndpoints fromApp();
    static FirebaseAuthEndpoints forEmulator(const QString& hostAndPort, const QString& apiKey);
};

// Tokens handed out by a sign-in, sign-up, password change or token exchange.
struct AuthTokens {
    QString idToken;
    QString refreshToken;
    qint64 expiresInSeconds = 3600;
    QString localId;
    QString email;
    QString displayName;
    bool isNewUser = false;
    bool emailVerified = false;
};

// One account as the lookup gives it.
struct AccountInfo {
    QString localId;
    QString email;
    bool emailVerified = false;
    QString displayName;
    QStringList providerIds;
    bool disabled = false;
};

// The thin REST client of both services. Each call is one POST; failures throw
// FirebaseAuthException with the SDK's code. Nothing here logs.
class IdentityToolkitClient : public QObject {
    Q_OBJECT
public:
    explicit IdentityToolkitClient(FirebaseAuthEndpoints endpoints, QObject* parent = nullptr);

    const FirebaseAuthEndpoints& endpoints() const { return m_endpoints; }
    // False without an API key (a build without Firebase options and no emulator): every call then
    // throws "not-configured" without sending anything.
    bool isConfigured() const { return !m_endpoints.apiKey.isEmpty(); }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }
    // A larger reply fails the call rather than filling memory.
    void setMaxReplyBytes(qint64 maxBytes) { m_maxReplyBytes = maxBytes; }

    QCoro::Task<AuthTokens> signInWithPassword(QString email, QString password);
    QCoro::Task<AuthTokens> signUp(QString email, QString password);
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    QCoro::Task<AccountInfo> lookup(QString idToken);
    // Sets a new password; the reply carries fresh tokens (the old refresh token stops working).
    QCoro::Task<AuthTokens> updatePassword(QString idToken, QString newPassword);
    // Signs in with an identity provider's ID token (and access token, when there is one).
    QCoro::Task<AuthTokens> signInWithIdp(QString providerId, QString providerIdToken,
                                          QString providerAccessToken);
    // Exchanges a refresh token for a new ID token.
    QCoro::Task<AuthTokens> refresh(QString refreshToken);

    // Whether the address may receive a password or token: HTTPS, or plain HTTP to loopback.
    static bool isSafeAddress(const QUrl& url);

private:
    QCoro::Task<QJsonObject> post(QUrl base, QString path, QByteArray body, QByteArray contentType);
    QCoro::Task<QJsonObject> postJson(QString path, QJsonObject body);

    FirebaseAuthEndpoints m_endpoints;
    QNetworkAccessManager m_nam;
    std::chrono::milliseconds m_timeout{20'000};
    qint64 m_maxReplyBytes = kMaxReplyBytes;
};

}  // namespace kelvanto
