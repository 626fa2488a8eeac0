/*
 * Wraps items over as many lines as the width needs, and draws a small text pill that can sit
 * among them. Measuring and placing both go through arrange(): heightForWidth() runs it without
 * moving anything and setGeometry() runs it with placing on, so the height asked for fits the
 * lines made. The pill likewise measures and paints with the same font and paddings, so its text
 * fits the size it asks for.
 */
#include "features/company/widgets/contact_chip_flow.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QPainterPath>

namespace kelvanto {

ContactChipFlow::ContactChipFlow(QWidget* parent, int hSpacing, int vSpacing)
    : QLayout(parent), m_h(hSpacing), m_v(vSpacing) {
    setContentsMargins(0, 0, 0, 0);
}

// A layout owns its items, though not the widgets inside them. takeAt() returns null once the list
// is empty, which ends the loop.
ContactChipFlow::~ContactChipFlow() {
    while (QLayoutItem* item = takeAt(0)) delete item;
}

QLayoutItem* ContactChipFlow::takeAt(int i) {
    return i >= 0 && i < m_items.size() ? m_items.takeAt(i) : nullptr;
}

int ContactChipFlow::heightForWidth(int width) const {
    return arrange(QRect(0, 0, width, 0), false);
}

void ContactChipFlow::setGeometry(const QRect& rect) {
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

// Asks for no more than the widest item; the height that wrapping really needs comes from
// heightForWidth().
QSize ContactChipFlow::sizeHint() const {
    return minimumSize();
}

QSize ContactChipFlow::minimumSize() const {
    QSize size;
    for (const QLayoutItem* item : m_items)
        if (!item->isEmpty()) size = size.expandedTo(item->minimumSize());
    const QMargins m = contentsMargins();
    return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

// Returns the height used, margins included. With a width of 100, no margins and a spacing of 6,
// items 40, 40 and 30 wide start at 0 and 46; the third would reach 92 + 30 = 122, so it opens the
// next line at 0.
int ContactChipFlow::arrange(const QRect& rect, bool place) const {
    const QMargins m = contentsMargins();
    const QRect area = rect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
    int x = area.x(), y = area.y(), lineHeight = 0;
    for (QLayoutItem* item : m_items) {
        if (item->isEmpty()) continue;  // hidden widgets take no room
        const QSize hint = item->sizeHint();
        // The first item of a line never wraps, so one wider than the area gets a line of its own
        // without an empty line before it. QRect::right() is the last pixel inside, hence the + 1.
        if (x > area.x() && x + hint.width() > area.right() + 1) {
            x = area.x();
            y += lineHeight + m_v;
            lineHeight = 0;
        }
        lineHeight = qMax(lineHeight, hint.height());
        if (place) item->setGeometry(QRect(QPoint(x, y), hint));
        x += hint.width() + m_h;
    }
    // Items of one line are centred on the line's height.
    if (place) {
        int lineTop = -1, top = area.y(), height = 0;
        QList<QLayoutItem*> line;
        const auto centre = [&] {
            for (QLayoutItem* it : line) {
                QRect g = it->geometry();
                g.moveTop(top + (height - g.height()) / 2);
                it->setGeometry(g);
            }
        };
        for (QLayoutItem* item : m_items) {
            if (item->isEmpty()) continue;
            const QRect g = item->geometry();
            if (g.top() != lineTop) {
                centre();
                line.clear();
                lineTop = g.top();
                top = g.top();
                height = 0;
            }
            line.append(item);
            height = qMax(height, g.height());
        }
        centre();
    }
    return y + lineHeight - rect.y() + m.bottom();
}

namespace {
namespace contact_pill_parts {
constexpr int kIconSize = 12;
constexpr int kPadX = 8;
constexpr int kGap = 4;
constexpr int kHeight = 20;

QFont pillFont(const QWidget* w) {
    QFont f = w->font();
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    return f;
}
}  // namespace contact_pill_parts
}  // namespace

ContactPill::ContactPill(const QString& text, const QString& iconName, QWidget* parent)
    : QWidget(parent), m_text(text), m_icon(iconName) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The text is painted by hand, so assistive tools would not find it otherwise.
    setAccessibleName(text);
}

QSize ContactPill::sizeHint() const {
    using namespace contact_pill_parts;
    const int textWidth = QFontMetrics(pillFont(this)).horizontalAdvance(m_text);
    const int iconWidth = m_icon.isEmpty() ? 0 : kIconSize + kGap;
    // With an icon the width is 16 + 16 plus the text, without one 16 plus the text. paintEvent()
    // steps through the same amounts.
    return {kPadX * 2 + iconWidth + textWidth, kHeight};
}

void ContactPill::paintEvent(QPaintEvent*) {
    using namespace contact_pill_parts;
    const velmora::VelmoraTheme& theme = velmora::VelmoraThemes::current();
    const QColor fill = theme.scheme.secondaryContainer;
    const QColor ink = theme.scheme.onSecondaryContainer;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset keeps the one-pixel outline inside the widget and crisp under
    // antialiasing.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath path;
    path.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(path, fill);
    if (theme.mode == velmora::VelmoraThemeMode::highContrast) {
        p.setPen(QPen(theme.scheme.onSurface, 1));
        p.drawPath(path);
    }
    int x = kPadX;
    if (!m_icon.isEmpty()) {
        velmora::paintIcon(p, QRectF(x, (height() - kIconSize) / 2.0, kIconSize, kIconSize), m_icon, ink);
        x += kIconSize + kGap;
    }
    p.setFont(pillFont(this));
    p.setPen(ink);
    // At the hinted width this leaves the text its measured width and one spare pixel.
    p.drawText(QRect(x, 0, width() - x - kPadX + 1, height()), Qt::AlignVCenter | Qt::AlignLeft, m_text);
}

}  // namespace kelvanto

#include "moc_contact_chip_flow.cpp"
