#pragma once

#include <QWidget>

namespace kelvanto {

class AuthService;

// The application root window: the gates choose what it shows.
class KelvantoApp : public QWidget {
    Q_OBJECT
public:
    explicit KelvantoApp(AuthService& auth, QWidget* parent = nullptr);

private:
    AuthService& m_auth;
};

}  // namespace kelvanto
