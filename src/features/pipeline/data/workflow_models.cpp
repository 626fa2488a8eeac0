/*
 * Turns workflow rules from the backend's JSON into typed values and words them for display. A
 * rule is read from the top down: WorkflowRule::fromJson hands the nested objects to the readers
 * of conditions and actions, and those two can also be written back with toJson. Trigger names and
 * labels come from one table, indexed by enum value in one direction and searched by wire name in
 * the other.
 */
#include "features/pipeline/data/workflow_models.h"

#include "core/util/plural.h"
#include "core/util/strict_json.h"

#include <QJsonArray>

namespace kelvanto {

namespace {

using namespace strict;
using namespace Qt::StringLiterals;

struct TriggerInfo {
    WorkflowTrigger trigger;
    const char* wire;
    const char* label;
};

// The rows must stand in the order of the WorkflowTrigger enumerators, because wireName and label
// use the enum's number as the index: dealWon is 2 and so picks the third row, "deal_won". A new
// enumerator needs its row at the same position.
constexpr TriggerInfo kTriggers[] = {
    {WorkflowTrigger::enterStage, "enter_stage", "Enters a stage"},
    {WorkflowTrigger::dealCreated, "deal_created", "Deal is created"},
    {WorkflowTrigger::dealWon, "deal_won", "Deal is won"},
    {WorkflowTrigger::dealLost, "deal_lost", "Deal is lost"},
    {WorkflowTrigger::dealStale, "deal_stale", "Deal goes stale"},
};

}  // namespace

QString wireName(WorkflowTrigger trigger) {
    return QString::fromLatin1(kTriggers[int(trigger)].wire);
}
QString label(WorkflowTrigger trigger) {
    return QString::fromLatin1(kTriggers[int(trigger)].label);
}

WorkflowTrigger workflowTriggerFromWire(const std::optional<QString>& wire) {
    if (wire)
        for (const TriggerInfo& t : kTriggers)
            if (*wire == QLatin1String(t.wire)) return t.trigger;
    return WorkflowTrigger::enterStage;
}

QList<WorkflowTrigger> allWorkflowTriggers() {
    QList<WorkflowTrigger> out;
    for (const TriggerInfo& t : kTriggers) out.append(t.trigger);
    return out;
}

WorkflowCondition WorkflowCondition::fromJson(const QJsonObject& o) {
    WorkflowCondition c;
    c.field = text(o, u"field"_s);
    c.op = text(o, u"op"_s, u"is"_s);
    const QJsonValue v = o.value(u"value"_s);
    // A missing or null value becomes an empty string, so toJson writes "" where the server sent
    // null or nothing. Numbers, lists and other types pass through unchanged.
    c.value = (v.isUndefined() || v.isNull()) ? QJsonValue(QString()) : v;
    return c;
}

QJsonObject WorkflowCondition::toJson() const {
    return QJsonObject{{u"field"_s, field}, {u"op"_s, op}, {u"value"_s, value}};
}

WorkflowConditions WorkflowConditions::fromJson(const QJsonObject& o) {
    WorkflowConditions c;
    c.match = text(o, u"match"_s, u"all"_s);
    c.rules = objects(o, u"rules"_s, NonList::empty, &WorkflowCondition::fromJson);
    return c;
}

QJsonObject WorkflowConditions::toJson() const {
    QJsonArray list;
    for (const WorkflowCondition& r : rules) list.append(r.toJson());
    return QJsonObject{{u"match"_s, match}, {u"rules"_s, list}};
}

WorkflowAction WorkflowAction::fromJson(const QJsonObject& o) {
    WorkflowAction a;
    // Needs strict:: wherever the reader is text, because inside this struct the plain name finds
    // the member text instead of the function.
    a.type = strict::text(o, u"type"_s);
    a.activityType = strict::optText(o, u"activityType"_s);
    a.subject = strict::optText(o, u"subject"_s);
    a.dueInDays = optInt(o, u"dueInDays"_s);
    a.assignTo = strict::optText(o, u"assignTo"_s);
    a.text = strict::optText(o, u"text"_s);
    a.reason = strict::optText(o, u"reason"_s);
    a.toStageId = optInt(o, u"toStageId"_s);
    return a;
}

QJsonObject WorkflowAction::toJson() const {
    QJsonObject o{{u"type"_s, type}};
    // Unset fields are left out rather than sent as null, while a field set to an empty string is
    // still sent.
    if (activityType) o.insert(u"activityType"_s, *activityType);
    if (subject) o.insert(u"subject"_s, *subject);
    if (dueInDays) o.insert(u"dueInDays"_s, QJsonValue(*dueInDays));
    if (assignTo) o.insert(u"assignTo"_s, *assignTo);
    if (text) o.insert(u"text"_s, *text);
    if (reason) o.insert(u"reason"_s, *reason);
    if (toStageId) o.insert(u"toStageId"_s, QJsonValue(*toStageId));
    return o;
}

QString WorkflowAction::summary() const {
    if (type == QLatin1String("create_activity")) {
        // Without an activity type this reads "Create task", and without dueInDays the part from
        // "in" on is dropped.
        QString out = u"Create "_s + activityType.value_or(u"task"_s);
        if (dueInDays) out += u" in "_s + countOf(*dueInDays, u"day", u"days");
        return out;
    }
    if (type == QLatin1String("log_note")) return u"Log a note"_s;
    if (type == QLatin1String("flag")) return u"Flag the deal"_s;
    if (type == QLatin1String("move_stage")) return u"Move to a stage"_s;
    if (type == QLatin1String("send_email")) return u"Send email (coming soon)"_s;
    // A type that has no wording here is shown as its raw wire name.
    return type;
}

WorkflowRule WorkflowRule::fromJson(const QJsonObject& o) {
    WorkflowRule r;
    r.ruleId = requiredInt(o, u"ruleId"_s);
    r.name = text(o, u"name"_s);
    r.trigger = workflowTriggerFromWire(optText(o, u"triggerType"_s));
    r.triggerStageId = optInt(o, u"triggerStageId"_s);
    r.staleDays = optInt(o, u"staleDays"_s);
    const QJsonValue conditions = o.value(u"conditions"_s);
    // Anything but an object, a missing or null value included, leaves conditions unset; that
    // stays distinct from an object with no rules in it.
    if (conditions.isObject())
        r.conditions = nested(u"conditions"_s, conditions.toObject(), &WorkflowConditions::fromJson);
    r.actions = objects(o, u"actions"_s, NonList::empty, &WorkflowAction::fromJson);
    r.active = flag(o, u"active"_s);
    r.runCount = integer(o, u"runCount"_s);
    return r;
}

QString WorkflowRule::triggerSummary(const std::function<QString(qint64)>& stageName) const {
    switch (trigger) {
        case WorkflowTrigger::enterStage:
            // Without a stage id the text ends in "a stage". With an id but no stageName function,
            // nothing follows "enters ".
            return u"When a deal enters "_s +
                   (triggerStageId ? (stageName ? stageName(*triggerStageId) : QString()) : u"a stage"_s);
        case WorkflowTrigger::dealCreated:
        case WorkflowTrigger::dealWon:
        case WorkflowTrigger::dealLost:
            return u"When "_s + label(trigger).toLower();
        case WorkflowTrigger::dealStale:
            return u"When a deal is idle for "_s +
                   (staleDays ? countOf(*staleDays, u"day", u"days") : u"? days"_s);
    }
    // Reached only by a value outside the enumerators, since each of those returns above.
    return {};
}

}  // namespace kelvanto
