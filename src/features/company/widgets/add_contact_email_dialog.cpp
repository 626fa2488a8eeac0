#include "features/company/widgets/add_contact_email_dialog.h"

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
    setObjectName(QStringLiteral("addContactEmailDialog"));
    setWindowTitle(title);
    setMinimumWidth(420);
    setMaximumWidth(560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(12);
    col->addWidget(velmora::makeLabel(title, TextStyle::titleLarge, "onSurface", this));
    auto* text = velmora::makeLabel(
        QStringLiteral(
            "Add a contact email yourself. It’s kept even if you look up contacts with Hunter later."),
        TextStyle::bodyMedium, "onSurfaceVariant", this);
    text->setWordWrap(true);
    col->addWidget(text);

    const auto field = [this, col](const QString& labelText, const QString& name, const QString& hint) {
        auto* label = velmora::makeLabel(labelText, TextStyle::labelMedium, "onSurfaceVariant", this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(name);
        edit->setPlaceholderText(hint);
        label->setBuddy(edit);
        auto* fieldCol = new QVBoxLayout();
        fieldCol->setSpacing(4);
        fieldCol->addWidget(label);
        fieldCol->addWidget(edit);
        col->addLayout(fieldCol);
        return edit;
    };
    m_email = field(QStringLiteral("Email"), QStringLiteral("emailField"),
                    QStringLiteral("e.g. jane.smith@acme.co.uk"));
    m_email->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase);
    m_name = field(QStringLiteral("Name (optional)"), QStringLiteral("nameField"), {});
    m_position = field(QStringLiteral("Position (optional)"), QStringLiteral("positionField"), {});

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("addEmailCancel"));
    m_add = velmora::makeButton(QStringLiteral("Add"), velmora::ButtonKind::filled, {}, this);
    m_add->setObjectName(QStringLiteral("addEmailConfirm"));
    for (QPushButton* b : {m_cancel, m_add}) {
        b->setAutoDefault(false);
        b->setDefault(false);
        row->addWidget(b);
    }
    col->addSpacing(4);
    col->addLayout(row);

    connect(m_email, &QLineEdit::returnPressed, this, &AddContactEmailDialog::confirm);
    connect(m_add, &QPushButton::clicked, this, &AddContactEmailDialog::confirm);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_email->setFocus();
}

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
        co_return ManualEmailEntry{typed.value(0).trimmed(), typed.value(1).trimmed(),
                                   typed.value(2).trimmed()};
    }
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
