#include "velmora_design/text_weight.h"

#include "velmora_design/velmora_theme_service.h"

#include <QString>
#include <QVariant>
#include <QWidget>

namespace velmora {

void setTextWeight(QWidget* widget, int weight) {
    widget->setProperty("velmoraWeight", weight > 0 ? QString::number(weight) : QString());
    if (widget->isVisible()) VelmoraThemeService::repolish(widget);
}

}  // namespace velmora
