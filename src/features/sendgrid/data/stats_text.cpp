/*
 * Formats send times, event times and counts for display and export. Apart from shortDay, the date
 * functions parse through localTime and so give the viewer's own day: 23:30 UTC on 4 March is 5
 * March at UTC+1. What a failed parse gives differs by function: the original text, an empty text
 * or none.
 */
#include "features/sendgrid/data/stats_text.h"

#include "core/format.h"
#include "core/util/json_read.h"

#include <QDateTime>
#include <QTimeZone>

namespace kelvanto::stats_text {

using namespace Qt::StringLiterals;

QString monthName(int month) {
    return shortMonthName(month);
}

namespace {

std::optional<QDateTime> localTime(const QString& text) {
    const std::optional<QDateTime> t = json::parseDateTime(text);
    if (!t) return std::nullopt;
    return t->toLocalTime();
}

}  // namespace

QString shortDate(const std::optional<QString>& sendAt) {
    if (!sendAt) return u"Not sent"_s;
    const std::optional<QDateTime> t = localTime(*sendAt);
    if (!t) return *sendAt;
    return formatDate(t->date());
}

QString exportDate(const std::optional<QString>& sendAt) {
    if (!sendAt || sendAt->isEmpty()) return u"Not sent"_s;
    const std::optional<QDateTime> t = localTime(*sendAt);
    if (!t) return *sendAt;
    return t->date().toString(u"yyyy-MM-dd"_s);
}

// Gives none for an unreadable text, where exportDate hands the same text back.
std::optional<QDate> sentDay(const std::optional<QString>& sendAt) {
    if (!sendAt || sendAt->isEmpty()) return std::nullopt;
    const std::optional<QDateTime> t = localTime(*sendAt);
    if (!t || !t->date().isValid()) return std::nullopt;
    return t->date();
}

QString recipientTime(const std::optional<QString>& lastAt) {
    if (!lastAt) return {};
    const std::optional<QDateTime> t = localTime(*lastAt);
    if (!t) return {};
    return formatDayMonthTime(*t);
}

QString shortDay(const QString& bucket) {
    std::optional<QDateTime> t = json::parseDateTime(bucket);
    if (!t) return bucket;
    // Read as written: a zoned time is taken in UTC, an unzoned one as its own fields.
    if (t->timeSpec() != Qt::LocalTime) t = t->toUTC();
    // No local conversion here: midnight UTC on 5 March stays "5 Mar" even west of Greenwich.
    return formatDayMonth(t->date());
}

QString percent1(double value) {
    return QString::number(value, 'f', 1) + QLatin1Char('%');
}

QString percentOf(qint64 count, qint64 base) {
    if (base <= 0) return u"—"_s;
    // Converted to double before dividing, so fractions survive. Nothing is capped at 100: 320
    // over 59 gives 542.4%.
    return percent1(double(count) * 100.0 / double(base));
}

}  // namespace kelvanto::stats_text
