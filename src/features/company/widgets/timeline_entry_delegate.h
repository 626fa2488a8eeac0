#pragma once

#include <QStyledItemDelegate>

namespace kelvanto {

// One history entry, painted at a fixed height so that a thousand entries cost no more than the
// rows on show: the type icon, the title on up to two lines, the subtitle, the done tick of an
// open entry and an arrow when the entry opens to its full text. Overdue entries are amber.
class TimelineEntryDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    static QColor overdueColor();  // amber, as the theme reads it

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where the tick of an open entry sits in a row.
    static QRect tickRect(const QRect& row);
    // The tick's tooltip for an entry that is (or is not) overdue.
    static QString tickToolTip(bool overdue);
    static int rowHeight(const QFont& font);

signals:
    void tickClicked(const QModelIndex& index);
    void entryClicked(const QModelIndex& index);

protected:
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
};

}  // namespace kelvanto
