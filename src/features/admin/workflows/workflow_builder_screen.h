#pragma once

#include "core/api/outcome_unknown.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/data/workflow_models.h"

#include <QCoro/QCoroTask>
#include <QJsonValue>
#include <QWidget>

#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velmora {
class ToggleSwitch;
}

namespace kelvanto {

// One condition being edited: its field and operator keys and the value's field, which the row
// owns (the row's widget holds all three).
struct CondRow {
    QWidget* widget = nullptr;
    QComboBox* field = nullptr;
    QComboBox* op = nullptr;
    QLineEdit* value = nullptr;
};

// Creates or edits one deal workflow rule: its trigger, optional conditions and actions. Emits
// saved() and closes after a successful save; the back arrow closes it with nothing saved, after
// asking when the form was changed.
class WorkflowBuilderScreen : public QWidget {
    Q_OBJECT
public:
    WorkflowBuilderScreen(QList<PipelineStage> stages, std::optional<WorkflowRule> rule,
                          QWidget* parent = nullptr);
    ~WorkflowBuilderScreen() override;

    // A condition value as sent: a whole number as an integer, one with a decimal point as a
    // decimal number, else the text. A number that is not finite ("inf", "nan") stays text,
    // which JSON can carry.
    static QJsonValue typedValue(const QString& text);

    // Parts of the form, for tests.
    QLineEdit* nameField() const { return m_name; }
    QComboBox* triggerBox() const { return m_trigger; }
    QComboBox* stageBox() const { return m_stage; }
    QLineEdit* staleField() const { return m_stale; }
    velmora::ToggleSwitch* conditionsSwitch() const { return m_onlyIf; }
    QPushButton* saveButton() const { return m_save; }
    const QList<WorkflowAction>& actions() const { return m_actions; }
    QList<CondRow> rows() const;
    // The header of each action card as shown.
    QStringList actionHeaders() const;
    QWidget* actionCard(int index) const;
    bool isMatchLineShown() const;

    void addAction(const QString& type);
    void addConditionRow();
    void setMatch(const QString& match);
    void save();
    // The back arrow, Alt+Left and Escape: a form changed since it opened asks "Discard
    // changes?" first; an unchanged one closes at once.
    void leave();
    bool hasUnsavedChanges() const;

signals:
    void saved();
    void saveFinished();

private:
    struct Draft;
    QCoro::Task<void> send(std::shared_ptr<Draft> draft);
    QCoro::Task<void> askAndLeave();
    void closePage();
    // Everything the form would save, as one text, to tell whether it changed.
    QString formState() const;
    void rebuildActions();
    void rebuildConditions();
    void refreshVisibility();
    void replaceAction(int index, const WorkflowAction& action);
    QWidget* makeActionCard(int index);
    CondRow makeRow(const QString& field, const QString& op, const QString& value);

    QList<PipelineStage> m_stages;
    std::optional<WorkflowRule> m_rule;
    QLineEdit* m_name;
    QComboBox* m_trigger;
    QWidget* m_stageLine;
    QComboBox* m_stage;
    QWidget* m_staleLine;
    QLineEdit* m_stale;
    velmora::ToggleSwitch* m_onlyIf;
    QWidget* m_conditions;
    QWidget* m_matchLine;
    QList<QPushButton*> m_matchButtons;
    QVBoxLayout* m_rowsColumn;
    QString m_match = QStringLiteral("all");
    QList<CondRow> m_rows;
    QList<WorkflowAction> m_actions;
    QVBoxLayout* m_actionsColumn;
    QLabel* m_noActions;
    QPushButton* m_save;
    bool m_saving = false;
    UnansweredCreate m_unanswered{QStringLiteral("the rule")};
    bool m_asking = false;
    QString m_openedState;
};

}  // namespace kelvanto
