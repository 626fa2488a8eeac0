#include "features/groups/new_group_dialog.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QCoro/QCoroSignal>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {
const QString dialogTitle = QStringLiteral("New group");
}

NewGroupDialog::NewGroupDialog(QWidget* parent) : QDialog(parent) {
    using velmora::TextStyle;
    setObjectName(QStringLiteral("newGroupDialog"));
    setWindowTitle(dialogTitle);
    setMinimumWidth(380);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(8);
    col->addWidget(velmora::makeLabel(dialogTitle, TextStyle::titleLarge, "onSurface", this));
    col->addSpacing(8);
    auto* label =
        velmora::makeLabel(QStringLiteral("Group name"), TextStyle::labelMedium, "onSurfaceVariant", this);
    m_name = new QLineEdit(this);
    m_name->setObjectName(QStringLiteral("groupNameField"));
    m_name->setPlaceholderText(QStringLiteral("Group name"));
    m_name->setMaxLength(200);
    label->setBuddy(m_name);
    col->addWidget(label);
    col->addWidget(m_name);

    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    auto* cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    cancel->setObjectName(QStringLiteral("newGroupCancel"));
    m_create = velmora::makeButton(QStringLiteral("Create"), velmora::ButtonKind::filled, {}, this);
    m_create->setObjectName(QStringLiteral("newGroupCreate"));
    m_create->setEnabled(false);
    for (QPushButton* b : {cancel, m_create}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    row->addWidget(cancel);
    row->addWidget(m_create);
    col->addSpacing(12);
    col->addLayout(row);

    connect(m_name, &QLineEdit::textChanged, this,
            [this](const QString& text) { m_create->setEnabled(!text.trimmed().isEmpty()); });
    connect(m_name, &QLineEdit::returnPressed, this, &NewGroupDialog::confirm);
    connect(m_create, &QPushButton::clicked, this, &NewGroupDialog::confirm);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_name->setFocus();
}

void NewGroupDialog::confirm() {
    const QString name = m_name->text().trimmed();
    if (name.isEmpty()) return;  // nothing to create: the dialog stays open
    m_answer = name;
    accept();
}

QCoro::Task<std::optional<QString>> askNewGroupName(QWidget* parent) {
    velmora::DialogAnswers::noteAsked(dialogTitle);
    if (std::optional<QVariant> queued = velmora::DialogAnswers::takeNextAnswer()) {
        if (queued->typeId() != QMetaType::QString) co_return std::nullopt;
        const QString name = queued->toString().trimmed();
        co_return name.isEmpty() ? std::nullopt : std::optional<QString>(name);
    }
    QPointer<NewGroupDialog> dialog = new NewGroupDialog(parent);
    dialog->open();
    dialog->nameField()->setFocus();
    co_await velmora::dialogResult(dialog.data());
    std::optional<QString> answer = dialog ? dialog->answer() : std::nullopt;
    if (dialog) dialog->deleteLater();
    co_return answer;
}

}  // namespace kelvanto

#include "moc_new_group_dialog.cpp"
