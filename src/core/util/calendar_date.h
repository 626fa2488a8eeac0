#pragma once

#include <QDate>
#include <QJsonValue>
#include <QString>

#include <optional>

// Calendar dates (incorporation, accounts due and made-up-to dates, filing and appointment days)
// are days, not instants: held as QDate, written without a zone, read back as the same day in
// any time zone.
namespace kelvanto::json {

// A calendar date from ISO-8601 text: a date alone, or a date-time whose day is taken as written.
// One exception: a UTC stamp on a quarter hour other than midnight is what older versions wrote
// for a local midnight (they turned the day into UTC, so 31 August in London became
// "2025-08-30T23:00:00.000Z"); it gives the day of that midnight. None when unparsable.
std::optional<QDate> parseCalendarDate(const QString& text);
// The text form of a present value parsed as above; none when missing, null or unparsable.
std::optional<QDate> optCalendarDateValue(const QJsonValue& v);
// "2025-08-31T00:00:00.000": the day at midnight with no zone; empty for an invalid date.
QString calendarDateText(const QDate& date);

}  // namespace kelvanto::json
