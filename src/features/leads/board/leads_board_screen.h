#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/leads/data/lead_models.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/league/league_screen.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <exception>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QTabBar;
class QToolButton;
class QHBoxLayout;

namespace velmora {
class Chip;
class BusyRing;
}  // namespace velmora

namespace kelvanto {

class ApiClient;
class LeadColumn;
class LeagueTab;
class RereadWhenBack;
class StateView;

// The Leads destination: the board of leads by stage with search, origin and sort filters and
// drag-and-drop moves between stages, and the League tab. Its choices live only as long as it.
class LeadsBoardScreen : public AppScaffold {
    Q_OBJECT
public:
    LeadsBoardScreen(AuthService& auth, ApiClient& api, QWidget* parent = nullptr);

    static HelpContent helpContent();

    // State, for tests and the shell.
    bool isLoading() const { return m_loading; }
    bool isTidying() const { return m_tidying; }
    const LeadBoard& board() const { return m_board; }
    int tabIndex() const { return m_tabIndex; }
    StateView* boardView() const { return m_view; }
    LeagueTab* leagueTab() const { return m_league; }
    QList<LeadColumn*> columns() const { return m_columns; }
    LeadColumn* column(qint64 stageId) const;
    QLineEdit* searchField() const { return m_search; }
    QComboBox* originBox() const { return m_origin; }
    QComboBox* sortBox() const { return m_sort; }
    velmora::Chip* unmatchedChip() const { return m_unmatched; }
    QPushButton* clearButton() const { return m_clear; }
    QLabel* countLabel() const { return m_count; }
    QPushButton* newLeadButton() const { return m_fab; }
    QToolButton* refreshButton() const { return m_refresh; }
    QToolButton* tidyButton() const { return m_tidy; }
    QToolButton* editStagesButton() const { return m_editStages; }
    QToolButton* parkedButton() const { return m_parked; }
    QTabBar* tabBar() const { return m_tabs; }

    // What shown and total read in the filter bar: "12 leads", "1 lead", "3 of 12 shown".
    static QString countText(int shown, int total);

    void reload();
    void showTab(int index);
    void runTidyUp();

signals:
    // A board load ended, well or not.
    void loadFinished();
    // A move ended (after its reload, or left unanswered), a tidy-up ended (or stopped at its dialog).
    void moveFinished();
    void tidyUpFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    LeadsBoardScreen(AuthService& auth, ApiClient& api, QPushButton* fab, QWidget* parent);
    QCoro::Task<void> load();
    // A read that leaves the board on show when it fails: true when the server answered.
    QCoro::Task<bool> rereadQuietly();
    QCoro::Task<void> drop(Lead lead, LeadStage stage);
    QCoro::Task<void> openLead(Lead lead);
    QCoro::Task<void> newLead();
    QCoro::Task<void> openStageAdmin();
    QCoro::Task<void> openParked();
    QCoro::Task<void> tidyUp();
    void refreshActive();

    void render();
    QWidget* buildBoard();
    QWidget* buildNoStages();
    void rebuildColumns();
    void refilter();
    void layoutColumns();
    void updateActions();
    bool filtersAtDefault() const;
    void clearFilters();

    ApiClient* m_api;
    QPushButton* m_fab;
    bool m_loading = true;
    bool m_tidying = false;
    std::exception_ptr m_error;
    LeadBoard m_board;
    int m_generation = 0;
    int m_moves = 0;  // moves shown at once so far
    RereadWhenBack* m_reread;
    bool m_started = false;
    QString m_searchText;
    LeadOriginFilter m_originFilter = LeadOriginFilter::all;
    LeadSort m_sortChoice = LeadSort::stageOrder;
    bool m_unmatchedOnly = false;
    int m_tabIndex = 0;

    QTabBar* m_tabs;
    QStackedWidget* m_pages;
    StateView* m_view;
    QWidget* m_boardPage = nullptr;  // kept alive across loads
    QScrollArea* m_columnsScroll = nullptr;
    QWidget* m_columnsRow = nullptr;
    QHBoxLayout* m_columnsLayout = nullptr;
    QList<LeadColumn*> m_columns;
    QList<LeadStage> m_shownStages;
    QLineEdit* m_search = nullptr;
    QComboBox* m_origin = nullptr;
    QComboBox* m_sort = nullptr;
    velmora::Chip* m_unmatched = nullptr;
    QPushButton* m_clear = nullptr;
    QLabel* m_count = nullptr;
    QWidget* m_leagueHost;
    QPointer<LeagueTab> m_league;

    QToolButton* m_editStages;
    QToolButton* m_tidy;
    QWidget* m_tidyRing;
    QToolButton* m_parked;
    QToolButton* m_refresh;
};

}  // namespace kelvanto
