#include "features/leads/league/score_chip.h"

#include "velmora_design/velmora_themes.h"

#include <QMouseEvent>
#include <QPainter>

#include <algorithm>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {

QFont chipFont(const QFont& base, bool compact) {
    QFont f = base;
    f.setPixelSize(compact ? 11 : 14);
    f.setWeight(QFont::ExtraBold);
    return f;
}

QMargins padding(bool compact) {
    return compact ? QMargins(7, 2, 7, 2) : QMargins(10, 6, 10, 6);
}

}  // namespace

ScoreChip::ScoreChip(qint64 score, bool compact, QWidget* parent)
    : QWidget(parent), m_score(score), m_compact(compact) {
    setObjectName(QStringLiteral("scoreChip"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QColor ScoreChip::background(qint64 score) {
    const double t = std::clamp(double(score) / 100.0, 0.0, 1.0);
    const QColor a = VelmoraThemes::color(ColorRole::surfaceContainerHighest);
    const QColor b = VelmoraThemes::color(ColorRole::primaryContainer);
    const auto mix = [t](int x, int y) { return int(x + (y - x) * t + 0.5); };
    const QColor blend(mix(a.red(), b.red()), mix(a.green(), b.green()), mix(a.blue(), b.blue()),
                       mix(a.alpha(), b.alpha()));
    // The high-contrast theme blends white into black: its greys read with neither black nor white
    // text, so there the chip keeps the container colour.
    const bool highContrast = VelmoraThemes::current().mode == velmora::VelmoraThemeMode::highContrast;
    return highContrast ? b : blend;
}

QColor ScoreChip::foreground() {
    return VelmoraThemes::color(ColorRole::onPrimaryContainer);
}

QSize ScoreChip::sizeFor(qint64 score, bool compact, const QFont& base) {
    const QFontMetrics fm(chipFont(base, compact));
    const QMargins m = padding(compact);
    return {fm.horizontalAdvance(QString::number(score)) + m.left() + m.right(),
            fm.height() + m.top() + m.bottom()};
}

void ScoreChip::paint(QPainter& painter, const QRectF& rect, qint64 score, bool compact, const QFont& base) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(background(score));
    const qreal radius = std::min<qreal>(20, rect.height() / 2);
    painter.drawRoundedRect(rect, radius, radius);
    painter.setPen(foreground());
    painter.setFont(chipFont(base, compact));
    painter.drawText(rect, Qt::AlignCenter, QString::number(score));
    painter.restore();
}

QSize ScoreChip::sizeHint() const {
    return sizeFor(m_score, m_compact, font());
}

void ScoreChip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, QRectF(rect()), m_score, m_compact, font());
}

void ScoreChip::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) emit clicked();
}

}  // namespace kelvanto

#include "moc_score_chip.cpp"
