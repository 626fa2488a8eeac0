#pragma once

#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>

#include <memory>

namespace kelvanto::trial {

// The leads data as the trial backend holds it: seeded once, then changed by the leads rules and
// by the rules that judge the leads as a whole (the qualification bar).
struct LeadsData {
    QList<QJsonObject> stages;  // every stage, hidden ones too, in board order
    QList<QJsonObject> leads;
    QList<QJsonObject> masked;  // leads the tidy-up adds
    QJsonValue signalCount;
    QHash<qint64, QList<QJsonObject>> activities;  // by lead id, newest first
    QList<QJsonObject> signals_;                   // To Process, new ones only
    qint64 nextLeadId = 5000;
    qint64 nextStageId = 100;
    qint64 nextActivityId = 90000;
    qint64 nextSignalId = 1;
};

// The data of the leads rules installed last; none when no leads are seeded.
std::shared_ptr<LeadsData> installedLeadsData();

// Where a new lead goes: the first stage the board shows.
qint64 firstShownStage(const LeadsData& d);

}  // namespace kelvanto::trial
