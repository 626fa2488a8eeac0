#pragma once

#include <QDate>
#include <QDateTime>
#include <QString>

#include <optional>

namespace kelvanto {

// The short texts every screen shows for dates, time stamps, money and counts. Pure functions that
// never fail: a missing value gives "—" (dates, money, counts) or the empty text (ISO texts).
// Money never carries a minus sign: negatives are wrapped in parentheses.

// "5 Mar 2024" from the date-time's own calendar fields (a UTC value shows its UTC day);
// "—" for none or an invalid date-time.
QString formatDate(const std::optional<QDateTime>& value);
// The same for a calendar date.
QString formatDate(const QDate& date);

// The shorter and longer forms of a day that particular screens use, all with the same English
// month names and from the value's own calendar fields (convert to local time first where the
// screen shows local time). The day forms give "—" for an invalid value.
// "Mar" for 3; the empty text outside 1 to 12.
QString shortMonthName(int month);
// "March" for 3; the empty text outside 1 to 12.
QString fullMonthName(int month);
// "7 Mar": a day of this year's calendar, as cards and charts show it.
QString formatDayMonth(const QDate& date);
// "7 Mar 09:05": a recent stamp where the year goes without saying.
QString formatDayMonthTime(const QDateTime& value);
// "7 Mar · 09:05": a due time in the agenda's compact lists.
QString formatDayMonthDotTime(const QDateTime& value);
// "7 Mar 2025 · 09:05": a date with its time of day.
QString formatDateTime(const QDateTime& value);

// An ISO-8601 text shown as formatDate shows it, in local time; the empty text for an empty or
// unparsable text.
QString formatIsoDate(const QString& iso);

// An ISO-8601 stamp with its local time of day: "5 Mar 2024 · 10:30"; a text that is only a date
// shows as formatIsoDate shows it; the empty text for an empty or unparsable text.
QString formatIsoDateTime(const QString& iso);

// How long ago an ISO-8601 instant was, in whole days against Clock::now(): "today",
// "yesterday", "3d ago", "2w ago", "5mo ago", "1y ago". The empty text for an empty or
// unparsable text, and for an instant 24 hours or more in the future.
QString formatIsoRelative(const QString& iso);

// A whole amount with thousands commas: "£1,234,567", "(£1,234)", "USD 1,235". The prefix is "£"
// for "GBP", else the currency code and a blank. Halves round away from zero. "—" for none.
QString formatMoney(const std::optional<double>& value, const QString& currency = QStringLiteral("GBP"));

// A short pound amount for totals: "£640", "£12k", "£1.5m", "£12bn", "(£2.4m)". "—" for none.
QString formatMoneyCompact(const std::optional<double>& value);

// A whole number with commas and negatives in parentheses: "1,234,567", "(3)". "—" for none.
QString formatCount(const std::optional<double>& value);

}  // namespace kelvanto
