/*
 * Lets a push button be measured by the layout set on it, falling back to the ordinary button
 * sizes while it has none.
 */
#include "layout_button.h"

#include <QLayout>

namespace velmora {

LayoutButton::LayoutButton(QWidget* parent) : QPushButton(parent) {
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

QSize LayoutButton::sizeHint() const {
    return layout() ? layout()->sizeHint().expandedTo(minimumSize()) : QPushButton::sizeHint();
}

QSize LayoutButton::minimumSizeHint() const {
    // A minimum size set on the button wins wherever it is larger than the layout's.
    return layout() ? layout()->minimumSize().expandedTo(minimumSize()) : QPushButton::minimumSizeHint();
}

bool LayoutButton::hasHeightForWidth() const {
    return layout() ? layout()->hasHeightForWidth() : QPushButton::hasHeightForWidth();
}

int LayoutButton::heightForWidth(int width) const {
    if (!layout() || !layout()->hasHeightForWidth()) return QPushButton::heightForWidth(width);
    // The total height includes the layout's margins, so a narrower row grows as its labels wrap.
    return qMax(layout()->totalHeightForWidth(width), minimumHeight());
}

}  // namespace velmora
