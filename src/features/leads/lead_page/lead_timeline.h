#pragma once

#include "features/leads/data/lead_models.h"
#include "velmora_design/bottom_sheet.h"

#include <QAbstractListModel>
#include <QListView>
#include <QStyledItemDelegate>

class QPushButton;

namespace kelvanto {

// A lead's timeline entries as rows, in the order the backend gave them.
class LeadTimelineModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum Role { TitleRole = Qt::UserRole + 1, BodyRole, IconRole, LongRole, DeletableRole, IdRole, DateRole };
    explicit LeadTimelineModel(QObject* parent = nullptr);
    void setActivities(QList<LeadActivity> activities);
    const QList<LeadActivity>& activities() const { return m_items; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<LeadActivity> m_items;
};

// Paints one entry: its kind's icon, the title, the body cut to two lines, "Tap to read in full"
// under a long body, and a bin at the right of every entry that may be deleted.
class LeadTimelineDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Where the bin sits inside a row's rectangle.
    static QRect deleteRect(const QRect& row);
    // Whether the two lines a row shows of `body` at `width` leave some of it out: only then does
    // a long entry say "Tap to read in full".
    static bool bodyIsCut(const QString& body, const QFont& font, int width);
    // The bin is painted, not a button: its tooltip comes from here.
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

// The timeline list. A click on a bin asks for that entry's deletion; a click elsewhere on a
// long entry asks to read it in full.
class LeadTimelineView : public QListView {
    Q_OBJECT
public:
    explicit LeadTimelineView(QWidget* parent = nullptr);
    LeadTimelineModel* timelineModel() const { return m_model; }
    // The bin of `row` in viewport coordinates; empty when that entry has none.
    QRect deleteButtonRect(int row) const;

signals:
    void deleteRequested(qint64 activityId);
    void readRequested(const kelvanto::LeadActivity& activity);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    LeadTimelineModel* m_model;
};

// The whole of one entry: its icon, title and "Copy", then the untrimmed body as selectable plain
// text.
class ActivityBodySheet : public velmora::BottomSheet {
    Q_OBJECT
public:
    ActivityBodySheet(QWidget* context, const LeadActivity& activity);
    QPushButton* copyButton() const { return m_copy; }
    QString bodyText() const { return m_body; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    QString m_body;
    QPushButton* m_copy;
};

}  // namespace kelvanto
