/*
 * Works out from an activity's due text, done flag, status and type which filters it passes, which
 * section it belongs to and where it sorts. The due text goes through readDueTime first, which
 * gives a local moment or none, and the other rules say for themselves where an activity without
 * one ends up. Filtering and sorting return new lists and leave the caller's alone. No state is
 * kept between calls, so they may come in any order.
 */
#include "features/pipeline/activities/activity_rules.h"

#include "core/format.h"

#include <QTimeZone>

#include <algorithm>

namespace kelvanto {

namespace {

// Capitals come before small letters: "Zoe" sorts ahead of "anna".
int compareText(const QString& a, const QString& b) {
    return QString::compare(a, b, Qt::CaseSensitive);
}

// A missing text counts as an empty one, so both come first in ascending order.
int compareOptional(const std::optional<QString>& a, const std::optional<QString>& b) {
    return compareText(a.value_or(QString()), b.value_or(QString()));
}

}  // namespace

QString label(ActivityPeriod period) {
    switch (period) {
        case ActivityPeriod::toDo:
            return QStringLiteral("To-do");
        case ActivityPeriod::overdue:
            return QStringLiteral("Overdue");
        case ActivityPeriod::today:
            return QStringLiteral("Today");
        case ActivityPeriod::tomorrow:
            return QStringLiteral("Tomorrow");
        case ActivityPeriod::thisWeek:
            return QStringLiteral("This week");
        case ActivityPeriod::nextWeek:
            return QStringLiteral("Next week");
        case ActivityPeriod::all:
            return QStringLiteral("All");
    }
    return {};
}

// The filter bar makes one chip per entry in this order, so a new period gets no chip until it is
// listed here.
QList<ActivityPeriod> allActivityPeriods() {
    return {ActivityPeriod::toDo,     ActivityPeriod::overdue,  ActivityPeriod::today,
            ActivityPeriod::tomorrow, ActivityPeriod::thisWeek, ActivityPeriod::nextWeek,
            ActivityPeriod::all};
}

std::optional<QDateTime> readDueTime(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    const QString t = text->trimmed();
    if (t.isEmpty()) return std::nullopt;
    QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
    if (!dt.isValid()) dt = QDateTime::fromString(t, Qt::ISODate);
    if (!dt.isValid()) {
        const QDate day = QDate::fromString(t, Qt::ISODate);
        // A bare date means the start of that local day, so "2025-03-07" already counts as overdue
        // during 7 March. startOfDay also copes with days on which a clock change skips midnight.
        if (day.isValid()) dt = day.startOfDay();
    }
    if (!dt.isValid()) return std::nullopt;
    // The day is judged after this conversion: "2025-03-07T23:30:00Z" is 00:30 on 8 March in a
    // zone one hour ahead of UTC, so it belongs to 8 March there.
    return dt.toLocalTime();
}

bool periodMatches(ActivityPeriod period, const std::optional<QDateTime>& due, bool done,
                   const QDateTime& now) {
    // These two are answered before the due time is looked at, so an activity without one passes
    // "All" and, while not done, "To-do", but no other period.
    if (period == ActivityPeriod::all) return true;
    if (period == ActivityPeriod::toDo) return !done;
    if (!due) return false;
    const QDate today = now.toLocalTime().date();
    const QDate day = due->toLocalTime().date();
    const int weekday = today.dayOfWeek();  // 1 Monday … 7 Sunday
    // On Wednesday 5 March 2025 the weekday is 3, so this week starts 2 days back on the 3rd and
    // next week 5 days ahead on the 10th. On a Sunday next week starts 1 day ahead.
    const QDate weekStart = today.addDays(-(weekday - 1));
    const QDate nextWeekStart = today.addDays(8 - weekday);
    switch (period) {
        case ActivityPeriod::overdue:
            // Compares moments, not days: something due at 09:00 today is overdue at 10:00 and
            // passes "Today" as well. The day and week periods ignore `done`.
            return !done && *due < now;
        case ActivityPeriod::today:
            return day == today;
        case ActivityPeriod::tomorrow:
            return day == today.addDays(1);
        case ActivityPeriod::thisWeek:
            return day >= weekStart && day < nextWeekStart;
        case ActivityPeriod::nextWeek:
            return day >= nextWeekStart && day < nextWeekStart.addDays(7);
        default:
            return false;
    }
}

QString label(AgendaGroup group) {
    switch (group) {
        case AgendaGroup::overdue:
            return QStringLiteral("Overdue");
        case AgendaGroup::today:
            return QStringLiteral("Today");
        case AgendaGroup::thisWeek:
            return QStringLiteral("This week");
        case AgendaGroup::later:
            return QStringLiteral("Later");
    }
    return {};
}

AgendaGroup agendaGroupOf(const AgendaActivity& row, const QDateTime& now) {
    const std::optional<QDateTime> due = readDueTime(row.activity.dueAt);
    if (!due) return AgendaGroup::later;
    // This section follows the stored status, not the clock. An activity whose time has passed but
    // whose status is not overdue falls through to today, and one without a readable due time has
    // already gone to later.
    if (row.activity.status == ActivityStatus::overdue) return AgendaGroup::overdue;
    // With now on 5 March, anything before the 6th is today, the 6th to the 12th is this week, and
    // the 13th onwards is later.
    const QDate tomorrow = now.toLocalTime().date().addDays(1);
    if (*due < tomorrow.startOfDay()) return AgendaGroup::today;
    // The seven days after today, not the calendar week of the chips.
    if (*due < tomorrow.addDays(7).startOfDay()) return AgendaGroup::thisWeek;
    return AgendaGroup::later;
}

QString formatDueShort(const QDateTime& due) {
    return formatDayMonthDotTime(due.toLocalTime());
}

QString formatDueLong(const QDateTime& due) {
    return formatDateTime(due.toLocalTime());
}

QString activityTitle(const AgendaActivity& row) {
    const QString subject = row.activity.subject.value_or(QString()).trimmed();
    return subject.isEmpty() ? label(row.activity.type) : subject;
}

QList<AgendaActivity> filterAgenda(const QList<AgendaActivity>& rows, const std::optional<QString>& typeWire,
                                   ActivityPeriod period, const QDateTime& now) {
    QList<AgendaActivity> out;
    for (const AgendaActivity& row : rows) {
        // The type is checked first, which saves parsing the due text of rows that drop out
        // anyway.
        if (typeWire && wireName(row.activity.type) != *typeWire) continue;
        if (!periodMatches(period, readDueTime(row.activity.dueAt), row.activity.done, now)) continue;
        out.append(row);
    }
    return out;
}

int countOfType(const QList<AgendaActivity>& rows, ActivityType type) {
    return int(std::count_if(rows.begin(), rows.end(),
                             [type](const AgendaActivity& r) { return r.activity.type == type; }));
}

bool isPastDue(const AgendaActivity& row, const QDateTime& now) {
    if (row.activity.done || row.dealClosed()) return false;
    const std::optional<QDateTime> due = readDueTime(row.activity.dueAt);
    // Uses the clock, unlike agendaGroupOf, so the two can differ for the same row. An activity
    // due exactly now is not past due yet.
    return due && *due < now;
}

int compareActivities(ActivitySortKey key, const AgendaActivity& a, const AgendaActivity& b) {
    switch (key) {
        case ActivitySortKey::due: {
            const std::optional<QDateTime> da = readDueTime(a.activity.dueAt);
            const std::optional<QDateTime> db = readDueTime(b.activity.dueAt);
            // With only `a` dated this is 0 - 1 = -1, with only `b` dated 1 - 0 = 1, and with
            // neither 0.
            if (!da || !db) return (da ? 0 : 1) - (db ? 0 : 1);
            const qint64 ma = da->toMSecsSinceEpoch(), mb = db->toMSecsSinceEpoch();
            // Compared, not subtracted, as a difference in milliseconds may not fit in an int.
            return ma < mb ? -1 : (ma > mb ? 1 : 0);
        }
        case ActivitySortKey::type:
            return compareText(label(a.activity.type), label(b.activity.type));
        case ActivitySortKey::subject:
            // Sorts on the stored subject, so a row without one sorts as empty text, not under the
            // type label that activityTitle gives it.
            return compareOptional(a.activity.subject, b.activity.subject);
        case ActivitySortKey::about:
            return compareText(a.aboutLabel().toLower(), b.aboutLabel().toLower());
        case ActivitySortKey::contact:
            return compareOptional(a.contactEmail, b.contactEmail);
        case ActivitySortKey::assignee:
            return compareOptional(a.activity.assignedTo, b.activity.assignedTo);
        case ActivitySortKey::outcome:
            return compareOptional(a.outcomeName, b.outcomeName);
    }
    return 0;
}

// The sort is stable, so rows that compare equal keep the order they were given in, whichever the
// direction. Descending by due time puts the undated rows first.
QList<AgendaActivity> sortActivities(QList<AgendaActivity> rows, ActivitySortKey key, bool ascending) {
    if (key == ActivitySortKey::due) {
        // Parse each due text once: the table may hold thousands of rows.
        QList<std::pair<std::optional<qint64>, qsizetype>> keys;
        keys.reserve(rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) {
            const std::optional<QDateTime> d = readDueTime(rows[i].activity.dueAt);
            keys.append({d ? std::optional<qint64>(d->toMSecsSinceEpoch()) : std::nullopt, i});
        }
        // Has to order rows as compareActivities does for the due key. Two undated rows are equal,
        // so neither is less than the other.
        const auto less = [](const auto& x, const auto& y) {
            if (!x.first || !y.first) return x.first.has_value() && !y.first.has_value();
            return *x.first < *y.first;
        };
        // Descending swaps the arguments. Negating the result would call equal rows less than each
        // other, which std::stable_sort does not allow.
        if (ascending)
            std::stable_sort(keys.begin(), keys.end(), less);
        else
            std::stable_sort(keys.begin(), keys.end(),
                             [&](const auto& x, const auto& y) { return less(y, x); });
        QList<AgendaActivity> out;
        out.reserve(rows.size());
        for (const auto& k : keys) out.append(rows[k.second]);
        return out;
    }
    std::stable_sort(
        rows.begin(), rows.end(), [key, ascending](const AgendaActivity& x, const AgendaActivity& y) {
            return ascending ? compareActivities(key, x, y) < 0 : compareActivities(key, y, x) < 0;
        });
    return rows;
}

QDateTime tomorrowAt9(const QDateTime& now) {
    // Adds a calendar day, not 24 hours, so the time stays 09:00 when the clocks change overnight.
    return QDateTime(now.toLocalTime().date().addDays(1), QTime(9, 0));
}

QString utcStamp(const QDateTime& moment) {
    // The "Z" is plain text added at the end, so the moment has to be converted to UTC first.
    return moment.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

}  // namespace kelvanto
