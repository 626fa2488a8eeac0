#pragma once

#include "features/pipeline/data/pipeline_models.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

// The agenda's rules, free of widgets: when an activity is due, which period chip and agenda group
// it falls in, how its due time is written and how the table orders rows. Every rule takes "now"
// as an argument and works in local calendar days (QDate::addDays), so a clock change never moves
// an activity into the wrong day.
namespace kelvanto {

// The period chips, in the order they are shown.
enum class ActivityPeriod { toDo, overdue, today, tomorrow, thisWeek, nextWeek, all };
QString label(ActivityPeriod period);
QList<ActivityPeriod> allActivityPeriods();

// A due text read as a moment in local time: with "Z" or an offset as that instant, without a
// zone as local time. None when missing or unreadable.
std::optional<QDateTime> readDueTime(const std::optional<QString>& text);

// Whether an activity due at `due` (none: no due time) and done or not passes the period chip.
bool periodMatches(ActivityPeriod period, const std::optional<QDateTime>& due, bool done,
                   const QDateTime& now);

// The Agenda tab's sections.
enum class AgendaGroup { overdue, today, thisWeek, later };
QString label(AgendaGroup group);
AgendaGroup agendaGroupOf(const AgendaActivity& row, const QDateTime& now);

// "7 Mar · 09:30" in local time.
QString formatDueShort(const QDateTime& due);
// "7 Mar 2025 · 09:30" in local time.
QString formatDueLong(const QDateTime& due);

// The subject when present and not blank, else the type's label.
QString activityTitle(const AgendaActivity& row);

// The rows that pass the type filter (a wire name; none for every type) and the period, in order.
QList<AgendaActivity> filterAgenda(const QList<AgendaActivity>& rows, const std::optional<QString>& typeWire,
                                   ActivityPeriod period, const QDateTime& now);
// How many rows are of `type`, whatever the filters.
int countOfType(const QList<AgendaActivity>& rows, ActivityType type);

// Not done, due before now and not on a won or lost deal: drawn in red in the table.
bool isPastDue(const AgendaActivity& row, const QDateTime& now);

// The table's sort keys.
enum class ActivitySortKey { due, type, subject, about, contact, assignee, outcome };
// <0, 0 or >0 as `a` sorts before, with or after `b` ascending. Rows without a readable due time
// come after those with one; texts compare by character code, except "about" in lower case.
int compareActivities(ActivitySortKey key, const AgendaActivity& a, const AgendaActivity& b);
// A sorted copy; descending swaps the comparison's sides, so it reverses everything.
QList<AgendaActivity> sortActivities(QList<AgendaActivity> rows, ActivitySortKey key, bool ascending);

// The schedule sheet's default due time: tomorrow's local date at 09:00.
QDateTime tomorrowAt9(const QDateTime& now);
// The moment in UTC with milliseconds and "Z": "2025-03-30T08:00:00.000Z".
QString utcStamp(const QDateTime& moment);

}  // namespace kelvanto
