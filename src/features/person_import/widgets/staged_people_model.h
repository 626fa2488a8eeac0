#pragma once

#include "features/person_import/data/staged_grouping.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QSet>

namespace kelvanto {

class MasterContactsController;

// The grouped list as flat rows: a header per domain group, then its people while it is open. Made
// again from the controller's groups once per change; the view paints only the rows in sight.
class StagedPeopleModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { header, person };
    enum Role { KindRole = Qt::UserRole + 1, GroupRole, PersonRole, OpenRole };

    explicit StagedPeopleModel(MasterContactsController* controller, QObject* parent = nullptr);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Reads the groups again.
    void refresh();
    Kind kindAt(int row) const { return m_rows[row].kind; }
    int groupAt(int row) const { return m_rows[row].group; }
    // Index into the listing's rows (people rows only).
    int personAt(int row) const { return m_rows[row].person; }
    bool isOpen(const QString& key) const;
    void toggleOpen(const QString& key);
    // The first row of the first group under `letter`, or -1.
    int firstRowOf(const QString& letter) const;

private:
    struct Row {
        Kind kind;
        int group;
        int person;
    };
    QPointer<MasterContactsController> m_controller;
    QList<Row> m_rows;
    QSet<QString> m_opened;  // folded groups opened by hand
    QSet<QString> m_closed;  // groups closed by hand
    QSet<QString> m_seen;    // groups shown at least once, with their first open state fixed
    QSet<QString> m_openedBySearch;
};

}  // namespace kelvanto
