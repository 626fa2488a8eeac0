/*
 * Reads a user's rights from the claims of an ID token. fromClaims() checks the text claims
 * through optionalText(), which throws on a wrong type, and builds the UserAuth only after that,
 * so a caller gets complete rights or an exception.
 */
#include "core/auth/user_auth.h"

#include "core/util/json_read.h"

#include <QJsonArray>

namespace kelvanto {

QString userStatusName(UserStatus status) {
    switch (status) {
        case UserStatus::pending:
            return QStringLiteral("pending");
        case UserStatus::authorised:
            return QStringLiteral("authorised");
        case UserStatus::disabled:
            return QStringLiteral("disabled");
    }
    return QStringLiteral("pending");
}

MalformedClaimsError::MalformedClaimsError(const QString& claim)
    : std::runtime_error(
          QStringLiteral("The claim \"%1\" of the sign-in token is not text.").arg(claim).toStdString()) {}

namespace {
// An optional text claim: absent or null gives the empty text; any other type is malformed.
QString optionalText(const QJsonObject& claims, const QString& key) {
    const QJsonValue v = claims.value(key);
    if (v.isUndefined() || v.isNull()) return {};
    if (!v.isString()) throw MalformedClaimsError(key);
    return v.toString();
}
}  // namespace

UserAuth UserAuth::fromClaims(const QJsonObject& claims) {
    const QJsonValue admin = claims.value(QLatin1String("admin"));
    const bool isAdmin = admin.isBool() && admin.toBool();

    const QString statusText = optionalText(claims, QStringLiteral("status"));
    // The administrator flag only sets the default, which a known status text replaces. An
    // administrator with "disabled" ends disabled, while one with "pending" matches neither branch
    // and stays authorised.
    UserStatus status = isAdmin ? UserStatus::authorised : UserStatus::pending;
    if (statusText == QLatin1String("authorised"))
        status = UserStatus::authorised;
    else if (statusText == QLatin1String("disabled"))
        status = UserStatus::disabled;

    (void)optionalText(claims, QStringLiteral("role"));  // read, not used

    // Nulls are skipped and repeats collapse in the set, so ["a", "a", null] grants one screen; a
    // claim that is no list grants none and does not throw.
    QSet<QString> screens;
    const QJsonValue list = claims.value(QLatin1String("screens"));
    if (list.isArray())
        for (const QJsonValue& v : list.toArray())
            if (!v.isNull()) screens.insert(json::valueText(v));
    return UserAuth(status, std::move(screens), isAdmin);
}

}  // namespace kelvanto
