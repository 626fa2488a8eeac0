#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/watchlist/watchlist_controller.h"

#include <QCoro/QCoroTask>

class QListView;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class AuthService;
class CompanyCardDelegate;
class CardSwipe;
class StateView;
class WatchlistRowsModel;
class WatchlistSearchBar;

// The "Due Diligence" destination: every watched company with the portfolio summary, the group
// tabs, the member jobs' banners, search and filters, selection, and one virtualised list of
// fixed-height cards.
class WatchlistScreen : public AppScaffold {
    Q_OBJECT
public:
    WatchlistScreen(AuthService& auth, WatchlistServices services, WatchlistPacing pacing = {},
                    QWidget* parent = nullptr);
    ~WatchlistScreen() override;

    static HelpContent helpContent();

    WatchlistController& controller() const { return *m_controller; }
    StateView* stateView() const { return m_view; }
    QListView* listView() const { return m_list; }
    WatchlistRowsModel* rowsModel() const { return m_model; }
    WatchlistSearchBar* searchBar() const { return m_searchBar; }
    QToolButton* sortButton() const { return m_sort; }

    // What the card actions and the group side run (also for tests).
    QCoro::Task<void> openCardMenu(int row, QPoint globalPos);
    QCoro::Task<void> confirmUnwatch(WatchedCompany company);
    // A card swiped away: asks as the menu's "Stop watching" does.
    QCoro::Task<void> swipeAway(int row);
    QCoro::Task<void> recheckDomain(WatchedCompany company);
    QCoro::Task<void> addCompany();
    QCoro::Task<void> createGroup();
    QCoro::Task<void> manageSelectedGroup();
    QCoro::Task<void> moveSelectedToGroup();
    QCoro::Task<void> bulkAddToGroup(Group group);
    // The group options sheet's action words for the selected group, in order.
    QStringList groupOptionWords() const;
    void openReorderSheet();

signals:
    void shown();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void render();
    void renderContent();
    QWidget* makeNoMatches();
    void onCardClicked(int row, int part, QPoint globalPos);
    QCoro::Task<std::optional<Group>> pickOrCreateGroup();

    std::unique_ptr<WatchlistController> m_controller;
    StateView* m_view = nullptr;
    QWidget* m_content = nullptr;
    QVBoxLayout* m_column = nullptr;
    QWidget* m_summary = nullptr;
    QWidget* m_tabs = nullptr;
    QWidget* m_contactBanner = nullptr;
    QWidget* m_accountsBanner = nullptr;
    WatchlistSearchBar* m_searchBar = nullptr;
    QWidget* m_selectionBar = nullptr;
    QStackedWidget* m_rowsStack = nullptr;
    QListView* m_list = nullptr;
    QWidget* m_noMatches = nullptr;
    WatchlistRowsModel* m_model = nullptr;
    CompanyCardDelegate* m_delegate = nullptr;
    CardSwipe* m_swipe = nullptr;
    QToolButton* m_refresh = nullptr;
    QWidget* m_refreshing = nullptr;
    QToolButton* m_select = nullptr;
    QToolButton* m_sort = nullptr;
    QMenu* m_sortMenu = nullptr;
    bool m_started = false;
    bool m_reloadOnShow = false;
    bool m_renderQueued = false;
    bool m_compactSummary = false;  // as the summary was last built
    QString m_summaryKey;
    QString m_tabsKey;
};

// The screen on the application's long-lived services.
WatchlistScreen* makeWatchlistScreen(AuthService& auth, BackendOracleWatchlistRepository* watchlist,
                                     BackendCompanyRepository* companies,
                                     BackendOracleImportRepository* imports,
                                     OracleMirroredGroupRepository* groups, ApiClient* api);

}  // namespace kelvanto
