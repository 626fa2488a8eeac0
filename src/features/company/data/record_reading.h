#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QVariantMap>

#include <optional>
#include <stdexcept>

namespace kelvanto {

// A record whose key holds the wrong kind of value ("accounts" that is not an object, "contacts"
// that is not a list, a count sent as text). The whole read fails; converters of backend
// requests turn it into an ApiException with status 0.
class RecordTypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

namespace record {

// The object under `key`; none when missing or null; a RecordTypeError for anything else.
std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key);
// The list under `key`; none when missing or null; a RecordTypeError for anything else.
std::optional<QJsonArray> optArray(const QJsonObject& o, const QString& key);
// A whole number (a JSON number, truncated toward zero); none when missing, null or outside
// qint64; text or anything else is a RecordTypeError.
std::optional<qint64> strictInt(const QJsonValue& v, const QString& key);
// The object itself, or a RecordTypeError naming what was expected.
QJsonObject asObject(const QJsonValue& v, const QString& what);

// Box records go in and out as QVariantMap; replies as JSON. Null values stay null.
inline QJsonObject toJsonObject(const QVariantMap& m) {
    return QJsonObject::fromVariantMap(m);
}
inline QJsonValue nullable(const std::optional<QString>& s) {
    return s ? QJsonValue(*s) : QJsonValue();
}
QJsonValue nullable(const std::optional<double>& n);
inline QJsonValue nullable(const std::optional<qint64>& n) {
    return n ? QJsonValue(*n) : QJsonValue();
}
inline QJsonValue nullable(const std::optional<bool>& b) {
    return b ? QJsonValue(*b) : QJsonValue();
}

}  // namespace record
}  // namespace kelvanto
