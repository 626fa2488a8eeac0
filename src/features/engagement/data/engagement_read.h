#pragma once

#include "core/util/strict_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

// Readers shared by the engagement and SendGrid models. Counts are JSON numbers cut toward zero
// (a count that is not a number, not finite or outside 64 bits fails the read); texts must be
// JSON strings; missing and null read as absent.
namespace kelvanto::engagement_read {

using strict::optString;
using strict::string;
std::optional<qint64> optCount(const QJsonObject& o, const QString& key);
qint64 count(const QJsonObject& o, const QString& key);
// A contact name held only when it has a character other than white space.
std::optional<QString> contactName(const QJsonObject& o);
// The trimmed contact name, else the address before its first "@" (when that is not the first
// character), else the whole address.
QString displayName(const std::optional<QString>& contactName, const QString& email);

// The reply as an object, or the reply's list; anything else fails (inside ApiClient's converter,
// where a failure becomes an ApiException with status 0 and is logged).
QJsonObject replyObject(const QJsonValue& reply);
QJsonArray replyList(const QJsonValue& reply);
// The elements of a list, each of which must be an object.
template <typename F>
auto readList(const QJsonArray& items, const QString& what, F read) -> QList<decltype(read(QJsonObject()))> {
    QList<decltype(read(QJsonObject()))> out;
    out.reserve(items.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QString at = what + QLatin1Char('[') + QString::number(i) + QLatin1Char(']');
        if (!items[i].isObject()) throw strict::ReplyFormatError(at, QStringLiteral("is not an object"));
        try {
            out.append(read(items[i].toObject()));
        } catch (const strict::ReplyFormatError& e) {
            throw e.within(at);
        }
    }
    return out;
}

}  // namespace kelvanto::engagement_read
