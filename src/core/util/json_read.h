#pragma once

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cmath>
#include <concepts>
#include <limits>
#include <optional>

// The one lenient reader kit for backend replies and stored records: a key is looked up as
// given (camelCase) and then in snake_case; missing numbers read 0, missing texts empty,
// optional values none; lists come bare or under "items"; dates parse leniently.
namespace kelvanto::json {

// The whole part of `d` (truncated toward zero) as T; none for NaN, infinities and values outside
// T, whose plain cast is undefined. Every number from outside becomes an integer through here.
template <std::signed_integral T>
std::optional<T> truncated(double d) {
    if (!std::isfinite(d)) return std::nullopt;
    d = std::trunc(d);
    // T's range is [-2^(n-1), 2^(n-1)); both bounds are exact as doubles.
    constexpr double lowest = double(std::numeric_limits<T>::min());
    if (d < lowest || d >= -lowest) return std::nullopt;
    return T(d);
}

QString snakeCase(const QString& camel);
// The value under `key` or its snake_case twin; undefined when neither is there.
QJsonValue field(const QJsonObject& o, const QString& key);
bool has(const QJsonObject& o, const QString& key);

QString text(const QJsonObject& o, const QString& key);
std::optional<QString> optText(const QJsonObject& o, const QString& key);  // missing, null or "" → none
std::optional<QString> optTextKeepEmpty(const QJsonObject& o, const QString& key);  // "" stays ""
double number(const QJsonObject& o, const QString& key);
std::optional<double> optNumber(const QJsonObject& o, const QString& key);
// Truncated toward zero; a number outside qint64 reads as missing.
qint64 integer(const QJsonObject& o, const QString& key);
std::optional<qint64> optInteger(const QJsonObject& o, const QString& key);
bool flag(const QJsonObject& o, const QString& key);  // only the boolean true
std::optional<bool> optFlag(const QJsonObject& o, const QString& key);
QJsonObject object(const QJsonObject& o, const QString& key);
QStringList textList(const QJsonObject& o, const QString& key);

// A list given bare or as the "items" of an object; anything else gives an empty list.
QJsonArray list(const QJsonValue& v);
QJsonArray list(const QJsonObject& o, const QString& key);

// Text form of a value as a person would write it: numbers never in exponent form.
QString valueText(const QJsonValue& v);
QString numberText(double n);
// Lenient number reading of text: "1,234", " 12.5 ", "£3"; none when there is no number.
std::optional<double> parseNumber(const QString& s);

// ISO-8601 parsed leniently (date alone, with or without zone, fractions); none when unparsable.
std::optional<QDateTime> parseDateTime(const QString& s);
std::optional<QDateTime> optDateTime(const QJsonObject& o, const QString& key);
// A required stamp: the epoch when missing or unparsable.
QDateTime requiredDateTime(const QJsonObject& o, const QString& key);
QString isoUtc(const QDateTime& t);

// ---- Exact-key readers for records whose tables name both spellings explicitly ----

// Present: neither missing nor null.
bool present(const QJsonValue& v);
// The value under `first` when present, else the value under `second` (exact keys, no twins).
QJsonValue either(const QJsonObject& o, const QString& first, const QString& second);
// The text form of a present value ("" stays ""); none when missing or null.
std::optional<QString> optValueText(const QJsonValue& v);
// A date turned into text and parsed leniently; none when missing or unparsable.
std::optional<QDateTime> optDateValue(const QJsonValue& v);
// An accounts figure: a JSON number unchanged; other values as text with every "," removed and
// surrounding blanks ignored, read as a whole or decimal number; brackets, words, currency
// signs give none.
std::optional<double> figure(const QJsonValue& v);
// A date-time as ISO-8601 text with milliseconds, in its own time spec; empty for an invalid one.
QString isoText(const QDateTime& t);

// ---- Readers of bare values that never fail ----

// A number, or text that reads as one once trimmed, truncated toward zero; 0 for anything else,
// non-finite or outside qint64.
qint64 wholeNumber(const QJsonValue& v);
// A number, or text that reads as a finite one once trimmed; 0 for anything else.
double fraction(const QJsonValue& v);
// The text form of a present value; empty when missing or null.
QString textOf(const QJsonValue& v);
// A JSON string as it is ("" stays ""); none for any other value, a number included.
std::optional<QString> stringOrNone(const QJsonValue& v);
// A JSON number as it is; none for any other value, the text of a number included.
std::optional<double> numberOrNone(const QJsonValue& v);
// The text forms of a list's present elements; empty when it is not a list.
QStringList textsOf(const QJsonValue& v);

}  // namespace kelvanto::json
