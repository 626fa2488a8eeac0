/*
 * Passes fixed texts to the shared askName dialog and returns its task unchanged, so the trimming,
 * the cancelling and the empty-name case are all settled there, not here.
 */
#include "features/groups/new_group_dialog.h"

#include "core/widgets/name_entry_dialog.h"

namespace kelvanto {

QCoro::Task<std::optional<QString>> askNewGroupName(QWidget* parent) {
    return askName(parent, NameEntryTexts{QStringLiteral("New group"), QStringLiteral("Group name"),
                                          QStringLiteral("Create"), QStringLiteral("newGroupDialog"),
                                          QStringLiteral("groupNameField"), QStringLiteral("newGroupCancel"),
                                          QStringLiteral("newGroupCreate"), true, QString()});
}

}  // namespace kelvanto
