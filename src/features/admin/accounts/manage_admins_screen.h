#pragma once

#include "core/help/help_content.h"
#include "features/admin/data/admin_repository.h"
#include "features/admin/widgets/admin_accounts_page.h"

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>

class QPushButton;

namespace kelvanto {

class AuthService;

// Who has administrator rights; grants them by e-mail and revokes them. The signed-in
// administrator's own card is marked "You" and cannot be revoked here.
class ManageAdminsScreen : public AdminAccountsPage {
    Q_OBJECT
public:
    explicit ManageAdminsScreen(AuthService& auth, QWidget* parent = nullptr);

    static HelpContent helpContent();

    QPushButton* addButton() const { return m_add; }
    QWidget* card(const QString& title) const;

    void addAdmin();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    QCoro::Task<void> load() override;
    QCoro::Task<bool> reread() override;
    void render() override;

private:
    QCoro::Task<void> askAndGrant();
    QCoro::Task<void> revoke(AdminUser admin);
    void placeAddButton();
    // Shows the administrators changed by `change` at once, taken back as AuthoriseUsersScreen's.
    AccountChange shownChange(const std::function<void(QList<AdminUser>&)>& change);

    QPushButton* m_add;
    std::optional<QList<AdminUser>> m_admins;
};

}  // namespace kelvanto
