/*
 * Sends the sign-in, account and token requests to the REST services and returns tokens or account
 * details, or throws FirebaseAuthException. Each operation builds a body and goes through post,
 * which adds the API key, checks the address, waits for the reply and returns its JSON object;
 * operations that yield tokens then pass it to tokensFrom. The account operations send JSON
 * through postJson, while refresh sends a form to the token service. Nothing here stores tokens:
 * callers pass them in and must keep the new ones they get back.
 */
#include "platform/firebase_auth/identity_toolkit_client.h"

#include "kelvanto/build_config.h"
#include "platform/firebase_auth/firebase_auth_error.h"
#include "platform/firebase_core/firebase_app.h"

#include <QCoro/QCoroNetworkReply>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <cmath>
#include <memory>

namespace kelvanto {

namespace {

// The second spelling is tried only when the first key is absent; a first key that is present but
// null or not a string gives an empty string.
QString text(const QJsonObject& o, const char* camel, const char* snake = nullptr) {
    QJsonValue v = o.value(QLatin1String(camel));
    if (v.isUndefined() && snake) v = o.value(QLatin1String(snake));
    return v.toString();
}

// "expiresIn" arrives as text ("3600"); accept a number too.
qint64 seconds(const QJsonObject& o, const char* camel, const char* snake) {
    QJsonValue v = o.value(QLatin1String(camel));
    if (v.isUndefined()) v = o.value(QLatin1String(snake));
    bool ok = false;
    // The text "3600" is parsed as an integer, and a number such as 3599.7 is cut to 3599. A
    // missing field or another type becomes -1, which the last line turns into the default.
    const qint64 n =
        v.isString() ? v.toString().toLongLong(&ok) : QJsonValue(std::trunc(v.toDouble(-1))).toInteger(-1);
    if (v.isString() && !ok) return 3600;
    // Zero and negative lifetimes also become one hour, so callers get a positive number of
    // seconds.
    return n > 0 ? n : 3600;
}

// Reads the replies of both services, hence the two spellings of the shared fields. Only the ID
// token is required; other texts stay empty when absent, so a caller must not assume that a
// refresh token or email came back.
AuthTokens tokensFrom(const QJsonObject& o) {
    AuthTokens t;
    t.idToken = text(o, "idToken", "id_token");
    t.refreshToken = text(o, "refreshToken", "refresh_token");
    t.expiresInSeconds = seconds(o, "expiresIn", "expires_in");
    t.localId = text(o, "localId", "user_id");
    t.email = text(o, "email");
    t.displayName = text(o, "displayName");
    t.isNewUser = o.value(QLatin1String("isNewUser")).toBool(false);
    t.emailVerified = o.value(QLatin1String("emailVerified")).toBool(false);
    if (t.idToken.isEmpty()) throw FirebaseAuthException::withCode(authcode::internalError);
    return t;
}

// returnSecureToken asks for the ID and refresh tokens; without an ID token in the reply
// tokensFrom throws.
QJsonObject passwordBody(const QString& email, const QString& password) {
    return QJsonObject{{QStringLiteral("email"), email},
                       {QStringLiteral("password"), password},
                       {QStringLiteral("returnSecureToken"), true}};
}

QUrl emulatorBase(const QString& hostAndPort, const QString& service) {
    return QUrl(QStringLiteral("http://") + hostAndPort + QLatin1Char('/') + service);
}

}  // namespace

FirebaseAuthEndpoints FirebaseAuthEndpoints::forEmulator(const QString& hostAndPort, const QString& apiKey) {
    return {emulatorBase(hostAndPort, QStringLiteral("identitytoolkit.googleapis.com")),
            emulatorBase(hostAndPort, QStringLiteral("securetoken.googleapis.com")), apiKey};
}

// An initialised app's key wins over the one from the build. An emulator host replaces both
// service addresses together, so tokens are issued and refreshed by the same side.
FirebaseAuthEndpoints FirebaseAuthEndpoints::fromApp() {
    QString apiKey =
        FirebaseApp::isInitialized() ? FirebaseApp::options().apiKey : FirebaseOptions::fromBuild().apiKey;
    const QString emulator = FirebaseApp::authEmulatorHost().trimmed();
    if (!emulator.isEmpty()) {
        // The emulator takes any key, but the services refuse a request without one.
        if (apiKey.isEmpty()) apiKey = QStringLiteral("emulator");
        return forEmulator(emulator, apiKey);
    }
    return {QUrl(QString::fromUtf8(build::firebaseAuthUrl)), QUrl(QString::fromUtf8(build::firebaseTokenUrl)),
            apiKey};
}

IdentityToolkitClient::IdentityToolkitClient(FirebaseAuthEndpoints endpoints, QObject* parent)
    : QObject(parent), m_endpoints(std::move(endpoints)) {
    // Redirects are not followed: a password never goes anywhere but the configured address.
    m_nam.setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

bool IdentityToolkitClient::isSafeAddress(const QUrl& url) {
    if (!url.isValid() || url.host().isEmpty()) return false;
    if (url.scheme() == QLatin1String("https")) return true;
    if (url.scheme() != QLatin1String("http")) return false;
    if (url.host() == QLatin1String("localhost")) return true;
    const QHostAddress address(url.host());
    return !address.isNull() && address.isLoopback();
}

QCoro::Task<QJsonObject> IdentityToolkitClient::post(QUrl base, QString path, QByteArray body,
                                                     QByteArray contentType) {
    if (!isConfigured()) throw FirebaseAuthException::withCode(authcode::notConfigured);
    QUrl url = base;
    // The paths passed in start with a slash, so trailing ones are dropped from the base: "/x/"
    // and "/v1/token" join as "/x/v1/token".
    QString basePath = url.path();
    while (basePath.endsWith(QLatin1Char('/'))) basePath.chop(1);
    url.setPath(basePath + path);
    // The key is percent-encoded by hand so that a "&" or "+" in it stays part of the value. This
    // replaces any query the base address had.
    url.setQuery(QStringLiteral("key=") + QString::fromLatin1(QUrl::toPercentEncoding(m_endpoints.apiKey)),
                 QUrl::StrictMode);
    // Checked on the finished address and before the request is made, so a refused address
    // receives neither password nor token.
    if (!isSafeAddress(url))
        throw FirebaseAuthException(authcode::internalError,
                                    QStringLiteral("The sign-in service address must use HTTPS."));

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    request.setRawHeader("Accept", "application/json");
    // Qt aborts when no bytes move for this long; it is not a limit on the whole request.
    request.setTransferTimeout(int(m_timeout.count()));

    QPointer<IdentityToolkitClient> self(this);
    QNetworkReply* reply = m_nam.post(request, body);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(
        reply, [](QNetworkReply* r) { r->deleteLater(); });
    // Set before the wait, while the reply has yet to be received.
    capReplySize(reply, m_maxReplyBytes);
    co_await qCoro(reply).waitForFinished();
    if (!self) throw FirebaseAuthException::withCode(authcode::networkRequestFailed);
    // Comes before the status and body are read, so an oversized reply is reported as such and not
    // as whatever its status would map to.
    if (replyTooLarge(reply))
        throw FirebaseAuthException(authcode::internalError,
                                    QStringLiteral("The sign-in service sent a reply larger than %1.")
                                        .arg(replyCapText(m_maxReplyBytes)));

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // The attribute is missing when no HTTP response arrived, for example after a refused
    // connection. The 0 makes fromReply report "network-request-failed".
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QByteArray replyBody = reply->readAll();
    // Since redirects are not followed, a 302 can arrive here without a network error; the status
    // range sends it to fromReply as a failure.
    if (reply->error() == QNetworkReply::NoError && status >= 200 && status < 300) {
        const QJsonDocument doc = QJsonDocument::fromJson(replyBody);
        if (!doc.isObject()) throw FirebaseAuthException::withCode(authcode::internalError);
        co_return doc.object();
    }
    throw FirebaseAuthException::fromReply(status, replyBody);
}

// Not a coroutine itself: it serialises the body and hands on the task of post, so errors surface
// when the caller awaits it.
QCoro::Task<QJsonObject> IdentityToolkitClient::postJson(QString path, QJsonObject body) {
    return post(m_endpoints.identityToolkit, std::move(path),
                QJsonDocument(body).toJson(QJsonDocument::Compact), QByteArrayLiteral("application/json"));
}

QCoro::Task<AuthTokens> IdentityToolkitClient::signInWithPassword(QString email, QString password) {
    const QString path = QStringLiteral("/v1/accounts:signInWithPassword");
    const QJsonObject body = passwordBody(email, password);
    const QJsonObject reply = co_await postJson(path, body);
    co_return tokensFrom(reply);
}

QCoro::Task<AuthTokens> IdentityToolkitClient::signUp(QString email, QString password) {
    const QString path = QStringLiteral("/v1/accounts:signUp");
    const QJsonObject body = passwordBody(email, password);
    const QJsonObject reply = co_await postJson(path, body);
    AuthTokens t = tokensFrom(reply);
    // Set by hand because tokensFrom reads a missing isNewUser as false, and a successful sign-up
    // is a new account.
    t.isNewUser = true;
    co_return t;
}

QCoro::Task<void> IdentityToolkitClient::sendPasswordResetEmail(QString email) {
    const QString path = QStringLiteral("/v1/accounts:sendOobCode");
    const QJsonObject body{{QStringLiteral("requestType"), QStringLiteral("PASSWORD_RESET")},
                           {QStringLiteral("email"), email}};
    // The reply's content is not needed; a refusal by the service arrives as an exception from
    // post.
    co_await postJson(path, body);
}

QCoro::Task<AccountInfo> IdentityToolkitClient::lookup(QString idToken) {
    const QString path = QStringLiteral("/v1/accounts:lookup");
    const QJsonObject body{{QStringLiteral("idToken"), idToken}};
    const QJsonObject reply = co_await postJson(path, body);
    const QJsonArray users = reply.value(QLatin1String("users")).toArray();
    // A missing "users" field reads as an empty array and ends here too. One token is sent, so the
    // first entry is the account.
    if (users.isEmpty()) throw FirebaseAuthException::withCode(QStringLiteral("user-not-found"));
    const QJsonObject u = users.first().toObject();
    AccountInfo info;
    info.localId = text(u, "localId");
    info.email = text(u, "email");
    info.emailVerified = u.value(QLatin1String("emailVerified")).toBool(false);
    info.displayName = text(u, "displayName");
    // Only reported: a disabled account does not throw here, so the caller has to look at this
    // flag.
    info.disabled = u.value(QLatin1String("disabled")).toBool(false);
    for (const QJsonValue& p : u.value(QLatin1String("providerUserInfo")).toArray()) {
        const QString id = p.toObject().value(QLatin1String("providerId")).toString();
        // Keeps the service's order and lists each provider once: two "google.com" entries plus a
        // password hash give "google.com", "password".
        if (!id.isEmpty() && !info.providerIds.contains(id)) info.providerIds.append(id);
    }
    // A password account made without a provider entry still has a password hash.
    if (u.contains(QLatin1String("passwordHash")) && !info.providerIds.contains(QLatin1String("password")))
        info.providerIds.append(QStringLiteral("password"));
    co_return info;
}

// Gives back a new set of tokens, which the caller must adopt in place of the ones it held.
QCoro::Task<AuthTokens> IdentityToolkitClient::updatePassword(QString idToken, QString newPassword) {
    const QString path = QStringLiteral("/v1/accounts:update");
    const QJsonObject body{{QStringLiteral("idToken"), idToken},
                           {QStringLiteral("password"), newPassword},
                           {QStringLiteral("returnSecureToken"), true}};
    const QJsonObject reply = co_await postJson(path, body);
    co_return tokensFrom(reply);
}

QCoro::Task<AuthTokens> IdentityToolkitClient::signInWithIdp(QString providerId, QString providerIdToken,
                                                             QString providerAccessToken) {
    // postBody is a form-encoded string inside the JSON body, so its values need their own
    // encoding: a token "a&b" goes in as "a%26b" and does not split into two fields.
    const auto enc = [](const QString& s) { return QString::fromLatin1(QUrl::toPercentEncoding(s)); };
    QString postBody = QStringLiteral("providerId=") + enc(providerId);
    // Empty tokens are left out, so a provider that gives just one of the two sends just that one.
    if (!providerIdToken.isEmpty()) postBody += QStringLiteral("&id_token=") + enc(providerIdToken);
    if (!providerAccessToken.isEmpty())
        postBody += QStringLiteral("&access_token=") + enc(providerAccessToken);
    const QString path = QStringLiteral("/v1/accounts:signInWithIdp");
    const QJsonObject body{{QStringLiteral("postBody"), postBody},
                           {QStringLiteral("requestUri"), QStringLiteral("http://localhost")},
                           {QStringLiteral("returnSecureToken"), true},
                           {QStringLiteral("returnIdpCredential"), true}};
    const QJsonObject reply = co_await postJson(path, body);
    // An account that exists under another provider comes back without tokens.
    if (reply.value(QLatin1String("needConfirmation")).toBool(false))
        throw FirebaseAuthException(QStringLiteral("account-exists-with-different-credential"),
                                    QStringLiteral("An account already exists with this email address under "
                                                   "another sign-in method."));
    // Must come after the needConfirmation check: such a reply has no ID token, and tokensFrom
    // would hide the reason behind "internal-error".
    co_return tokensFrom(reply);
}

QCoro::Task<AuthTokens> IdentityToolkitClient::refresh(QString refreshToken) {
    // The refresh token is percent-encoded because the body is a form, where a raw "+" would be
    // read as a space.
    const QByteArray body = "grant_type=refresh_token&refresh_token=" + QUrl::toPercentEncoding(refreshToken);
    const QString path = QStringLiteral("/v1/token");
    const QByteArray contentType = QByteArrayLiteral("application/x-www-form-urlencoded");
    const QJsonObject reply = co_await post(m_endpoints.secureToken, path, body, contentType);
    // This service answers with names such as "id_token" and "user_id", which tokensFrom finds
    // through its second spellings.
    co_return tokensFrom(reply);
}

}  // namespace kelvanto

#include "moc_identity_toolkit_client.cpp"
