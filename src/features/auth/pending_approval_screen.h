#pragma once

#include "core/auth/user_auth.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QPushButton;

namespace kelvanto {

class AuthService;
class ButtonBusyRing;

// Holds a signed-in user whom an administrator has not authorised yet (`pending`) or whose
// account is disabled: says why, shows who is signed in, lets a pending user check again after
// approval and lets anyone sign out. It never navigates: a re-check that finds the user
// authorised refreshes the ID token, and the gates move on from there.
class PendingApprovalScreen : public QWidget {
    Q_OBJECT
public:
    PendingApprovalScreen(AuthService& auth, UserStatus status, QWidget* parent = nullptr);

    UserStatus status() const { return m_status; }
    bool isChecking() const { return m_checking; }

    // The address named in the screen's texts; empty when the build has none.
    static QString supportEmail();

private:
    void setChecking(bool checking);
    QCoro::Task<void> runRecheck();
    QCoro::Task<void> runSignOut();

    AuthService& m_auth;
    UserStatus m_status;
    bool m_checking = false;
    bool m_signingOut = false;
    QPushButton* m_recheck = nullptr;
    ButtonBusyRing* m_recheckRing = nullptr;
    QPushButton* m_signOut = nullptr;
};

}  // namespace kelvanto
