/*
 * Keeps the signed-in user and its tokens in memory, fetches tokens through the identity client
 * and stores the refresh token with a short profile for the next start. New sign-ins end in
 * completeSignIn(), which replaces the whole session, while refreshes share one flight and merge
 * their answer through applyTokens(). Other work can run, or the object can be destroyed, during a
 * co_await, so the longer methods then check a QPointer and compare m_epoch, which rises with each
 * sign-in and sign-out. restoreSession() rebuilds the user from the store and announces the
 * outcome once, at its end.
 */
#include "platform/firebase_auth/firebase_auth.h"

#include "platform/async/signal_wait.h"
#include "platform/firebase_auth/firebase_auth_error.h"
#include "platform/token_store/token_store.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace kelvanto {

namespace {

// Refusals of the token service that mean the session is over (revoked, expired, disabled
// or deleted account), as opposed to a network failure worth retrying later.
bool endsSession(const QString& code) {
    return code == authcode::userTokenExpired || code == QLatin1String("invalid-user-token") ||
           code == QLatin1String("user-disabled") || code == QLatin1String("user-not-found");
}

// A token names just the provider it was issued for: {"firebase": {"sign_in_provider":
// "password"}} gives ["password"]. A missing level reads as an empty object, so the result is then
// an empty list.
QStringList providersFromClaims(const QJsonObject& claims) {
    const QString provider = claims.value(QLatin1String("firebase"))
                                 .toObject()
                                 .value(QLatin1String("sign_in_provider"))
                                 .toString();
    return provider.isEmpty() ? QStringList() : QStringList{provider};
}

}  // namespace

FirebaseAuth::FirebaseAuth(std::shared_ptr<TokenStore> store, FirebaseAuthOptions options, QObject* parent)
    : QObject(parent),
      m_store(std::move(store)),
      m_options(std::move(options)),
      m_client(new IdentityToolkitClient(m_options.endpoints, this)) {
    m_client->setTimeout(m_options.requestTimeout);
    // Expiry is both set and tested with this clock, so it must exist before the first token
    // arrives.
    if (!m_options.now) m_options.now = [] { return QDateTime::currentDateTimeUtc(); };
}

FirebaseAuth::~FirebaseAuth() = default;

bool FirebaseAuth::tokenIsFresh() const {
    // A session restored from the store has an empty ID token and no valid expiry, and so counts
    // as stale.
    if (!m_session || m_session->idToken.isEmpty() || !m_session->expiresAt.isValid()) return false;
    // With a margin of 300 seconds and an expiry at 12:00:00, the token is fresh up to 11:54:59
    // and stale from 11:55:00.
    return m_options.now().addSecs(m_options.refreshMargin.count()) < m_session->expiresAt;
}

// Merges an answer of the token service into the user and session. Fields the answer leaves empty
// keep their earlier value, because a refresh may bring less than a sign-in does.
void FirebaseAuth::applyTokens(const AuthTokens& tokens) {
    const QJsonObject claims = decodeJwtPayload(tokens.idToken);
    QString uid = tokens.localId;
    if (uid.isEmpty()) uid = claims.value(QLatin1String("user_id")).toString();
    if (uid.isEmpty()) uid = claims.value(QLatin1String("sub")).toString();

    // Another uid starts from a blank user, so no name, e-mail or provider of the previous account
    // carries over.
    if (!m_user || m_user->uid != uid) {
        m_user = FirebaseUser{};
        m_user->uid = uid;
    }
    FirebaseUser& u = *m_user;
    u.claims = claims;
    const QString claimedEmail = claims.value(QLatin1String("email")).toString();
    if (!tokens.email.isEmpty())
        u.email = tokens.email;
    else if (!claimedEmail.isEmpty())
        u.email = claimedEmail;
    if (claims.contains(QLatin1String("email_verified")))
        u.emailVerified = claims.value(QLatin1String("email_verified")).toBool();
    if (!tokens.displayName.isEmpty()) u.displayName = tokens.displayName;
    // The claim names a single provider, so it must not replace a fuller list that an account
    // lookup or the store supplied.
    if (u.providerIds.isEmpty()) u.providerIds = providersFromClaims(claims);

    Session s = m_session.value_or(Session{});
    s.idToken = tokens.idToken;
    // Without this test, an answer that carries no refresh token would wipe the one the session
    // still depends on.
    if (!tokens.refreshToken.isEmpty()) s.refreshToken = tokens.refreshToken;
    s.expiresAt = m_options.now().addSecs(tokens.expiresInSeconds);
    m_session = s;
    u.tokenExpiresAt = s.expiresAt;
}

// The ID token and its expiry are left out, so a restored session has to refresh first. The key
// names must match those restoreSession() reads.
QString FirebaseAuth::storedBlob() const {
    QJsonObject o{{QStringLiteral("refreshToken"), m_session ? m_session->refreshToken : QString()}};
    if (m_user) {
        o.insert(QStringLiteral("uid"), m_user->uid);
        o.insert(QStringLiteral("email"), m_user->email);
        o.insert(QStringLiteral("displayName"), m_user->displayName);
        o.insert(QStringLiteral("emailVerified"), m_user->emailVerified);
        o.insert(QStringLiteral("providers"), QJsonArray::fromStringList(m_user->providerIds));
    }
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

QCoro::Task<void> FirebaseAuth::persist() {
    // Without a refresh token the record could not restore anything, so whatever the store holds
    // is left alone.
    if (!m_session || m_session->refreshToken.isEmpty()) co_return;
    const bool kept = co_await m_store->save(storedBlob());
    if (!kept) qWarning("The sign-in could not be kept for the next start of the program.");
}

// Memory is emptied before the store is awaited: callers see the signed-out state at once, and the
// raised epoch makes answers still under way void.
QCoro::Task<void> FirebaseAuth::dropSession() {
    ++m_epoch;
    const bool hadUser = m_user.has_value() || m_session.has_value();
    m_user.reset();
    m_session.reset();
    QPointer<FirebaseAuth> self(this);
    // A reference of its own keeps the store alive if this object is destroyed while the clearing
    // runs.
    std::shared_ptr<TokenStore> store = m_store;
    co_await store->clear();
    if (!self) co_return;
    // During a restore the signal is left to restoreSession(), which emits it when it ends.
    if (hadUser && !m_restoring) emit idTokenChanged();
}

QCoro::Task<UserCredential> FirebaseAuth::completeSignIn(AuthTokens tokens, QString providerId) {
    QPointer<FirebaseAuth> self(this);
    ++m_epoch;
    const quint64 epoch = m_epoch;
    // Emptied even when the same account signs in again, since applyTokens() would otherwise keep
    // its old profile and refresh token.
    m_user.reset();
    m_session.reset();
    applyTokens(tokens);

    // The providers (and a verified e-mail) come from the account itself.
    try {
        const AccountInfo info = co_await m_client->lookup(tokens.idToken);
        // The answer counts only if the object still exists, no other sign-in or sign-out came
        // between and it describes the same account. `self` has to be tested first, as the other
        // tests read members.
        if (self && epoch == m_epoch && m_user && info.localId == m_user->uid) {
            m_user->providerIds = info.providerIds;
            if (!info.email.isEmpty()) m_user->email = info.email;
            m_user->emailVerified = info.emailVerified;
            if (!info.displayName.isEmpty()) m_user->displayName = info.displayName;
        }
    } catch (const FirebaseAuthException&) {
        // Best effort: the token's own provider stands in.
    }
    if (!self) throw FirebaseAuthException::withCode(authcode::networkRequestFailed);
    // A sign-in overtaken by a sign-out or by another sign-in fails here, before it can write to
    // the store.
    if (epoch != m_epoch || !m_user) throw FirebaseAuthException::withCode(authcode::noCurrentUser);

    co_await persist();
    if (!self) throw FirebaseAuthException::withCode(authcode::networkRequestFailed);
    UserCredential credential{*m_user, providerId, tokens.isNewUser};
    emit idTokenChanged();
    co_return credential;
}

QCoro::Task<void> FirebaseAuth::restoreSession() {
    // Runs once per object. A second call returns at once, even while the first is still working.
    if (m_restored || m_restoring) co_return;
    m_restoring = true;
    QPointer<FirebaseAuth> self(this);
    const quint64 epoch = m_epoch;
    std::shared_ptr<TokenStore> store = m_store;

    const std::optional<QString> blob = co_await store->load();
    if (!self) co_return;
    const QJsonObject stored = blob ? QJsonDocument::fromJson(blob->toUtf8()).object() : QJsonObject();
    const QString refreshToken = stored.value(QLatin1String("refreshToken")).toString();

    // A sign-in completed while the store was loading takes precedence over the stored user.
    if (epoch == m_epoch && !m_user && !refreshToken.isEmpty()) {
        FirebaseUser u;
        u.uid = stored.value(QLatin1String("uid")).toString();
        u.email = stored.value(QLatin1String("email")).toString();
        u.displayName = stored.value(QLatin1String("displayName")).toString();
        u.emailVerified = stored.value(QLatin1String("emailVerified")).toBool();
        for (const QJsonValue& p : stored.value(QLatin1String("providers")).toArray())
            u.providerIds.append(p.toString());
        m_user = u;
        // The empty ID token and null expiry make tokenIsFresh() false until the refresh below
        // succeeds.
        m_session = Session{QString(), refreshToken, QDateTime()};

        bool refreshed = false;
        try {
            co_await getIdToken(true);
            refreshed = true;
        } catch (const FirebaseAuthException&) {
            // Revoked: already signed out. Unreachable: the user stays, tokens come later.
        }
        if (!self) co_return;
        // After a failed refresh there is no ID token to look up with; a user kept through a
        // network failure stays as stored.
        if (refreshed && m_session && m_user) {
            const quint64 restoredEpoch = m_epoch;
            try {
                const AccountInfo info = co_await m_client->lookup(m_session->idToken);
                if (self && restoredEpoch == m_epoch && m_user && info.localId == m_user->uid) {
                    m_user->providerIds = info.providerIds;
                    if (!info.email.isEmpty()) m_user->email = info.email;
                    m_user->emailVerified = info.emailVerified;
                }
            } catch (const FirebaseAuthException&) {
            }
            if (!self) co_return;
            // Saved even if the refresh token did not change, because the lookup may have updated
            // the profile.
            co_await persist();
            if (!self) co_return;
        }
    } else if (blob && refreshToken.isEmpty()) {
        co_await store->clear();
        if (!self) co_return;
    }

    // Both flags change before the signal, so its handlers find the restore finished. It is
    // emitted even when nothing was stored, which tells listeners that the waiting is over.
    m_restoring = false;
    m_restored = true;
    emit idTokenChanged();
}

QCoro::Task<QString> FirebaseAuth::getIdToken(bool forceRefresh) {
    if (!m_user || !m_session) throw FirebaseAuthException::withCode(authcode::noCurrentUser);
    // (QCoro's co_return moves from a non-const lvalue: always hand back a copy.)
    if (!forceRefresh && tokenIsFresh()) {
        const QString token = m_session->idToken;
        co_return token;
    }
    // A forced call also joins a refresh already under way, so it does not always send a request
    // of its own.
    co_return co_await refreshShared();
}

QCoro::Task<QString> FirebaseAuth::refreshShared() {
    QPointer<FirebaseAuth> self(this);
    // This copy keeps the flight's result readable after runRefresh() has reset m_flight.
    std::shared_ptr<Flight> flight = m_flight;
    if (flight) {
        // One refresh at a time: wait for the one already under way.
        while (!flight->done) {
            // The signal does not say which refresh settled, so the loop tests the `done` mark of
            // its own flight again.
            co_await waitForSignal(this, &FirebaseAuth::refreshSettled);
            if (!self) throw FirebaseAuthException::withCode(authcode::networkRequestFailed);
        }
    } else {
        flight = std::make_shared<Flight>();
        m_flight = flight;
        // A failed request is recorded in the flight and not thrown, so the starter and those
        // waiting get the same error below.
        co_await runRefresh(flight);
    }
    if (flight->error) std::rethrow_exception(flight->error);
    const QString token = flight->idToken;  // shared by every caller of this refresh
    co_return token;
}

QCoro::Task<void> FirebaseAuth::runRefresh(std::shared_ptr<Flight> flight) {
    QPointer<FirebaseAuth> self(this);
    // Epoch and refresh token are noted before the request, so the answer can be matched to the
    // session that asked for it.
    const quint64 epoch = m_epoch;
    const QString refreshToken = m_session ? m_session->refreshToken : QString();
    std::optional<AuthTokens> tokens;
    bool sessionOver = false;
    try {
        if (refreshToken.isEmpty()) throw FirebaseAuthException::withCode(authcode::noCurrentUser);
        tokens = co_await m_client->refresh(refreshToken);
    } catch (const FirebaseAuthException& e) {
        flight->error = std::current_exception();
        // Only noted here, because C++ does not allow co_await inside a catch handler; the session
        // is dropped further down.
        sessionOver = endsSession(e.code());
    } catch (...) {
        flight->error = std::current_exception();
    }
    if (!self) co_return;

    bool changed = false;
    if (epoch != m_epoch) {
        // Signed out or in again meanwhile: this answer belongs to a session that is gone.
        if (!flight->error)
            flight->error = std::make_exception_ptr(FirebaseAuthException::withCode(authcode::noCurrentUser));
    } else if (tokens) {
        const QString previousRefresh = m_session ? m_session->refreshToken : QString();
        applyTokens(*tokens);
        flight->idToken = m_session->idToken;
        changed = true;
        // The stored record holds no ID token, so the write is skipped unless the service issued a
        // new refresh token.
        if (m_session->refreshToken != previousRefresh) {
            co_await persist();
            if (!self) co_return;
        }
    } else if (sessionOver) {
        co_await dropSession();  // emits the change itself
        if (!self) co_return;
    }

    // The order matters: `done` must be set before refreshSettled, or those waiting would go back
    // to sleep. m_flight is released before either signal, so a handler that forces a refresh
    // starts a new one instead of joining this finished one.
    flight->done = true;
    if (m_flight == flight) m_flight.reset();
    if (changed && !m_restoring) emit idTokenChanged();
    emit refreshSettled();
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithEmailAndPassword(QString email, QString password) {
    const AuthTokens tokens = co_await m_client->signInWithPassword(email, password);
    co_return co_await completeSignIn(tokens, QStringLiteral("password"));
}

QCoro::Task<UserCredential> FirebaseAuth::createUserWithEmailAndPassword(QString email, QString password) {
    const AuthTokens tokens = co_await m_client->signUp(email, password);
    co_return co_await completeSignIn(tokens, QStringLiteral("password"));
}

QCoro::Task<UserCredential> FirebaseAuth::signInWithIdp(QString providerId, QString idToken,
                                                        QString accessToken) {
    const AuthTokens tokens = co_await m_client->signInWithIdp(providerId, idToken, accessToken);
    co_return co_await completeSignIn(tokens, providerId);
}

// Needs no signed-in user and leaves the session untouched.
QCoro::Task<void> FirebaseAuth::sendPasswordResetEmail(QString email) {
    co_await m_client->sendPasswordResetEmail(email);
}

QCoro::Task<void> FirebaseAuth::reauthenticateWithPassword(QString password) {
    if (!m_user || m_user->email.isEmpty()) throw FirebaseAuthException::withCode(authcode::noCurrentUser);
    QPointer<FirebaseAuth> self(this);
    const quint64 epoch = m_epoch;
    const QString uid = m_user->uid;
    const AuthTokens tokens = co_await m_client->signInWithPassword(m_user->email, password);
    if (!self || epoch != m_epoch || !m_user) throw FirebaseAuthException::withCode(authcode::noCurrentUser);
    // Checked before applyTokens(), which would otherwise switch the session to the other account.
    // An answer without an account id passes.
    if (!tokens.localId.isEmpty() && tokens.localId != uid)
        throw FirebaseAuthException::withCode(QStringLiteral("user-mismatch"));
    // The epoch stays as it is, since the same session goes on with newer tokens.
    applyTokens(tokens);
    co_await persist();
    if (!self) co_return;
    emit idTokenChanged();
}

QCoro::Task<void> FirebaseAuth::updatePassword(QString newPassword) {
    QPointer<FirebaseAuth> self(this);
    const QString idToken = co_await getIdToken(false);
    if (!self) throw FirebaseAuthException::withCode(authcode::noCurrentUser);
    // Noted right before the request, so that a sign-in or sign-out during it voids the answer.
    const quint64 epoch = m_epoch;
    const AuthTokens tokens = co_await m_client->updatePassword(idToken, newPassword);
    if (!self || epoch != m_epoch || !m_user) throw FirebaseAuthException::withCode(authcode::noCurrentUser);
    applyTokens(tokens);
    // applyTokens() leaves a filled list alone, so the new provider is added here: ["google.com"]
    // becomes ["google.com", "password"].
    if (!m_user->providerIds.contains(QLatin1String("password")))
        m_user->providerIds.append(QStringLiteral("password"));
    // The old refresh token no longer works: keep the new one.
    co_await persist();
    if (!self) co_return;
    emit idTokenChanged();
}

// Ends the session in memory and in the store; no request goes to the token service.
QCoro::Task<void> FirebaseAuth::signOut() {
    co_await dropSession();
}

}  // namespace kelvanto

#include "moc_firebase_auth.cpp"
