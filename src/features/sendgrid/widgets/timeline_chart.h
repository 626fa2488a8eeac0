#pragma once

#include "features/sendgrid/data/sendgrid_models.h"

#include <QColor>
#include <QList>
#include <QWidget>

class QPainter;

namespace kelvanto {

// The geometry of the opens-and-clicks chart, as pure functions of the canvas and the points.
namespace timeline_geometry {
inline constexpr double kLeft = 28, kRight = 6, kTop = 6, kBottom = 20;
inline constexpr double kHeight = 160;

// The largest of 1 and every point's opens and clicks.
qint64 scaleMax(const QList<EngagementPoint>& points);
// The x of bucket `index` of `count` on a canvas `width` wide: centred for one bucket, else from
// the plot's left edge to its right edge.
double xAt(int index, int count, double width);
// The y of `value` on a canvas `height` high with scale maximum `max`.
double yAt(double value, qint64 max, double height);
// The three scale labels from the top grid line down: max, half of max (halves up), 0.
QList<qint64> scaleLabels(qint64 max);
// Whether anything is drawn at all.
bool drawable(int count, double width, double height);
}  // namespace timeline_geometry

// The two-series line chart of verified opens and clicks per time bucket, painted with QPainter.
// It repaints when its points or the theme change.
class TimelineChart : public QWidget {
    Q_OBJECT
public:
    explicit TimelineChart(QWidget* parent = nullptr);

    void setPoints(QList<EngagementPoint> points);
    const QList<EngagementPoint>& points() const { return m_points; }
    QSize sizeHint() const override;

    // Paints the chart for the current theme into `p` on a canvas of `size`.
    static void paintChart(QPainter& p, const QSizeF& size, const QList<EngagementPoint>& points);
    static QColor opensColor();
    static QColor clicksColor();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QList<EngagementPoint> m_points;
};

}  // namespace kelvanto
