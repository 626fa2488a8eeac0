#pragma once

#include "core/api/outcome_unknown.h"
#include "core/help/help_content.h"
#include "core/widgets/stage_order_list.h"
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
    // Sends one stage change and reloads the list; a failure is shown in a snack bar in the words
    // `failure` makes of it. Ends with actionFinished either way, unless the page has gone.
    using StageWrite = std::function<QCoro::Task<void>(LeadsRepository&)>;
    using FailureWords = std::function<QString(const std::exception_ptr&)>;
    QCoro::Task<void> writeThenReload(StageWrite write, FailureWords failure);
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
