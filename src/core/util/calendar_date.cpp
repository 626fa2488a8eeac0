#include "core/util/calendar_date.h"

#include "core/util/json_read.h"

#include <QDateTime>
#include <QRegularExpression>

namespace kelvanto::json {

namespace {

// The day of a local midnight that an older version wrote as a UTC stamp. The writer's zone is
// not recorded: this machine's zone is asked first; otherwise zones east of UTC (up to +12:00)
// reach their midnight at noon UTC or later on the day before, zones west of it after midnight
// UTC on the day itself.
QDate shiftedMidnightDay(const QDateTime& utc) {
    const QDateTime local = utc.toLocalTime();
    if (local.time() == QTime(0, 0)) return local.date();
    return utc.time().hour() >= 12 ? utc.date().addDays(1) : utc.date();
}

bool onQuarterHour(const QTime& t) {
    return t.second() == 0 && t.msec() == 0 && t.minute() % 15 == 0;
}

}  // namespace

std::optional<QDate> parseCalendarDate(const QString& raw) {
    const QString s = raw.trimmed();
    static const QRegularExpression dateOnly(QStringLiteral(R"(^\d{4}-\d{2}-\d{2}$)"));
    if (dateOnly.match(s).hasMatch()) {
        const QDate d = QDate::fromString(s, Qt::ISODate);
        if (!d.isValid()) return std::nullopt;
        return d;
    }
    static const QRegularExpression zone(QStringLiteral(R"(([zZ]|[+-]\d{2}:?\d{2})$)"));
    if (!zone.match(s).hasMatch()) {
        // No zone: the day as written. Read as UTC so that no daylight-saving gap can touch it.
        const std::optional<QDateTime> t = parseDateTime(s + QLatin1Char('Z'));
        if (!t) return std::nullopt;
        return t->date();
    }
    const std::optional<QDateTime> t = parseDateTime(s);
    if (!t) return std::nullopt;
    if (t->offsetFromUtc() != 0 || t->time() == QTime(0, 0) || !onQuarterHour(t->time())) return t->date();
    return shiftedMidnightDay(t->toUTC());
}

std::optional<QDate> optCalendarDateValue(const QJsonValue& v) {
    if (!present(v)) return std::nullopt;
    return parseCalendarDate(valueText(v));
}

QString calendarDateText(const QDate& date) {
    if (!date.isValid()) return {};
    return date.toString(Qt::ISODate) + QStringLiteral("T00:00:00.000");
}

}  // namespace kelvanto::json
