#pragma once

#include "features/pipeline/activities/activity_rules.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QStackedLayout;
class QTableView;

namespace kelvanto {

// The Table tab's rows, sorted by one column. Sorting is the table's own: a tap on a sortable
// header sorts ascending, a second tap on the same header reverses everything (rows without a due
// time then come first).
class ActivityTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    enum Column { done, type, subject, about, outcome, contact, due, assignee, kColumnCount };
    enum Role { PastDueRole = Qt::UserRole + 1, HasContactRole };

    // `now` tells which rows are past due (the present moment by default).
    explicit ActivityTableModel(std::function<QDateTime()> now, QObject* parent = nullptr);

    void setActivities(const QList<AgendaActivity>& rows);
    const AgendaActivity& activityAt(int row) const { return m_rows[row]; }
    ActivitySortKey sortKey() const { return m_key; }
    bool ascending() const { return m_ascending; }
    // The sort key of a column; none for "Done".
    static std::optional<ActivitySortKey> keyOf(int column);
    // The same key flips the direction; another key sorts ascending by it.
    void sortOn(ActivitySortKey key);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

signals:
    void sortChanged();

private:
    void resort();

    std::function<QDateTime()> m_now;
    QList<AgendaActivity> m_given;
    QList<AgendaActivity> m_rows;
    ActivitySortKey m_key = ActivitySortKey::due;
    bool m_ascending = true;
};

// The activities as a sortable table: "Done", "Type", "Subject", "Deal / company", "Outcome",
// "Contact", "Due" and "Assigned to"; "Nothing matches those filters." when there are none.
class ActivityTable : public QWidget {
    Q_OBJECT
public:
    explicit ActivityTable(std::function<QDateTime()> now, QWidget* parent = nullptr);

    void setActivities(const QList<AgendaActivity>& rows);
    ActivityTableModel* tableModel() const { return m_model; }
    QTableView* view() const { return m_view; }
    QLabel* emptyLabel() const { return m_empty; }
    // What a click on a cell does, as the table's own clicks do it.
    void activate(const QModelIndex& index);

signals:
    void openRequested(const AgendaActivity& row);
    void completeRequested(const AgendaActivity& row);
    void contactRequested(const QString& email, const std::optional<QString>& companyNumber);

private:
    void syncHeader();

    ActivityTableModel* m_model;
    QTableView* m_view;
    QLabel* m_empty;
    QStackedLayout* m_stack;
};

}  // namespace kelvanto
