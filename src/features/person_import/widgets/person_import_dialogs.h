#pragma once

#include "features/person_import/global_contacts/master_contacts_controller.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

// The reason dialog of "Never email": none when cancelled or dismissed, else the reason as typed.
// The next-answer hook (velmora::DialogAnswers) answers first: a text is the reason, anything
// else cancels.
QCoro::Task<std::optional<QString>> askSuppressReason(QWidget* parent, QString title);

// The quick import's list sheet: "No list — just attach + watch", "New list…" and the lists.
// None when it is dismissed or the lists cannot be read (said in a message).
QCoro::Task<std::optional<QuickImportListChoice>> pickQuickImportList(QWidget* parent,
                                                                      QPointer<ContactListsRepository> lists,
                                                                      qint64 matched);

// The batch wizard's question before undoing a domain's match with `name`. When accepting added
// the company to the watch list: "Keep watching" gives false, "Stop watching" true; else "Undo
// match" gives false. None when cancelled or dismissed. The next-answer hook answers first: a bool
// is the button's answer (false is "Cancel" in the second form), anything else dismisses.
QCoro::Task<std::optional<bool>> askUndoMatch(QWidget* parent, QString domain, QString name, bool watchAdded);

}  // namespace kelvanto
