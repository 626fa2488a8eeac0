/*
 * Turns what the Identity Toolkit and Secure Token services send back on failure into a
 * FirebaseAuthException with an SDK-style code and a readable sentence. There are two lookups in a
 * row: one table maps a REST error name to a code, the other maps the code to its wording. Both
 * fall back to a general entry, so an unfamiliar name still ends in an exception with a code and a
 * message. fromReply drives both lookups for a failed reply, while callers that already know the
 * code go straight to withCode.
 */
#include "platform/firebase_auth/firebase_auth_error.h"

#include <QHash>
#include <QJsonDocument>
#include <QJsonObject>

namespace kelvanto {

namespace {

// REST error names of the Identity Toolkit and Secure Token services → the SDK's codes.
const QHash<QString, QString>& restCodes() {
    // Built on the first call and shared from then on; C++ runs the initialisation of a
    // function-local static once, even with several threads. Lookup is exact and case-sensitive,
    // so the lower-case OAuth names need their own rows. Several names may share a code:
    // EMAIL_NOT_FOUND and USER_NOT_FOUND both give "user-not-found".
    static const QHash<QString, QString> table{
        {QStringLiteral("EMAIL_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("USER_NOT_FOUND"), QStringLiteral("user-not-found")},
        {QStringLiteral("INVALID_PASSWORD"), QStringLiteral("wrong-password")},
        {QStringLiteral("INVALID_LOGIN_CREDENTIALS"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_IDP_RESPONSE"), QStringLiteral("invalid-credential")},
        {QStringLiteral("INVALID_CREDENTIAL_OR_PROVIDER_ID"), QStringLiteral("invalid-credential")},
        {QStringLiteral("USER_DISABLED"), QStringLiteral("user-disabled")},
        {QStringLiteral("TOO_MANY_ATTEMPTS_TRY_LATER"), QStringLiteral("too-many-requests")},
        {QStringLiteral("RESET_PASSWORD_EXCEED_LIMIT"), QStringLiteral("too-many-requests")},
        {QStringLiteral("QUOTA_EXCEEDED"), QStringLiteral("quota-exceeded")},
        {QStringLiteral("WEAK_PASSWORD"), QStringLiteral("weak-password")},
        {QStringLiteral("EMAIL_EXISTS"), QStringLiteral("email-already-in-use")},
        {QStringLiteral("INVALID_EMAIL"), QStringLiteral("invalid-email")},
        {QStringLiteral("MISSING_EMAIL"), QStringLiteral("invalid-email")},
        {QStringLiteral("MISSING_PASSWORD"), QStringLiteral("missing-password")},
        {QStringLiteral("CREDENTIAL_TOO_OLD_LOGIN_AGAIN"), QStringLiteral("requires-recent-login")},
        {QStringLiteral("TOKEN_EXPIRED"), QStringLiteral("user-token-expired")},
        {QStringLiteral("INVALID_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("MISSING_REFRESH_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("INVALID_GRANT_TYPE"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("INVALID_ID_TOKEN"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("USER_MISMATCH"), QStringLiteral("user-mismatch")},
        {QStringLiteral("OPERATION_NOT_ALLOWED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("PASSWORD_LOGIN_DISABLED"), QStringLiteral("operation-not-allowed")},
        {QStringLiteral("ADMIN_ONLY_OPERATION"), QStringLiteral("admin-restricted-operation")},
        {QStringLiteral("CONFIGURATION_NOT_FOUND"), QStringLiteral("configuration-not-found")},
        {QStringLiteral("PROJECT_NOT_FOUND"), QStringLiteral("configuration-not-found")},
        {QStringLiteral("API_KEY_INVALID"), QStringLiteral("invalid-api-key")},
        {QStringLiteral("INVALID_API_KEY"), QStringLiteral("invalid-api-key")},
        {QStringLiteral("INTERNAL_ERROR"), QStringLiteral("internal-error")},
        // The Secure Token service's OAuth-style names.
        {QStringLiteral("invalid_grant"), QStringLiteral("invalid-user-token")},
        {QStringLiteral("invalid_request"), QStringLiteral("invalid-user-token")},
    };
    // Returning a reference is fine because the static table outlives the call.
    return table;
}

// Our own wording of each code's standard message.
QString standardMessage(const QString& code) {
    // Covers the codes that restCodes() yields, plus ones raised without a REST error, such as
    // "no-current-user". A new code in the other table needs a row here too, or it is shown with
    // the general text below.
    static const QHash<QString, QString> messages{
        {QStringLiteral("user-not-found"), QStringLiteral("No account exists for this email address.")},
        {QStringLiteral("wrong-password"), QStringLiteral("The password is incorrect.")},
        {QStringLiteral("invalid-credential"),
         QStringLiteral("The sign-in details are incorrect or have expired.")},
        {QStringLiteral("user-disabled"), QStringLiteral("This account has been disabled.")},
        {QStringLiteral("too-many-requests"), QStringLiteral("Too many attempts. Try again later.")},
        {QStringLiteral("quota-exceeded"), QStringLiteral("The sign-in service is busy. Try again later.")},
        {QStringLiteral("weak-password"), QStringLiteral("The password must be at least 6 characters long.")},
        {QStringLiteral("email-already-in-use"),
         QStringLiteral("An account already exists for this email address.")},
        {QStringLiteral("invalid-email"), QStringLiteral("The email address is not valid.")},
        {QStringLiteral("missing-password"), QStringLiteral("A password is required.")},
        {QStringLiteral("requires-recent-login"), QStringLiteral("Sign in again before making this change.")},
        {QStringLiteral("user-token-expired"),
         QStringLiteral("Your session has expired. Please sign in again.")},
        {QStringLiteral("invalid-user-token"),
         QStringLiteral("Your session is no longer valid. Please sign in again.")},
        {QStringLiteral("user-mismatch"), QStringLiteral("These sign-in details belong to another account.")},
        {QStringLiteral("operation-not-allowed"), QStringLiteral("This sign-in method is not enabled.")},
        {QStringLiteral("admin-restricted-operation"), QStringLiteral("Only an administrator can do this.")},
        {QStringLiteral("configuration-not-found"), QStringLiteral("Sign-in is not set up for this app.")},
        {QStringLiteral("invalid-api-key"), QStringLiteral("The app's sign-in key is not valid.")},
        {QStringLiteral("network-request-failed"),
         QStringLiteral("The sign-in service could not be reached.")},
        {QStringLiteral("no-current-user"), QStringLiteral("You are not signed in.")},
        {QStringLiteral("internal-error"),
         QStringLiteral("The sign-in service reported an unexpected error.")},
        {QStringLiteral("not-configured"),
         QStringLiteral(
             "Signing in cannot work in this build: it was made without Firebase settings. Build it "
             "with the KELVANTO_FIREBASE_* settings, or start it with scripts/run.sh to try it on "
             "the local trial stack.")},
    };
    // Reached for a code without a row. "account-exists-with-different-credential" is one, so
    // signInWithIdp supplies its own message for it.
    return messages.value(code, QStringLiteral("Sign-in failed."));
}

}  // namespace

FirebaseAuthException FirebaseAuthException::withCode(const QString& code) {
    return FirebaseAuthException(code, standardMessage(code));
}

// Expects the bare name. Surrounding spaces are trimmed, but a whole message with its " : " detail
// would miss the table and give "internal-error", so fromReply cuts the detail off first.
QString FirebaseAuthException::codeForRestError(const QString& restError) {
    return restCodes().value(restError.trimmed(), authcode::internalError);
}

// Decides in order: no reply at all, a reply without an error text, then the error name. Once
// there is a name the HTTP status no longer matters, so the same name gives the same code under
// 400 and 403.
FirebaseAuthException FirebaseAuthException::fromReply(int httpStatus, const QByteArray& body) {
    if (httpStatus == 0) return withCode(authcode::networkRequestFailed);

    // {"error": {"code": 400, "message": "WEAK_PASSWORD : Password should be …"}}, or the
    // token service's {"error": "invalid_grant", "error_description": "…"}.
    QString restMessage;
    // A body that is not JSON, such as an HTML page from a proxy, parses to a null document whose
    // object() is empty. It then takes the empty-message branch below instead of failing here.
    const QJsonObject root = QJsonDocument::fromJson(body).object();
    const QJsonValue error = root.value(QLatin1String("error"));
    if (error.isObject())
        restMessage = error.toObject().value(QLatin1String("message")).toString();
    else if (error.isString())
        restMessage = error.toString();

    if (restMessage.isEmpty()) {
        // Without a name the status is the only clue left, and just 429 is told apart: a 503 with
        // an empty body becomes "internal-error".
        if (httpStatus == 429) return withCode(QStringLiteral("too-many-requests"));
        return withCode(authcode::internalError);
    }
    // In "WEAK_PASSWORD : Too short" the separator is at 13, so the name is the first 13
    // characters and the detail starts at 13 + 3 = 16. Without a separator the whole message is
    // the name.
    const int sep = restMessage.indexOf(QLatin1String(" : "));
    const QString name = sep < 0 ? restMessage : restMessage.left(sep);
    const QString code = codeForRestError(name);
    // Only the weak-password detail is passed on: other details may repeat what was sent.
    if (code == QLatin1String("weak-password") && sep >= 0) {
        const QString detail = restMessage.mid(sep + 3).trimmed();
        // A blank detail falls through to the standard message. Otherwise a full stop is added if
        // it lacks one: "Too short" becomes "Too short."
        if (!detail.isEmpty())
            return FirebaseAuthException(
                code, detail.endsWith(QLatin1Char('.')) ? detail : detail + QLatin1Char('.'));
    }
    return withCode(code);
}

}  // namespace kelvanto
