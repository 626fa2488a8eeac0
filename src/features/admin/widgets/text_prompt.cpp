#include "features/admin/widgets/text_prompt.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

TextPromptDialog::TextPromptDialog(const TextPromptSpec& spec, QWidget* parent) : QDialog(parent) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("textPrompt"));
    setWindowTitle(spec.title);
    setMinimumWidth(400);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(8);
    auto* title = velmora::makeLabel(spec.title, TextStyle::titleLarge, "onSurface", this);
    title->setWordWrap(true);
    col->addWidget(title);
    if (!spec.message.isEmpty()) {
        auto* message = velmora::makeLabel(spec.message, TextStyle::bodySmall, "onSurfaceVariant", this);
        message->setObjectName(QStringLiteral("promptMessage"));
        message->setWordWrap(true);
        col->addWidget(message);
    }
    col->addSpacing(4);
    col->addWidget(velmora::makeLabel(spec.fieldLabel, TextStyle::labelMedium, "onSurfaceVariant", this));
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("promptField"));
    m_field->setPlaceholderText(spec.fieldLabel);
    m_field->setAccessibleName(spec.fieldLabel);
    m_field->setText(spec.startText);
    if (!spec.fieldIcon.isEmpty())
        m_field->addAction(velmora::icon(spec.fieldIcon), QLineEdit::LeadingPosition);
    col->addWidget(m_field);
    if (spec.maxLength > 0) {
        m_field->setMaxLength(spec.maxLength);
        auto* counter = velmora::makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", this);
        counter->setObjectName(QStringLiteral("promptCounter"));
        counter->setAlignment(Qt::AlignRight);
        const auto count = [counter, field = m_field, max = spec.maxLength] {
            counter->setText(QString::number(field->text().size()) + QStringLiteral(" / ") +
                             QString::number(max));
        };
        connect(m_field, &QLineEdit::textChanged, counter, count);
        count();
        col->addWidget(counter);
    }

    auto* row = new QHBoxLayout();
    row->addStretch();
    auto* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(QStringLiteral("promptCancel"));
    m_confirm = velmora::makeButton(spec.confirmLabel, velmora::ButtonKind::filled, {}, this);
    m_confirm->setObjectName(QStringLiteral("promptConfirm"));
    for (QPushButton* b : {cancel, m_confirm}) b->setAutoDefault(false);
    row->addWidget(cancel);
    row->addWidget(m_confirm);
    col->addSpacing(12);
    col->addLayout(row);

    const auto confirm = [this] {
        m_answer = m_field->text().trimmed();
        accept();
    };
    connect(m_field, &QLineEdit::returnPressed, this, confirm);
    connect(m_confirm, &QPushButton::clicked, this, confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

QCoro::Task<std::optional<QString>> askText(QWidget* parent, TextPromptSpec spec) {
    velmora::DialogAnswers::noteAsked(spec.title);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        co_return queued->toString().trimmed();
    }
    QPointer<TextPromptDialog> dialog = new TextPromptDialog(spec, parent);
    dialog->open();
    dialog->field()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_text_prompt.cpp"
