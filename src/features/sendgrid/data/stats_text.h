#pragma once

#include <QDate>
#include <QString>

#include <optional>

// The date and figure texts of the campaign and e-mail statistics screens. Month names are
// English whatever the system's language, as the rest of the program writes them.
namespace kelvanto::stats_text {

// "Jan" to "Dec" for 1 to 12.
QString monthName(int month);

// A send time on screen: "Not sent" for none; a text that is no ISO-8601 time (the empty text
// among them) unchanged; else the local day, "5 Mar 2025". A time without an offset is local.
QString shortDate(const std::optional<QString>& sendAt);
// A send time in the workbook: "Not sent" for none or the empty text; an unreadable text
// unchanged; else the local date "2025-03-05".
QString exportDate(const std::optional<QString>& sendAt);
// A send time's local day for a date cell of the workbook; none for none or an unreadable text.
std::optional<QDate> sentDay(const std::optional<QString>& sendAt);
// A recipient's last event in local time, "5 Mar 09:07"; the empty text for none or unreadable.
QString recipientTime(const std::optional<QString>& lastAt);
// A chart bucket's day, "5 Mar", from the time as written (no conversion; a zoned text is read in
// UTC); a bucket that is no date is given back unchanged.
QString shortDay(const QString& bucket);

// One decimal and "%": 45.3%.
QString percent1(double value);
// A count over a base as a percentage with one decimal, "—" when the base is not above 0.
QString percentOf(qint64 count, qint64 base);

}  // namespace kelvanto::stats_text
