#pragma once

#include "core/help/help_content.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/data/workflow_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QPushButton;

namespace velmora {
class ToggleSwitch;
}  // namespace velmora

namespace kelvanto {

class StateView;

// The deal workflow rules: each with its trigger, actions and how often it fired, switched on or
// off, opened in the editor or deleted. Rules run only on the backend.
class WorkflowsScreen : public QWidget {
    Q_OBJECT
public:
    explicit WorkflowsScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();
    // A failure as this screen words it: no admin rights read "Admin access is required.".
    static QString errorMessage(const std::exception_ptr& error);

    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QPushButton* newRuleButton() const { return m_new; }
    const QList<WorkflowRule>& rules() const { return m_rules; }
    // The tile of a rule by its id, its lines and its switch; null or empty when not shown.
    QWidget* tile(qint64 ruleId) const;
    QStringList tileLines(qint64 ruleId) const;
    velmora::ToggleSwitch* tileSwitch(qint64 ruleId) const;

    void reload();
    void toggle(const WorkflowRule& rule, bool active);
    void remove(const WorkflowRule& rule);
    // Opens the editor on a rule, or on a new one.
    void openEditor(const std::optional<WorkflowRule>& rule);

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<void> load();
    // The list read again once the server answers after a write left unanswered.
    QCoro::Task<bool> rereadWhenBack();
    QCoro::Task<void> switchRule(WorkflowRule rule, bool active);
    QCoro::Task<void> deleteRule(WorkflowRule rule);
    QString stageName(qint64 stageId) const;
    void render();
    QWidget* makeTile(const WorkflowRule& rule, QWidget* parent);
    void placeNewButton();

    StateView* m_view;
    QPushButton* m_new;
    QWidget* m_list = nullptr;
    bool m_started = false;
    bool m_loading = true;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<WorkflowRule> m_rules;
    QList<PipelineStage> m_stages;
    bool m_loaded = false;
};

}  // namespace kelvanto
