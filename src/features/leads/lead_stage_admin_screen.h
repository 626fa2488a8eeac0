#pragma once

#include "core/help/help_content.h"
#include "features/leads/data/lead_models.h"
#include "features/leads/data/leads_repository.h"

#include <QCoro/QCoroTask>
#include <QDialog>
#include <QListWidget>
#include <QPointer>

#include <exception>
#include <functional>
#include <optional>

class QLineEdit;
class QMenu;
class QToolButton;

namespace kelvanto {

class ApiClient;
class StateView;

// Asks for a stage's name. Answers from DialogAnswers' queue first, when one is waiting (a text,
// or an invalid value for Cancel).
class StageNameDialog : public QDialog {
    Q_OBJECT
public:
    StageNameDialog(const QString& title, const QString& initial, QWidget* parent = nullptr);
    QLineEdit* field() const { return m_field; }
    QString text() const;
    static QCoro::Task<std::optional<QString>> ask(QWidget* parent, QString title, QString initial);

private:
    QLineEdit* m_field;
};

// The stage list: rows can be dragged into a new order, or moved with Alt+Up and Alt+Down.
class StageList : public QListWidget {
    Q_OBJECT
public:
    explicit StageList(QWidget* parent = nullptr);
    // The stage ids top to bottom, as shown.
    QList<qint64> order() const;
    // Moves the row `from` so that it ends up at row `to` (0-based, in the list after the move).
    void moveRow(int from, int to);

signals:
    void reordered(const QList<qint64>& order);

protected:
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
};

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
    StageList* list() const { return m_list; }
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
    bool m_loading = true;
    bool m_started = false;
    int m_generation = 0;
    std::exception_ptr m_error;
    QList<LeadStage> m_stages;
    StateView* m_view;
    StageList* m_list;
    QToolButton* m_add;
};

}  // namespace kelvanto
