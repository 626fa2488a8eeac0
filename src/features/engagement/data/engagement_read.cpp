#include "features/engagement/data/engagement_read.h"

#include <QJsonArray>

namespace kelvanto::engagement_read {

std::optional<qint64> optCount(const QJsonObject& o, const QString& key) {
    return strict::optInt(o, key);
}

qint64 count(const QJsonObject& o, const QString& key) {
    return strict::integer(o, key, 0);
}

std::optional<QString> contactName(const QJsonObject& o) {
    std::optional<QString> name = optString(o, QStringLiteral("contactName"));
    if (name && name->trimmed().isEmpty()) return std::nullopt;
    return name;
}

QString displayName(const std::optional<QString>& contactName, const QString& email) {
    if (contactName) {
        const QString trimmed = contactName->trimmed();
        if (!trimmed.isEmpty()) return trimmed;
    }
    const qsizetype at = email.indexOf(QLatin1Char('@'));
    if (at > 0) return email.left(at);
    return email;
}

QJsonObject replyObject(const QJsonValue& reply) {
    if (!reply.isObject())
        throw strict::ReplyFormatError(QStringLiteral("reply"), QStringLiteral("is not an object"));
    return reply.toObject();
}

QJsonArray replyList(const QJsonValue& reply) {
    if (!reply.isArray())
        throw strict::ReplyFormatError(QStringLiteral("reply"), QStringLiteral("is not a list"));
    return reply.toArray();
}

}  // namespace kelvanto::engagement_read
