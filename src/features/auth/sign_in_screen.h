#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class QAction;
class QCheckBox;
class QLabel;
class QPushButton;
class QSpacerItem;
class QVBoxLayout;

namespace kelvanto {

class AuthService;
class AuthTextField;
class ButtonBusyRing;

// What the sign-in gate shows while nobody is signed in: e-mail and password sign-in, account
// creation, the password-reset request, Google sign-in, and "Remember me" for the address.
// It never navigates: once a user is signed in, the gates replace it.
class SignInScreen : public QWidget {
    Q_OBJECT
public:
    enum class Mode { signIn, createAccount };

    // The preference that keeps the remembered address.
    static QString rememberedEmailKey() { return QStringLiteral("remember_email"); }

    explicit SignInScreen(AuthService& auth, QWidget* parent = nullptr);

    Mode mode() const { return m_mode; }
    bool isBusy() const { return m_busy; }
    // The message under the fields; empty when none is shown.
    QString errorText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void buildUi();
    void setMode(Mode mode);
    void setBusy(bool busy, bool google = false);
    void setErrorText(const QString& text);
    void togglePasswordVisibility();
    // The two field checks; false (with the messages under the fields) when one fails.
    bool checkFields();

    void submit();
    QCoro::Task<void> runSubmit();
    QCoro::Task<void> runGoogleSignIn();
    QCoro::Task<void> runPasswordReset();

    AuthService& m_auth;
    Mode m_mode = Mode::signIn;
    bool m_busy = false;
    bool m_showPassword = false;
    bool m_resetOpen = false;
    bool m_focusPlaced = false;

    AuthTextField* m_email = nullptr;
    AuthTextField* m_password = nullptr;
    QAction* m_eye = nullptr;
    QCheckBox* m_remember = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_submit = nullptr;
    ButtonBusyRing* m_submitRing = nullptr;
    QPushButton* m_google = nullptr;
    QWidget* m_googleWaiting = nullptr;
    QPushButton* m_cancelGoogle = nullptr;
    QPushButton* m_forgot = nullptr;
    QPushButton* m_switchMode = nullptr;
    // Above "Forgot password?": the room the tick hidden in create-account mode took, so the card
    // keeps its height and nothing moves under the pointer when the mode changes.
    QVBoxLayout* m_body = nullptr;
    QSpacerItem* m_modeFiller = nullptr;
    QSpacerItem* m_rememberSpaceAbove = nullptr;
    QSpacerItem* m_rememberSpaceBelow = nullptr;
};

}  // namespace kelvanto
