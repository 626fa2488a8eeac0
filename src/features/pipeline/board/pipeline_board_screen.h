#pragma once

#include "core/help/help_content.h"
#include "core/nav/app_scaffold.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/pipeline/board/pipeline_board_controller.h"
#include "features/pipeline/board/pipeline_filter_bar.h"
#include "features/pipeline/board/stage_column.h"

#include <QHash>
#include <QPointer>
#include <QScrollArea>

class QPushButton;
class QToolButton;
class QHBoxLayout;

namespace kelvanto {

class ApiClient;
class OracleMirroredGroupRepository;

class StateView;

// What the board reaches.
struct PipelineBoardDependencies {
    QPointer<ApiClient> api;
    QPointer<OracleMirroredGroupRepository> groups;
    QPointer<ContactListsRepository> contactLists;  // the new-deal sheet's companies
};

// The "pipeline" destination: every deal of the sales team as a board, one column per stage and
// one tile per deal. Tiles open the deal, move between stages and, in manual order, within one.
class PipelineBoardScreen : public AppScaffold {
    Q_OBJECT
public:
    PipelineBoardScreen(PipelineBoardDependencies deps, AuthService& auth, QWidget* parent = nullptr);

    // Help naming the source pipelines of the loaded board (none: that sentence is left out).
    static HelpContent helpContent(const QStringList& pipelines = {});

    PipelineBoardController& controller() const { return *m_controller; }
    StateView* stateView() const { return m_view; }
    QPushButton* newDealButton() const { return m_fab; }
    QToolButton* refreshButton() const { return m_refresh; }
    // Present while the board shows (not loading, no error, at least one stage).
    PipelineFilterBar* filterBar() const { return m_filterBar; }
    QScrollArea* boardScroll() const { return m_boardScroll; }
    QList<StageColumn*> columns() const;
    StageColumn* column(qint64 stageId) const;
    // The deal of the loaded board with that id, if any.
    std::optional<Deal> dealOnBoard(qint64 dealId) const;
    // The width given to each column in the last layout.
    double columnWidth() const { return m_columnWidth; }

    void openDeal(const Deal& deal);
    void openStageAdmin();
    void openImport();
    void openLeadContacts();
    void newDeal();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // A wheel turned over the board where no column list takes it scrolls the board sideways.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void render();
    void renderColumns();
    void layoutColumns();
    QWidget* buildBoard();
    QWidget* buildEmpty();
    QCoro::Task<void> openAndReload(QWidget* page, bool reload);
    QCoro::Task<void> runNewDeal();

    PipelineBoardDependencies m_deps;
    PipelineBoardController* m_controller;
    StateView* m_view;
    QPushButton* m_fab;
    QToolButton* m_refresh;
    QPointer<QWidget> m_boardFace;
    QPointer<PipelineFilterBar> m_filterBar;
    QPointer<QScrollArea> m_boardScroll;
    QPointer<QWidget> m_row;
    QHash<qint64, QPointer<StageColumn>> m_columnsById;
    QList<QPointer<StageColumn>> m_order;  // the columns shown, left to right
    double m_columnWidth = 300;
    bool m_started = false;
};

}  // namespace kelvanto
