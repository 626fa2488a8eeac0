#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto::firestore {

// A Cloud Firestore time stamp kept to the microsecond (QDateTime stops at milliseconds).
class Timestamp {
public:
    Timestamp() = default;
    static Timestamp fromMicros(qint64 microsSinceEpoch);
    static Timestamp fromDateTime(const QDateTime& t);
    // RFC 3339 text as the REST API writes it ("2026-12-14T14:40:40.190154Z", any offset, 0–9
    // fraction digits); none when it does not parse.
    static std::optional<Timestamp> parse(const QString& text);

    qint64 micros() const { return m_micros; }
    // UTC, microseconds cut to milliseconds.
    QDateTime toDateTime() const;
    // Always UTC with six fraction digits.
    QString toString() const;

    friend bool operator==(const Timestamp&, const Timestamp&) = default;
    friend auto operator<=>(const Timestamp&, const Timestamp&) = default;

private:
    qint64 m_micros = 0;
};

class Value;
using Fields = QMap<QString, Value>;

// One value of a document field: the kinds the REST API's "Value" has and we use.
class Value {
public:
    enum class Kind { null, boolean, integer, doubleValue, string, timestamp, array, map };

    Value() = default;  // null
    static Value null() { return {}; }
    static Value boolean(bool b);
    static Value integer(qint64 n);
    static Value number(double d);
    static Value string(const QString& s);
    static Value timestamp(Timestamp t);
    static Value array(QList<Value> values);
    static Value stringArray(const QStringList& values);
    static Value map(Fields fields);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::null; }
    bool toBool() const { return m_kind == Kind::boolean && m_bool; }
    qint64 toInteger() const;
    double toDouble() const;
    QString toString() const { return m_kind == Kind::string ? m_string : QString(); }
    std::optional<Timestamp> toTimestamp() const;
    // A temporary gives its list by value, so `for (… : fields.value(k).toArray())` is safe.
    const QList<Value>& toArray() const& { return m_array; }
    QList<Value> toArray() && { return std::move(m_array); }
    const Fields& toMap() const& { return m_map; }
    Fields toMap() && { return std::move(m_map); }

    // Wire form ({"stringValue": …}, {"integerValue": "12"}, …).
    QJsonObject toJson() const;
    // Reads the wire form; an unknown kind (bytes, references, geo points) reads as null.
    static Value fromJson(const QJsonObject& wire);

    friend bool operator==(const Value& a, const Value& b);

private:
    Kind m_kind = Kind::null;
    bool m_bool = false;
    qint64 m_integer = 0;
    double m_double = 0;
    QString m_string;
    Timestamp m_timestamp;
    QList<Value> m_array;
    Fields m_map;
};

QJsonObject fieldsToJson(const Fields& fields);
Fields fieldsFromJson(const QJsonObject& wire);

// One stored document as the REST API returns it.
struct Document {
    QString name;  // "projects/p/databases/(default)/documents/groups/abc"
    Fields fields;
    std::optional<Timestamp> createTime;
    std::optional<Timestamp> updateTime;

    // The last path segment: the document's id.
    QString id() const;
    static Document fromJson(const QJsonObject& wire);

    friend bool operator==(const Document&, const Document&) = default;
};

}  // namespace kelvanto::firestore
