/*
 * Keeps the deals board's state and works out the columns to draw from it. A board read from the
 * server is held whole, split by stage with its search texts on first use, and filtered afresh by
 * each view() call. Changed settings are announced by filtersChanged, and a changed board, loading
 * flag or error by stateChanged. A drop alters the held board first, then sends its writes, then
 * loads again unless the server left it unanswered. Two counters, m_generation for loads and
 * m_drops for changes shown at once, decide whether a late answer may still replace the board.
 */
#include "features/pipeline/board/pipeline_board_controller.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/util/plural.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/write_runner.h"
#include "features/groups/data/lifecycle_groups.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/data/pipeline_write.h"

#include <algorithm>
#include <memory>

namespace kelvanto {

namespace {

const QString kPipelineBoardControllerSource = QStringLiteral("Pipeline board");

QList<qint64> idsOf(const QList<Deal>& deals) {
    QList<qint64> ids;
    ids.reserve(deals.size());
    for (const Deal& d : deals) ids.append(d.dealId);
    return ids;
}

}  // namespace

// Four columns in 1212 pixels get 1200 / 4 − 12 = 288 each. Eight would get 138 and are raised to
// 260, so the row no longer fits. The check for no columns also keeps the division away from zero.
double boardColumnWidth(int columns, double available) {
    if (columns <= 0) return 300;
    return std::clamp((available - 12) / columns - 12, 260.0, 420.0);
}

// Eight columns of 260 need 8 × 272 + 6 = 2182, so 1212 available pixels scroll. A width that was
// not raised to the minimum fits: 4 × 300 + 6 = 1206.
bool boardScrollsSideways(int columns, double columnWidth, double available) {
    return columns * (12 + columnWidth) + 6 > available;
}

QString boardCountText(int shown, int total) {
    if (shown == total) return countOf(total, u"deal", u"deals");
    return QStringLiteral("%1 of %2 shown").arg(shown).arg(total);
}

PipelineBoardController::PipelineBoardController(QPointer<ApiClient> api,
                                                 QPointer<OracleMirroredGroupRepository> groups,
                                                 std::function<std::optional<QString>()> currentUid,
                                                 QObject* parent)
    : QObject(parent),
      m_api(std::move(api)),
      m_groups(std::move(groups)),
      m_currentUid(std::move(currentUid)),
      m_reread(RereadWhenBack::of(this, [this] { return rereadQuietly(); })) {}

// An empty callback counts as nobody signed in; calling it would throw.
std::optional<QString> PipelineBoardController::currentUid() const {
    return m_currentUid ? m_currentUid() : std::nullopt;
}

// As in the other setters, an equal value returns early, so a control that writes back what it
// already shows causes no redraw.
void PipelineBoardController::setSearch(const QString& text) {
    if (text == m_search) return;
    m_search = text;
    emit filtersChanged();
}
void PipelineBoardController::setSort(DealSort sort) {
    if (sort == m_sort) return;
    m_sort = sort;
    emit filtersChanged();
}
void PipelineBoardController::setAttentionOnly(bool on) {
    if (on == m_attentionOnly) return;
    m_attentionOnly = on;
    emit filtersChanged();
}
void PipelineBoardController::setNoNextStepOnly(bool on) {
    if (on == m_noNextStepOnly) return;
    m_noNextStepOnly = on;
    emit filtersChanged();
}
void PipelineBoardController::setMineOnly(bool on) {
    if (on == m_mineOnly) return;
    m_mineOnly = on;
    emit filtersChanged();
}
void PipelineBoardController::setPipeline(std::optional<QString> pipeline) {
    if (pipeline == m_pipeline) return;
    m_pipeline = std::move(pipeline);
    emit filtersChanged();
}
void PipelineBoardController::setStatus(DealStatusFilter status) {
    if (status == m_status) return;
    m_status = status;
    emit filtersChanged();
}

// Emits once for all the settings, so the columns are redrawn once. These start values have to
// match the member initialisers and the ones filtersActive() compares with.
void PipelineBoardController::clearFilters() {
    m_search.clear();
    m_sort = DealSort::stageOrder;
    m_attentionOnly = m_noNextStepOnly = m_mineOnly = false;
    m_pipeline.reset();
    m_status = DealStatusFilter::open;
    emit filtersChanged();
}

bool PipelineBoardController::filtersActive() const {
    return !m_search.isEmpty() || m_sort != DealSort::stageOrder || m_attentionOnly || m_noNextStepOnly ||
           m_mineOnly || m_pipeline || m_status != DealStatusFilter::open;
}

DealViewOptions PipelineBoardController::viewOptions() const {
    DealViewOptions o;
    o.attentionOnly = m_attentionOnly;
    // Asked for at each call rather than stored, so a change of user counts from the next view on.
    if (m_mineOnly) o.ownerUid = currentUid();
    o.pipeline = m_pipeline;
    o.search = m_search;
    o.noNextStepOnly = m_noNextStepOnly;
    o.sort = m_sort;
    o.status = m_status;
    return o;
}

// The only place that may assign m_board: both caches are derived from it and would otherwise go
// on serving the earlier board's deals. It emits nothing, so the caller signals once its other
// fields are set too.
void PipelineBoardController::setBoard(BoardData board) {
    m_board = std::move(board);
    m_byStage.clear();
    m_pipelines.reset();
}

// The reference holds until the next setBoard(), which empties the cache behind it.
const QStringList& PipelineBoardController::pipelines() const {
    if (!m_pipelines) m_pipelines = pipelinesIn(m_board.deals);
    return *m_pipelines;
}

// The reference points into the hash, and a later insert or clear may invalidate it. view()
// therefore finishes with one stage before it asks for the next.
const PipelineBoardController::StageDeals& PipelineBoardController::stageDeals(qint64 stageId) const {
    auto it = m_byStage.find(stageId);
    if (it == m_byStage.end()) {
        StageDeals s;
        s.deals = m_board.dealsFor(stageId);
        s.searchTexts.reserve(s.deals.size());
        // Entry i belongs to deal i; both lists go to applyDealViewOptions() side by side and must
        // keep the same order.
        for (const Deal& d : std::as_const(s.deals)) s.searchTexts.append(dealSearchText(d));
        it = m_byStage.insert(stageId, std::move(s));
    }
    return *it;
}

BoardView PipelineBoardController::view() const {
    BoardView v;
    v.total = int(m_board.deals.size());
    const DealViewOptions options = viewOptions();
    for (const PipelineStage& stage : m_board.stages) {
        const StageDeals& deals = stageDeals(stage.stageId);
        BoardColumnView c{stage, applyDealViewOptions(deals.deals, options, deals.searchTexts)};
        v.shown += int(c.deals.size());
        v.columns.append(std::move(c));
    }
    // Empty columns go only while something shows; under the open filter only the closed ones.
    if (v.shown > 0) {
        const bool openOnly = m_status == DealStatusFilter::open;
        // With one open deal in New, and Quoted and Won both empty, the open filter keeps Quoted
        // and removes Won. Another status filter removes both.
        v.columns.removeIf([openOnly](const BoardColumnView& c) {
            if (!c.deals.isEmpty()) return false;
            return !openOnly || c.stage.isWon || c.stage.isLost;
        });
    }
    return v;
}

void PipelineBoardController::reload() {
    spawn(load(), kPipelineBoardControllerSource);
}

// Each load takes its number before the first wait. If load 5 starts while load 4 still waits, the
// answer to 4 finds m_generation at 5 and returns without touching the board, the flag or the
// signals, whichever answer comes first.
QCoro::Task<void> PipelineBoardController::load() {
    QPointer<PipelineBoardController> self(this);
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    emit stateChanged();
    QPointer<ApiClient> api = m_api;
    std::exception_ptr error;
    std::optional<BoardData> board;
    if (!api) co_return;
    try {
        PipelineRepository repo(*api);
        board = co_await repo.board();
    } catch (...) {
        // Only kept in a local here, because members may be touched only after the check below
        // that the controller still exists. A failed read leaves the earlier board in place beside
        // the error.
        error = std::current_exception();
    }
    if (!self || generation != self->m_generation) co_return;
    if (board) {
        takeBoard(std::move(*board));
        // The truth is on show: a drop left unanswered needs no read of its own any more.
        m_reread->cancel();
    }
    m_error = error;
    m_loading = false;
    emit stateChanged();
    emit loadFinished();
}

void PipelineBoardController::takeBoard(BoardData board) {
    // Has to come first: pipelines() answers for the board that is held.
    setBoard(std::move(board));
    // A pipeline chosen earlier that no deal carries any more would only empty every column.
    if (m_pipeline && !pipelines().contains(*m_pipeline)) {
        m_pipeline.reset();
        emit filtersChanged();
    }
}

// Takes no number of its own and leaves the loading flag alone, so it never displaces a load. It
// only compares both counters before and after the wait: if m_drops went from 2 to 3 meanwhile,
// taking this answer could make the newly dropped card jump back.
QCoro::Task<bool> PipelineBoardController::rereadQuietly() {
    QPointer<PipelineBoardController> self(this);
    const int generation = m_generation;
    const int drops = m_drops;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    std::optional<BoardData> board;
    try {
        PipelineRepository repo(*api);
        board = co_await repo.board();
    } catch (...) {
        co_return false;  // the board as shown stays; the next try follows
    }
    if (!self) co_return false;
    // A load since has its own say; a drop since was not in this answer yet.
    if (generation != m_generation) co_return true;
    if (drops != m_drops) co_return false;
    takeBoard(std::move(*board));
    m_error = nullptr;
    emit stateChanged();
    co_return true;
}

void PipelineBoardController::drop(const Deal& deal, const PipelineStage& stage, const DealDropPoint& point) {
    spawn(dropTask(deal, stage, point), kPipelineBoardControllerSource);
}

// Deal, stage and point are taken by value because the coroutine outlives the call in drop(),
// whose references may be gone after the first wait.
QCoro::Task<void> PipelineBoardController::dropTask(Deal deal, PipelineStage stage, DealDropPoint point) {
    QPointer<PipelineBoardController> self(this);
    const bool stageChanges = deal.stageId != stage.stageId;
    if (!stageChanges && !reorderAllowed()) {
        emit dropFinished();  // the sort's order is not a manual order to save
        co_return;
    }
    const QList<Deal> stageDeals = m_board.dealsFor(stage.stageId);
    const QList<qint64> fullOrder = idsOf(stageDeals);
    const QList<qint64> shown = idsOf(applyDealViewOptions(stageDeals, viewOptions()));
    // The drop point refers to a tile on show, while the order to save is the whole column's, so
    // both lists of ids go in.
    const QList<qint64> order = dealOrderAfterDrop(fullOrder, shown, deal.dealId, point);
    if (!stageChanges && order == fullOrder) {
        emit dropFinished();
        co_return;
    }

    // Shown at once; a refusal takes it back, a load once done shows what the backend made of it.
    const BoardData before = m_board;
    const qint64 stageId = stage.stageId;
    WriteSteps steps;
    steps.show = [this, stageId, order] {
        // Makes a reread already under way discard its answer.
        ++m_drops;
        setBoard(m_board.withStageOrder(stageId, order));
        emit stateChanged();
    };
    steps.send = [this, deal, stage, order](WriteTicket ticket) {
        return sendDrop(ticket, deal, stage, order);
    };
    steps.takeBack = [this, before] {
        setBoard(before);
        emit stateChanged();
    };
    // Left unanswered, it may have been saved: the card stays where it was dropped until the
    // server answers again and a read shows what it made of it. A read now would not be answered.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{QStringLiteral("Couldn’t move the deal"), QStringLiteral("the move"),
                             QStringLiteral("saved")};
    // Holds the guarded pointer, so a text that arrives after the board has closed is dropped.
    const SayText say = [self](const QString& text) {
        if (self) emit self->message(text);
    };
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    // Done, or refused (a move the server took before it refused the new order): the board as the
    // server holds it.
    if (outcome != WriteOutcome::unanswered) {
        co_await load();
        if (!self) co_return;
    }
    emit dropFinished();
}

// The move goes first, since the new order lists the deal in its target column. A drop within one
// column skips straight to the reorder. An exception from either write ends the coroutine, and the
// later steps are not sent.
QCoro::Task<void> PipelineBoardController::sendDrop(WriteTicket ticket, Deal deal, PipelineStage stage,
                                                    QList<qint64> order) {
    QPointer<PipelineBoardController> self(this);
    const qint64 dealId = deal.dealId;
    const qint64 stageId = stage.stageId;
    if (deal.stageId != stageId) {
        const std::optional<qint64> sortOrder = sortOrderIn(order, dealId);
        const PipelineChange move = [dealId, stageId, sortOrder](PipelineRepository& repo, WriteTicket sent) {
            return repo.moveDeal(sent, dealId, stageId, sortOrder);
        };
        const QPointer<ApiClient> api = m_api;
        co_await sendPipelineChange(ticket, api, move);
        // A board closed meanwhile sends nothing more.
        if (!self) co_return;
        co_await fileWonOrLost(deal, stage);
        if (!self) co_return;
    }
    const PipelineChange reorder = [stageId, order](PipelineRepository& repo, WriteTicket sent) {
        return repo.reorderDeals(sent, stageId, order);
    };
    const QPointer<ApiClient> api = m_api;
    co_await sendPipelineChange(ticket, api, reorder);
}

// Stages that are neither won nor lost, and deals without a company number, end here with no group
// write.
QCoro::Task<void> PipelineBoardController::fileWonOrLost(Deal deal, PipelineStage stage) {
    QPointer<PipelineBoardController> self(this);
    QString group;
    if (stage.isWon)
        group = QStringLiteral("Customers");
    else if (stage.isLost)
        group = QStringLiteral("Lost");
    if (group.isEmpty() || deal.companyNumber.isEmpty()) co_return;
    // Shared with the callback, so the text has somewhere to go even if the callback outlives this
    // coroutine.
    auto failure = std::make_shared<std::optional<QString>>();
    const std::function<void(const QString&)> onError = [failure](const QString& e) { *failure = e; };
    const QPointer<OracleMirroredGroupRepository> groups = m_groups;
    const QString number = deal.companyNumber;
    co_await moveCompanyToLifecycleGroup(groups, number, group, onError);
    if (!self) co_return;
    // The move stands; only the filing is reported.
    if (*failure)
        emit message(QStringLiteral("Deal moved, but the ") + group + QStringLiteral(" group failed: ") +
                     **failure);
}

}  // namespace kelvanto

#include "moc_pipeline_board_controller.cpp"
