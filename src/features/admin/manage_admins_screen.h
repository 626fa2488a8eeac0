#pragma once

#include "core/help/help_content.h"
#include "features/admin/data/admin_repository.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <memory>
#include <optional>

class QPushButton;
class QToolButton;

namespace kelvanto {

class AuthService;
class StateView;

// Who has administrator rights; grants them by e-mail and revokes them. The signed-in
// administrator's own card is marked "You" and cannot be revoked here.
class ManageAdminsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ManageAdminsScreen(AuthService& auth, QWidget* parent = nullptr);

    static HelpContent helpContent();
    // A failure as this screen words it: the first "ApiException(" becomes "Error (".
    static QString message(const std::exception_ptr& error);

    bool isBusy() const { return m_busy; }
    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* addButton() const { return m_add; }
    QWidget* card(const QString& title) const;

    void reload();
    void addAdmin();

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Change { grant, revoke };
    QCoro::Task<void> load();
    QCoro::Task<void> askAndGrant();
    QCoro::Task<void> revoke(AdminUser admin);
    QCoro::Task<void> run(Change change, QString email, QString success);
    AdminRepository* repo();
    QString ownEmail() const;
    void render();
    void placeAddButton();

    AuthService& m_auth;
    std::shared_ptr<AdminRepository> m_repo;
    StateView* m_view;
    QToolButton* m_refresh;
    QPushButton* m_add;
    QWidget* m_list = nullptr;
    bool m_started = false;
    bool m_loading = true;
    bool m_busy = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<QList<AdminUser>> m_admins;
};

}  // namespace kelvanto
