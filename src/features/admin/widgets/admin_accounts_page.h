#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "core/help/help_content.h"
#include "core/widgets/write_runner.h"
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
// counter so that only the newest list shows, and one change at a time with the screen busy,
// through the write runner. Each screen keeps its own list and draws it in render().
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
    using Change = std::function<QCoro::Task<void>(AdminRepository&, WriteTicket)>;
    // A change as the screen hands it to the write runner: the write, what the list shows at
    // once and how that is taken back, its words, and what is said once it was made.
    struct AccountChange {
        Change send;
        std::function<void()> show;
        std::function<void()> takeBack;
        WriteWords words;
    };

    AdminAccountsPage(AuthService& auth, const QString& title, const HelpContent& help, QWidget* parent);

    void showEvent(QShowEvent* event) override;

    // Fetches the screen's list, normally by returning loadList().
    virtual QCoro::Task<void> load() = 0;
    // Reads the list again without the loading face, normally by returning rereadList(): true
    // when the server answered. Run once the server answers after a change went unanswered.
    virtual QCoro::Task<bool> reread() = 0;
    // Shows the loading flag, the error, the busy flag and the list as they are now.
    virtual void render() = 0;

    // Loads through `fetch` into `list`; an older answer arriving after a newer load started is
    // dropped, and a failure keeps the last list under the error.
    template <typename Item>
    QCoro::Task<void> loadList(std::optional<QList<Item>>* list,
                               QCoro::Task<QList<Item>> (AdminRepository::*fetch)());
    // The same read quietly: a failure leaves the list shown as it is and gives false.
    template <typename Item>
    QCoro::Task<bool> rereadList(std::optional<QList<Item>>* list,
                                 QCoro::Task<QList<Item>> (AdminRepository::*fetch)());
    // Sends `change` through the write runner with the screen busy: shown at once; refused, taken
    // back; unanswered, kept and read again once the server answers; made, a fresh load follows.
    // Emits actionFinished unless the screen has gone.
    QCoro::Task<void> runChange(AccountChange change);
    // A load since `generation` has shown the server's list: nothing shown is left to take back.
    int listGeneration() const { return m_generation; }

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

template <typename Item>
QCoro::Task<bool> AdminAccountsPage::rereadList(std::optional<QList<Item>>* list,
                                                QCoro::Task<QList<Item>> (AdminRepository::*fetch)()) {
    QPointer<AdminAccountsPage> self(this);
    const int generation = ++m_generation;
    const std::shared_ptr<AdminRepository> keep = repository();
    if (!keep) co_return false;
    std::optional<QList<Item>> fetched;
    try {
        fetched = co_await (keep.get()->*fetch)();
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    if (generation != m_generation) co_return true;  // a newer read has the last word
    *list = std::move(fetched);
    m_error = nullptr;
    m_loading = false;
    render();
    emit loadFinished();
    co_return true;
}

}  // namespace kelvanto
