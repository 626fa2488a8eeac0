#pragma once

#include <QJsonObject>
#include <QList>

namespace kelvanto::trial {

class TrialStore;

// The activities agenda of the trial stack, the one store of scheduled activities: the seeded
// ones placed relative to the day the backend starts (with those the deals' seeded timelines
// schedule), their overdue count, completions with an outcome and activities scheduled with a
// person, all kept in memory until the backend stops. An activity is on a deal ("dealId"), on a
// lead ("leadId": a deal sent back left it there) or on a company or person alone.
void installActivitiesRules(TrialStore& store);

// The agenda as held in memory (rows with their "dueAt"): the deal page lists a deal's entries
// among its timeline, and schedules, moves and deletes them there.
QList<QJsonObject>& agendaActivities();

}  // namespace kelvanto::trial
