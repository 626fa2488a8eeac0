/*
 * Reads the claims from the middle part of a JWT; each step that fails gives an empty object, so
 * callers need no error handling.
 */
#include "platform/firebase_auth/firebase_user.h"

#include <QByteArray>
#include <QJsonDocument>

namespace kelvanto {

QJsonObject decodeJwtPayload(const QString& token) {
    const QList<QStringView> parts = QStringView(token).split(QLatin1Char('.'));
    if (parts.size() != 3) return {};
    // Without the abort flag Qt would skip invalid characters and decode the rest.
    const auto decoded = QByteArray::fromBase64Encoding(
        parts.at(1).toLatin1(), QByteArray::Base64UrlEncoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return {};
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(*decoded, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return {};
    return doc.object();
}

}  // namespace kelvanto
