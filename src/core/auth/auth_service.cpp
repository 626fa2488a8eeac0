/*
 * Signs users in and out through a FirebaseAuth child and derives their rights from the claims of
 * its current ID token. Token changes arrive at onIdTokenChanged(), which updates m_lastKnownAuth
 * before passing the signal on; currentAuth() writes the same field after waiting for a token. The
 * Google client supplies tokens that are then handed to Firebase for the actual sign-in.
 * Coroutines that touch members after an await hold a QPointer to the service and test it first,
 * because the service may be destroyed meanwhile.
 */
#include "core/auth/auth_service.h"

#include "core/api/outcome_unknown.h"
#include "core/auth/auth_messages.h"
#include "core/util/clock.h"
#include "platform/firebase_core/firebase_app.h"
#include "platform/token_store/keychain_token_store.h"
#include "platform/token_store/token_store.h"
#include "platform/url_launcher/url_launcher.h"

#include <QPointer>

#include <optional>

namespace kelvanto {

namespace {

std::shared_ptr<TokenStore> programStore() {
    // Until FirebaseApp is initialised, the project id comes from the build's options. With the id
    // "demo", an emulator run asks for the store of "demo_emulator".
    QString project = FirebaseApp::isInitialized() ? FirebaseApp::options().projectId
                                                   : FirebaseOptions::fromBuild().projectId;
    // A session of the local emulator never replaces the real one.
    if (!FirebaseApp::authEmulatorHost().isEmpty()) project += QStringLiteral("_emulator");
    return KeychainTokenStore::forFirebaseSession(project);
}

QCoro::Task<std::optional<QString>> idTokenFor(QPointer<AuthService> self) {
    // `self` is not used after the await, so one test before it is enough.
    if (!self || !self->currentUser()) co_return std::nullopt;
    try {
        const QString token = co_await self->firebase().getIdToken(false);
        co_return token;
    } catch (...) {
        // No token: the request goes without one.
    }
    co_return std::nullopt;
}

}  // namespace

AuthServiceOptions AuthServiceOptions::fromApp() {
    AuthServiceOptions o;
    o.firebase.now = [] { return Clock::now().toUTC(); };
    return o;
}

AuthService::AuthService(QObject* parent)
    : AuthService(programStore(), AuthServiceOptions::fromApp(), parent) {}

AuthService::AuthService(std::shared_ptr<TokenStore> store, AuthServiceOptions options, QObject* parent)
    : QObject(parent),
      m_firebase(new FirebaseAuth(std::move(store), std::move(options.firebase), this)),
      m_googleOptions(std::move(options.google)),
      m_urlLauncher(options.urlLauncher) {
    // Connected before anyone can call restoreSession(), so the first token signal already updates
    // m_lastKnownAuth.
    connect(m_firebase, &FirebaseAuth::idTokenChanged, this, &AuthService::onIdTokenChanged);
}

AuthService::~AuthService() = default;

QCoro::Task<void> AuthService::restoreSession() {
    co_await m_firebase->restoreSession();
}

bool AuthService::isReady() const {
    return m_firebase->isSessionRestored();
}

std::optional<FirebaseUser> AuthService::currentUser() const {
    return m_firebase->currentUser();
}

// An empty claim set counts as no rights here. The field is set before either signal goes out, so
// a slot that calls lastKnownAuth() sees the new value; idTokenChanged follows even when the
// rights are the same.
void AuthService::onIdTokenChanged() {
    std::optional<UserAuth> rights;
    if (const auto& user = m_firebase->currentUser(); user && !user->claims.isEmpty()) {
        try {
            rights = UserAuth::fromClaims(user->claims);
        } catch (const MalformedClaimsError&) {
            // Unreadable rights count as none; currentAuth() reports the failure.
        }
    }
    const bool changed = rights != m_lastKnownAuth;
    m_lastKnownAuth = rights;
    if (changed) emit lastKnownAuthChanged();
    emit idTokenChanged();
}

// Lets MalformedClaimsError through to the caller, unlike onIdTokenChanged(); m_lastKnownAuth is
// then not written here.
QCoro::Task<std::optional<UserAuth>> AuthService::currentAuth(bool refresh) {
    if (!m_firebase->currentUser()) co_return std::nullopt;
    QPointer<AuthService> self(this);
    co_await m_firebase->getIdToken(refresh);
    if (!self) co_return std::nullopt;
    // Asked for again after the await, as the user may have signed out or been replaced while the
    // token was fetched.
    const std::optional<FirebaseUser>& user = m_firebase->currentUser();
    if (!user) co_return std::nullopt;
    const UserAuth rights = UserAuth::fromClaims(user->claims);
    // If the token signal already stored these rights during the await, the two are equal and no
    // second signal is sent. An empty m_lastKnownAuth differs from any rights.
    if (m_lastKnownAuth != rights) {
        m_lastKnownAuth = rights;
        emit lastKnownAuthChanged();
    }
    co_return rights;
}

QCoro::Task<bool> AuthService::isAdmin() {
    if (!m_firebase->currentUser()) co_return false;
    QPointer<AuthService> self(this);
    co_await m_firebase->getIdToken(false);
    if (!self) co_return false;
    const std::optional<FirebaseUser>& user = m_firebase->currentUser();
    if (!user) co_return false;
    const QJsonValue admin = user->claims.value(QLatin1String("admin"));
    // The text "true" or the number 1 does not count, since toBool() is reached only for a JSON
    // boolean.
    co_return admin.isBool() && admin.toBool();
}

QCoro::Task<UserCredential> AuthService::signIn(QString email, QString password) {
    return m_firebase->signInWithEmailAndPassword(std::move(email), std::move(password));
}

QCoro::Task<UserCredential> AuthService::registerUser(QString email, QString password) {
    return m_firebase->createUserWithEmailAndPassword(std::move(email), std::move(password));
}

GoogleSignIn& AuthService::google() {
    // The client is a child of this service, which deletes it. cancelGoogleSignIn() and signOut()
    // test m_google instead of calling google(), so they never create one.
    if (!m_google)
        m_google =
            new GoogleSignIn(m_googleOptions, m_urlLauncher ? *m_urlLauncher : UrlLauncher::instance(), this);
    return *m_google;
}

bool AuthService::isConfigured() {
    return m_firebase->client().isConfigured();
}

QCoro::Task<std::optional<UserCredential>> AuthService::signInWithGoogle() {
    QPointer<AuthService> self(this);
    // No browser trip when Firebase would refuse the account afterwards anyway.
    if (!isConfigured()) throw FirebaseAuthException::withCode(authcode::notConfigured);
    const std::optional<GoogleAuthTokens> tokens = co_await google().signIn();
    if (!self || !tokens) co_return std::nullopt;  // cancelled
    const QString provider = QStringLiteral("google.com");
    UserCredential credential =
        co_await m_firebase->signInWithIdp(provider, tokens->idToken, tokens->accessToken);
    co_return credential;
}

void AuthService::cancelGoogleSignIn() {
    if (m_google) m_google->cancel();
}

QCoro::Task<void> AuthService::sendPasswordReset(QString email) {
    co_await m_firebase->sendPasswordResetEmail(email.trimmed());
}

QCoro::Task<void> AuthService::signOut() {
    QPointer<AuthService> self(this);
    if (m_google) {
        try {
            co_await m_google->signOut();
        } catch (...) {
            // A failed Google sign-out never stops the Firebase one.
        }
        // The service may have gone during the Google sign-out, and m_firebase must not be read
        // through it then.
        if (!self) co_return;
    }
    co_await m_firebase->signOut();
}

QCoro::Task<void> AuthService::changePassword(QString currentPassword, QString newPassword) {
    const std::optional<FirebaseUser>& user = m_firebase->currentUser();
    if (!user || user->email.isEmpty())
        throw FirebaseAuthException(authcode::noCurrentUser, QStringLiteral("You are not signed in."));
    QPointer<AuthService> self(this);
    // Nothing is changed until the new password goes: any failure before it is a refusal.
    std::optional<FirebaseAuthException> refused;
    try {
        co_await m_firebase->reauthenticateWithPassword(currentPassword);
    } catch (const FirebaseAuthException& e) {
        refused = e;
    }
    // Thrown outside the handler with the same code but this program's words: "wrong-password"
    // becomes "Your current password is incorrect." It comes before the test of `self`, so the
    // caller hears of a refusal even when the service is gone.
    if (refused) throw FirebaseAuthException(refused->code(), changePasswordErrorText(*refused));
    if (!self) co_return;
    // The new password sent without a reply back may have been set.
    bool unanswered = false;
    try {
        co_await m_firebase->updatePassword(newPassword);
    } catch (const FirebaseAuthException& e) {
        // The same code from the re-authentication above counts as a refusal, because no new
        // password had been sent by then.
        if (e.code() == authcode::networkRequestFailed)
            unanswered = true;
        else
            refused = e;
    }
    if (unanswered) throw OutcomeUnknown(0, QStringLiteral("No answer from the sign-in service in time."));
    if (refused) throw FirebaseAuthException(refused->code(), changePasswordErrorText(*refused));
}

bool AuthService::hasPasswordProvider() const {
    const std::optional<FirebaseUser>& user = m_firebase->currentUser();
    return user && user->hasProvider(QStringLiteral("password"));
}

// The returned hook holds only a QPointer, so it may outlive the service; it then yields no token.
TokenSource AuthService::tokenSource() {
    QPointer<AuthService> self(this);
    return [self]() { return idTokenFor(self); };
}

}  // namespace kelvanto

#include "moc_auth_service.cpp"
