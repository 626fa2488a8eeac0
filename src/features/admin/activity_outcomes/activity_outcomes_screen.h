#pragma once

#include "core/api/outcome_unknown.h"
#include "core/help/help_content.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <exception>
#include <optional>

class QPushButton;
class QToolButton;

namespace velmora {
class ToggleSwitch;
}  // namespace velmora

namespace kelvanto {

class StateView;

// The outcomes offered when a call, meeting or task is marked done: added, renamed and switched
// off or on again, never deleted (past activities point at them).
class ActivityOutcomesScreen : public QWidget {
    Q_OBJECT
public:
    explicit ActivityOutcomesScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();
    // The outcomes grouped by type, each group with its header: the groups ordered by type word,
    // no type counting as "~"; reply order within a group.
    struct Group {
        QString header;
        QList<ActivityOutcome> outcomes;
    };
    static QList<Group> grouped(const QList<ActivityOutcome>& outcomes);

    bool isLoading() const { return m_loading; }
    StateView* stateView() const { return m_view; }
    QToolButton* refreshButton() const { return m_refresh; }
    QPushButton* addButton() const { return m_add; }
    // The headers and row names as shown, top to bottom ("# Calls", "No answer", …).
    QStringList shownLines() const;
    QWidget* row(qint64 outcomeId) const;
    velmora::ToggleSwitch* rowSwitch(qint64 outcomeId) const;

    void reload();
    void toggle(const ActivityOutcome& outcome);
    // The rename and add dialogs; tests answer them through the dialogs' next-answer hook (a
    // text for rename; a map {"name", "type"} for add, or false for Cancel).
    void rename(const ActivityOutcome& outcome);
    void add();

signals:
    void loadFinished();
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    enum class Change { toggle, rename, add };
    QCoro::Task<void> load();
    QCoro::Task<void> askRename(ActivityOutcome outcome);
    QCoro::Task<void> askAdd();
    QCoro::Task<void> addOutcome(QString name, std::optional<QString> type);
    QCoro::Task<void> run(Change change, ActivityOutcome outcome, QString name, std::optional<QString> type);
    // Reads the outcomes again without showing a load; false when the server did not answer.
    QCoro::Task<bool> rereadQuietly();
    void render();
    void placeAddButton();

    StateView* m_view;
    QToolButton* m_refresh;
    QPushButton* m_add;
    QWidget* m_list = nullptr;
    bool m_started = false;
    bool m_loading = true;
    int m_generation = 0;
    std::exception_ptr m_error;
    std::optional<QList<ActivityOutcome>> m_outcomes;
    UnansweredCreate m_unanswered{QStringLiteral("the outcome")};
};

}  // namespace kelvanto
