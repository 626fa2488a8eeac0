#pragma once

#include "core/help/help_content.h"
#include "features/admin/data/admin_repository.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class QToolButton;

namespace kelvanto {

class AuthService;
class StateView;

// Every signed-up account with its status and role; authorises, edits, re-authorises and
// disables them. The signed-in administrator's own row offers no "Disable".
class AuthoriseUsersScreen : public QWidget {
    Q_OBJECT
public:
    explicit AuthoriseUsersScreen(AuthService& auth, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The list's label of a user's role: empty without one, the count of screens for "custom",
    // a role outside the four as it is.
    static QString roleLabel(const AppUser& user);
    static QString statusLabel(const QString& status);

    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    // The row widget of a user by its title (e-mail, else uid); null when not shown.
    QWidget* row(const QString& title) const;

    void reload();

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> authorise(AppUser user);
    QCoro::Task<void> disable(AppUser user);
    AdminRepository* repo();
    QString ownEmail() const;
    void render();
    QWidget* userRow(const AppUser& user, QWidget* parent);

    AuthService& m_auth;
    std::shared_ptr<AdminRepository> m_repo;
    StateView* m_view;
    QToolButton* m_refresh;
    QWidget* m_list = nullptr;
    bool m_started = false;
    bool m_loading = true;
    bool m_busy = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<QList<AppUser>> m_users;
};

}  // namespace kelvanto
