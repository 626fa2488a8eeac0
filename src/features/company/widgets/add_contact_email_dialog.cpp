/*
 * Asks for a contact e-mail typed by hand and gives back what was entered. askManualEmail() first
 * looks for a queued answer and opens the dialog only when there is none, then waits for it to
 * close. confirm() is what fills in the answer, so a dialog closed without it leaves the answer
 * empty and the caller gets none.
 */
#include "features/company/widgets/add_contact_email_dialog.h"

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

using velmora::TextStyle;

const QString AddContactEmailDialog::title = QStringLiteral("Add an email address");

AddContactEmailDialog::AddContactEmailDialog(QWidget* parent) : QDialog(parent) {
    auto* col = beginContactDialog(
        this, QStringLiteral("addContactEmailDialog"), title,
        QStringLiteral("Add a contact email yourself. It’s kept even if you look up contacts with Hunter later."));
    const auto field = [this, col](const QString& labelText, const QString& name, const QString& hint) {
        return addLabelledField(this, col, labelText, name, hint);
    };
    m_email = field(QStringLiteral("Email"), QStringLiteral("emailField"),
                    QStringLiteral("e.g. jane.smith@acme.co.uk"));
    // These are hints to input methods such as on-screen keyboards; they do not validate the text.
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_name = field(QStringLiteral("Name (optional)"), QStringLiteral("nameField"), {});
    m_position = field(QStringLiteral("Position (optional)"), QStringLiteral("positionField"), {});

    QHBoxLayout* row = addButtonRow(col);
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("addEmailCancel"));
    row->addWidget(m_cancel);
    m_add = velmora::makeButton(QStringLiteral("Add"), velmora::ButtonKind::filled, {}, this);
    m_add->setObjectName(QStringLiteral("addEmailConfirm"));
    row->addWidget(m_add);
    finishButtonRow(this);

    connect(m_email, &QLineEdit::returnPressed, this, &AddContactEmailDialog::confirm);
    connect(m_add, &QPushButton::clicked, this, &AddContactEmailDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_email->setFocus();
}

// The answer has to be stored before accept(), because closing ends the wait in askManualEmail(),
// which then reads it. An empty e-mail field still gives an entry, only with an empty address.
void AddContactEmailDialog::confirm() {
    m_answer =
        ManualEmailEntry{m_email->text().trimmed(), m_name->text().trimmed(), m_position->text().trimmed()};
    accept();
}

QCoro::Task<std::optional<ManualEmailEntry>> askManualEmail(QWidget* parent) {
    velmora::DialogAnswers::noteAsked(AddContactEmailDialog::title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QStringList) co_return std::nullopt;
        const QStringList typed = queued->toStringList();
        // value() gives an empty text for a missing index, so a list of one text fills the e-mail
        // and leaves name and position empty. Texts after the third are ignored.
        co_return ManualEmailEntry{typed.value(0).trimmed(), typed.value(1).trimmed(),
                                   typed.value(2).trimmed()};
    }
    // Guarded because the dialog can be destroyed together with its parent during the wait; the
    // result is then none.
    QPointer<AddContactEmailDialog> dialog = new AddContactEmailDialog(parent);
    dialog->open();
    dialog->emailField()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<ManualEmailEntry> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_add_contact_email_dialog.cpp"
