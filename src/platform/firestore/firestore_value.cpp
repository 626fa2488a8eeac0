/*
 * Converts time stamps, field values and documents between C++ types and the JSON of the Cloud
 * Firestore REST API. A Value holds a kind tag and separate members for the different kinds; the
 * factories set both together, and comparison and toJson() choose the member by the tag. Maps
 * recurse through fieldsToJson() and fieldsFromJson(), which call back into Value for each field.
 * Reading is lenient: content that does not fit becomes null, zero, empty or an unset time instead
 * of an error.
 */
#include "platform/firestore/firestore_value.h"

#include <QJsonArray>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>
#include <limits>

namespace kelvanto::firestore {

// ---- Timestamp ----

Timestamp Timestamp::fromMicros(qint64 microsSinceEpoch) {
    Timestamp t;
    t.m_micros = microsSinceEpoch;
    return t;
}

Timestamp Timestamp::fromDateTime(const QDateTime& t) {
    return fromMicros(t.toMSecsSinceEpoch() * 1000);
}

std::optional<Timestamp> Timestamp::parse(const QString& text) {
    // A zone is required, either Z or an offset, so text without one gives none instead of being
    // taken for local time.
    static const QRegularExpression re(
        QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})[Tt "
                       "](\\d{2}):(\\d{2}):(\\d{2})(?:\\.(\\d{1,9}))?(?:([Zz])|([+-])(\\d{2}):(\\d{2}))$"));
    const QRegularExpressionMatch m = re.match(text.trimmed());
    if (!m.hasMatch()) return std::nullopt;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt());
    // The pattern checks digits only, so 2026-02-30 or 24:00:00 comes this far and is turned down
    // here.
    if (!date.isValid() || !time.isValid()) return std::nullopt;
    qint64 seconds = QDateTime(date, time, QTimeZone::utc()).toSecsSinceEpoch();
    if (!m.captured(9).isEmpty()) {
        const qint64 offset = m.captured(10).toInt() * 3600 + m.captured(11).toInt() * 60;
        // A plus offset means the clock is ahead of UTC, so it is subtracted: 14:40:40+02:00 has
        // an offset of 7200 seconds and becomes 12:40:40 UTC.
        seconds += m.captured(9) == QLatin1String("+") ? -offset : offset;
    }
    // Fractions past the microsecond are cut, never rounded up into the next second.
    const QString fraction = QString(m.captured(7) + QStringLiteral("000000")).left(6);
    // The zeros added above give the digits their weight: ".19" becomes "190000", and no fraction
    // becomes "000000". The fraction is added before 1970 too: 1969-12-31T23:59:59.5Z is -1 second
    // plus 500000, so -500000 microseconds.
    return fromMicros(seconds * 1'000'000 + fraction.toLongLong());
}

QDateTime Timestamp::toDateTime() const {
    // Floor goes to the earlier millisecond on both sides of 1970: -1 microsecond becomes -1 ms,
    // where integer division would give 0.
    return QDateTime::fromMSecsSinceEpoch(qint64(std::floor(double(m_micros) / 1000.0)), QTimeZone::utc());
}

QString Timestamp::toString() const {
    qint64 seconds = m_micros / 1'000'000;
    qint64 micros = m_micros % 1'000'000;
    // C++ division cuts toward zero, so -500000 first gives 0 seconds and -500000 microseconds.
    // Borrowing a second turns that into -1 and 500000, printed as 1969-12-31T23:59:59.500000Z.
    if (micros < 0) {
        micros += 1'000'000;
        --seconds;
    }
    const QDateTime t = QDateTime::fromSecsSinceEpoch(seconds, QTimeZone::utc());
    // Padding to six digits keeps the value: 154 microseconds must read ".000154", as ".154" would
    // mean 154000.
    return t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) + QLatin1Char('.') +
           QStringLiteral("%1").arg(micros, 6, 10, QLatin1Char('0')) + QLatin1Char('Z');
}

// ---- Value ----

Value Value::boolean(bool b) {
    Value v;
    v.m_kind = Kind::boolean;
    v.m_bool = b;
    return v;
}
Value Value::integer(qint64 n) {
    Value v;
    v.m_kind = Kind::integer;
    v.m_integer = n;
    return v;
}
Value Value::number(double d) {
    Value v;
    v.m_kind = Kind::doubleValue;
    v.m_double = d;
    return v;
}
Value Value::string(const QString& s) {
    Value v;
    v.m_kind = Kind::string;
    v.m_string = s;
    return v;
}
Value Value::timestamp(Timestamp t) {
    Value v;
    v.m_kind = Kind::timestamp;
    v.m_timestamp = t;
    return v;
}
Value Value::array(QList<Value> values) {
    Value v;
    v.m_kind = Kind::array;
    v.m_array = std::move(values);
    return v;
}
Value Value::stringArray(const QStringList& values) {
    QList<Value> out;
    out.reserve(values.size());
    for (const QString& s : values) out.append(string(s));
    return array(std::move(out));
}
Value Value::map(Fields fields) {
    Value v;
    v.m_kind = Kind::map;
    v.m_map = std::move(fields);
    return v;
}

// Doubles are cut toward zero, 2.7 to 2 and -2.7 to -2. QJsonValue::toInteger() accepts whole
// numbers only, so without the trunc 2.7 would give the default 0. Kinds that are not numbers give
// 0 as well; check kind() where that matters.
qint64 Value::toInteger() const {
    if (m_kind == Kind::integer) return m_integer;
    // Qt's checked conversion: NaN, infinities and values outside qint64 give 0.
    if (m_kind == Kind::doubleValue) return QJsonValue(std::trunc(m_double)).toInteger(0);
    return 0;
}

double Value::toDouble() const {
    if (m_kind == Kind::doubleValue) return m_double;
    // Whole numbers beyond 2^53 may lose their last digits here.
    if (m_kind == Kind::integer) return double(m_integer);
    return 0;
}

std::optional<Timestamp> Value::toTimestamp() const {
    if (m_kind == Kind::timestamp) return m_timestamp;
    return std::nullopt;
}

// The kind counts, not just the amount: integer 1 and double 1.0 are different. Array transforms
// in the outbox find their elements with this comparison, and Document's equality rests on it too.
bool operator==(const Value& a, const Value& b) {
    if (a.m_kind != b.m_kind) return false;
    switch (a.m_kind) {
        case Value::Kind::null:
            return true;
        case Value::Kind::boolean:
            return a.m_bool == b.m_bool;
        case Value::Kind::integer:
            return a.m_integer == b.m_integer;
        case Value::Kind::doubleValue:
            // NaN is unequal to itself in C++; treating two NaNs as equal lets a document that
            // holds one equal its own copy.
            return a.m_double == b.m_double || (std::isnan(a.m_double) && std::isnan(b.m_double));
        case Value::Kind::string:
            return a.m_string == b.m_string;
        case Value::Kind::timestamp:
            return a.m_timestamp == b.m_timestamp;
        case Value::Kind::array:
            // Compares element by element through this same operator, so order matters.
            return a.m_array == b.m_array;
        case Value::Kind::map:
            return a.m_map == b.m_map;
    }
    return false;
}

QJsonObject Value::toJson() const {
    switch (m_kind) {
        case Kind::null:
            return {{QStringLiteral("nullValue"), QJsonValue::Null}};
        case Kind::boolean:
            return {{QStringLiteral("booleanValue"), m_bool}};
        // 64-bit whole numbers travel as text so no digit is lost in a JSON double.
        case Kind::integer:
            // As a double, 9007199254740993 (2^53 + 1) would turn into 9007199254740992.
            return {{QStringLiteral("integerValue"), QString::number(m_integer)}};
        case Kind::doubleValue: {
            // JSON numbers cannot express NaN or the infinities, so they travel as names that
            // fromJson() recognises.
            if (std::isnan(m_double)) return {{QStringLiteral("doubleValue"), QStringLiteral("NaN")}};
            if (std::isinf(m_double))
                return {{QStringLiteral("doubleValue"),
                         m_double > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity")}};
            return {{QStringLiteral("doubleValue"), m_double}};
        }
        case Kind::string:
            return {{QStringLiteral("stringValue"), m_string}};
        case Kind::timestamp:
            return {{QStringLiteral("timestampValue"), m_timestamp.toString()}};
        case Kind::array: {
            QJsonArray values;
            for (const Value& v : m_array) values.append(v.toJson());
            return {{QStringLiteral("arrayValue"), QJsonObject{{QStringLiteral("values"), values}}}};
        }
        case Kind::map:
            return {
                {QStringLiteral("mapValue"), QJsonObject{{QStringLiteral("fields"), fieldsToJson(m_map)}}}};
    }
    return {};
}

// Looks for the known kind keys in turn and takes the first one present. With none of them, which
// includes nullValue, the result is null.
Value Value::fromJson(const QJsonObject& wire) {
    if (wire.contains(QLatin1String("booleanValue")))
        return boolean(wire.value(QLatin1String("booleanValue")).toBool());
    if (wire.contains(QLatin1String("integerValue"))) {
        // Takes a plain number as well as text and cuts off a fraction. Text that is no whole
        // number or does not fit 64 bits gives 0.
        const QJsonValue n = wire.value(QLatin1String("integerValue"));
        return integer(n.isString() ? n.toString().toLongLong()
                                    : QJsonValue(std::trunc(n.toDouble())).toInteger(0));
    }
    if (wire.contains(QLatin1String("doubleValue"))) {
        const QJsonValue d = wire.value(QLatin1String("doubleValue"));
        if (d.isString()) {
            const QString s = d.toString();
            if (s == QLatin1String("NaN")) return number(std::numeric_limits<double>::quiet_NaN());
            if (s == QLatin1String("Infinity")) return number(std::numeric_limits<double>::infinity());
            if (s == QLatin1String("-Infinity")) return number(-std::numeric_limits<double>::infinity());
            return number(s.toDouble());
        }
        return number(d.toDouble());
    }
    if (wire.contains(QLatin1String("stringValue")))
        return string(wire.value(QLatin1String("stringValue")).toString());
    if (wire.contains(QLatin1String("timestampValue"))) {
        // Text that does not parse gives null, so a bad time is not mistaken for the start of
        // 1970.
        if (auto t = Timestamp::parse(wire.value(QLatin1String("timestampValue")).toString()))
            return timestamp(*t);
        return {};
    }
    if (wire.contains(QLatin1String("arrayValue"))) {
        QList<Value> out;
        const QJsonArray values =
            wire.value(QLatin1String("arrayValue")).toObject().value(QLatin1String("values")).toArray();
        out.reserve(values.size());
        // An element that cannot be read stays in the list as null, so the others keep their
        // positions.
        for (const QJsonValue& v : values) out.append(fromJson(v.toObject()));
        return array(std::move(out));
    }
    if (wire.contains(QLatin1String("mapValue")))
        return map(fieldsFromJson(
            wire.value(QLatin1String("mapValue")).toObject().value(QLatin1String("fields")).toObject()));
    return {};
}

QJsonObject fieldsToJson(const Fields& fields) {
    QJsonObject out;
    for (auto it = fields.begin(); it != fields.end(); ++it) out.insert(it.key(), it.value().toJson());
    return out;
}

// Each key is kept, even when its value cannot be read; the field is then present with a null
// value.
Fields fieldsFromJson(const QJsonObject& wire) {
    Fields out;
    for (auto it = wire.begin(); it != wire.end(); ++it)
        out.insert(it.key(), Value::fromJson(it.value().toObject()));
    return out;
}

// ---- Document ----

QString Document::id() const {
    // For ".../documents/groups/abc" this is "abc"; a name without a slash comes back whole.
    return name.section(QLatin1Char('/'), -1);
}

Document Document::fromJson(const QJsonObject& wire) {
    Document d;
    d.name = wire.value(QLatin1String("name")).toString();
    d.fields = fieldsFromJson(wire.value(QLatin1String("fields")).toObject());
    // A missing time reads as empty text, which does not parse, so the member stays unset.
    d.createTime = Timestamp::parse(wire.value(QLatin1String("createTime")).toString());
    d.updateTime = Timestamp::parse(wire.value(QLatin1String("updateTime")).toString());
    return d;
}

}  // namespace kelvanto::firestore
