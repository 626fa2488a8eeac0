#pragma once

#include <QWidget>

class QToolButton;

namespace kelvanto {

class AuthService;

// The Admin Panel: a full screen pushed above the settings screen for administrators. The tools
// themselves come in a later release; for now it says so and leads back.
class AdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit AdminScreen(AuthService& auth, QWidget* parent = nullptr);

    static QString title() { return QStringLiteral("Admin Panel"); }
    AuthService& auth() const { return m_auth; }
    QToolButton* backButton() const { return m_back; }

private:
    AuthService& m_auth;
    QToolButton* m_back;
};

}  // namespace kelvanto
