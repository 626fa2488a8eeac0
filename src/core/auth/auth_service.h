#pragma once

#include "core/api/api_client.h"
#include "core/auth/user_auth.h"
#include "platform/firebase_auth/firebase_auth.h"
#include "platform/firebase_auth/firebase_auth_error.h"
#include "platform/firebase_auth/firebase_user.h"
#include "platform/google_sign_in/google_sign_in.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <memory>
#include <optional>

namespace kelvanto {

class TokenStore;
class UrlLauncher;

struct AuthServiceOptions {
    FirebaseAuthOptions firebase;
    GoogleSignInOptions google = GoogleSignInOptions::fromBuild();
    UrlLauncher* urlLauncher = nullptr;  // none: UrlLauncher::instance()

    // The build's services, the default app's key (or the emulator), the program's clock.
    static AuthServiceOptions fromApp();
};

// Firebase Authentication for the whole program: who is signed in, signing in and out,
// registration, password reset and change, Google sign-in, and the user's rights read from
// the ID token's claims. Failures of the sign-in service throw FirebaseAuthException; a failed
// Google sign-in throws GoogleSignInError.
class AuthService : public QObject {
    Q_OBJECT
public:
    // The program's service: the session kept in the system keychain, the build's services.
    explicit AuthService(QObject* parent = nullptr);
    AuthService(std::shared_ptr<TokenStore> store, AuthServiceOptions options, QObject* parent = nullptr);
    ~AuthService() override;

    // Start-up: signs the stored session back in. Emits idTokenChanged exactly once when done,
    // signed in or not. Never throws.
    QCoro::Task<void> restoreSession();
    // True once restoreSession() has finished (the first idTokenChanged has been sent).
    bool isReady() const;

    std::optional<FirebaseUser> currentUser() const;
    // None when nobody is signed in; else the rights in the ID token's claims, after a forced
    // token refresh when `refresh`. Throws MalformedClaimsError or FirebaseAuthException.
    QCoro::Task<std::optional<UserAuth>> currentAuth(bool refresh = false);
    // The rights of the current ID token as last read, without waiting (none when signed out).
    const std::optional<UserAuth>& lastKnownAuth() const { return m_lastKnownAuth; }
    // False when nobody is signed in; else whether the current token's "admin" is the boolean true.
    QCoro::Task<bool> isAdmin();

    // The caller trims the e-mail.
    QCoro::Task<UserCredential> signIn(QString email, QString password);
    // Creates an e-mail-and-password account and signs it in.
    QCoro::Task<UserCredential> registerUser(QString email, QString password);
    // Google account in the system browser, then Firebase. None when the user cancels.
    QCoro::Task<std::optional<UserCredential>> signInWithGoogle();
    // Ends a Google sign-in that is waiting for the browser (it ends as cancelled).
    void cancelGoogleSignIn();
    QCoro::Task<void> sendPasswordReset(QString email);
    QCoro::Task<void> signOut();
    // Re-authenticates with `currentPassword`, then sets `newPassword`. Throws
    // "no-current-user" ("You are not signed in.") without a signed-in user with an e-mail. A
    // refusal is a FirebaseAuthException whose message says why in this program's words (Your
    // current password is incorrect.); a new password sent without a reply is an OutcomeUnknown:
    // it may have been changed.
    QCoro::Task<void> changePassword(QString currentPassword, QString newPassword);
    // False when the build has no Firebase options (and no emulator is named): signing in cannot
    // work, and every sign-in operation throws "not-configured".
    bool isConfigured();
    // Whether the current user signs in with a password ("password" provider).
    bool hasPasswordProvider() const;

    // The ID token of the signed-in user for ApiClient's request hook (refreshed as needed), or none.
    TokenSource tokenSource();

    FirebaseAuth& firebase() { return *m_firebase; }
    // The Google sign-in client, made on first use.
    GoogleSignIn& google();

signals:
    // Sign-in, sign-out and every ID-token refresh.
    void idTokenChanged();
    void lastKnownAuthChanged();

private:
    void onIdTokenChanged();

    FirebaseAuth* m_firebase;
    GoogleSignInOptions m_googleOptions;
    UrlLauncher* m_urlLauncher;
    GoogleSignIn* m_google = nullptr;
    std::optional<UserAuth> m_lastKnownAuth;
};

}  // namespace kelvanto
