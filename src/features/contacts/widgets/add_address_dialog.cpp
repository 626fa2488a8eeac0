/*
 * Asks for one more e-mail address and hands the text back through a coroutine. The dialog stores
 * its answer just before accepting, and askNewAddress reads it once the wait is over, so an unset
 * answer means it was cancelled. Queued answers are taken first and skip the widget altogether.
 */
#include "features/contacts/widgets/add_address_dialog.h"

#include "features/company/widgets/contact_dialog_parts.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;

const QString AddAddressDialog::title = u"Add another address"_s;

AddAddressDialog::AddAddressDialog(QWidget* parent, const QString& personName) : QDialog(parent) {
    QVBoxLayout* col = beginContactDialog(this, u"addAddressDialog"_s, title,
                                          u"Record another email address for "_s + personName +
                                              u". Their history, scores and unsubscribes will cover both."_s);
    m_field = addLabelledField(this, col, u"New email address"_s, u"newAddressField"_s,
                               u"e.g. jane.smith@new-employer.co.uk"_s);
    m_field->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    QHBoxLayout* row = addButtonRow(col);
    m_cancel = velmora::makeButton(u"Cancel"_s, velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(u"addAddressCancel"_s);
    row->addWidget(m_cancel);
    m_add = velmora::makeButton(u"Add"_s, velmora::ButtonKind::filled, {}, this);
    m_add->setObjectName(u"addAddressConfirm"_s);
    row->addWidget(m_add);
    finishButtonRow(this);

    // Enter and the Add button share this step. The answer has to be set before accept(), which
    // ends the wait in askNewAddress. An empty field gives an empty text, which is still an answer
    // and differs from none.
    const auto confirm = [this] {
        m_answer = m_field->text().trimmed();
        accept();
    };
    connect(m_field, &QLineEdit::returnPressed, this, confirm);
    connect(m_add, &QPushButton::clicked, this, confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_field->setFocus();
}

QCoro::Task<std::optional<QString>> askNewAddress(QWidget* parent, QString personName, QString start) {
    velmora::DialogAnswers::noteAsked(AddAddressDialog::title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        // Only a string counts as typed text; a queued bool, for example, comes back as none, just
        // as Cancel does.
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        co_return queued->toString().trimmed();
    }
    // Held weakly because the parent may delete the dialog during the wait; the answer is then
    // none and there is nothing left to delete.
    QPointer<AddAddressDialog> dialog = new AddAddressDialog(parent, personName);
    dialog->field()->setText(start);
    dialog->open();
    dialog->field()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    // Deleted through the event loop, as this coroutine may have been resumed from inside one of
    // the dialog's own signals.
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_add_address_dialog.cpp"
