/*
 * Turns a status string into a tinted pill with an optional icon, a label and, for "won" and
 * "lost", detail text to its right. Measuring and drawing are static and take all they need as
 * arguments, so delegates and the widget's own sizeHint() and paintEvent() share one path. paint()
 * sizes the pill with the same helper as paintedSize(), but both spell out the gaps themselves, so
 * a spacing change has to be made in each. Colours are looked up while painting and not stored.
 */
#include "core/widgets/outcome_chip.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QPainter>

namespace kelvanto {

using velmora::ColorRole;

namespace {
// Pixel measures of one chip variant. The padding applies on each side, icon is the side of a
// square, and radius is an upper limit that paint() may reduce.
struct Metrics {
    int radius, padH, padV, icon, fontPx;
};
// The values fill Metrics in declaration order: compact means radius 10, padH 7, padV 2, icon 12
// and fontPx 11. Reordering the members would silently swap them.
Metrics metricsFor(bool compact) {
    return compact ? Metrics{10, 7, 2, 12, 11} : Metrics{20, 10, 3, 14, 12};
}
}  // namespace

OutcomeChip::OutcomeChip(const QString& status, const std::optional<QString>& detail, bool compact,
                         bool showOpen, QWidget* parent)
    : QWidget(parent), m_status(status), m_detail(detail), m_compact(compact) {
    setObjectName(QStringLiteral("outcomeChip"));
    // Only "won" and "lost" count as closed, so "merged", "archived", "snoozed" and "promoted"
    // also need showOpen to appear, although they have labels of their own.
    m_shown = isClosed() || showOpen;
    if (!m_shown) {
        setFixedSize(0, 0);
        return;
    }
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setAccessibleName(labelFor(status));
    // The tooltip carries the whole detail, since the painted one is elided when room is short.
    if (!shownDetail().isEmpty()) setToolTip(velmora::plainToolTip(shownDetail()));
}

QString OutcomeChip::labelFor(const QString& status) {
    if (status == QLatin1String("won")) return QStringLiteral("Won");
    if (status == QLatin1String("lost")) return QStringLiteral("Lost");
    if (status == QLatin1String("merged")) return QStringLiteral("Merged");
    if (status == QLatin1String("archived")) return QStringLiteral("Archived");
    if (status == QLatin1String("snoozed")) return QStringLiteral("Snoozed");
    if (status == QLatin1String("promoted")) return QStringLiteral("Promoted");
    return QStringLiteral("Open");
}

// An empty name also removes the icon's width and gap from the chip, both when it is measured and
// when it is drawn.
QString OutcomeChip::iconFor(const QString& status) {
    if (status == QLatin1String("won")) return QStringLiteral("emoji_events");
    if (status == QLatin1String("lost")) return QStringLiteral("highlight_off");
    if (status == QLatin1String("merged")) return QStringLiteral("merge_type");
    if (status == QLatin1String("archived")) return QStringLiteral("archive");
    if (status == QLatin1String("snoozed")) return QStringLiteral("snooze");
    return {};
}

ColorRole OutcomeChip::colorRoleFor(const QString& status) {
    if (status == QLatin1String("won")) return ColorRole::success;
    if (status == QLatin1String("lost")) return ColorRole::error;
    if (status == QLatin1String("merged") || status == QLatin1String("archived"))
        return ColorRole::onSurfaceVariant;
    return ColorRole::primary;
}

bool OutcomeChip::isClosed() const {
    return m_status == QLatin1String("won") || m_status == QLatin1String("lost");
}

QString OutcomeChip::labelText() const {
    const QString label = labelFor(m_status);
    return m_compact ? label.toUpper() : label;
}

QString OutcomeChip::shownDetail() const {
    if (!isClosed() || !m_detail || m_detail->isEmpty()) return {};
    return *m_detail;
}

QColor OutcomeChip::color() const {
    return velmora::VelmoraThemes::color(colorRoleFor(m_status));
}

namespace {

// These helpers repeat isClosed(), shownDetail() and labelText() for callers without a widget.
// Both sets must agree, or the accessors and the tooltip would differ from what is painted.
bool closedStatus(const QString& status) {
    return status == QLatin1String("won") || status == QLatin1String("lost");
}
QString shownDetailOf(const QString& status, const std::optional<QString>& detail) {
    if (!closedStatus(status) || !detail || detail->isEmpty()) return {};
    return *detail;
}
QString labelTextOf(const QString& status, bool compact) {
    const QString label = OutcomeChip::labelFor(status);
    return compact ? label.toUpper() : label;
}
// Setting a pixel size replaces whatever size the base font had; its family and other traits carry
// over.
QFont labelFontOf(const QFont& base, bool compact) {
    QFont f = base;
    f.setPixelSize(metricsFor(compact).fontPx);
    f.setWeight(QFont::ExtraBold);
    return f;
}
QFont detailFontOf(const QFont& base) {
    QFont f = base;
    f.setPixelSize(11);
    f.setWeight(QFont::Medium);
    return f;
}
// For a compact "won" whose label is 28 wide and 13 high, the width is 7 * 2 + 28 + 12 + 4 = 58
// and the height 2 * 2 + 13 = 17. The taller of text and icon sets the height.
QSize chipSizeOf(const QString& status, bool compact, const QFont& base) {
    const Metrics m = metricsFor(compact);
    const QFontMetrics fm(labelFontOf(base, compact));
    int w = m.padH * 2 + fm.horizontalAdvance(labelTextOf(status, compact));
    if (!OutcomeChip::iconFor(status).isEmpty()) w += m.icon + 4;
    const int h = m.padV * 2 + qMax(fm.height(), m.icon);
    return {w, h};
}

}  // namespace

QSize OutcomeChip::paintedSize(const QString& status, const std::optional<QString>& detail, bool compact,
                               const QFont& base) {
    QSize s = chipSizeOf(status, compact, base);
    const QString shown = shownDetailOf(status, detail);
    // The detail adds its full width and the 6 pixel gap that paint() leaves, but no height.
    if (!shown.isEmpty()) s.rwidth() += 6 + QFontMetrics(detailFontOf(base)).horizontalAdvance(shown);
    return s;
}

void OutcomeChip::paint(QPainter& p, const QRect& rect, const QString& status,
                        const std::optional<QString>& detail, bool compact, const QFont& base) {
    const Metrics m = metricsFor(compact);
    // The painter may belong to a delegate that goes on drawing, so the hint, font, pen and brush
    // changed below are undone at the end.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const QColor c = velmora::VelmoraThemes::color(colorRoleFor(status));
    const QSize cs = chipSizeOf(status, compact, base);
    // Dividing by 2.0 keeps half pixels: a chip 17 high in a rect 30 high starts 6.5 below its
    // top.
    const QRectF box(rect.left(), rect.top() + (rect.height() - cs.height()) / 2.0, cs.width(), cs.height());
    QColor fill = c;
    fill.setAlphaF(0.16f);
    p.setPen(Qt::NoPen);
    p.setBrush(fill);
    // A radius above half the height is cut to it, so a chip 20 high with radius 20 gets 10 and
    // fully round ends.
    const qreal radius = qMin<qreal>(m.radius, box.height() / 2.0);
    p.drawRoundedRect(box, radius, radius);
    qreal x = box.left() + m.padH;
    const QString iconName = iconFor(status);
    if (!iconName.isEmpty()) {
        velmora::paintIcon(p, QRectF(x, box.center().y() - m.icon / 2.0, m.icon, m.icon), iconName, c);
        x += m.icon + 4;
    }
    p.setFont(labelFontOf(base, compact));
    p.setPen(c);
    p.drawText(QRectF(x, box.top(), box.right() - x, box.height()), Qt::AlignVCenter | Qt::AlignLeft,
               labelTextOf(status, compact));
    const QString shown = shownDetailOf(status, detail);
    if (!shown.isEmpty()) {
        const qreal dx = box.right() + 6;
        const QFont df = detailFontOf(base);
        p.setFont(df);
        p.setPen(velmora::VelmoraThemes::color(ColorRole::onSurfaceVariant));
        // QRect::right() is one less than the true edge, hence the + 1. In a rect from 0 and 200
        // wide, with the chip ending at 58, the detail starts at 64 and has 136 left. A chip that
        // fills the rect gives 0, not a negative width.
        const QString elided =
            QFontMetrics(df).elidedText(shown, Qt::ElideRight, qMax(0, rect.right() + 1 - int(dx)));
        p.drawText(QRectF(dx, rect.top(), rect.right() + 1 - dx, rect.height()),
                   Qt::AlignVCenter | Qt::AlignLeft, elided);
    }
    p.restore();
}

QSize OutcomeChip::sizeHint() const {
    if (!m_shown) return {0, 0};
    return paintedSize(m_status, m_detail, m_compact, font());
}

// Leaves the detail out, so a tight layout can shrink the widget to the pill while the detail is
// elided.
QSize OutcomeChip::minimumSizeHint() const {
    return m_shown ? chipSizeOf(m_status, m_compact, font()) : QSize(0, 0);
}

void OutcomeChip::paintEvent(QPaintEvent*) {
    if (!m_shown) return;
    QPainter p(this);
    paint(p, rect(), m_status, m_detail, m_compact, font());
}

// A new font changes the measured size, so the layout has to ask for the hints again; a new
// palette needs the repaint to pick up its colours.
void OutcomeChip::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::FontChange) {
        updateGeometry();
        update();
    }
    QWidget::changeEvent(event);
}

}  // namespace kelvanto

#include "moc_outcome_chip.cpp"
