/*
 * Reads loosely typed JSON into plain values. The readers that take an object and a key mostly go
 * through field, which settles the spelling of the name, and then through shared converters such
 * as valueText, parseNumber and parseDateTime. The readers that take a QJsonValue work on a value
 * already looked up, and several are stricter about what they accept. Bad input gives none, zero
 * or an empty result here, not an exception.
 */
#include "core/util/json_read.h"

#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QTimeZone>

#include <cmath>

namespace kelvanto::json {

// "updatedBy" becomes "updated_by". Each capital gets its own underscore except at the start, so
// "vatID" becomes "vat_i_d".
QString snakeCase(const QString& camel) {
    QString out;
    out.reserve(camel.size() + 4);
    for (const QChar c : camel) {
        if (c.isUpper()) {
            if (!out.isEmpty()) out += QLatin1Char('_');
            out += c.toLower();
        } else {
            out += c;
        }
    }
    return out;
}

// The key as given wins whenever it is there, even as null: {"updatedBy":null,"updated_by":"x"}
// gives null. Undefined means neither spelling exists.
QJsonValue field(const QJsonObject& o, const QString& key) {
    auto it = o.constFind(key);
    if (it != o.constEnd()) return *it;
    const QString snake = snakeCase(key);
    if (snake != key) {
        it = o.constFind(snake);
        if (it != o.constEnd()) return *it;
    }
    return QJsonValue(QJsonValue::Undefined);
}

bool has(const QJsonObject& o, const QString& key) {
    const QJsonValue v = field(o, key);
    return !v.isUndefined() && !v.isNull();
}

QString numberText(double n) {
    if (std::isnan(n) || std::isinf(n)) return {};
    // Below 2^53 a double holds every whole number exactly and fits qint64, so 12.0 is written
    // "12".
    if (n == std::floor(n) && std::fabs(n) < 9.007199254740992e15) return QString::number(qint64(n));
    // Ten fixed decimals avoid exponents, and the padding is then cut: 2.5 becomes "2.5000000000",
    // then "2.5". For 1e16 the cutting stops at the decimal point, so the zeros of the number
    // itself stay.
    QString s = QString::number(n, 'f', 10);
    while (s.endsWith(QLatin1Char('0'))) s.chop(1);
    if (s.endsWith(QLatin1Char('.'))) s.chop(1);
    return s;
}

QString valueText(const QJsonValue& v) {
    switch (v.type()) {
        case QJsonValue::String: return v.toString();
        case QJsonValue::Double: return numberText(v.toDouble());
        case QJsonValue::Bool: return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
        case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
        case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
        default: return {};
    }
}

QString text(const QJsonObject& o, const QString& key) { return valueText(field(o, key)); }

// An empty text counts as none here; optTextKeepEmpty keeps the two apart.
std::optional<QString> optText(const QJsonObject& o, const QString& key) {
    const QString s = text(o, key);
    if (s.isEmpty()) return std::nullopt;
    return s;
}

std::optional<QString> optTextKeepEmpty(const QJsonObject& o, const QString& key) {
    const QJsonValue v = field(o, key);
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return valueText(v);
}

std::optional<double> parseNumber(const QString& s) {
    QString t = s.trimmed();
    // Commas are dropped wherever they stand, so they are never decimal marks: "£1,250.50" gives
    // 1250.5, but "1,5" gives 15. The second trim handles a blank left behind the currency sign,
    // as in "£ 40".
    t.remove(QLatin1Char(',')).remove(QChar(0x00A3)).remove(QLatin1Char('$'));
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || std::isnan(d) || std::isinf(d)) return std::nullopt;
    return d;
}

std::optional<double> optNumber(const QJsonObject& o, const QString& key) {
    const QJsonValue v = field(o, key);
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) return parseNumber(v.toString());
    return std::nullopt;
}

// Zero covers missing and unreadable values too; optNumber tells them apart.
double number(const QJsonObject& o, const QString& key) { return optNumber(o, key).value_or(0.0); }

std::optional<qint64> optInteger(const QJsonObject& o, const QString& key) {
    const auto d = optNumber(o, key);
    if (!d) return std::nullopt;
    return truncated<qint64>(*d);
}

qint64 integer(const QJsonObject& o, const QString& key) { return optInteger(o, key).value_or(0); }

// Only a JSON true counts: the text "true" and the number 1 both give false.
bool flag(const QJsonObject& o, const QString& key) {
    const QJsonValue v = field(o, key);
    return v.isBool() && v.toBool();
}

std::optional<bool> optFlag(const QJsonObject& o, const QString& key) {
    const QJsonValue v = field(o, key);
    if (!v.isBool()) return std::nullopt;
    return v.toBool();
}

QJsonObject object(const QJsonObject& o, const QString& key) { return field(o, key).toObject(); }

QStringList textList(const QJsonObject& o, const QString& key) {
    QStringList out;
    for (const QJsonValue& v : list(field(o, key))) {
        const QString s = valueText(v);
        if (!s.isEmpty()) out.append(s);
    }
    return out;
}

// Accepts a bare array or an object that wraps one under "items"; anything else is an empty list.
QJsonArray list(const QJsonValue& v) {
    if (v.isArray()) return v.toArray();
    if (v.isObject()) {
        const QJsonValue items = v.toObject().value(QLatin1String("items"));
        if (items.isArray()) return items.toArray();
    }
    return {};
}

QJsonArray list(const QJsonObject& o, const QString& key) { return list(field(o, key)); }

std::optional<QDateTime> parseDateTime(const QString& raw) {
    const QString s = raw.trimmed();
    if (s.isEmpty()) return std::nullopt;
    // Qt's own ISO forms go first, and the pattern below only repairs what they refuse. A text
    // without a zone is read as local time.
    QDateTime t = QDateTime::fromString(s, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(s, Qt::ISODate);
    if (!t.isValid()) {
        // "2024-01-02 10:00:00", more than three fraction digits, or a lower-case "z".
        static const QRegularExpression re(
            QStringLiteral(R"(^(\d{4}-\d{2}-\d{2})[T t](\d{2}:\d{2}(?::\d{2})?)(?:\.(\d+))?([zZ]|[+-]\d{2}:?\d{2})?$)"));
        const auto m = re.match(s);
        if (m.hasMatch()) {
            QString rebuilt = m.captured(1) + QLatin1Char('T') + m.captured(2);
            // Brings the fraction to exactly three digits by cutting or padding, without rounding:
            // "5" becomes "500" and "123987" becomes "123".
            if (!m.captured(3).isEmpty()) rebuilt += QLatin1Char('.') + m.captured(3).left(3).leftJustified(3, QLatin1Char('0'));
            QString zone = m.captured(4);
            if (zone == QLatin1String("z")) zone = QStringLiteral("Z");
            // Five characters means an offset without its colon: "+0100" becomes "+01:00".
            if (zone.size() == 5) zone.insert(3, QLatin1Char(':'));
            rebuilt += zone;
            t = QDateTime::fromString(rebuilt, Qt::ISODateWithMs);
        }
    }
    if (!t.isValid()) return std::nullopt;
    return t;
}

std::optional<QDateTime> optDateTime(const QJsonObject& o, const QString& key) {
    const QJsonValue v = field(o, key);
    if (!v.isString()) return std::nullopt;
    return parseDateTime(v.toString());
}

QDateTime requiredDateTime(const QJsonObject& o, const QString& key) {
    // Does not throw: a missing or unreadable time becomes the start of 1970 in UTC.
    return optDateTime(o, key).value_or(QDateTime::fromMSecsSinceEpoch(0, QTimeZone::utc()));
}

// Shifts to UTC, so the written day can change: 00:30 on 1 July at +01:00 is written as 23:30 on
// 30 June. isoText keeps the time's own zone.
QString isoUtc(const QDateTime& t) { return t.toUTC().toString(Qt::ISODateWithMs); }

bool present(const QJsonValue& v) { return !v.isUndefined() && !v.isNull(); }

// Both names are looked up exactly as given, without the snake-case fallback of field. An empty
// text in the first still counts as present.
QJsonValue either(const QJsonObject& o, const QString& first, const QString& second) {
    const QJsonValue a = o.value(first);
    if (present(a)) return a;
    return o.value(second);
}

std::optional<QString> optValueText(const QJsonValue& v) {
    if (!present(v)) return std::nullopt;
    return valueText(v);
}

std::optional<QDateTime> optDateValue(const QJsonValue& v) {
    if (!present(v)) return std::nullopt;
    return parseDateTime(valueText(v));
}

// Stricter than parseNumber: commas may go, but "£5" and "1e3" give none.
std::optional<double> figure(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    if (!present(v)) return std::nullopt;
    QString t = valueText(v);
    t.remove(QLatin1Char(','));
    t = t.trimmed();
    if (t.isEmpty()) return std::nullopt;
    // Digits with an optional sign and one decimal point; no exponents, words or brackets.
    static const QRegularExpression plain(QStringLiteral(R"(^[+-]?(\d+\.?\d*|\.\d+)$)"));
    if (!plain.match(t).hasMatch()) return std::nullopt;
    bool ok = false;
    const qlonglong whole = t.toLongLong(&ok);
    if (ok) return double(whole);
    const double d = t.toDouble(&ok);
    if (!ok || std::isnan(d) || std::isinf(d)) return std::nullopt;
    return d;
}

QString isoText(const QDateTime& t) { return t.isValid() ? t.toString(Qt::ISODateWithMs) : QString(); }

qint64 wholeNumber(const QJsonValue& v) {
    double d = 0;
    if (v.isDouble()) {
        d = v.toDouble();
    } else if (v.isString()) {
        bool ok = false;
        // Commas are not removed, so "1,200" gives 0 here, while integer() reads it as 1200.
        d = v.toString().trimmed().toDouble(&ok);
        if (!ok) return 0;
    } else {
        return 0;
    }
    return truncated<qint64>(d).value_or(0);
}

double fraction(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (ok && std::isfinite(d)) return d;
    }
    return 0;
}

QString textOf(const QJsonValue& v) {
    return optValueText(v).value_or(QString());
}

std::optional<QString> stringOrNone(const QJsonValue& v) {
    if (!v.isString()) return std::nullopt;
    return v.toString();
}

std::optional<double> numberOrNone(const QJsonValue& v) {
    if (!v.isDouble()) return std::nullopt;
    return v.toDouble();
}

// Unlike textList, this keeps empty texts and does not look inside an "items" wrapper; only null
// elements are dropped.
QStringList textsOf(const QJsonValue& v) {
    QStringList out;
    if (!v.isArray()) return out;
    for (const QJsonValue& e : v.toArray())
        if (present(e)) out.append(valueText(e));
    return out;
}

}  // namespace kelvanto::json
