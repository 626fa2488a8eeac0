#include "velmora_design/text_weight.h"

#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QString>
#include <QVariant>
#include <QWidget>

#include <algorithm>

namespace velmora {

namespace {

QString weightName(int weight) {
    return QString::number(std::clamp((weight + 50) / 100 * 100, 100, 900));
}

// A widget is polished once, when it first shows, and its Polish event comes before the style
// (and with it the style sheet) sets its font: what the widget's font holds then is what its code
// set on it. A weight among that becomes the widget's own weight in the sheet.
class SetWeightKeeper : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() != QEvent::Polish || !watched->isWidgetType()) return false;
        auto* widget = static_cast<QWidget*>(watched);
        if (!widget->testAttribute(Qt::WA_SetFont) || widget->property("velmoraWeight").isValid()) return false;
        const QFont font = widget->font();
        if (font.resolveMask() & QFont::WeightResolved)
            widget->setProperty("velmoraWeight", weightName(font.weight()));
        return false;
    }
};

}  // namespace

void setTextWeight(QWidget* widget, int weight) {
    widget->setProperty("velmoraWeight", weight > 0 ? weightName(weight) : QString());
    if (widget->isVisible()) VelmoraThemeService::repolish(widget);
}

void installSetWeightKeeper() {
    static QObject* keeper = nullptr;
    if (keeper || !qApp) return;
    keeper = new SetWeightKeeper(qApp);
    qApp->installEventFilter(keeper);
}

}  // namespace velmora
