/*
 * Asks for a free-text reason in a modal dialog and hands the answer to a coroutine. The
 * constructor builds the form from a Request and ties its two buttons to accept and reject; ask
 * opens it, suspends until it closes and then reads the field. An empty string means confirmed
 * without a reason, while nullopt means not confirmed, so callers must keep the two apart.
 */
#include "features/leads/lead_page/lead_reason_dialog.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

LeadReasonDialog::LeadReasonDialog(const Request& request, QWidget* parent) : QDialog(parent) {
    setObjectName(u"leadReasonDialog"_s);
    setWindowTitle(request.title);
    setModal(true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 20, 24, 16);
    col->setSpacing(12);
    auto* title = makeLabel(request.title, TextStyle::titleLarge, nullptr, this);
    title->setWordWrap(true);
    col->addWidget(title);
    for (const QString& p : request.paragraphs) {
        auto* label = makeLabel(p, TextStyle::bodyMedium, nullptr, this);
        label->setWordWrap(true);
        col->addWidget(label);
    }
    auto* fieldLabel = makeLabel(request.fieldLabel, TextStyle::labelMedium, "onSurfaceVariant", this);
    col->addWidget(fieldLabel);
    m_field = new QLineEdit(this);
    m_field->setObjectName(u"reasonField"_s);
    m_field->setPlaceholderText(request.hint.isEmpty() ? request.fieldLabel : request.hint);
    m_field->setAccessibleName(request.fieldLabel);
    col->addWidget(m_field);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    auto* cancel = makeButton(u"Cancel"_s, ButtonKind::text, QString(), this);
    cancel->setObjectName(u"cancelButton"_s);
    m_confirm = makeButton(request.confirmLabel, ButtonKind::filled, request.confirmIcon, this);
    m_confirm->setObjectName(u"confirmButton"_s);
    // As the default button it also answers Enter in the field, even when the field is empty.
    m_confirm->setDefault(true);
    row->addWidget(cancel);
    row->addWidget(m_confirm);
    col->addLayout(row);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, &QDialog::accept);
    setMinimumWidth(420);
    m_field->setFocus();
}

QCoro::Task<std::optional<QString>> LeadReasonDialog::ask(QWidget* parent, Request request) {
    DialogAnswers::noteAsked(request.title);
    // A prepared answer ends the call before a dialog is created.
    if (const auto answer = DialogAnswers::takeNextAnswer()) {
        if (!answer->isValid()) co_return std::nullopt;
        co_return answer->toString();
    }
    // If the parent is destroyed during the wait, it takes the dialog with it. The pointer then
    // turns null, and the question counts as unanswered.
    QPointer<LeadReasonDialog> dialog = new LeadReasonDialog(request, parent);
    dialog->open();
    dialog->m_field->setFocus();
    const int result = co_await dialogResult(dialog.data());
    if (!dialog) co_return std::nullopt;
    const QString text = dialog->m_field->text();
    // Placed ahead of the result check so that a cancelled dialog is disposed of too.
    dialog->deleteLater();
    if (result != QDialog::Accepted) co_return std::nullopt;
    co_return text;
}

}  // namespace kelvanto

#include "moc_lead_reason_dialog.cpp"
