#include "features/contacts_lists/widgets/new_list_dialog.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
const QString newListTitle = QStringLiteral("New contact list");
}

NewListDialog::NewListDialog(const QString& confirmLabel, QWidget* parent) : QDialog(parent) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("newListDialog"));
    setWindowTitle(newListTitle);
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(8);
    col->addWidget(velmora::makeLabel(newListTitle, TextStyle::titleLarge, "onSurface", this));
    col->addSpacing(8);
    auto* label =
        velmora::makeLabel(QStringLiteral("List name"), TextStyle::labelMedium, "onSurfaceVariant", this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("listNameField"));
    m_name->setPlaceholderText(QStringLiteral("List name"));
    m_name->setMaxLength(200);
    label->setBuddy(m_name);
    col->addWidget(label);
    col->addWidget(m_name);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    auto* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(QStringLiteral("newListCancel"));
    m_confirm = velmora::makeButton(confirmLabel, velmora::ButtonKind::filled, {}, this);
    m_confirm->setObjectName(QStringLiteral("newListConfirm"));
    for (QPushButton* b : {cancel, m_confirm}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(m_confirm);
    col->addSpacing(12);
    col->addLayout(row);

    connect(m_name, &QLineEdit::returnPressed, this, &NewListDialog::confirm);
    connect(m_confirm, &QPushButton::clicked, this, &NewListDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_name->setFocus();
}

void NewListDialog::confirm() {
    m_answer = m_name->text();
    accept();
}

QCoro::Task<std::optional<QString>> askNewListName(QWidget* parent, QString confirmLabel) {
    velmora::DialogAnswers::noteAsked(newListTitle);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        co_return queued->toString();
    }
    QPointer<NewListDialog> dialog = new NewListDialog(confirmLabel, parent);
    dialog->open();
    dialog->nameField()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_new_list_dialog.cpp"
