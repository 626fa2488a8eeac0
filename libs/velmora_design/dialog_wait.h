#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QPointer>

#include <memory>

namespace velmora {

// Waits until `dialog` finishes and gives its result. A dialog destroyed before it finished (its
// window closed under it) gives QDialog::Rejected, so the waiter never hangs: the wait resumes
// through a relay of its own, which deleting the dialog cannot take with it.
QCoro::Task<int> dialogResult(QDialog* dialog);

// Opens `dialog` and waits until it finishes; then whether `outcome` held for it as it finished
// (read before the dialog goes, so a dialog deleted on close still answers).
template <class Dialog>
QCoro::Task<bool> openForOutcome(QPointer<Dialog> dialog, bool (Dialog::*outcome)() const) {
    auto held = std::make_shared<bool>(false);
    QObject::connect(dialog.data(), &QDialog::finished, dialog.data(),
                     [held, d = dialog.data(), outcome] { *held = (d->*outcome)(); });
    dialog->open();
    co_await dialogResult(dialog.data());
    co_return *held;
}

}  // namespace velmora
