#pragma once

#include "platform/firebase_auth/firebase_user.h"
#include "platform/firebase_auth/identity_toolkit_client.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QObject>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace kelvanto {

class TokenStore;

struct FirebaseAuthOptions {
    FirebaseAuthEndpoints endpoints = FirebaseAuthEndpoints::fromApp();
    // An ID token this close to its expiry is refreshed before use.
    std::chrono::seconds refreshMargin{300};
    std::chrono::milliseconds requestTimeout{20'000};
    // "Now" in UTC; tests give their own clock.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTimeUtc(); };
};

// Firebase Authentication of the default app: the signed-in user, its tokens and the sign-in
// operations, over the REST client. The refresh token is kept in the TokenStore so a session
// survives restarts. Every change of the ID token (sign-in, refresh, sign-out) emits
// idTokenChanged once. Failures throw FirebaseAuthException.
class FirebaseAuth : public QObject {
    Q_OBJECT
public:
    FirebaseAuth(std::shared_ptr<TokenStore> store, FirebaseAuthOptions options = {},
                 QObject* parent = nullptr);
    ~FirebaseAuth() override;

    const std::optional<FirebaseUser>& currentUser() const { return m_user; }
    // True once the stored session has been looked at (restoreSession() finished).
    bool isSessionRestored() const { return m_restored; }
    IdentityToolkitClient& client() { return *m_client; }

    // Signs the stored session back in; emits idTokenChanged exactly once, signed in or not.
    // Never throws: a revoked session is forgotten, an unreachable service keeps it for later.
    QCoro::Task<void> restoreSession();

    // The current ID token, refreshed first when it is missing, near its expiry or `forceRefresh`.
    // Concurrent callers share one refresh. A refresh the service refuses signs the user out.
    QCoro::Task<QString> getIdToken(bool forceRefresh = false);

    QCoro::Task<UserCredential> signInWithEmailAndPassword(QString email, QString password);
    QCoro::Task<UserCredential> createUserWithEmailAndPassword(QString email, QString password);
    QCoro::Task<UserCredential> signInWithIdp(QString providerId, QString idToken, QString accessToken);
    QCoro::Task<void> sendPasswordResetEmail(QString email);
    // Checks the current user's password again (fresh sign-in for changes that need one).
    QCoro::Task<void> reauthenticateWithPassword(QString password);
    // Sets a new password for the current user; the stored session is replaced by the new one.
    QCoro::Task<void> updatePassword(QString newPassword);
    // Forgets the session here and in the store.
    QCoro::Task<void> signOut();

signals:
    void idTokenChanged();
    // Internal: one shared refresh has settled.
    void refreshSettled();

private:
    struct Session {
        QString idToken;
        QString refreshToken;
        QDateTime expiresAt;
    };
    struct Flight {
        bool done = false;
        std::exception_ptr error;
        QString idToken;
    };

    QCoro::Task<UserCredential> completeSignIn(AuthTokens tokens, QString providerId);
    QCoro::Task<QString> refreshShared();
    QCoro::Task<void> runRefresh(std::shared_ptr<Flight> flight);
    void applyTokens(const AuthTokens& tokens);
    QCoro::Task<void> persist();
    QCoro::Task<void> dropSession();
    QString storedBlob() const;
    bool tokenIsFresh() const;

    std::shared_ptr<TokenStore> m_store;
    FirebaseAuthOptions m_options;
    IdentityToolkitClient* m_client;
    std::optional<FirebaseUser> m_user;
    std::optional<Session> m_session;
    std::shared_ptr<Flight> m_flight;  // the refresh in progress, if any
    quint64 m_epoch = 0;               // bumped by every sign-in and sign-out
    bool m_restored = false;
    bool m_restoring = false;
};

}  // namespace kelvanto
