#pragma once

#include "features/pipeline/data/pipeline_models.h"

#include <QAbstractListModel>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

class QLabel;
class QListView;

namespace kelvanto {

// The time line of a timeline card: "5 Mar 2025 · 09:30" in local time; empty when unreadable. A
// text without a zone is read as local time.
QString formatActivityWhen(const QString& text);

// The timeline tabs: "All", then one per type a user can log ("Notes", "Calls"…).
struct TimelineTab {
    std::optional<ActivityType> type;
    QString label;
};
const QList<TimelineTab>& timelineTabs();

// The activities of a deal that one tab shows, in the order received.
class DealTimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { ActivityRole = Qt::UserRole + 1, CanEditRole };
    using QAbstractListModel::QAbstractListModel;

    void setActivities(const QList<DealActivity>& activities);
    void setFilter(std::optional<ActivityType> type);
    void setCanEdit(bool canEdit);
    std::optional<ActivityType> filter() const { return m_filter; }
    bool canEdit() const { return m_canEdit; }
    DealActivity activityAt(int row) const { return m_all.value(m_rows.value(row)); }
    // The activity of a row that exists, without a copy.
    const DealActivity& activityRef(int row) const { return m_all[m_rows[row]]; }

    // A card's height without its gap, for a text column `textWidth` wide. The list asks every
    // row's size at each layout; wrapping thousands of bodies again at each tab switch is what
    // made it slow, so each activity's height is kept until the width or the activities change.
    int cardHeight(int row, int textWidth) const;
    // The card's time line ("5 Mar 2025 · 09:30"), converted once per activity.
    const QString& whenText(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void refilter();
    QList<DealActivity> m_all;
    QList<int> m_rows;  // indices into m_all that the filter matches
    struct Measured {
        int textWidth = -1;
        int height = 0;
        bool whenReady = false;
        QString when;
    };
    mutable QList<Measured> m_measured;  // parallel to m_all
    std::optional<ActivityType> m_filter;
    bool m_canEdit = false;
};

// Paints one activity as a card; the done and delete buttons are areas of the card.
class DealTimelineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Which buttons a card has, and where they sit in its rectangle.
    static bool hasDoneButton(const DealActivity& a, bool canEdit);
    static bool hasDeleteButton(const DealActivity& a, bool canEdit);
    static QRect doneRect(const QRect& card);
    static QRect deleteRect(const QRect& card);

signals:
    void toggleDoneClicked(const kelvanto::DealActivity& activity);
    void deleteClicked(const kelvanto::DealActivity& activity);
};

// One timeline page: the list of cards, or "Nothing here yet." when the tab matches nothing.
class DealTimelineView : public QWidget {
    Q_OBJECT
public:
    explicit DealTimelineView(QWidget* parent = nullptr);
    DealTimelineModel* model() const { return m_model; }
    QListView* list() const { return m_list; }
    DealTimelineDelegate* delegate() const { return m_delegate; }
    bool showsEmpty() const;
    void refresh();

signals:
    void toggleDoneRequested(const kelvanto::DealActivity& activity);
    void deleteRequested(const kelvanto::DealActivity& activity);

private:
    DealTimelineModel* m_model;
    DealTimelineDelegate* m_delegate;
    QListView* m_list;
    QLabel* m_empty;
};

}  // namespace kelvanto
