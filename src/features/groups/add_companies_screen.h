#pragma once

#include "core/help/help_content.h"
#include "features/groups/data/group.h"
#include "features/watchlist/data/watched_company.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;

namespace velmora {
class BusyIndicator;
class Chip;
class ElidedLabel;
}  // namespace velmora

namespace kelvanto {

class EmptyState;
class OracleMirroredGroupRepository;

// A full screen for adding many watched companies to one group at once. It only adds: companies
// already in the group show as "Added" and cannot be unticked. Ticks are kept across searches and
// letters until "Add" puts them into the group, in the order they were ticked.
class AddCompaniesScreen : public QWidget {
    Q_OBJECT
public:
    AddCompaniesScreen(QList<WatchedCompany> companies, Group target, OracleMirroredGroupRepository& groups,
                       QWidget* parent = nullptr);

    static const HelpContent& helpContent();

    const Group& target() const { return m_target; }
    // The ticked numbers, in the order they were ticked.
    const QStringList& selection() const { return m_selection; }
    bool isSaving() const { return m_saving; }
    bool isCreatingGroup() const { return m_creating; }
    // What the list shows right now, and which of those can be ticked.
    const QList<WatchedCompany>& shownCompanies() const { return m_shown; }
    QStringList selectableNumbers() const;
    // The letters of the chips, sorted.
    const QStringList& letters() const { return m_letters; }
    const std::optional<QString>& chosenLetter() const { return m_letter; }

    QString title() const;
    QLineEdit* searchField() const { return m_search; }
    QListWidget* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    QPushButton* selectAllButton() const { return m_selectAll; }
    QPushButton* newGroupButton() const { return m_newGroup; }
    QWidget* letterRow() const;
    QWidget* emptyView() const;
    QLabel* selectionLabel() const { return m_selectionLabel; }
    QToolButton* backButton() const { return m_back; }

    // The list row of a number, or null when it is not shown.
    QListWidgetItem* itemFor(const QString& companyNumber) const;

signals:
    // The companies were added to the group `groupId`; the screen closes next.
    void addedToGroup(const QString& groupId);
    // The screen wants to leave (after adding, or by its back button).
    void closeRequested();

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refreshList();
    void refreshControls();
    void toggle(QListWidgetItem* item);
    void chooseLetter(const std::optional<QString>& letter);
    void selectAllOrClear();
    void leave();
    QCoro::Task<void> addSelected();
    QCoro::Task<void> createGroup();

    QList<WatchedCompany> m_companies;
    Group m_target;
    OracleMirroredGroupRepository& m_groups;
    QSet<QString> m_existing;
    QStringList m_selection;
    QSet<QString> m_selected;
    QString m_query;
    std::optional<QString> m_letter;
    QStringList m_letters;
    QList<WatchedCompany> m_shown;
    bool m_saving = false;
    bool m_creating = false;
    bool m_focused = false;

    velmora::ElidedLabel* m_title = nullptr;
    QToolButton* m_back = nullptr;
    QPushButton* m_newGroup = nullptr;
    QLineEdit* m_search = nullptr;
    QScrollArea* m_letterRow = nullptr;
    QList<velmora::Chip*> m_chips;
    QLabel* m_selectionLabel = nullptr;
    QPushButton* m_selectAll = nullptr;
    QStackedWidget* m_body = nullptr;
    QListWidget* m_list = nullptr;
    EmptyState* m_empty = nullptr;
    QPushButton* m_add = nullptr;
    velmora::BusyIndicator* m_spinner = nullptr;
};

// Pushes the screen above `context` and completes when it has closed: the target group's id
// when companies were added (the group made on the screen when one was), none when the user
// went back.
QCoro::Task<std::optional<QString>> openAddCompaniesScreen(QWidget* context, QList<WatchedCompany> companies,
                                                           Group target,
                                                           OracleMirroredGroupRepository& groups);

}  // namespace kelvanto
