/*
 * Lays items out in wrapping lines with one routine, arrange, which both measures and places.
 * heightForWidth runs it without moving anything, and setGeometry runs it again to position the
 * items, so the height reported matches the height used. The layout owns its items; its destructor
 * leaves the widgets alone, while clear disposes of them too.
 */
#include "core/widgets/chip_flow_layout.h"

#include <QWidget>

#include <algorithm>

namespace kelvanto {

ChipFlowLayout::ChipFlowLayout(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_h(hSpacing), m_v(vSpacing < 0 ? hSpacing : vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

ChipFlowLayout::~ChipFlowLayout() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QLayoutItem* ChipFlowLayout::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

// The widest item sets the width, so the layout can shrink to one chip per line; the height of
// further lines comes from heightForWidth.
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
        // Deferred, so a slot of one of these widgets can call clear and still return into a live
        // sender.
        if (QWidget* w = item->widget()) w->deleteLater();
        delete item;
    }
    invalidate();
}

int ChipFlowLayout::arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.marginsRemoved(m);
    int x = area.x();
    int y = area.y();
    int lineHeight = 0;
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        QLayoutItem* item = m_items[i];
        if (item->isEmpty()) continue;
        const QSize hint = item->sizeHint();
        // The first item of a line never wraps, even when wider than the area. QRect::right() is x
        // + width - 1, hence the + 1. In a width of 100 with gaps of 6, chips 40, 40 and 30 wide
        // start at 0, 46 and 92; 92 + 30 exceeds 100, so the third opens a new line.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_v;
            lineHeight = 0;
        }
        if (m_lastAtRight && i == m_items.size() - 1) x = std::max(x, area.right() + 1 - hint.width());
        if (place) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_h;
        lineHeight = qMax(lineHeight, hint.height());
    }
    return y + lineHeight - rect.y() + m.bottom();
}

}  // namespace kelvanto
