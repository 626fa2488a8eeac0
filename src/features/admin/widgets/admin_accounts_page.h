#pragma once

#include "core/api/api_client.h"
#include "core/help/help_content.h"
#include "features/admin/data/admin_repository.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

class QToolButton;

namespace kelvanto {

class AuthService;
class StateView;

// A pushed administration screen over the accounts of AdminRepository: the load frame titled
// `title` (also the source its failures are logged under), a first load once shown, a generation
// counter so that only the newest list shows, and one change at a time with the screen busy.
// Each screen keeps its own list and draws it in render().
class AdminAccountsPage : public QWidget {
    Q_OBJECT
public:
    bool isLoading() const { return m_loading; }
    bool isBusy() const { return m_busy; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }

    void reload();

signals:
    void loadFinished();
    void actionFinished();

protected:
    // One change sent through the repository.
    using Change = std::function<QCoro::Task<void>(AdminRepository&)>;

    AdminAccountsPage(AuthService& auth, const QString& title, const HelpContent& help, QWidget* parent);

    void showEvent(QShowEvent* event) override;

    // Fetches the screen's list, normally by returning loadList().
    virtual QCoro::Task<void> load() = 0;
    // Shows the loading flag, the error, the busy flag and the list as they are now.
    virtual void render() = 0;
    // How a failed change reads after the prefix given to runChange().
    virtual QString failureText(const std::exception_ptr& error) const;

    // Loads through `fetch` into `list`; an older answer arriving after a newer load started is
    // dropped, and a failure keeps the last list under the error.
    template <typename Item>
    QCoro::Task<void> loadList(std::optional<QList<Item>>* list,
                               QCoro::Task<QList<Item>> (AdminRepository::*fetch)());
    // Sends `change` with the screen busy, then shows `failurePrefix` and the failure, or
    // `success` followed by a fresh load; emits actionFinished unless the screen has gone.
    QCoro::Task<void> runChange(Change change, QString success, QString failurePrefix);

    // The shown item whose `property` is `title` among the children of the list named `objectName`.
    QWidget* shownItem(const QString& objectName, const char* property, const QString& title) const;
    QString ownEmail() const;
    QString source() const { return m_source; }

    QWidget* m_list = nullptr;
    bool m_loading = true;
    bool m_busy = false;
    std::exception_ptr m_error;

    // The screen's repository, made on first use.
    std::shared_ptr<AdminRepository> repository();

private:
    int beginLoad();
    void finishLoad(std::exception_ptr error);

    AuthService& m_auth;
    QString m_source;
    std::shared_ptr<AdminRepository> m_repo;
    StateView* m_view;
    QToolButton* m_refresh;
    bool m_started = false;
    int m_generation = 0;
};

template <typename Item>
QCoro::Task<void> AdminAccountsPage::loadList(std::optional<QList<Item>>* list,
                                              QCoro::Task<QList<Item>> (AdminRepository::*fetch)()) {
    QPointer<AdminAccountsPage> self(this);
    const int generation = beginLoad();
    const std::shared_ptr<AdminRepository> keep = repository();
    std::optional<QList<Item>> fetched;
    std::exception_ptr error;
    try {
        if (!keep) throw ApiException(0, QStringLiteral("The program is closing"));
        fetched = co_await (keep.get()->*fetch)();
    } catch (...) {
        error = std::current_exception();
    }
    if (!self || generation != m_generation) co_return;
    if (fetched) *list = std::move(fetched);
    finishLoad(error);
}

}  // namespace kelvanto
