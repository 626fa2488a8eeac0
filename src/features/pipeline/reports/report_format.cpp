/*
 * Turns the report's numbers and time texts into display strings, and a stage's value into a bar
 * length. Each function works from its arguments alone. A month or time stamp that does not parse
 * comes back unchanged, while an age or win rate that cannot be worked out becomes a dash.
 */
#include "features/pipeline/reports/report_format.h"

#include "core/format.h"
#include "core/util/plural.h"

#include <QStringList>

#include <algorithm>
#include <cmath>

namespace kelvanto::report {

using namespace Qt::StringLiterals;

namespace {
std::optional<QDateTime> parseTime(const QString& text) {
    QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text, Qt::ISODate);
    if (!t.isValid()) return std::nullopt;
    return t;
}
}  // namespace

QString money(double value) {
    return formatMoney(value);
}

QString month(const QString& text) {
    const QStringList parts = text.split(u'-');
    if (parts.size() != 2) return text;
    bool ok = false;
    const int m = parts[1].toInt(&ok);
    if (!ok || m < 1 || m > 12) return text;
    return shortMonthName(m) + u' ' + parts[0];
}

QString stamp(const QString& text) {
    const std::optional<QDateTime> t = parseTime(text);
    if (!t) return text;
    return formatDayMonthTime(t->toLocalTime());
}

QString age(const std::optional<QString>& time, const QDateTime& now) {
    if (!time) return u"—"_s;
    const std::optional<QDateTime> t = parseTime(*time);
    if (!t) return u"—"_s;
    // Whole calendar days, so a change of the clocks in between takes no day away.
    const QDateTime from = t->toLocalTime();
    const QDateTime to = now.toLocalTime();
    qint64 days = from.date().daysTo(to.date());
    // From 1 March 18:00 to 3 March 09:00 the dates are 2 apart, but the second day is not yet
    // full, so the answer is 1.
    if (days > 0 && from.time() > to.time()) --days;
    if (days < 1) return u"today"_s;
    if (days < 60) return countOf(days, u"day", u"days");
    // A month counts as 30 days: 75 days is 2.5 and reads "3 months".
    return QString::number(std::llround(double(days) / 30.0)) + u" months"_s;
}

QString winRate(qint64 won, qint64 lost) {
    if (won + lost <= 0) return u"—"_s;
    return QString::number(std::llround(double(won) / double(won + lost) * 100.0)) + u"%"_s;
}

double barFill(double value, double scale) {
    // The floor of 1 keeps a zero scale from dividing by zero.
    return std::clamp(value / std::max(scale, 1.0), 0.02, 1.0);
}

}  // namespace kelvanto::report
