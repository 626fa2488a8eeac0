/*
 * Places items in rows and starts a new row when the next item does not fit. heightForWidth() runs
 * arrange() only to measure and setGeometry() runs it to move the items, so the height reported
 * matches the rows laid out.
 */
#include "features/company/widgets/chip_flow_layout.h"

#include <QWidget>

namespace kelvanto {

ChipFlowLayout::ChipFlowLayout(QWidget* parent, int spacing) : QLayout(parent), m_gap(spacing) {
    setContentsMargins(0, 0, 0, 0);
}

// Deletes the layout items only; the widgets belong to their parent widget.
ChipFlowLayout::~ChipFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

void ChipFlowLayout::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* ChipFlowLayout::takeAt(int index) {
    if (index < 0 || index >= m_items.size()) return nullptr;
    return m_items.takeAt(index);
}

QSize ChipFlowLayout::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void ChipFlowLayout::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

void ChipFlowLayout::clear() {
    while (QLayoutItem* item = takeAt(0)) {
        // Deferred deletion lets a chip's own signal handler call clear() without destroying its
        // sender at once.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    invalidate();
}

// Returns the height used, margins included. With a width of 100 and a gap of 6, chips 40, 40 and
// 30 wide and 24 high wrap before the third, which would end at 122; it moves to y = 30 and the
// height is 54.
int ChipFlowLayout::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // right() is the last pixel inside the area, hence the + 1. The first chip of a row is not
        // wrapped, even when it is too wide.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_gap;
            lineHeight = 0;
        }
        if (apply) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_gap;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + contentsMargins().bottom();
}

}  // namespace kelvanto
