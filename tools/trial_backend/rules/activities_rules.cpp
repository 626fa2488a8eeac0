/*
 * Answers the agenda, overdue-count, outcome and completion requests of the trial backend from
 * lists held in memory. Installing fills those lists from the seed and from the entries taken out
 * of the deals' timelines, then adds one rule that reads and changes them. The rule and
 * agendaActivities() work on the same list, so a change made through either shows in the next
 * answer. Deal and company details are not stored with an activity from here but looked up in the
 * pipeline state for each agenda answer. A request that fits none of the paths is passed on to the
 * other rules.
 */
#include "rules/activities_rules.h"

#include "rules/admin_tools_rules.h"
#include "rules/pipeline_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;

struct ActivitiesState {
    QList<QJsonObject> activities;  // seed fields plus "dueAt"
    QList<QJsonObject> outcomes;
    // This stays above every id loaded at install: a seeded 9600 makes the next one 9601, while
    // lower ids leave it at 9500.
    qint64 nextId = 9500;
};

// The one copy is made on the first call and lasts as long as the process.
ActivitiesState& state() {
    static ActivitiesState s;
    return s;
}

// Writes a time in UTC with milliseconds: 09:00 local time at one hour ahead of UTC ends in
// "T08:00:00.000Z". isOverdue() reads the same form back.
QString utc(const QDateTime& t) {
    return t.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

// An activity is the caller's when it bears the shared owner mark or the caller's uid. Without the
// check for an empty uid, a row with no owner would match a caller with no uid.
bool isMine(const QJsonObject& a, const QString& uid) {
    const QString owner = a.value(QStringLiteral("ownerUid")).toString();
    return owner == PipelineTrialState::kSignedInOwner || (!uid.isEmpty() && owner == uid);
}

// A finished activity is not overdue, nor is one whose "dueAt" is missing or unreadable. One due
// at exactly this moment still counts as planned.
bool isOverdue(const QJsonObject& a, const QDateTime& now) {
    if (a.value(QStringLiteral("done")).toBool()) return false;
    const QDateTime due =
        QDateTime::fromString(a.value(QStringLiteral("dueAt")).toString(), Qt::ISODateWithMs);
    return due.isValid() && due < now;
}

// The row as the agenda sends it: the deal's title, status and company from the pipeline.
QJsonObject agendaRow(QJsonObject a, const QDateTime& now) {
    // The row is a copy, so the status worked out here is not stored; a planned activity turns
    // overdue as time passes, without any write.
    const bool done = a.value(QStringLiteral("done")).toBool();
    a.insert(QStringLiteral("status"),
             done ? QStringLiteral("done")
                  : (isOverdue(a, now) ? QStringLiteral("overdue") : QStringLiteral("planned")));
    a.insert(QStringLiteral("done"), done);
    if (a.contains(QStringLiteral("dealId"))) {
        // When the deal is not found, the row goes out without the deal's fields.
        if (QJsonObject* d = pipelineTrialState().deal(a.value(QStringLiteral("dealId")).toInteger())) {
            a.insert(QStringLiteral("dealTitle"), d->value(QStringLiteral("title")));
            a.insert(QStringLiteral("dealStatus"),
                     d->value(QStringLiteral("status")).toString(QStringLiteral("open")));
            a.insert(QStringLiteral("companyName"), d->value(QStringLiteral("companyName")));
            a.insert(QStringLiteral("companyNumber"), d->value(QStringLiteral("companyNumber")));
        }
    } else if (a.contains(QStringLiteral("companyNumber")) && !a.contains(QStringLiteral("companyName"))) {
        // The name comes from the first deal with this company number; with no such deal the row
        // stays without one.
        const QString number = a.value(QStringLiteral("companyNumber")).toString();
        for (const QJsonObject& d : pipelineTrialState().deals)
            if (d.value(QStringLiteral("companyNumber")).toString() == number) {
                a.insert(QStringLiteral("companyName"), d.value(QStringLiteral("companyName")));
                break;
            }
    }
    // These two place a seeded activity relative to the start day; the answer carries the
    // resulting "dueAt".
    a.remove(QStringLiteral("dueInDays"));
    a.remove(QStringLiteral("dueTime"));
    return a;
}

}  // namespace

// This is the live list and not a copy. Adding to it can move its rows, so a reference to a row
// must not be kept across an append.
QList<QJsonObject>& agendaActivities() {
    return state().activities;
}

// Clears both lists before filling them, so a second call does not double the rows; the id counter
// carries on from where it was.
void installActivitiesRules(TrialStore& store) {
    ActivitiesState& s = state();
    s.activities.clear();
    s.outcomes.clear();
    const QDate today = QDate::currentDate();
    const QJsonObject seeded =
        store.seeded("GET", QStringLiteral("/deals/activities/agenda")).value_or(QJsonValue()).toObject();
    for (const QJsonValue& v : seeded.value(QStringLiteral("activities")).toArray()) {
        QJsonObject a = v.toObject();
        // A value of -1 with "14:30" falls yesterday at 14:30 local time; without a readable time
        // it is 09:00. A row without "dueInDays" keeps the "dueAt" it came with.
        if (a.contains(QStringLiteral("dueInDays"))) {
            const QTime at =
                QTime::fromString(a.value(QStringLiteral("dueTime")).toString(), QStringLiteral("HH:mm"));
            a.insert(QStringLiteral("dueAt"),
                     utc(QDateTime(today.addDays(a.value(QStringLiteral("dueInDays")).toInt()),
                                   at.isValid() ? at : QTime(9, 0))));
        }
        s.nextId = std::max(s.nextId, a.value(QStringLiteral("activityId")).toInteger() + 1);
        s.activities.append(a);
    }
    // The deals' seeded timelines schedule activities too: the agenda holds every one.
    for (const QJsonObject& a : takeScheduledTimelineEntries()) {
        // These ids raise the counter too; otherwise a new activity could share an id, and the
        // update below stops at the first match.
        s.nextId = std::max(s.nextId, a.value(QStringLiteral("activityId")).toInteger() + 1);
        s.activities.append(a);
    }
    const QJsonObject outcomes =
        store.seeded("GET", QStringLiteral("/deals/activity-outcomes")).value_or(QJsonValue()).toObject();
    for (const QJsonValue& v : outcomes.value(QStringLiteral("outcomes")).toArray())
        s.outcomes.append(v.toObject());

    // Digits alone match, so the agenda path is not mistaken for an activity's.
    static const QRegularExpression activityPath(QStringLiteral("^/deals/activities/(\\d+)$"));

    store.addRule([](const FakeRequest& r) -> std::optional<FakeReply> {
        ActivitiesState& st = state();
        const QString path = r.decodedPath;
        const QDateTime now = QDateTime::currentDateTime();
        const QString uid = callerUid(r);

        if (r.method == "GET" && path == QLatin1String("/deals/activities/agenda")) {
            const bool everyone = r.queryValue(QStringLiteral("all")) == QLatin1String("1");
            QJsonArray list;
            for (const QJsonObject& a : st.activities)
                if (everyone || isMine(a, uid)) list.append(agendaRow(a, now));
            return FakeReply::json(QJsonObject{{QStringLiteral("activities"), list}});
        }
        if (r.method == "GET" && path == QLatin1String("/deals/activities/overdue-count")) {
            int count = 0;
            // The two tests together add 1 or 0. Other people's activities are left out here even
            // when the agenda was asked for all.
            for (const QJsonObject& a : st.activities) count += isMine(a, uid) && isOverdue(a, now);
            return FakeReply::json(QJsonObject{{QStringLiteral("count"), count}});
        }
        if (r.method == "GET" && path == QLatin1String("/deals/activity-outcomes")) {
            const QString type = r.queryValue(QStringLiteral("type"));
            QJsonArray list;
            for (const QJsonObject& o : st.outcomes)
                if (type.isEmpty() || o.value(QStringLiteral("activityType")).toString() == type)
                    list.append(o);
            return FakeReply::json(QJsonObject{{QStringLiteral("outcomes"), list}});
        }
        if (r.method == "POST" && path == QLatin1String("/deals/activities")) {
            const QJsonObject body = r.json().toObject();
            // The body is kept as sent, but the id, owner and assignee are set afterwards and
            // replace any it holds. The shared owner mark makes the new row count as every
            // caller's own.
            QJsonObject a = body;
            const qint64 id = st.nextId++;
            a.insert(QStringLiteral("activityId"), id);
            a.insert(QStringLiteral("ownerUid"), PipelineTrialState::kSignedInOwner);
            a.insert(QStringLiteral("assignedTo"), QStringLiteral("You"));
            st.activities.append(a);
            return FakeReply::json(QJsonObject{{QStringLiteral("activityId"), id}});
        }
        const QRegularExpressionMatch m = activityPath.match(path);
        if (r.method == "PUT" && m.hasMatch()) {
            const qint64 id = m.captured(1).toLongLong();
            for (QJsonObject& a : st.activities) {
                if (a.value(QStringLiteral("activityId")).toInteger() != id) continue;
                const QJsonObject body = r.json().toObject();
                // A body without "done" reads as false, which opens the activity again.
                a.insert(QStringLiteral("done"), body.value(QStringLiteral("done")).toBool());
                // The default is -1 because an outcome without an id reads as 0 and would
                // otherwise be matched. With no match, the row keeps the outcome name it had.
                const qint64 outcomeId = body.value(QStringLiteral("outcomeId")).toInteger(-1);
                for (const QJsonObject& o : st.outcomes)
                    if (o.value(QStringLiteral("outcomeId")).toInteger() == outcomeId)
                        a.insert(QStringLiteral("outcomeName"), o.value(QStringLiteral("name")));
                // An outcome added on the outcomes screen since the start is named as it is there.
                if (const std::optional<QString> name = activityOutcomeName(outcomeId))
                    a.insert(QStringLiteral("outcomeName"), *name);
                // The stored note is left alone unless the body carries one, which may be empty.
                if (body.contains(QStringLiteral("outcomeNote")))
                    a.insert(QStringLiteral("outcomeNote"), body.value(QStringLiteral("outcomeNote")));
                return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
            }
            return std::nullopt;  // not an agenda activity: left to the other rules
        }
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
