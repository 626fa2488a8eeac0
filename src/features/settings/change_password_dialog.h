#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

class QAction;
class QLabel;
class QPushButton;

namespace kelvanto {

class AuthService;
class AuthTextField;
class ButtonBusyRing;

// "Change password" for an e-mail-and-password account: the current password, the new one twice.
// The fields are checked only on submit; the change re-authenticates with the current password
// first. On success the dialog closes and the window says "Password changed."; a failure stays in
// the dialog as an error line, with everything typed kept. It deletes itself once closed.
class ChangePasswordDialog : public QDialog {
    Q_OBJECT
public:
    explicit ChangePasswordDialog(AuthService& auth, QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Change password"); }

    AuthTextField* currentField() const { return m_current; }
    AuthTextField* newField() const { return m_new; }
    AuthTextField* confirmField() const { return m_confirm; }
    QPushButton* submitButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QAction* showAction() const { return m_showAction; }
    // The error line under the fields; empty when none is shown.
    QString errorText() const;
    bool isBusy() const { return m_busy; }
    bool passwordsShown() const { return m_shown; }

    // Checks the fields and, when they pass, starts the change (ignored while one is running).
    void submit();
    void setPasswordsShown(bool shown);

    // Closing (Escape, the window's button) waits until a running change has answered.
    void reject() override;

signals:
    // A change has answered (success or failure).
    void changeSettled();

private:
    bool validate();
    void setBusy(bool busy);
    void setErrorText(const QString& text);
    QCoro::Task<void> runChange(QString currentPassword, QString newPassword);

    AuthService& m_auth;
    AuthTextField* m_current;
    AuthTextField* m_new;
    AuthTextField* m_confirm;
    QAction* m_showAction;
    QLabel* m_error;
    QPushButton* m_cancel;
    QPushButton* m_submit;
    ButtonBusyRing* m_ring;
    bool m_busy = false;
    bool m_shown = false;
};

}  // namespace kelvanto
