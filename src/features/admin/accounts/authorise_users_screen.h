#pragma once

#include "core/help/help_content.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/widgets/admin_accounts_page.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace kelvanto {

class AuthService;

// Every signed-up account with its status and role; authorises, edits, re-authorises and
// disables them. The signed-in administrator's own row offers no "Disable".
class AuthoriseUsersScreen : public AdminAccountsPage {
    Q_OBJECT
public:
    explicit AuthoriseUsersScreen(AuthService& auth, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The list's label of a user's role: empty without one, the count of screens for "custom",
    // a role outside the four as it is.
    static QString roleLabel(const AppUser& user);
    static QString statusLabel(const QString& status);

    // The row widget of a user by its title (e-mail, else uid); null when not shown.
    QWidget* row(const QString& title) const;

protected:
    QCoro::Task<void> load() override;
    QCoro::Task<bool> reread() override;
    void render() override;

private:
    QCoro::Task<void> authorise(AppUser user);
    QCoro::Task<void> disable(AppUser user);
    QWidget* userRow(const AppUser& user, QWidget* parent);
    // Shows `user` changed by `change` at once; the change taken back puts the list back as it
    // was, unless a read has shown the server's since.
    AccountChange shownChange(const AppUser& user, const std::function<void(AppUser&)>& change);

    std::optional<QList<AppUser>> m_users;
};

}  // namespace kelvanto
