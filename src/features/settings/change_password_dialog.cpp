/*
 * Asks for the current password and a new one typed twice, then has the sign-in service make the
 * change. submit checks the fields and starts runChange as a detached task; runChange describes
 * the write as a set of steps and lets runWrite carry them out. m_busy ties the parts together:
 * while it is set, neither a second submit nor a close gets through. Because the dialog deletes
 * itself on closing, code that resumes after a wait first checks a guarded pointer to it.
 */
#include "features/settings/change_password_dialog.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/widgets/write_runner.h"
#include "features/auth/widgets/auth_text_field.h"
#include "features/auth/widgets/button_busy_ring.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelvanto {

namespace {
// The message in validate spells out the same number, so the two must change together.
constexpr int kMinimumLength = 6;
}  // namespace

ChangePasswordDialog::ChangePasswordDialog(AuthService& auth, QWidget* parent)
    : QDialog(parent), m_auth(auth) {
    setObjectName(QStringLiteral("changePasswordDialog"));
    setWindowTitle(title());
    // Closing leads to deletion, so whoever keeps a pointer to the dialog needs one that clears
    // itself, such as QPointer.
    setAttribute(Qt::WA_DeleteOnClose);
    setMinimumWidth(420);
    setMaximumWidth(560);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 18);
    column->setSpacing(14);
    auto* heading = velmora::makeLabel(title(), velmora::TextStyle::titleLarge, "onSurface", this);
    heading->setObjectName(QStringLiteral("changePasswordTitle"));
    column->addWidget(heading);

    m_current = new AuthTextField(QStringLiteral("currentPasswordField"), QStringLiteral("Current password"),
                                  QStringLiteral("lock_outline"), this);
    m_new = new AuthTextField(QStringLiteral("newPasswordField"), QStringLiteral("New password"),
                              QStringLiteral("lock"), this);
    m_confirm = new AuthTextField(QStringLiteral("confirmPasswordField"),
                                  QStringLiteral("Confirm new password"), QStringLiteral("lock"), this);
    for (AuthTextField* f : {m_current, m_new, m_confirm}) {
        f->edit()->setEchoMode(QLineEdit::Password);
        f->edit()->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhNoPredictiveText | Qt::ImhNoAutoUppercase |
                                       Qt::ImhSensitiveData);
        column->addWidget(f);
    }
    m_showAction = m_new->addTrailingAction(QStringLiteral("visibility"), QStringLiteral("Show"));
    m_showAction->setObjectName(QStringLiteral("showPasswordsAction"));

    m_error = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "error", this);
    m_error->setObjectName(QStringLiteral("changePasswordError"));
    m_error->setWordWrap(true);
    m_error->hide();
    reserveErrorLines(m_error, 2);
    column->addWidget(m_error);

    auto* buttons = new QHBoxLayout();
    buttons->setSpacing(8);
    buttons->addStretch();
    m_cancel = velmora::makeButton(QStringLiteral("Cancel"), velmora::ButtonKind::text, {}, this);
    m_cancel->setObjectName(QStringLiteral("changePasswordCancelButton"));
    m_submit = velmora::makeButton(title(), velmora::ButtonKind::filled, {}, this);
    m_submit->setObjectName(QStringLiteral("changePasswordSubmitButton"));
    for (QPushButton* b : {m_cancel, m_submit}) {
        // Enter submits only from the confirmation field, never through a default button.
        b->setAutoDefault(false);
        b->setDefault(false);
    }
    m_ring = new ButtonBusyRing(m_submit, ButtonBusyRing::Placement::label, 18);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_submit);
    column->addSpacing(4);
    column->addLayout(buttons);

    connect(m_showAction, &QAction::triggered, this, [this] { setPasswordsShown(!m_shown); });
    connect(m_cancel, &QPushButton::clicked, this, &ChangePasswordDialog::reject);
    connect(m_submit, &QPushButton::clicked, this, &ChangePasswordDialog::submit);
    // Enter in the other two fields does nothing, since neither button is a default button.
    connect(m_confirm->edit(), &QLineEdit::returnPressed, this, &ChangePasswordDialog::submit);
    m_current->edit()->setFocus();
}

QString ChangePasswordDialog::errorText() const {
    // isHidden looks at the label's own state. isVisible would also be false while the dialog
    // itself is not on screen, and a set error would then read as empty.
    return m_error->isHidden() ? QString() : m_error->text();
}

void ChangePasswordDialog::setErrorText(const QString& text) {
    m_error->setText(text);
    m_error->setVisible(!text.isEmpty());
}

// Switches all three fields together. The icon and tooltip name what the next press will do, not
// the present state.
void ChangePasswordDialog::setPasswordsShown(bool shown) {
    m_shown = shown;
    for (AuthTextField* f : {m_current, m_new, m_confirm})
        f->edit()->setEchoMode(shown ? QLineEdit::Normal : QLineEdit::Password);
    m_showAction->setIcon(
        velmora::icon(shown ? QStringLiteral("visibility_off") : QStringLiteral("visibility"),
                      velmora::ColorRole::onSurfaceVariant));
    m_showAction->setToolTip(shown ? QStringLiteral("Hide") : QStringLiteral("Show"));
}

// Sets or clears the error of each field on every call, so all problems show at once and old
// messages disappear. With everything left empty, the first two fields complain but the
// confirmation does not, because it equals the empty new password.
bool ChangePasswordDialog::validate() {
    const QString current = m_current->text();
    const QString next = m_new->text();
    m_current->setErrorText(current.isEmpty() ? QStringLiteral("Enter your current password") : QString());
    // A new password of 5 characters fails and one of 6 passes. size() counts UTF-16 units, so a
    // character outside the basic plane counts as two.
    m_new->setErrorText(next.size() < kMinimumLength ? QStringLiteral("At least 6 characters") : QString());
    m_confirm->setErrorText(m_confirm->text() != next ? QStringLiteral("Passwords don’t match") : QString());
    return m_current->errorText().isEmpty() && m_new->errorText().isEmpty() &&
           m_confirm->errorText().isEmpty();
}

void ChangePasswordDialog::setBusy(bool busy) {
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_submit->setEnabled(!busy);
    m_ring->setRunning(busy);
}

void ChangePasswordDialog::submit() {
    // Disabling the button is not enough: the confirmation field stays enabled during a change,
    // and Enter there arrives here too.
    if (m_busy) return;
    if (!validate()) return;
    // Passwords go exactly as typed: spaces at either end are part of them.
    spawn(runChange(m_current->text(), m_new->text()), QStringLiteral("Settings.changePassword"));
}

// Cancel, Escape and the window's close button all end up here, so this one check holds the dialog
// open for all of them. A successful change closes through accept instead and is not held back.
void ChangePasswordDialog::reject() {
    if (m_busy) return;
    QDialog::reject();
}

namespace {

// A free function rather than a coroutine lambda: its parameters are copied into the coroutine's
// own frame and stay valid across the wait, whereas a lambda's captures live no longer than the
// lambda.
QCoro::Task<void> sendPasswordChange(QPointer<AuthService> auth, QString currentPassword,
                                     QString newPassword) {
    // Thrown inside a coroutine, this becomes a failed task, so the caller meets it when awaiting,
    // just like a failure of the service.
    if (!auth) throw std::runtime_error("The program is closing.");
    co_await auth->changePassword(currentPassword, newPassword);
}

}  // namespace

// The passwords are taken by value because the coroutine outlives the call in submit that passed
// them.
QCoro::Task<void> ChangePasswordDialog::runChange(QString currentPassword, QString newPassword) {
    QPointer<ChangePasswordDialog> self(this);
    QPointer<AuthService> auth(&m_auth);
    WriteSteps steps;
    steps.show = [this] {
        setBusy(true);
        setErrorText(QString());
    };
    // It goes to the sign-in service, not the backend.
    steps.send = [auth, currentPassword, newPassword](WriteTicket) {
        return sendPasswordChange(auth, currentPassword, newPassword);
    };
    steps.onDone = [this] {
        // Has to come before accept, so that the dialog is no longer marked busy when it closes.
        setBusy(false);
        // The message belongs to the window underneath, which outlives this dialog.
        QPointer<QWidget> host = parentWidget();
        accept();  // deleted later, so still here for the signal below
        if (host) velmora::showSnack(host, QStringLiteral("Password changed."));
    };
    steps.words.couldnt = QStringLiteral("Couldn’t change the password");
    steps.words.what = QStringLiteral("the password");
    steps.words.done = QStringLiteral("changed");
    // What came of it stays in the dialog, with everything typed kept.
    SayText say = [self](const QString& text) {
        if (self) self->setErrorText(text);
    };
    co_await runWrite(this, std::move(say), std::move(steps));
    // The dialog may have been deleted during the wait, and then no member may be touched.
    if (!self) co_return;
    // onDone has already cleared the busy state after a success; this call covers a change that
    // ended without it, so that the user can correct the fields and try again.
    setBusy(false);
    emit changeSettled();
}

}  // namespace kelvanto

#include "moc_change_password_dialog.cpp"
