/*
 * Paints opens and clicks per time bucket as two filled lines over three labelled grid lines. The
 * widget stores the points and asks for a repaint; paintEvent hands them to the static paintChart,
 * which needs no widget and can draw on another painter. The functions in timeline_geometry turn
 * values and indexes into pixels. paintChart asks drawable first, because the other calculations
 * rely on at least one point and a plot area of positive size.
 */
#include "features/sendgrid/widgets/timeline_chart.h"

#include "features/sendgrid/data/stats_text.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace timeline_geometry {

qint64 scaleMax(const QList<EngagementPoint>& points) {
    // Starting from 1 keeps the divisor in yAt above zero when there are no opens or clicks at
    // all.
    qint64 m = 1;
    for (const EngagementPoint& p : points) m = std::max({m, p.opens, p.clicks});
    return m;
}

double xAt(int index, int count, double width) {
    const double plot = width - kLeft - kRight;
    // A single bucket would make count - 1 zero in the division below. With more, the spacing is
    // even: at width 320 the plot is 286 wide, so index 1 of 3 lands at 28 + 143 = 171.
    if (count == 1) return kLeft + plot / 2;
    return kLeft + plot * index / double(count - 1);
}

double yAt(double value, qint64 max, double height) {
    const double plot = height - kTop - kBottom;
    // Pixel y grows downwards, hence the 1.0 minus the share. At height 160 the plot is 134 high:
    // with a max of 10, the value 10 gives 6, 5 gives 73 and 0 gives 140.
    return kTop + plot * (1.0 - value / double(max));
}

QList<qint64> scaleLabels(qint64 max) {
    QList<qint64> out;
    // Halves round away from zero, so a max of 5 gives 5, 3, 0 and a max of 1 gives 1, 1, 0.
    for (int i = 0; i < 3; ++i) out << qint64(std::round(double(max) * (1.0 - i / 2.0)));
    return out;
}

bool drawable(int count, double width, double height) {
    return count > 0 && width - kLeft - kRight > 0 && height - kTop - kBottom > 0;
}

}  // namespace timeline_geometry

namespace tg = timeline_geometry;

TimelineChart::TimelineChart(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("timelineChart"));
    setFixedHeight(int(tg::kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            [this] { update(); });
}

void TimelineChart::setPoints(QList<EngagementPoint> points) {
    m_points = std::move(points);
    update();
}

QSize TimelineChart::sizeHint() const {
    return {320, int(tg::kHeight)};
}

QColor TimelineChart::opensColor() {
    return VelmoraThemes::color(ColorRole::primary);
}

QColor TimelineChart::clicksColor() {
    return VelmoraThemes::current().scheme.soft();
}

void TimelineChart::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paintChart(p, size(), m_points);
}

namespace {

enum class Anchor { left, right };

// Writes one line of text whose top is at.y(); at.x() is its left or right end, depending on the
// anchor. The font and pen stay changed on the painter, which paintChart undoes with its final
// restore.
void chartText(QPainter& p, const QString& text, QPointF at, const QColor& color, Anchor anchor) {
    QFont f = p.font();
    f.setPixelSize(10);
    p.setFont(f);
    p.setPen(color);
    const QFontMetricsF fm(f);
    const double w = fm.horizontalAdvance(text);
    const double x = anchor == Anchor::left ? at.x() : at.x() - w;
    p.drawText(QRectF(x, at.y(), w + 1, fm.height()), Qt::AlignLeft | Qt::AlignTop, text);
}

}  // namespace

void TimelineChart::paintChart(QPainter& p, const QSizeF& size, const QList<EngagementPoint>& points) {
    const int n = int(points.size());
    const double W = size.width(), H = size.height();
    if (!tg::drawable(n, W, H)) return;
    const double Q = H - tg::kTop - tg::kBottom;
    // Both series share this one scale, so their heights can be compared directly.
    const qint64 M = tg::scaleMax(points);
    const velmora::VelmoraTheme& theme = VelmoraThemes::current();
    const QColor grid = theme.divider;
    const QColor label =
        theme.scheme.onSurfaceVariant.isValid() ? theme.scheme.onSurfaceVariant : theme.scheme.onSurface;
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    const QList<qint64> scale = tg::scaleLabels(M);
    for (int i = 0; i < 3; ++i) {
        const double y = tg::kTop + Q * i / 2.0;
        p.setPen(QPen(grid, 1));
        p.drawLine(QPointF(tg::kLeft, y), QPointF(W - tg::kRight, y));
        // Moves the label up so that it sits beside its line; the top one, at y = 6, starts at the
        // canvas edge.
        chartText(p, QString::number(scale[i]), QPointF(0, y - 6), label, Anchor::left);
    }
    // Draws one series; the member pointer picks which count is read from each point. With a
    // single point there is no line or area, just the dot.
    auto drawSeries = [&](qint64 EngagementPoint::*select, const QColor& color) {
        QList<QPointF> pts;
        for (int i = 0; i < n; ++i)
            pts << QPointF(tg::xAt(i, n, W), tg::yAt(double(points[i].*select), M, H));
        if (pts.size() >= 2) {
            QPainterPath line(pts.first());
            for (int i = 1; i < pts.size(); ++i) line.lineTo(pts[i]);
            QPainterPath area = line;
            // Runs down to the level of value 0 and back under the first point, closing the line
            // into an area.
            area.lineTo(pts.last().x(), tg::kTop + Q);
            area.lineTo(pts.first().x(), tg::kTop + Q);
            area.closeSubpath();
            QColor fill = color;
            fill.setAlphaF(0.12f);
            p.setPen(Qt::NoPen);
            p.fillPath(area, fill);
            QPen pen(color, 2.5);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            p.setPen(pen);
            // The dots of the series drawn before leave their colour in the brush, and drawPath
            // would fill the line's shape with it.
            p.setBrush(Qt::NoBrush);
            p.drawPath(line);
        }
        p.setPen(Qt::NoPen);
        p.setBrush(color);
        for (const QPointF& pt : pts) p.drawEllipse(pt, 3.5, 3.5);
    };
    drawSeries(&EngagementPoint::opens, opensColor());
    // Drawn second, so clicks lie on top where the two series meet.
    drawSeries(&EngagementPoint::clicks, clicksColor());
    chartText(p, stats_text::shortDay(points.first().bucket), QPointF(tg::kLeft, H - 14), label,
              Anchor::left);
    // With one bucket, the first and last day are the same label, so it is written once.
    if (n >= 2)
        chartText(p, stats_text::shortDay(points.last().bucket), QPointF(W - tg::kRight, H - 14), label,
                  Anchor::right);
    p.restore();
}

}  // namespace kelvanto

#include "moc_timeline_chart.cpp"
