/*
 * Builds modal questions and wraps them in coroutines that open the dialog, wait for its end and
 * read the answer from it. Both wrappers first consult a shared queue of prepared answers, in
 * which case no dialog is created. Dialogs store the pressed choice before closing, so dismissing
 * one leaves the negative or empty default.
 */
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
// Shared by the whole process and created on first use. Answers left over go to later questions,
// so clear() is needed between independent runs.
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

// Answers leave in the order they were queued: after true and then "Replace", the first question
// gets true and the second "Replace".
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

namespace {

// The frame every question dialog shares: its width, margins and title.
QVBoxLayout* questionFrame(QDialog* dialog, const QString& title) {
    // The title appears twice, on the window and as a wrapping heading. Width stays between 400
    // and 560, so long texts grow in height instead.
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(400);
    dialog->setMaximumWidth(560);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(16);
    auto* heading = makeLabel(title, TextStyle::titleLarge, "onSurface", dialog);
    heading->setObjectName(QStringLiteral("confirmTitle"));
    heading->setWordWrap(true);
    col->addWidget(heading);
    return col;
}

QLabel* questionMessage(QDialog* dialog, const QString& text) {
    QLabel* message = makeLabel(text, TextStyle::bodyMedium, "onSurfaceVariant", dialog);
    message->setObjectName(QStringLiteral("confirmMessage"));
    message->setWordWrap(true);
    return message;
}

}  // namespace

// Stacks title, emphasis, message, note and buttons, leaving out empty texts so they take no room.
// Focus starts on the cancelling button when the request is destructive, otherwise on the
// confirming one.
ConfirmDialog::ConfirmDialog(QWidget* parent, const ConfirmRequest& request) : QDialog(parent) {
    setObjectName(QStringLiteral("velmoraConfirmDialog"));
    QVBoxLayout* col = questionFrame(this, request.title);
    if (!request.emphasis.isEmpty()) {
        auto* emphasis = makeLabel(request.emphasis, TextStyle::bodyMedium, "onSurface", this);
        emphasis->setObjectName(QStringLiteral("confirmEmphasis"));
        emphasis->setStyleSheet(QStringLiteral("font-weight: 700;"));
        emphasis->setWordWrap(true);
        col->addWidget(emphasis);
    }
    if (!request.message.isEmpty()) col->addWidget(questionMessage(this, request.message));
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
    // With both flags off, QDialog has no default button to press when Enter arrives from
    // elsewhere in the dialog.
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
        // Set before accept(), because that emits finished, which wakes the waiter that reads this
        // flag.
        m_confirmed = true;
        accept();
    });
    (request.destructive ? m_cancel : m_confirm)->setFocus();
}

QCoro::Task<bool> confirm(QWidget* parent, ConfirmRequest request) {
    // Noted before the queue is consulted, so lastTitle() also reports a question that was
    // answered without a dialog.
    DialogAnswers::noteAsked(request.title);
    if (auto answer = DialogAnswers::takeNextAnswer()) co_return answer->toBool();
    QPointer<ConfirmDialog> dialog = new ConfirmDialog(parent, request);
    dialog->open();
    co_await dialogResult(dialog.data());
    // The parent may have deleted the dialog during the wait; the QPointer is then null and the
    // answer is no.
    const bool yes = dialog && dialog->confirmed();
    // Deletion is deferred because this coroutine may be running inside the dialog's own finished
    // signal.
    if (dialog) dialog->deleteLater();
    co_return yes;
}

// Creates one button per action, left to right. An empty action list gives no buttons, so the
// dialog can then only be dismissed.
ChoiceDialog::ChoiceDialog(QWidget* parent, const ChoiceRequest& request) : QDialog(parent) {
    setObjectName(QStringLiteral("velmoraChoiceDialog"));
    QVBoxLayout* col = questionFrame(this, request.title);
    if (!request.message.isEmpty()) col->addWidget(questionMessage(this, request.message));
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    row->addStretch();
    for (qsizetype i = 0; i < request.actions.size(); ++i) {
        const QString action = request.actions.at(i);
        // With three actions, index 2 is the main one: it is drawn filled and takes the focus.
        const bool main = i == request.actions.size() - 1;
        QPushButton* b = makeButton(action, main ? ButtonKind::filled : ButtonKind::text, {}, this);
        b->setAutoDefault(false);
        b->setDefault(false);
        // The action's text is captured by value, since the request need not outlive the
        // constructor.
        connect(b, &QPushButton::clicked, this, [this, action] {
            m_chosen = action;
            accept();
        });
        row->addWidget(b);
        // Both lists grow together, so an index in one is valid in the other; button() relies on
        // this.
        m_actions.append(action);
        m_buttons.append(b);
        if (main) b->setFocus();
    }
    col->addSpacing(4);
    col->addLayout(row);
}

QPushButton* ChoiceDialog::button(const QString& action) const {
    // Among equal labels this finds the first, and chosen() cannot tell them apart either.
    const qsizetype at = m_actions.indexOf(action);
    return at < 0 ? nullptr : m_buttons.at(at);
}

// Runs the same steps as confirm() but completes with a text. A caller should treat an empty text
// as dismissal and avoid empty action labels, which would look the same.
QCoro::Task<QString> choose(QWidget* parent, ChoiceRequest request) {
    DialogAnswers::noteAsked(request.title);
    if (auto answer = DialogAnswers::takeNextAnswer()) co_return answer->toString();
    QPointer<ChoiceDialog> dialog = new ChoiceDialog(parent, request);
    dialog->open();
    co_await dialogResult(dialog.data());
    // Copied out before the dialog is released; a dialog already deleted counts as dismissed.
    const QString chosen = dialog ? dialog->chosen() : QString();
    if (dialog) dialog->deleteLater();
    co_return chosen;
}

}  // namespace velmora

#include "moc_dialogs.cpp"
