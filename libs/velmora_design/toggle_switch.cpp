/*
 * Paints a switch afresh from the checked, enabled and focus state that QAbstractButton keeps and
 * the theme current at that moment, so it stores nothing of its own.
 */
#include "velmora_design/toggle_switch.h"

#include "velmora_design/velmora_themes.h"

#include <QPainter>

namespace velmora {

ToggleSwitch::ToggleSwitch(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // At the hinted 44 by 28 the track is 40 by 20 with radius 10; the thumb is 14 wide centred at
    // x 32 when on, 10 wide at x 12 when off.
    const QRectF track = QRectF(rect()).adjusted(2, 4, -2, -4);
    const qreal radius = track.height() / 2;
    const bool on = isChecked();
    QColor trackFill = on ? s.primary : s.surfaceContainerHighest;
    QColor thumb = on ? s.onPrimary : s.outline;
    if (!isEnabled()) {
        trackFill.setAlphaF(0.12f);
        thumb.setAlphaF(0.38f);
    }
    p.setPen(on ? Qt::NoPen : QPen(s.outline, 2));
    p.setBrush(trackFill);
    // Inset by 1 because half of the 2-wide pen falls outside the path; the outline then ends at
    // the track's edge.
    p.drawRoundedRect(track.adjusted(1, 1, -1, -1), radius - 1, radius - 1);
    const qreal d = on ? track.height() - 6 : track.height() - 10;
    const qreal cx = on ? track.right() - radius : track.left() + radius;
    p.setPen(Qt::NoPen);
    p.setBrush(thumb);
    p.drawEllipse(QPointF(cx, track.center().y()), d / 2, d / 2);
    if (hasFocus()) {
        p.setPen(QPen(s.primary, 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 2.5, -0.5, -2.5), radius + 1, radius + 1);
    }
}

}  // namespace velmora

#include "moc_toggle_switch.cpp"
