/*
 * Turns a dialog's end into an awaitable result, funnelling its finished and destroyed signals
 * into one relay signal.
 */
#include "velmora_design/dialog_wait.h"

#include <QCoro/QCoroSignal>
#include <QDialog>
#include <QPointer>

#include <memory>

namespace velmora {

namespace {

class DialogRelay : public QObject {
    Q_OBJECT
signals:
    void done(int result);
};

}  // namespace

QCoro::Task<int> dialogResult(QDialog* dialog) {
    if (!dialog) co_return QDialog::Rejected;
    const auto relay = std::make_unique<DialogRelay>();
    DialogRelay* r = relay.get();
    QObject::connect(dialog, &QDialog::finished, r, &DialogRelay::done);
    // A destroyed dialog may never emit finished. The relay belongs to the coroutine, so it can
    // still resume the wait.
    QObject::connect(dialog, &QObject::destroyed, r, [r] { emit r->done(QDialog::Rejected); });
    const std::optional<int> result = co_await qCoro(r, &DialogRelay::done);
    co_return result.value_or(int(QDialog::Rejected));
}

}  // namespace velmora

#include "dialog_wait.moc"
