#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>

namespace kelvanto::test {

// An unsigned JSON Web Token with the given payload, as the emulators and fakes hand out.
inline QString fakeJwt(const QJsonObject& payload) {
    const auto part = [](const QJsonObject& o) {
        return QJsonDocument(o)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    return QString::fromLatin1(part(header) + '.' + part(payload) + '.');
}

// A Firebase ID token for `uid` with extra (custom) claims; `serial` tells tokens apart.
inline QString fakeIdToken(const QString& uid, QJsonObject claims = {}, int serial = 0) {
    claims.insert(QStringLiteral("user_id"), uid);
    claims.insert(QStringLiteral("sub"), uid);
    claims.insert(QStringLiteral("serial"), serial);
    if (!claims.contains(QStringLiteral("firebase")))
        claims.insert(QStringLiteral("firebase"),
                      QJsonObject{{QStringLiteral("sign_in_provider"), QStringLiteral("password")}});
    return fakeJwt(claims);
}

}  // namespace kelvanto::test
