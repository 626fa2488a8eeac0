#pragma once

#include "core/api/outcome_unknown.h"
#include "core/api/write_ticket.h"
#include "core/help/help_content.h"
#include "core/widgets/stage_order_list.h"
#include "core/widgets/write_runner.h"
#include "features/leads/data/lead_models.h"
#include "features/leads/data/leads_repository.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QMenu;
class QToolButton;

namespace kelvanto {

class ApiClient;
class StateView;

// Where the lead stages are added, renamed, hidden, brought back, deleted and put in order. Hidden
// stages are listed too.
class LeadStageAdminScreen : public QWidget {
    Q_OBJECT
public:
    explicit LeadStageAdminScreen(ApiClient& api, QWidget* parent = nullptr);

    static HelpContent helpContent();

    const QList<LeadStage>& stages() const { return m_stages; }
    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    StageOrderList* list() const { return m_list; }
    QToolButton* addButton() const { return m_add; }
    // The menu of a stage's row, for its "Rename", "Hide"/"Unhide" and "Delete".
    QMenu* menuFor(qint64 stageId) const;

    void reload();
    void addStage();
    void renameStage(const LeadStage& stage);
    void toggleActive(const LeadStage& stage);
    void deleteStage(const LeadStage& stage);

signals:
    void loadFinished();
    // An add, rename, hide, delete or reorder ended, whatever came of it.
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;

private:
    QCoro::Task<void> load();
    QCoro::Task<void> add();
    QCoro::Task<void> rename(LeadStage stage);
    QCoro::Task<void> toggle(LeadStage stage);
    QCoro::Task<void> remove(LeadStage stage);
    QCoro::Task<void> reorder(QList<qint64> order);
    // A change of the stages through the write runner: `shown` at once, taken back when refused,
    // kept and read again once the server answers when left unanswered. Ends with actionFinished
    // either way, unless the page has gone.
    using StageWrite = std::function<QCoro::Task<void>(LeadsRepository&, WriteTicket)>;
    QCoro::Task<void> changeStages(QList<LeadStage> shown, StageWrite write, WriteWords words,
                                   bool readAfter = true);
    // Reads the stages again, leaving the list on show when no answer comes: true once answered.
    QCoro::Task<bool> rereadQuietly();
    void render();
    void fillList();

    ApiClient* m_api;
    UnansweredCreate m_unanswered{QStringLiteral("the stage")};
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<LeadStage> m_stages;
    StateView* m_view;
    StageOrderList* m_list;
    QToolButton* m_add;
};

}  // namespace kelvanto
