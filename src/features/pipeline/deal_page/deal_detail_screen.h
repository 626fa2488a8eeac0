#pragma once

#include "core/help/help_content.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/deal_page/deal_sidebar.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>
#include <optional>

class QFrame;
class QHBoxLayout;
class QMenu;
class QPushButton;
class QTabBar;
class QToolButton;
class QVBoxLayout;

namespace kelvanto {

class ApiClient;
class DealTimelineView;
class OracleMirroredGroupRepository;
class StageProgressBar;
class StateView;
class TopBar;

// What the deal page and its sheets reach.
struct DealPageDependencies {
    QPointer<ApiClient> api;
    QPointer<OracleMirroredGroupRepository> groups;
};

// The company page's mapping of an unverified company, installed by the application (the company
// feature is built on this one, so it cannot be called directly). Without it the page offers no
// "Not matched" chip.
struct DealCompanyMapping {
    std::function<bool(const QString& companyNumber)> isUnmapped;
    std::function<QCoro::Task<std::optional<QString>>(QWidget* context, QString name, QString number)> map;

    static void install(DealCompanyMapping mapping);
    static const DealCompanyMapping& installed();
};

// The page of one deal: where it stands as a bar of stages, the won and lost actions, its
// timeline, its facts in a sidebar, and editing, sharing, merging, sending back and deleting as
// the user's access allows. A deal opened without a company number (a stand-in built from an
// agenda row) offers no action until its detail has loaded and said what the user may do.
class DealDetailScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr int kWideFrom = 900;

    DealDetailScreen(const Deal& deal, DealPageDependencies dependencies, QWidget* parent = nullptr);

    // The current deal: the opening deal until a detail has loaded, then the loaded one.
    const Deal& deal() const { return m_deal; }
    const Deal& openingDeal() const { return m_opening; }
    const std::optional<DealDetail>& detail() const { return m_detail; }
    const std::optional<QList<PipelineStage>>& stages() const { return m_stages; }
    const QList<DealActivity>& activities() const { return m_activities; }
    bool isLoading() const { return m_loading; }
    bool hasLoadError() const { return m_error != nullptr; }
    bool attention() const { return m_attention; }
    // True once the page closed itself after sending the deal back to the leads board.
    bool sentBack() const { return m_sentBack; }

    // What the user may do, from the current deal once its rights are known.
    bool canEdit() const;
    bool canManage() const;
    bool isWide() const;

    // The parts tests and screenshots reach.
    TopBar* topBar() const { return m_topBar; }
    QPushButton* wonButton() const { return m_won; }
    QPushButton* lostButton() const { return m_lost; }
    QToolButton* moreButton() const { return m_more; }
    QToolButton* shareButton() const { return m_share; }
    QToolButton* helpButton() const { return m_help; }
    // The "View only" sign on the top bar, shown when the user may only view the deal.
    QWidget* viewOnlySign() const { return m_viewOnly; }
    // Why a view-only deal cannot be changed: the sign's tooltip.
    static QString viewOnlyReason();
    QPushButton* addButton() const { return m_add; }
    QTabBar* tabBar() const { return m_tabs; }
    StageProgressBar* stageBar() const { return m_stageBar; }
    QWidget* header() const { return m_header; }
    QWidget* banner() const { return m_banner; }
    StateView* stateView() const { return m_view; }
    DealTimelineView* timeline() const { return m_timeline; }
    DealSidebar* sidebar() const { return m_sidebar; }
    // The "More" menu as it would open now (its entries follow the current deal).
    QMenu* buildMoreMenu();

    static HelpContent helpContent();

    // The page's actions, as its buttons run them.
    void reload();
    void closeDeal(bool won);
    void moveToStage(qint64 stageId);
    void sendBack();
    void editDeal();
    void mergeDeal();
    void deleteDeal();
    void share();
    void addActivity();
    void clearAttention();
    void mapCompany();
    void toggleDone(const DealActivity& activity);
    void deleteActivity(const DealActivity& activity);

signals:
    void loadFinished();
    // A load settled after a newer one had started; what it brought was dropped.
    void staleLoadDropped();
    // An action finished (whatever its outcome).
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> load();
    // Reads the deal, its timeline and the stages; `quiet` (after a write left unanswered) leaves
    // what is shown as it is unless the server answered. True once it answered.
    QCoro::Task<bool> read(bool quiet);
    QCoro::Task<bool> reread();
    QCoro::Task<void> moveTo(PipelineStage stage, std::optional<QString> closeReason);
    QCoro::Task<void> runClose(bool won);
    QCoro::Task<void> runSendBack();
    QCoro::Task<void> runEdit();
    QCoro::Task<void> runMerge();
    QCoro::Task<void> runDelete();
    QCoro::Task<void> runShare();
    QCoro::Task<void> runAddActivity();
    QCoro::Task<void> runClearAttention();
    QCoro::Task<void> runMapCompany();
    QCoro::Task<void> runToggleDone(DealActivity activity);
    QCoro::Task<void> runDeleteActivity(DealActivity activity);
    void closePage();

    // Redraws everything that follows the state.
    void render();
    void renderActions();
    void renderTabs();
    void renderStageBar();
    void renderHeader();
    void renderBody();
    void placeAddButton();
    QWidget* buildBanner();
    QWidget* buildHeader();
    bool rightsKnown() const;
    std::optional<ActivityType> selectedFilter() const;

    Deal m_opening;
    Deal m_deal;
    DealPageDependencies m_deps;
    bool m_attention;
    bool m_loading = true;
    std::exception_ptr m_error;
    QList<DealActivity> m_activities;
    std::optional<DealDetail> m_detail;
    bool m_detailEverLoaded = false;
    std::optional<QList<PipelineStage>> m_stages;  // none until a stage list has loaded
    int m_generation = 0;
    bool m_started = false;
    bool m_sentBack = false;
    std::optional<bool> m_lastWide;
    QString m_selectedTab = QStringLiteral("All");

    TopBar* m_topBar = nullptr;
    QPushButton* m_won = nullptr;
    QPushButton* m_lost = nullptr;
    QToolButton* m_more = nullptr;
    QToolButton* m_share = nullptr;
    QToolButton* m_help = nullptr;
    QWidget* m_viewOnly = nullptr;
    QPushButton* m_add = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_banner = nullptr;
    QVBoxLayout* m_stageSlot = nullptr;
    StageProgressBar* m_stageBar = nullptr;
    QWidget* m_header = nullptr;
    QFrame* m_headerDivider = nullptr;
    QVBoxLayout* m_headerSlot = nullptr;
    StateView* m_view = nullptr;
    QWidget* m_content = nullptr;
    QHBoxLayout* m_contentRow = nullptr;
    QPointer<DealSidebar> m_sidebar;
    QFrame* m_sideDivider = nullptr;
    DealTimelineView* m_timeline = nullptr;
};

}  // namespace kelvanto
