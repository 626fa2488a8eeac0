/*
 * Both writes hold the repository only weakly: when it has gone before a task starts, the create
 * throws, while the reread has nothing to wait for and gives true.
 */
#include "features/groups/data/group_writes.h"

#include "features/groups/data/oracle_mirrored_group_repository.h"

#include <stdexcept>

namespace kelvanto {

QCoro::Task<void> createGroupInto(QPointer<OracleMirroredGroupRepository> groups, QString name,
                                  std::shared_ptr<std::optional<Group>> made) {
    if (!groups) throw std::runtime_error("The groups are not available.");
    *made = co_await groups->createGroup(name);
}

QCoro::Task<bool> groupsReadAgain(QPointer<OracleMirroredGroupRepository> groups) {
    if (groups) co_await groups->whenReady();
    co_return true;
}

}  // namespace kelvanto
