#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

// Asks for the name of a new group: title "New group", one field "Group name", "Cancel" and
// "Create", which stays off until a name is typed; Enter confirms like "Create". Gives the trimmed
// name, or none when it was cancelled or left empty. The next-answer hook (velmora::DialogAnswers)
// answers first: a text is the typed name, any other value cancels.
QCoro::Task<std::optional<QString>> askNewGroupName(QWidget* parent);

}  // namespace kelvanto
