#pragma once

#include <QCoro/QCoroTask>
#include <QDialog>

#include <optional>

class QPushButton;

namespace kelvanto {

class AuthTextField;

// "Reset your password": asks for the address a reset link goes to. "Send reset link" or Enter
// in the field closes it with the field's trimmed text; "Cancel", Escape or the window's close
// button close it with no result.
class ResetPasswordDialog : public QDialog {
    Q_OBJECT
public:
    static QString title() { return QStringLiteral("Reset your password"); }

    ResetPasswordDialog(const QString& email, QWidget* parent = nullptr);
    ~ResetPasswordDialog() override;

    // The address chosen, once the dialog was closed with "Send reset link".
    std::optional<QString> chosenEmail() const { return m_chosen; }
    AuthTextField* emailField() const { return m_email; }
    QPushButton* sendButton() const { return m_send; }
    QPushButton* cancelButton() const { return m_cancel; }

private:
    void send();

    AuthTextField* m_email;
    QPushButton* m_send;
    QPushButton* m_cancel;
    std::optional<QString> m_chosen;
};

// Opens the dialog with `email` filled in and completes with the chosen address, or none.
// The dialogs' next-answer hook answers first when set (a text, or an invalid QVariant for
// Cancel). Safe in coroutines: the dialog is opened, never exec()'d.
QCoro::Task<std::optional<QString>> askForResetEmail(QWidget* parent, QString email);

}  // namespace kelvanto
