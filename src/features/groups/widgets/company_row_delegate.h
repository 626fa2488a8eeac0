#pragma once

#include <QStyledItemDelegate>

namespace kelvanto {

// One row of the add-companies list, painted at a fixed height for lists of hundreds: a tick box,
// the name on one line (cut with an ellipsis) and "No. …" below.
class CompanyRowDelegate : public QStyledItemDelegate {
public:
    // The company number and the "No. …" line of a row.
    static constexpr int kNumberRole = Qt::UserRole + 1;
    static constexpr int kSubtitleRole = Qt::UserRole + 2;

    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

}  // namespace kelvanto
