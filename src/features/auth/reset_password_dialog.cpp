/*
 * Builds the prompt for a password-reset address and wraps it in a coroutine that callers can
 * await. The send button and Enter both end in send(), which stores the text before closing the
 * dialog; closing it another way leaves the choice unset. askForResetEmail() creates the dialog,
 * waits for it, reads the choice and then deletes it. Nothing here checks that the text looks like
 * an address, so the caller has to.
 */
#include "features/auth/reset_password_dialog.h"

#include "features/auth/widgets/auth_text_field.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

ResetPasswordDialog::ResetPasswordDialog(const QString& email, QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("resetPasswordDialog"));
    setWindowTitle(title());
    setMinimumWidth(420);
    setMaximumWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(16);
    auto* heading = velmora::makeLabel(title(), velmora::TextStyle::titleLarge, "onSurface", this);
    heading->setObjectName(QStringLiteral("resetTitle"));
    auto* message = velmora::makeLabel(
        QStringLiteral("Enter your account email and we’ll send you a link to reset your password."),
        velmora::TextStyle::bodyMedium, "onSurfaceVariant", this);
    message->setObjectName(QStringLiteral("resetMessage"));
    message->setWordWrap(true);

    m_email = new AuthTextField(QStringLiteral("resetEmailField"), QStringLiteral("Email"),
                                QStringLiteral("email"), this);
    m_email->edit()->setInputMethodHints(Qt::ImhEmailCharactersOnly | Qt::ImhNoAutoUppercase |
                                         Qt::ImhNoPredictiveText);
    m_email->setText(email);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("resetCancelButton"));
    m_send = velmora::makeButton(QStringLiteral("Send reset link"), velmora::ButtonKind::filled, {}, this);
    m_send->setObjectName(QStringLiteral("resetSendButton"));
    // Push buttons in a QDialog are auto-default, so Enter could click one of them. With that off,
    // Enter in the field reaches send() through returnPressed alone.
    for (QPushButton* b : {m_cancel, m_send}) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_send);

    column->addWidget(heading);
    column->addWidget(message);
    column->addWidget(m_email);
    column->addSpacing(4);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_send, &QPushButton::clicked, this, &ResetPasswordDialog::send);
    connect(m_email->edit(), &QLineEdit::returnPressed, this, &ResetPasswordDialog::send);
    m_email->edit()->setFocus();
}

ResetPasswordDialog::~ResetPasswordDialog() = default;

void ResetPasswordDialog::send() {
    // Stored before accept(), because closing the dialog lets the waiting coroutine go on to read
    // chosenEmail(). An empty field still gives a value, an empty string, which differs from the
    // missing value of a cancelled dialog.
    m_chosen = m_email->text().trimmed();
    accept();
}

QCoro::Task<std::optional<QString>> askForResetEmail(QWidget* parent, QString email) {
    velmora::DialogAnswers::noteAsked(ResetPasswordDialog::title());
    if (const std::optional<QVariant> answer = velmora::DialogAnswers::takeNextAnswer()) {
        if (!answer->isValid() || answer->isNull()) co_return std::nullopt;
        co_return answer->toString().trimmed();
    }
    QPointer<ResetPasswordDialog> dialog = new ResetPasswordDialog(email, parent);
    dialog->open();
    co_await velmora::dialogResult(dialog.data());
    // Destroying the parent during the wait deletes the dialog too. The QPointer then reads null,
    // and that counts as a cancel.
    if (!dialog) co_return std::nullopt;
    const std::optional<QString> chosen = dialog->chosenEmail();
    // Deletion is left to the event loop, since this coroutine may be resumed from within one of
    // the dialog's own signals.
    dialog->deleteLater();
    co_return chosen;
}

}  // namespace kelvanto

#include "moc_reset_password_dialog.cpp"
