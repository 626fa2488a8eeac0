#pragma once

#include <QWidget>

namespace kelvanto {

class AuthService;
class AuthGate;
class Navigator;

// The application window: the strips above every route, then the navigator whose first route is
// the sign-in gate. Signing out from any destination brings the gate back.
class KelvantoApp : public QWidget {
    Q_OBJECT
public:
    explicit KelvantoApp(AuthService& auth, QWidget* parent = nullptr);

    Navigator& navigator() const { return *m_navigator; }

private:
    void onTokenChanged();

    AuthService& m_auth;
    Navigator* m_navigator;
};

}  // namespace kelvanto
