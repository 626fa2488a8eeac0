#pragma once

#include <QColor>
#include <QString>

class QStyle;

namespace velmora {

struct VelmoraTheme;

// What the check box, radio button and list check indicators are drawn in: an unticked box's edge
// (readable on every surface of the theme), a ticked box's fill and its mark.
struct IndicatorColors {
    QColor edge;
    QColor fill;
    QColor mark;
};
IndicatorColors indicatorColors(const VelmoraTheme& theme);

// The application style: Fusion, with those indicators drawn in the current theme's colours
// (Fusion's own edge is the window colour darkened, which vanishes on dark surfaces).
QStyle* makeVelmoraStyle();

// The chevron a combo box shows in place of the platform's drop-down button, as an image file the
// style sheet can name: one small PNG per colour, drawn on first use into a folder of this
// process's own (style sheets take images by file name only). Empty when no folder can be made.
QString chevronImageFile(const QColor& color);

// Gives every combo box of the application a list whose rows the style sheet can pad and colour
// (the stock row painter ignores item rules). Only the stock painter is replaced; a delegate a
// screen set itself stays. Idempotent.
void installComboListLook();

}  // namespace velmora
