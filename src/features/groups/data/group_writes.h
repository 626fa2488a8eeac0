#pragma once

#include "features/groups/data/group.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace kelvanto {

class OracleMirroredGroupRepository;

// The group writes as screens hand them to the write runner.

// Creates the group `name` and keeps it in `made`.
QCoro::Task<void> createGroupInto(QPointer<OracleMirroredGroupRepository> groups, QString name,
                                  std::shared_ptr<std::optional<Group>> made);

// The read again after a group write went unanswered: the store's stream shows the groups as the
// cloud holds them once it has read them.
QCoro::Task<bool> groupsReadAgain(QPointer<OracleMirroredGroupRepository> groups);

}  // namespace kelvanto
