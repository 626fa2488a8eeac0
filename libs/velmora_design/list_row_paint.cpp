#include "velmora_design/list_row_paint.h"

#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QStyleOptionViewItem>

namespace velmora {

void paintListRowBackground(QPainter* p, const QStyleOptionViewItem& option, int row, qreal stripeAlpha) {
    if (row % 2 == 1) {
        QColor tint = VelmoraThemes::color(ColorRole::surfaceContainer);
        tint.setAlphaF(float(stripeAlpha));
        p->fillRect(option.rect, tint);
    }
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.04f);
        p->fillRect(option.rect, hover);
    }
}

}  // namespace velmora
