#pragma once

#include <QColor>
#include <QString>

namespace velmora {

// The chevron a combo box shows in place of the platform's drop-down button, as an image file the
// style sheet can name: one small PNG per colour, drawn on first use into a folder of this
// process's own (style sheets take images by file name only). Empty when no folder can be made.
QString chevronImageFile(const QColor& color);

// Gives every combo box of the application a list whose rows the style sheet can pad and colour
// (the stock row painter ignores item rules). Only the stock painter is replaced; a delegate a
// screen set itself stays. Idempotent.
void installComboListLook();

}  // namespace velmora
