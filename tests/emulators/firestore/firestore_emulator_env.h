#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace kelvanto::test {

// The running Cloud Firestore emulator ("127.0.0.1:port"): FIRESTORE_EMULATOR_HOST when set,
// else the address the CTest fixture wrote (then also put into FIRESTORE_EMULATOR_HOST, as the
// client reads it from there). Empty when there is none.
inline QString useFirestoreEmulator() {
    QByteArray host = qgetenv("FIRESTORE_EMULATOR_HOST");
    if (host.isEmpty()) {
        QFile f(QString::fromUtf8(qgetenv("KELVANTO_FIRESTORE_EMULATOR_STATE")) + QStringLiteral("/host"));
        if (f.open(QIODevice::ReadOnly)) host = f.readAll().trimmed();
        if (!host.isEmpty()) qputenv("FIRESTORE_EMULATOR_HOST", host);
    }
    return QString::fromUtf8(host);
}

}  // namespace kelvanto::test

#include <QDateTime>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

namespace kelvanto::test {

// An ID token the emulator accepts without a signature ({"alg":"none"}), for user `uid`.
inline QString unsignedIdToken(const QString& uid, const QString& projectId,
                               const QJsonObject& extraClaims = {}) {
    const auto part = [](const QJsonObject& o) {
        return QJsonDocument(o)
            .toJson(QJsonDocument::Compact)
            .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
    };
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    QJsonObject claims{
        {QStringLiteral("sub"), uid},
        {QStringLiteral("user_id"), uid},
        {QStringLiteral("aud"), projectId},
        {QStringLiteral("iss"), QString(QStringLiteral("https://securetoken.google.com/") + projectId)},
        {QStringLiteral("iat"), now},
        {QStringLiteral("auth_time"), now},
        {QStringLiteral("exp"), now + 3600}};
    for (auto it = extraClaims.begin(); it != extraClaims.end(); ++it) claims.insert(it.key(), it.value());
    const QJsonObject header{{QStringLiteral("alg"), QStringLiteral("none")},
                             {QStringLiteral("typ"), QStringLiteral("JWT")}};
    return QString::fromLatin1(part(header) + '.' + part(claims) + '.');
}

// A project of its own for one test, so tests running side by side never meet.
inline QString freshProjectId(const QString& prefix) {
    return QStringLiteral("demo-%1-%2").arg(prefix, QUuid::createUuid().toString(QUuid::Id128).left(10));
}

}  // namespace kelvanto::test

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace kelvanto::test {

inline QCoro::Task<std::optional<QString>> giveToken(std::optional<QString> token) {
    co_return token;
}

// A token source whose token the test can change (an empty text sends no token).
inline std::function<QCoro::Task<std::optional<QString>>()> tokenFrom(std::shared_ptr<QString> token) {
    return [token]() { return giveToken(token->isEmpty() ? std::nullopt : std::optional<QString>(*token)); };
}

}  // namespace kelvanto::test
