#pragma once

#include "core/help/help_content.h"
#include "features/groups/data/group.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QPushButton;

namespace kelvanto {

class StateView;

// Creates, renames and deletes the company groups the watch list shows as tabs. Every change shows
// through the group stream; deleting a group keeps its companies watched.
class ManageGroupsScreen : public QWidget {
    Q_OBJECT
public:
    explicit ManageGroupsScreen(QWidget* parent = nullptr);

    static HelpContent helpContent();
    // "1 company", "3 companies · shared".
    static QString groupSubtitle(const Group& group);
    static QString deleteQuestion(const Group& group);

    StateView* stateView() const { return m_view; }
    QPushButton* newButton() const { return m_new; }
    QWidget* row(const QString& id) const;

    void create();
    void rename(const Group& group);
    void remove(const Group& group);

signals:
    void actionFinished();

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QCoro::Task<void> createGroup();
    QCoro::Task<void> renameGroup(Group group);
    QCoro::Task<void> deleteGroup(Group group);
    void show(const QList<Group>& groups);
    void placeNewButton();

    StateView* m_view;
    QPushButton* m_new;
    QWidget* m_list = nullptr;
    bool m_started = false;
    std::optional<QList<Group>> m_groups;
    // A list that came while a row's menu was open: shown once the menu has closed.
    std::optional<QList<Group>> m_waitingGroups;
};

}  // namespace kelvanto
