#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto {

// The signed-in user as the program sees it: who it is, how it signs in, and what its current
// ID token says. The tokens themselves stay inside FirebaseAuth.
struct FirebaseUser {
    QString uid;
    QString email;  // empty when the account has none
    bool emailVerified = false;
    QString displayName;
    QStringList providerIds;   // "password", "google.com", …
    QJsonObject claims;        // the payload of the current ID token (custom claims included)
    QDateTime tokenExpiresAt;  // UTC; invalid when there is no ID token yet

    bool hasProvider(const QString& providerId) const { return providerIds.contains(providerId); }
};

// What a sign-in gives back.
struct UserCredential {
    FirebaseUser user;
    QString providerId;  // "password" or "google.com"
    bool isNewUser = false;
};

// The payload of a JSON Web Token, unverified (the services check signatures; we only read it).
// Empty when the token is not a JWT or its payload is not a JSON object.
QJsonObject decodeJwtPayload(const QString& token);

}  // namespace kelvanto
