#pragma once

#include "core/api/outcome_unknown.h"
#include "core/api/write_ticket.h"
#include "core/help/help_content.h"
#include "core/widgets/stage_order_list.h"
#include "core/widgets/write_runner.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <exception>
#include <functional>

class QMenu;
class QToolButton;

namespace kelvanto {

class ApiClient;
class PipelineRepository;
class StateView;

// The stage order once the stage `newId` is added: a new stage goes after the last open stage, before
// the won, lost and hidden ones. Empty when it is already there (at the end).
QList<qint64> stageOrderWithNew(const QList<PipelineStage>& stages, qint64 newId);

// Where the deal board's stages are added, renamed, put in order, hidden, marked as the won or lost
// stage, and deleted. Hidden stages are listed too.
class StageAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit StageAdminScreen(QPointer<ApiClient> api, QWidget* parent = nullptr);

    static HelpContent helpContent();

    const QList<PipelineStage>& stages() const { return m_stages; }
    StateView* stateView() const { return m_view; }
    StageOrderList* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    // The menu of a stage's card: "Rename", "Hide"/"Unhide", "Won stage", "Lost stage", "Delete".
    QMenu* menuFor(qint64 stageId) const;
    QWidget* cardFor(qint64 stageId) const;

    void reload();
    void addStage();
    void renameStage(const PipelineStage& stage);
    void toggleActive(const PipelineStage& stage);
    void toggleWon(const PipelineStage& stage);
    void toggleLost(const PipelineStage& stage);
    void deleteStage(const PipelineStage& stage);

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    using StageWrite = std::function<QCoro::Task<void>(PipelineRepository&, WriteTicket)>;
    QCoro::Task<void> load();
    // Reads the stages again, leaving the list on show when no answer comes: true once answered.
    QCoro::Task<bool> rereadQuietly();
    QCoro::Task<void> add();
    QCoro::Task<void> rename(PipelineStage stage);
    QCoro::Task<void> remove(PipelineStage stage);
    // Makes the stage the won (or lost) stage, or an open one again, once the user has agreed.
    QCoro::Task<void> setOutcome(PipelineStage stage, bool won);
    QCoro::Task<void> reorder(QList<qint64> order);
    // A change of the stages through the write runner: `shown` at once, taken back when refused,
    // kept and read again once the server answers when left unanswered.
    QCoro::Task<void> changeStages(QList<PipelineStage> shown, StageWrite write, WriteWords words,
                                   bool readAfter = true);
    void render();
    void fillList();

    QPointer<ApiClient> m_api;
    UnansweredCreate m_unanswered{QStringLiteral("the stage")};
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<PipelineStage> m_stages;
    StateView* m_view;
    StageOrderList* m_list;
    QToolButton* m_add;
};

}  // namespace kelvanto
