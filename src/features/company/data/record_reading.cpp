/*
 * Reads typed values out of JSON records and refuses those of the wrong kind. The optional readers
 * give none for a missing or null value and pass a wrong one to fail, which throws; asObject
 * treats an absent value as wrong too.
 */
#include "features/company/data/record_reading.h"

#include "core/util/json_read.h"

#include <cmath>

namespace kelvanto::record {

namespace {
QString kindOf(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::Bool:
            return QStringLiteral("a boolean");
        case QJsonValue::Double:
            return QStringLiteral("a number");
        case QJsonValue::String:
            return QStringLiteral("text");
        case QJsonValue::Array:
            return QStringLiteral("a list");
        case QJsonValue::Object:
            return QStringLiteral("an object");
        default:
            return QStringLiteral("nothing");
    }
}

// Being noreturn, it lets the readers convert the value right after their check. A message reads:
// "contacts" should hold a list but holds text. The three-argument arg() fills the places in one
// pass, so a key containing "%2" cannot garble it.
[[noreturn]] void fail(const QString& key, const QString& expected, const QJsonValue& got) {
    throw RecordTypeError(
        QStringLiteral("\"%1\" should hold %2 but holds %3.").arg(key, expected, kindOf(got)).toStdString());
}
}  // namespace

std::optional<QJsonObject> optObject(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isObject()) fail(key, QStringLiteral("an object"), v);
    return v.toObject();
}

std::optional<QJsonArray> optArray(const QJsonObject& o, const QString& key) {
    const QJsonValue v = o.value(key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isArray()) fail(key, QStringLiteral("a list"), v);
    return v.toArray();
}

std::optional<qint64> strictInt(const QJsonValue& v, const QString& key) {
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    if (!v.isDouble()) fail(key, QStringLiteral("a number"), v);
    const double d = v.toDouble();
    if (std::isnan(d) || std::isinf(d)) fail(key, QStringLiteral("a number"), v);
    return json::truncated<qint64>(d);
}

QJsonObject asObject(const QJsonValue& v, const QString& what) {
    if (!v.isObject()) fail(what, QStringLiteral("an object"), v);
    return v.toObject();
}

QJsonValue nullable(const std::optional<double>& n) {
    if (!n) return QJsonValue();
    // Whole figures stay whole in the stored form.
    if (*n == std::trunc(*n) && std::fabs(*n) < 9.0e15) return QJsonValue(qint64(*n));
    // Reached by fractions such as 12.5 and by figures of 9.0e15 and above; 12.0 has already left
    // as the integer 12. Below that bound the cast fits qint64, and a double holds whole numbers
    // exactly.
    return QJsonValue(*n);
}

}  // namespace kelvanto::record
