/*
 * Turns wheel movement over a scroll area into movement of its horizontal bar, through an event
 * filter on the viewport. The filter is a child of the area, so it never outlives the pointer it
 * keeps.
 */
#include "velmora_design/sideways_wheel.h"

#include <QEvent>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace velmora {

namespace {

class SidewaysWheel : public QObject {
public:
    explicit SidewaysWheel(QScrollArea* area) : QObject(area), m_area(area) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Wheel) return QObject::eventFilter(watched, event);
        auto* wheel = static_cast<QWheelEvent*>(event);
        const QPoint steps = wheel->pixelDelta().isNull() ? wheel->angleDelta() : wheel->pixelDelta();
        // Vertical movement wins when both are present: (30, -5) counts as -5.
        const int delta = steps.y() != 0 ? steps.y() : steps.x();
        QScrollBar* bar = m_area->horizontalScrollBar();
        // With the bar at 0, a delta of 120 clamps -120 back to 0 and the event passes on.
        const int target = std::clamp(bar->value() - delta, bar->minimum(), bar->maximum());
        if (delta == 0 || target == bar->value()) return false;  // nothing to move: the page scrolls
        bar->setValue(target);
        return true;
    }

private:
    QScrollArea* m_area;
};

}  // namespace

void scrollSidewaysWithWheel(QScrollArea* area) {
    if (!area) return;
    area->viewport()->installEventFilter(new SidewaysWheel(area));
}

}  // namespace velmora
