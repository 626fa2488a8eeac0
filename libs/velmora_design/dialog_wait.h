#pragma once

#include <QCoro/QCoroTask>

class QDialog;

namespace velmora {

// Waits until `dialog` finishes and gives its result. A dialog destroyed before it finished (its
// window closed under it) gives QDialog::Rejected, so the waiter never hangs: the wait resumes
// through a relay of its own, which deleting the dialog cannot take with it.
QCoro::Task<int> dialogResult(QDialog* dialog);

}  // namespace velmora
