/*
 * Fills in the fixed strings of the new-list prompt and hands them to the shared `askName`, whose
 * task it returns as it is. Only the parent, the confirm label and the starting text differ from
 * one caller to the next.
 */
#include "features/contacts_lists/company_contacts/new_list_dialog.h"

#include "core/widgets/name_entry_dialog.h"

namespace kelvanto {

QCoro::Task<std::optional<QString>> askNewListName(QWidget* parent, QString confirmLabel, QString start) {
    return askName(parent, NameEntryTexts{QStringLiteral("New contact list"), QStringLiteral("List name"),
                                          std::move(confirmLabel), QStringLiteral("newListDialog"),
                                          QStringLiteral("listNameField"), QStringLiteral("newListCancel"),
                                          QStringLiteral("newListConfirm"), false, std::move(start), QString(),
                                          QStringLiteral("e.g. In discussions")});
}

}  // namespace kelvanto
