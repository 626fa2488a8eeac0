#pragma once

#include <QJsonObject>
#include <QSet>
#include <QString>

#include <stdexcept>

namespace kelvanto {

enum class UserStatus { pending, authorised, disabled };

// "pending", "authorised", "disabled".
QString userStatusName(UserStatus status);

// A claim of the ID token that has the wrong type ("status" or "role" that is not text).
class MalformedClaimsError : public std::runtime_error {
public:
    explicit MalformedClaimsError(const QString& claim);
};

// What the signed-in user may do, read from the ID token's custom claims
// ("admin", "status", "role", "screens"). Immutable.
class UserAuth {
public:
    UserAuth(UserStatus status, QSet<QString> screens, bool isAdmin)
        : m_status(status), m_screens(std::move(screens)), m_isAdmin(isAdmin) {}

    // Only the boolean true in "admin" makes an administrator; "status" "authorised" or
    // "disabled" decides, anything else means authorised for administrators and pending for
    // everybody else; "screens" counts only as a list. Throws MalformedClaimsError when
    // "status" or "role" is present but not text.
    static UserAuth fromClaims(const QJsonObject& claims);

    UserStatus status() const { return m_status; }
    const QSet<QString>& screens() const { return m_screens; }
    bool isAdmin() const { return m_isAdmin; }
    // Administrators see every screen; others the ones granted to them.
    bool canSeeScreen(const QString& name) const { return m_isAdmin || m_screens.contains(name); }

    bool operator==(const UserAuth&) const = default;

private:
    UserStatus m_status;
    QSet<QString> m_screens;
    bool m_isAdmin;
};

}  // namespace kelvanto
