#pragma once

#include "core/api/write_ticket.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

namespace kelvanto {

class ApiClient;
class OracleMirroredGroupRepository;
class RereadWhenBack;

// One column as the board shows it: the stage and its deals after the filters, in the sort's order.
struct BoardColumnView {
    PipelineStage stage;
    QList<Deal> deals;
};

struct BoardView {
    QList<BoardColumnView> columns;
    int shown = 0;  // deals across every column shown
    int total = 0;  // every deal of the board, whatever its stage or status
};

// The width of each of `columns` columns in `available` pixels: (W − 12) / n − 12 within 260…420,
// and 300 with none.
double boardColumnWidth(int columns, double available);
// Whether the row of columns is wider than `available` and scrolls sideways.
bool boardScrollsSideways(int columns, double columnWidth, double available);
// "57 deals", "1 deal", "12 of 57 shown".
QString boardCountText(int shown, int total);

// The deals board without its widgets: the loaded board, the filter settings, loading and the
// drop that moves and renumbers deals. Every wait is followed by a check that the board (owned
// by its screen) still exists; an older load never overwrites a newer one.
class PipelineBoardController : public QObject {
    Q_OBJECT
public:
    // `currentUid`: the signed-in user's uid, none when nobody is signed in.
    PipelineBoardController(QPointer<ApiClient> api, QPointer<OracleMirroredGroupRepository> groups,
                            std::function<std::optional<QString>()> currentUid, QObject* parent = nullptr);

    bool isLoading() const { return m_loading; }
    std::exception_ptr error() const { return m_error; }
    const BoardData& board() const { return m_board; }
    // pipelinesIn of the board's deals, worked out once per board.
    const QStringList& pipelines() const;

    // ---- Filter settings ----
    const QString& search() const { return m_search; }
    DealSort sort() const { return m_sort; }
    bool attentionOnly() const { return m_attentionOnly; }
    bool noNextStepOnly() const { return m_noNextStepOnly; }
    bool mineOnly() const { return m_mineOnly; }
    const std::optional<QString>& pipeline() const { return m_pipeline; }
    DealStatusFilter status() const { return m_status; }
    void setSearch(const QString& text);
    void setSort(DealSort sort);
    void setAttentionOnly(bool on);
    void setNoNextStepOnly(bool on);
    void setMineOnly(bool on);
    void setPipeline(std::optional<QString> pipeline);
    void setStatus(DealStatusFilter status);
    // Every setting back to its start.
    void clearFilters();
    bool filtersActive() const;
    bool isSignedIn() const { return currentUid().has_value(); }
    // Reordering within a column: only in manual order.
    bool reorderAllowed() const { return m_sort == DealSort::stageOrder; }

    DealViewOptions viewOptions() const;
    BoardView view() const;

    // Starts a load now.
    void reload();
    QCoro::Task<void> load();
    // Drops `deal` on `stage` at `point` (a shown tile's half, or the column body).
    void drop(const Deal& deal, const PipelineStage& stage, const DealDropPoint& point);
    QCoro::Task<void> dropTask(Deal deal, PipelineStage stage, DealDropPoint point);

signals:
    // The loading flag, the error or the board changed: redraw everything.
    void stateChanged();
    // Only a filter setting changed: redraw the columns.
    void filtersChanged();
    void loadFinished();
    // A drop has run all its steps (or stopped).
    void dropFinished();
    // A snack-bar message for the user.
    void message(const QString& text);

private:
    std::optional<QString> currentUid() const;
    void setBoard(BoardData board);
    // Shows a board read from the server (a pipeline choice no deal carries any more is cleared).
    void takeBoard(BoardData board);
    // A read that leaves the board on show when it fails: true when the server answered.
    QCoro::Task<bool> rereadQuietly();
    // A drop's writes: the move to another stage (when it changes) and the filing of a won or lost
    // company, then the column's new order.
    QCoro::Task<void> sendDrop(WriteTicket ticket, Deal deal, PipelineStage stage, QList<qint64> order);
    // Files the company of a deal moved to the won or lost stage in its group.
    QCoro::Task<void> fileWonOrLost(Deal deal, PipelineStage stage);

    // Each stage's deals by sortOrder with their search texts, worked out once per board, so a
    // keystroke only filters them.
    struct StageDeals {
        QList<Deal> deals;
        QStringList searchTexts;
    };
    const StageDeals& stageDeals(qint64 stageId) const;

    QPointer<ApiClient> m_api;
    QPointer<OracleMirroredGroupRepository> m_groups;
    std::function<std::optional<QString>()> m_currentUid;

    bool m_loading = true;
    std::exception_ptr m_error;
    BoardData m_board;
    mutable QHash<qint64, StageDeals> m_byStage;  // emptied whenever the board changes
    mutable std::optional<QStringList> m_pipelines;
    int m_generation = 0;
    int m_drops = 0;  // changes shown at once so far
    RereadWhenBack* m_reread;

    QString m_search;
    DealSort m_sort = DealSort::stageOrder;
    bool m_attentionOnly = false;
    bool m_noNextStepOnly = false;
    bool m_mineOnly = false;
    std::optional<QString> m_pipeline;
    DealStatusFilter m_status = DealStatusFilter::open;
};

}  // namespace kelvanto
