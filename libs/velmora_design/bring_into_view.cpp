#include "velmora_design/bring_into_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QScrollArea>
#include <QTimer>
#include <QWidget>

namespace velmora {

namespace {

QScrollArea* enclosingScrollArea(QWidget* widget) {
    for (QWidget* w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w); area && area->widget() &&
                                                        area->widget()->isAncestorOf(widget))
            return area;
    return nullptr;
}

}  // namespace

void bringIntoView(QWidget* widget, int margin) {
    if (!widget) return;
    const QPointer<QWidget> target(widget);
    // After the current event: the page's layouts and the scroll area's range catch up first (each
    // layout asks the one around it in turn, so the requests are run until none is left).
    QTimer::singleShot(0, widget, [target, margin] {
        if (!target) return;
        for (int i = 0; i < 4; ++i) QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (!target) return;
        QScrollArea* area = enclosingScrollArea(target);
        if (!area) return;
        area->ensureWidgetVisible(target, 0, margin);
    });
}

}  // namespace velmora
