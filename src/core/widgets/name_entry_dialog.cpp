/*
 * Builds a one-field text prompt and runs it as a coroutine. askName() first consults the shared
 * next-answer hook and builds a dialog only when nothing is queued; it then opens the dialog,
 * suspends until it ends and reads the stored answer. confirm() stores the text before accepting,
 * so a cancelled dialog leaves the answer unset. The queued path applies the same trimming rule as
 * confirm(), so the two have to change together.
 */
#include "core/widgets/name_entry_dialog.h"

#include "core/util/mnemonic.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

NameEntryDialog::NameEntryDialog(NameEntryTexts texts, QWidget* parent)
    : QDialog(parent), m_requireName(texts.requireName) {
    using velmora::TextStyle;
    setObjectName(texts.dialogName);
    setWindowTitle(texts.title);
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(8);
    col->addWidget(velmora::makeLabel(texts.title, TextStyle::titleLarge, "onSurface", this));
    if (!texts.note.isEmpty()) {
        QLabel* note = velmora::makeLabel(texts.note, TextStyle::bodySmall, "onSurfaceVariant", this);
        note->setObjectName(QStringLiteral("nameEntryNote"));
        note->setWordWrap(true);
        col->addWidget(note);
    }
    col->addSpacing(8);
    auto* label = velmora::makeLabel(texts.fieldLabel, TextStyle::labelMedium, "onSurfaceVariant", this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(texts.fieldName);
    m_name->setPlaceholderText(texts.hint.isEmpty() ? texts.fieldLabel : texts.hint);
    m_name->setMaxLength(200);
    m_name->setText(texts.startText);
    label->setBuddy(m_name);
    col->addWidget(label);
    col->addWidget(m_name);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    auto* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(texts.cancelName);
    // Its label is plain text: "Create & add" shows its ampersand rather than underlining a key.
    m_confirm = velmora::makeButton(texts.confirmLabel, velmora::ButtonKind::filled, {}, this);
    m_confirm->setObjectName(texts.confirmName);
    // QDialog lets Enter press an auto-default button, which here could be Cancel. With both flags
    // off, Enter in the field acts through returnPressed alone.
    for (QPushButton* b : {cancel, m_confirm}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(m_confirm);
    col->addSpacing(12);
    col->addLayout(row);

    if (m_requireName) {
        // The start text was set before textChanged is connected, so the button's first state is
        // worked out here. A start text of two spaces trims to nothing and leaves it off.
        m_confirm->setEnabled(!texts.startText.trimmed().isEmpty());
        connect(m_name, &QLineEdit::textChanged, this,
                [this](const QString& text) { m_confirm->setEnabled(!text.trimmed().isEmpty()); });
    }
    connect(m_name, &QLineEdit::returnPressed, this, &NameEntryDialog::confirm);
    connect(m_confirm, &QPushButton::clicked, this, &NameEntryDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_name->setFocus();
}

// Enter arrives here even while the button is disabled, so the required case tests for a blank
// name again. There "  Ann " becomes "Ann"; otherwise the text is kept exactly, and an empty
// string is an answer distinct from cancelling.
void NameEntryDialog::confirm() {
    if (!m_requireName) {
        m_answer = m_name->text();
        accept();
        return;
    }
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) return;  // nothing to confirm: the dialog stays open
    m_answer = name;
    accept();
}

QCoro::Task<std::optional<QString>> askName(QWidget* parent, NameEntryTexts texts) {
    velmora::DialogAnswers::noteAsked(texts.title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        if (!texts.requireName) co_return queued->toString();
        const QString name = queued->toString().trimmed();
        co_return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    // The guarded pointer turns null if the dialog is destroyed during the wait, for example along
    // with its parent, and the result then reads as cancelled.
    QPointer<NameEntryDialog> dialog = new NameEntryDialog(std::move(texts), parent);
    dialog->open();
    dialog->nameField()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    // The answer is copied out first. Deletion is left to the event loop because the coroutine may
    // be resumed from within one of the dialog's own signals.
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_name_entry_dialog.cpp"
