/*
 * Lays items out left to right at their size hints and starts a new line when the next one does
 * not fit. Measuring and placing share arrange, so the height reported for a width matches what
 * setGeometry later produces.
 */
#include "features/leads/board/wrapping_row.h"

#include <QWidget>

namespace kelvanto {

WrappingRow::WrappingRow(QWidget* parent, int gap) : QLayout(parent), m_gap(gap) {}

// The layout owns its items, though not the widgets inside them; an item removed by takeAt belongs
// to the caller.
WrappingRow::~WrappingRow() {
    qDeleteAll(m_items);
}

void WrappingRow::addItem(QLayoutItem* item) {
    m_items.append(item);
}

QLayoutItem* WrappingRow::takeAt(int index) {
    return index >= 0 && index < m_items.size() ? m_items.takeAt(index) : nullptr;
}

int WrappingRow::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

// Any item may end up alone on a line, so the widest and the tallest item set the minimum, not
// their sum.
QSize WrappingRow::minimumSize() const {
    QSize s;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) s = s.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return s + QSize(m.left() + m.right(), m.top() + m.bottom());
}

QSize WrappingRow::sizeHint() const {
    int w = 0, h = 0;
    for (const QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        w += item->sizeHint().width() + m_gap;
        h = std::max(h, item->sizeHint().height());
    }
    const QMargins m = contentsMargins();
    return {w + m.left() + m.right(), h + m.top() + m.bottom()};
}

void WrappingRow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int WrappingRow::arrange(const QRect& rect, bool apply) const {
    const QRect area = rect.marginsRemoved(contentsMargins());
    // First split into lines, then place each line centred on its height.
    QList<QList<QLayoutItem*>> lines{{}};
    int x = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;
        const int w = item->sizeHint().width();
        // With width 100, gap 8 and items 40, 40 and 30 wide, x goes 0, 48, 96; 96 + 30 exceeds
        // 100, so the third wraps. The x > 0 test keeps an item wider than the area from leaving
        // an empty line before it; it is narrowed when placed.
        if (x > 0 && x + w > area.width()) {
            lines.append(QList<QLayoutItem*>());
            x = 0;
        }
        lines.last().append(item);
        x += w + m_gap;
    }
    int y = area.top();
    for (const auto& line : lines) {
        int lineHeight = 0;
        for (QLayoutItem* item : line) lineHeight = std::max(lineHeight, item->sizeHint().height());
        int lx = area.left();
        for (QLayoutItem* item : line) {
            const QSize s = item->sizeHint();
            const int w = std::min(s.width(), area.width());
            if (apply) item->setGeometry(QRect(lx, y + (lineHeight - s.height()) / 2, w, s.height()));
            lx += w + m_gap;
        }
        y += lineHeight + m_gap;
    }
    const QMargins m = contentsMargins();
    // The loop adds a gap after the last line too, so one is taken off; without items only the
    // margins remain.
    return y - m_gap - area.top() + m.top() + m.bottom();
}

}  // namespace kelvanto
