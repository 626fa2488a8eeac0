#pragma once

#include "core/help/help_content.h"
#include "features/engagement/widgets/top_contacts_list.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <optional>

class QLabel;
class QListView;
class QToolButton;

namespace kelvanto {

class ApiClient;
class AppScaffold;
class AuthService;
class StateView;
class TopBar;

// The most engaged people, ranked by the backend: by lead score across all campaigns, or by
// engagement within one campaign. With an AuthService it is the Top Contacts destination inside
// the shell; without one it is a pushed page with a back arrow. A row opens the person on their
// e-mail tab; its score circle explains the score.
class TopContactsScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLimit = 100;

    TopContactsScreen(std::optional<QString> campaign, AuthService* auth, ApiClient& api,
                      QWidget* parent = nullptr);

    static HelpContent helpContent();
    // "Ranked by lead score · all campaigns", or by engagement within the campaign.
    static QString rankingText(const std::optional<QString>& campaign);

    void load();
    bool isLoading() const { return m_loading; }
    TopContactsModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    StateView* stateView() const { return m_view; }
    QLabel* rankingStrip() const { return m_strip; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* explainButton() const { return m_explain; }
    AppScaffold* scaffold() const { return m_scaffold; }
    TopBar* topBar() const { return m_bar; }

signals:
    void loadFinished();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> fetch();
    void explain(const TopContact& contact);
    void render();

    std::optional<QString> m_campaign;
    QPointer<ApiClient> m_api;
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    AppScaffold* m_scaffold = nullptr;
    TopBar* m_bar = nullptr;
    QLabel* m_strip = nullptr;
    QToolButton* m_explain = nullptr;
    QToolButton* m_refresh = nullptr;
    StateView* m_view = nullptr;
    QListView* m_list = nullptr;
    TopContactsModel* m_model = nullptr;
};

}  // namespace kelvanto
