#include "velmora_design/dialogs.h"

#include "velmora_design/dialog_wait.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QQueue>
#include <QVBoxLayout>

namespace velmora {

namespace {
QQueue<QVariant>& answers() {
    static QQueue<QVariant> q;
    return q;
}
QString& lastAsked() {
    static QString s;
    return s;
}
}  // namespace

void DialogAnswers::setNextAnswer(const QVariant& answer) {
    answers().enqueue(answer);
}

std::optional<QVariant> DialogAnswers::takeNextAnswer() {
    if (answers().isEmpty()) return std::nullopt;
    return answers().dequeue();
}

void DialogAnswers::clear() {
    answers().clear();
    lastAsked().clear();
}

QString DialogAnswers::lastTitle() {
    return lastAsked();
}

void DialogAnswers::noteAsked(const QString& title) {
    lastAsked() = title;
}

ConfirmDialog::ConfirmDialog(QWidget* parent, const ConfirmRequest& request) : QDialog(parent) {
    setObjectName(QStringLiteral("velmoraConfirmDialog"));
    setWindowTitle(request.title);
    setMinimumWidth(400);
    setMaximumWidth(560);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(16);
    auto* title = makeLabel(request.title, TextStyle::titleLarge, "onSurface", this);
    title->setObjectName(QStringLiteral("confirmTitle"));
    title->setWordWrap(true);
    col->addWidget(title);
    if (!request.emphasis.isEmpty()) {
        auto* emphasis = makeLabel(request.emphasis, TextStyle::bodyMedium, "onSurface", this);
        emphasis->setObjectName(QStringLiteral("confirmEmphasis"));
        emphasis->setStyleSheet(QStringLiteral("font-weight: 700;"));
        emphasis->setWordWrap(true);
        col->addWidget(emphasis);
    }
    if (!request.message.isEmpty()) {
        auto* message = makeLabel(request.message, TextStyle::bodyMedium, "onSurfaceVariant", this);
        message->setObjectName(QStringLiteral("confirmMessage"));
        message->setWordWrap(true);
        col->addWidget(message);
    }
    if (!request.note.isEmpty()) {
        auto* note = makeLabel(request.note, TextStyle::bodySmall, "onSurfaceVariant", this);
        note->setObjectName(QStringLiteral("confirmNote"));
        note->setWordWrap(true);
        col->addWidget(note);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    m_cancel = makeButton(request.cancelLabel, ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("confirmCancel"));
    m_confirm = makeButton(request.confirmLabel,
                           request.destructive ? ButtonKind::danger : ButtonKind::filled, request.confirmIcon, this);
    m_confirm->setObjectName(QStringLiteral("confirmAccept"));
    for (QPushButton* b : {m_cancel, m_confirm}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    row->addWidget(m_cancel);
    row->addWidget(m_confirm);
    col->addSpacing(4);
    col->addLayout(row);
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        m_confirmed = true;
        accept();
    });
    (request.destructive ? m_cancel : m_confirm)->setFocus();
}

QCoro::Task<bool> confirm(QWidget* parent, ConfirmRequest request) {
    DialogAnswers::noteAsked(request.title);
    if (auto answer = DialogAnswers::takeNextAnswer()) co_return answer->toBool();
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(parent, request);
    dialog->open();
    co_await dialogResult(dialog.data());
    const bool yes = dialog && dialog->confirmed();
    if (dialog) dialog->deleteLater();
    co_return yes;
}

}  // namespace velmora

#include "moc_dialogs.cpp"
