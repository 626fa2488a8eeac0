#pragma once

#include "features/pipeline/activities/activity_rules.h"
#include "features/pipeline/data/pipeline_models.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

#include <memory>

namespace kelvanto {

class OutcomeChip;

// The Agenda tab's rows: one title row per non-empty section ("Overdue", "Today", "This week",
// "Later", in that order), each followed by its activities in the order given.
class ActivityAgendaModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role {
        HeaderRole = Qt::UserRole + 1,  // bool: a section title row
        GroupRole,                      // int (AgendaGroup) of the row's section
        CountRole,                      // int: a title row's number of activities
        SubtitleRole,                   // the deal title and company name, " · " between
        DueTextRole,                    // "7 Mar · 09:30", or empty
        DueAlertRole,                   // bool: overdue on an open deal (bold, error colour)
        ClosedRole,                     // bool: the deal is won or lost
        DealStatusRole,                 // the deal status
        TypeIconRole,                   // icon name of the type
    };

    explicit ActivityAgendaModel(QObject* parent = nullptr);

    void setActivities(const QList<AgendaActivity>& rows, const QDateTime& now);
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

    // The activity of a tile row (none for a title row or an invalid index).
    const AgendaActivity* activityAt(int row) const;
    // The section titles shown, in order.
    QStringList sectionTitles() const;

private:
    struct Row {
        bool header = false;
        AgendaGroup group = AgendaGroup::later;
        int count = 0;
        int activity = -1;  // index into m_activities
    };
    QList<AgendaActivity> m_activities;
    QList<Row> m_rows;
};

// Paints a section title or an activity tile (circle, title, deal and company, type icon and due
// text, the closed deal's outcome chip, a chevron); a closed deal's tile at 55 % opacity.
class ActivityAgendaDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static constexpr int kHeaderHeight = 40;
    static constexpr int kTileHeight = 80;

    explicit ActivityAgendaDelegate(QObject* parent = nullptr);
    ~ActivityAgendaDelegate() override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where a tile's card and its "Mark done" circle lie within the row's rectangle.
    static QRect cardRect(const QRect& row);
    static QRect circleRect(const QRect& row);

private:
    void paintHeader(QPainter* p, const QRect& r, const QModelIndex& index) const;
    void paintTile(QPainter* p, const QRect& r, const QModelIndex& index, bool hovered) const;
    mutable std::unique_ptr<OutcomeChip> m_chip;
    mutable QString m_chipStatus;
};

// The Agenda tab: the filtered activities grouped by when they are due. A tap on a tile's circle
// completes the activity; anywhere else on the tile opens what it belongs to.
class ActivityAgendaView : public QListView {
    Q_OBJECT
public:
    explicit ActivityAgendaView(QWidget* parent = nullptr);
    void setActivities(const QList<AgendaActivity>& rows, const QDateTime& now);
    ActivityAgendaModel* agendaModel() const { return m_model; }
    // The row's circle, in viewport coordinates (empty for a title row).
    QRect circleRectOf(int row) const;

signals:
    void openRequested(const AgendaActivity& row);
    void completeRequested(const AgendaActivity& row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ActivityAgendaModel* m_model;
};

}  // namespace kelvanto
