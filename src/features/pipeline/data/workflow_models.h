#pragma once

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

// Workflow rules: when something happens to a deal and the conditions hold, the backend runs the
// rule's actions. The client reads them, and writes conditions and actions back when editing.
namespace kelvanto {

enum class WorkflowTrigger { enterStage, dealCreated, dealWon, dealLost, dealStale };

QString wireName(WorkflowTrigger trigger);
QString label(WorkflowTrigger trigger);
// The first trigger whose wire name equals `wire` exactly; anything else is enterStage.
WorkflowTrigger workflowTriggerFromWire(const std::optional<QString>& wire);
QList<WorkflowTrigger> allWorkflowTriggers();

struct WorkflowCondition {
    QString field;
    QString op = QStringLiteral("is");
    QJsonValue value = QString();  // as received, of any JSON type

    static WorkflowCondition fromJson(const QJsonObject& json);
    // "field", "op" and "value", always all three.
    QJsonObject toJson() const;
    bool operator==(const WorkflowCondition&) const = default;
};

struct WorkflowConditions {
    QString match = QStringLiteral("all");  // "all" or "any"
    QList<WorkflowCondition> rules;

    static WorkflowConditions fromJson(const QJsonObject& json);
    QJsonObject toJson() const;
    bool operator==(const WorkflowConditions&) const = default;
};

struct WorkflowAction {
    QString type;  // "create_activity", "log_note", "flag", "move_stage" or "send_email"
    std::optional<QString> activityType;
    std::optional<QString> subject;
    std::optional<qint64> dueInDays;
    std::optional<QString> assignTo;
    std::optional<QString> text;
    std::optional<QString> reason;
    std::optional<qint64> toStageId;

    static WorkflowAction fromJson(const QJsonObject& json);
    // "type", then each other field that has a value.
    QJsonObject toJson() const;
    // "Create call in 1 day", "Log a note", …
    QString summary() const;
    bool operator==(const WorkflowAction&) const = default;
};

struct WorkflowRule {
    qint64 ruleId = 0;
    QString name;
    WorkflowTrigger trigger = WorkflowTrigger::enterStage;
    std::optional<qint64> triggerStageId;
    std::optional<qint64> staleDays;
    std::optional<WorkflowConditions> conditions;
    QList<WorkflowAction> actions;
    bool active = false;
    qint64 runCount = 0;

    static WorkflowRule fromJson(const QJsonObject& json);
    // "When a deal enters Proposal", "When deal is won", "When a deal is idle for 14 days".
    QString triggerSummary(const std::function<QString(qint64)>& stageName) const;
    bool operator==(const WorkflowRule&) const = default;
};

}  // namespace kelvanto
