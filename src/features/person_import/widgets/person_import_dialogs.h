#pragma once

#include "features/person_import/master_contacts_controller.h"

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

}  // namespace kelvanto
