#pragma once

#include "features/groups/data/group.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

namespace kelvanto {

class BackendOracleWatchlistRepository;
class OracleMirroredGroupRepository;

// Applies the groups a user ticked for one company. `shown` are the groups as the user saw them
// (their member lists decide what changed), `ticked` the ids left ticked. Groups of a fresh
// currentGroups() the user did not see are considered too, so a group that appeared meanwhile
// loses the company when it is not ticked. Each change is one array union or removal; a company
// added to any group and not on the watch list is put on it. True when a membership changed.
// A failure ends the call (changes made before it stay made); so does either repository going
// away meanwhile, which gives whether a membership had changed by then.
QCoro::Task<bool> applyGroupAssignment(QPointer<OracleMirroredGroupRepository> groups,
                                       QPointer<BackendOracleWatchlistRepository> watchlist,
                                       QString companyNumber, QString companyName, QList<Group> shown,
                                       QSet<QString> ticked);

}  // namespace kelvanto
