/*
 * Reads the sender of a request out of the payload of its bearer token. The uid, e-mail and name
 * getters each decode the token again through claimsOf, which gives an empty object when there is
 * no usable token, so they then return an empty string or "You". The one piece of shared state is
 * the name held in current(): noteCaller must run before anything that handles the same request
 * calls currentCallerName.
 */
#include "rules/caller.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace kelvanto::trial {

namespace {

QJsonObject claimsOf(const test::FakeRequest& request) {
    const QByteArray auth = request.header("Authorization");
    if (!auth.startsWith("Bearer ")) return {};
    // A token is header.payload.signature, so the claims are parts[1]; a token with an empty
    // signature still has the two parts needed.
    const QList<QByteArray> parts = auth.mid(7).split('.');
    if (parts.size() < 2) return {};
    return QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
}

QString& current() {
    static QString name;
    return name;
}

}  // namespace

QString currentCallerName() {
    return current().isEmpty() ? QStringLiteral("You") : current();
}

void noteCaller(const test::FakeRequest& request) {
    current() = callerName(request);
}

QString callerUid(const test::FakeRequest& request) {
    const QJsonObject claims = claimsOf(request);
    const QString uid = claims.value(QStringLiteral("user_id")).toString();
    return uid.isEmpty() ? claims.value(QStringLiteral("sub")).toString() : uid;
}

QString callerEmail(const test::FakeRequest& request) {
    return claimsOf(request).value(QStringLiteral("email")).toString();
}

QString callerName(const test::FakeRequest& request) {
    const QJsonObject claims = claimsOf(request);
    const QString name = claims.value(QStringLiteral("name")).toString().trimmed();
    if (!name.isEmpty()) return name;
    const QString email = claims.value(QStringLiteral("email")).toString().trimmed();
    return email.isEmpty() ? QStringLiteral("You") : email;
}

}  // namespace kelvanto::trial
