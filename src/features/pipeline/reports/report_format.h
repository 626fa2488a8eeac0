#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// How the pipeline report writes its figures.
namespace kelvanto::report {

// Whole pounds as every screen writes money: halves away from zero, grouped by commas, a
// negative in parentheses: "(£1,235)".
QString money(double value);
// "2025-03" → "Mar 2025"; any other text as given.
QString month(const QString& text);
// An ISO-8601 time in local time as "7 Mar 09:05"; a text that does not parse, as given.
QString stamp(const QString& text);
// How long ago `time` was, from `now`, in whole days: "today", "1 day", "59 days", "2 months";
// "—" for no time or one that does not parse.
QString age(const std::optional<QString>& time, const QDateTime& now);
// Won ÷ (won + lost) as a whole percentage, halves away from zero ("33%"); "—" with neither.
QString winRate(qint64 won, qint64 lost);
// How far a stage's bar is filled: its value over the scale, kept between 2 % and all of it.
double barFill(double value, double scale);

}  // namespace kelvanto::report
