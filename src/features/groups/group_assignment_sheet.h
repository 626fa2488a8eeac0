#pragma once

#include "features/groups/data/group.h"
#include "velmora_design/bottom_sheet.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>

class QCheckBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

namespace kelvanto {

class BackendOracleWatchlistRepository;
class OracleMirroredGroupRepository;

// The sheet on which the user ticks the groups one company belongs to. Nothing is saved here
// except a group made with "New group…"; "Done" accepts the sheet with the ticks.
class GroupAssignmentSheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    GroupAssignmentSheet(QWidget* context, OracleMirroredGroupRepository& groups, QString companyNumber,
                         const QString& companyName, const QList<Group>& shown);

    // The groups listed, in order (with those made here at the end), as they were when listed.
    const QList<Group>& shownGroups() const { return m_shown; }
    QSet<QString> tickedIds() const;
    bool isCreating() const { return m_creating; }
    QCheckBox* rowFor(const QString& groupId) const;
    QPushButton* newGroupButton() const { return m_newGroup; }
    QPushButton* doneButton() const { return m_done; }

signals:
    // A group made with "New group…" was listed (or was already listed) and ticked.
    void groupCreated(const kelvanto::Group& group);

private:
    void addRow(const Group& group, bool ticked);
    void setCreating(bool creating);
    QCoro::Task<void> createGroup();

    OracleMirroredGroupRepository& m_groups;
    QString m_companyNumber;
    QList<Group> m_shown;
    QHash<QString, QCheckBox*> m_rows;
    QVBoxLayout* m_rowsLayout = nullptr;
    QLabel* m_noGroups = nullptr;
    QPushButton* m_newGroup = nullptr;
    QPushButton* m_done = nullptr;
    bool m_creating = false;
};

// Lets the user tick the groups `companyNumber` belongs to, in a sheet over `context` listing the
// groups in the user's tab order, and applies the difference after "Done" (one array union or
// removal per changed group). A company added to a group and not yet watched is put on the
// watch list under `companyName`. True when a membership changed; false when nothing changed or
// the sheet was dismissed (groups made in it stay, empty). A failure to save is shown in a snack
// bar and then ends the call. Nothing is applied when the repositories went away while it was open.
QCoro::Task<bool> assignCompanyToGroups(QWidget* context, QPointer<OracleMirroredGroupRepository> groups,
                                        QPointer<BackendOracleWatchlistRepository> watchlist,
                                        QString companyNumber, QString companyName);

}  // namespace kelvanto
