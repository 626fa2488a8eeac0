/*
 * Paints list rows and buttons straight onto a painter, without a widget for each. The theme is
 * read at each call, so a repaint after a theme change picks up the new colours and sizes.
 * Measuring and drawing share their parts: one line breaker serves the wrapped text functions, and
 * one font and padding rule serves the button's size and its painting. A row measured with the
 * same font, width and line limit therefore fits what is drawn in it.
 */
#include "velmora_design/list_row_paint.h"

#include "velmora_design/disabled_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QListView>
#include <QPainter>
#include <QStyleOptionViewItem>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

namespace velmora {

namespace {

bool highContrast() {
    return VelmoraThemes::current().mode == VelmoraThemeMode::highContrast;
}

// Both the size and the painting of a button take their font from here; with different fonts the
// label would no longer fit the measured width.
QFont buttonFont(const QFont& base) {
    QFont f = base;
    f.setPixelSize(highContrast() ? 15 : 14);
    f.setWeight(highContrast() ? QFont::Bold : QFont::Medium);
    return f;
}

constexpr int kButtonIcon = 18;

int horizontalPadding(ButtonKind kind) {
    return kind == ButtonKind::text ? 12 : 20;
}

QColor alpha(QColor c, double a) {
    c.setAlphaF(float(a));
    return c;
}

}  // namespace

void paintHairline(QPainter& p, const QLineF& line, qreal width, const QColor& color) {
    const QTransform toDevice = p.deviceTransform();
    const bool horizontal = line.dy() == 0;
    const bool vertical = line.dx() == 0;
    // The stroke's thickness in device pixels: a width of 0.5 at a scale of 1.5 gives 0.75, which
    // is then drawn as one full pixel at 75 % of the colour's opacity. At a scale of 2 it gives 1
    // and takes the ordinary path below.
    const qreal across = width * std::abs(horizontal ? toDevice.m22() : toDevice.m11());
    bool invertible = false;
    const QTransform toLogical = toDevice.inverted(&invertible);
    // Snapping to a device row or column works only for a straight line under a transform that at
    // most moves and scales. Slanted lines, rotated painters and strokes of a pixel or more are
    // drawn with a pen.
    if ((!horizontal && !vertical) || across >= 1 || !invertible || toDevice.type() > QTransform::TxScale) {
        p.save();
        p.setPen(QPen(color, width));
        p.drawLine(line);
        p.restore();
        return;
    }
    // The device row (or column) holding the line's middle, at the coverage of the stroke.
    const QPointF from = toDevice.map(line.p1());
    const QPointF to = toDevice.map(line.p2());
    const QRectF device =
        horizontal ? QRectF(std::min(from.x(), to.x()), std::floor(from.y()), std::abs(to.x() - from.x()), 1)
                   : QRectF(std::floor(from.x()), std::min(from.y(), to.y()), 1, std::abs(to.y() - from.y()));
    QColor thin = color;
    thin.setAlphaF(float(color.alphaF() * across));
    // The painter applies its transform again, so the device rectangle is mapped back first and
    // lands on whole device pixels.
    p.fillRect(toLogical.mapRect(device), thin);
}

void paintListRowBackground(QPainter* p, const QStyleOptionViewItem& option, int row, qreal stripeAlpha) {
    if (row % 2 == 1) {
        QColor tint = VelmoraThemes::color(ColorRole::surfaceContainer);
        tint.setAlphaF(float(stripeAlpha));
        p->fillRect(option.rect, tint);
    }
    // The hover wash goes over the stripe, so a striped row still shows its tint under the
    // pointer.
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.04f);
        p->fillRect(option.rect, hover);
    }
}

QFont textStyleFont(const QFont& base, TextStyle style) {
    // The type scale of the theme's style sheet: pixel size and weight.
    struct Spec {
        int px;
        QFont::Weight weight;
    };
    const bool hc = highContrast();
    // Body medium keeps this starting value.
    Spec spec{14, QFont::Normal};
    switch (style) {
        case TextStyle::titleLarge:
            spec = {22, hc ? QFont::Bold : QFont::Normal};
            break;
        case TextStyle::titleMedium:
            spec = {16, hc ? QFont::DemiBold : QFont::Medium};
            break;
        case TextStyle::titleSmall:
        case TextStyle::labelLarge:
            spec = {14, QFont::Medium};
            break;
        case TextStyle::bodyLarge:
            spec = {16, QFont::Normal};
            break;
        case TextStyle::bodyMedium:
            break;
        case TextStyle::bodySmall:
            spec = {12, QFont::Normal};
            break;
        case TextStyle::labelMedium:
            spec = {12, QFont::Medium};
            break;
        case TextStyle::labelSmall:
            spec = {11, QFont::Medium};
            break;
    }
    QFont f = base;
    f.setPixelSize(spec.px);
    f.setWeight(spec.weight);
    return f;
}

namespace {

// Lays `text` out in lines of `width`; calls `line(text, last)` for each line shown.
template <typename Each>
int layOut(const QString& text, const QFont& font, int width, int maxLines, Each line) {
    // With nothing to lay out, `line` is not called and the count is 0.
    if (text.isEmpty() || maxLines <= 0 || width <= 0) return 0;
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int shown = 0;
    for (; shown < maxLines; ++shown) {
        QTextLine l = layout.createLine();
        if (!l.isValid()) break;
        l.setLineWidth(width);
        const int start = l.textStart();
        // The last allowed line takes all the text that is left, not just its own part, so that
        // the ellipsis falls at the full width. With two lines and 60 characters, a second line of
        // 24 characters starting at 25 ends at 49, so everything from 25 on is elided. If it
        // reached 60 it would be drawn as it is.
        if (shown == maxLines - 1 && start + l.textLength() < text.size()) {
            line(fm.elidedText(text.mid(start).simplified(), Qt::ElideRight, width), shown);
            // Leaving the loop skips its increment, so the elided line is counted here.
            ++shown;
            break;
        }
        // The space at a break belongs to the line before it and is cut off here.
        line(text.mid(start, l.textLength()).trimmed(), shown);
    }
    layout.endLayout();
    return shown;
}

}  // namespace

// The height of `rect` is not checked: line i sits i font heights below the top, so the caller
// must give room for the returned number of lines. The painter keeps `font` afterwards.
int drawWrappedText(QPainter& p, const QRect& rect, const QString& text, const QFont& font, int maxLines) {
    const int lineHeight = QFontMetrics(font).height();
    p.setFont(font);
    return layOut(text, font, rect.width(), maxLines, [&](const QString& shown, int i) {
        p.drawText(QRect(rect.left(), rect.top() + i * lineHeight, rect.width(), lineHeight),
                   Qt::AlignLeft | Qt::AlignVCenter, shown);
    });
}

QStringList wrappedLines(const QString& text, const QFont& font, int width, int maxLines) {
    QStringList lines;
    layOut(text, font, width, maxLines, [&](const QString& shown, int) { lines.append(shown); });
    return lines;
}

int wrappedLineCount(const QString& text, const QFont& font, int width, int maxLines) {
    if (text.isEmpty()) return 0;
    // Most texts fit on one line: no layout needed for them.
    if (QFontMetrics(font).horizontalAdvance(text) <= width) return std::min(1, maxLines);
    return layOut(text, font, width, maxLines, [](const QString&, int) {});
}

// A filled button with an icon and a label 50 wide comes to 40 + 50 + 2 + 24 = 116 across, and
// with a font 17 high to 22 + 16 + 2 = 40 down.
QSize paintedButtonSize(const QString& text, const QString& iconName, ButtonKind kind, const QFont& base) {
    const QFontMetrics fm(buttonFont(base));
    int w = 2 * horizontalPadding(kind) + fm.horizontalAdvance(text) + 2;
    if (!iconName.isEmpty()) w += kButtonIcon + 6;
    // 8 above and below, at least 22 inside, and the 1-pixel edge.
    const int h = std::max({fm.height(), 22, kButtonIcon}) + 16 + 2;
    return {w, h};
}

void paintButton(QPainter& p, const QRect& rect, const QString& text, const QString& iconName,
                 ButtonKind kind, const PaintedButtonState& state, const QFont& base) {
    const VelmoraTheme& theme = VelmoraThemes::current();
    const VelmoraColorScheme& s = theme.scheme;
    const bool hc = highContrast();
    // Each kind changes only what differs from these: no fill, no edge, and the primary colour for
    // label and icon.
    QColor fill = Qt::transparent;
    QColor edge = Qt::transparent;
    QColor ink = s.primary;
    switch (kind) {
        case ButtonKind::filled:
            fill = state.hovered ? (hc ? QColor(0x33, 0x33, 0x33) : s.primary.lighter(s.dark ? 112 : 120))
                                 : s.primary;
            edge = fill;
            ink = s.onPrimary;
            break;
        case ButtonKind::tonal:
            // A darker() factor under 100 lightens, so on a dark scheme the hovered face gets
            // brighter.
            fill = state.hovered ? s.secondaryContainer.darker(s.dark ? 80 : 106) : s.secondaryContainer;
            edge = hc ? s.onSurface : s.secondaryContainer;
            ink = s.onSecondaryContainer;
            break;
        case ButtonKind::danger:
            fill = state.hovered ? s.error.darker(110) : s.error;
            edge = fill;
            ink = s.onError;
            break;
        case ButtonKind::text:
            ink = hc ? s.onSurface : s.primary;
            if (state.hovered) fill = alpha(s.primary, 0.08);
            break;
        case ButtonKind::outlined:
            edge = hc ? s.onSurface : s.outline;
            if (state.hovered) fill = alpha(s.primary, 0.08);
            break;
    }
    // This comes after the choice by kind so that it overrides the hover colours too; a disabled
    // button does not light up under the pointer.
    if (!state.enabled) {
        ink = disabledColors(theme).content;
        if (kind == ButtonKind::filled || kind == ButtonKind::tonal || kind == ButtonKind::danger) {
            fill = disabledColors(theme).container;
            edge = Qt::transparent;
        } else {
            fill = Qt::transparent;
            if (kind == ButtonKind::outlined) edge = alpha(s.onSurface, 0.12);
        }
    }
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    // A 1-pixel pen runs along the middle of its stroke. Moved in by half a pixel, the edge covers
    // whole pixels and stays inside `rect`.
    const QRectF box = QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5);
    // A radius above half the height is cut down to it, which gives round ends: 19.5 for a button
    // 40 high.
    const qreal radius = std::min<qreal>(theme.buttonRadius, box.height() / 2);
    p.setPen(edge.alpha() ? QPen(edge, hc && kind != ButtonKind::text ? 2 : 1) : QPen(Qt::NoPen));
    p.setBrush(fill);
    p.drawRoundedRect(box, radius, radius);
    if (state.focused) {
        p.setPen(QPen(s.primary, 2));
        p.setBrush(Qt::NoBrush);
        // The ring lies outside the button: its 2-pixel stroke covers from 1 to 3 pixels beyond
        // `rect`, so the caller must leave that much clear around it.
        p.drawRoundedRect(box.adjusted(-2.5, -2.5, 2.5, 2.5), radius + 2, radius + 2);
    }
    const QFont font = buttonFont(base);
    const int textWidth = QFontMetrics(font).horizontalAdvance(text);
    const int content = textWidth + (iconName.isEmpty() ? 0 : kButtonIcon + 6);
    // Icon and label are centred as one block: in a button 116 wide, a label of 50 with its icon
    // takes 74 and starts 21 from the left.
    qreal x = rect.left() + (rect.width() - content) / 2.0;
    if (!iconName.isEmpty()) {
        paintIcon(p, QRectF(x, rect.center().y() + 0.5 - kButtonIcon / 2.0, kButtonIcon, kButtonIcon),
                  iconName, ink);
        x += kButtonIcon + 6;
    }
    p.setFont(font);
    p.setPen(ink);
    // The extra pixel keeps the last letter from being clipped when its position falls between
    // pixels.
    p.drawText(QRectF(x, rect.top(), textWidth + 1, rect.height()), Qt::AlignLeft | Qt::AlignVCenter, text);
    p.restore();
}

void setUpPaintedList(QListView* view) {
    view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    view->setSelectionMode(QAbstractItemView::NoSelection);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setFrameShape(QFrame::NoFrame);
    // Moves with no button held reach the view only with tracking on, and a highlight that follows
    // the pointer within a row depends on them.
    view->setMouseTracking(true);
    // This replaces any style sheet set on the view before, so a caller's own must come after this
    // call and repeat the transparent background.
    view->setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

}  // namespace velmora
