#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

class QWidget;

namespace kelvanto {

// Asks for the name of a new contact list: title "New contact list", one field "List name" that
// takes the focus, "Cancel" and the confirming button (`confirmLabel`); Enter confirms like the
// button. Gives the typed text as it is, blank or not, or none when it was cancelled. The
// next-answer hook (velmora::DialogAnswers) answers first: a text is the typed name, any other
// value cancels.
QCoro::Task<std::optional<QString>> askNewListName(QWidget* parent, QString confirmLabel, QString start = {});

}  // namespace kelvanto
