#pragma once

#include <QFont>

namespace velmora {

// `font` made `factor` times as large, whether it is sized in points or (as the themes size it) in
// pixels. Scaling only the point size of a pixel-sized font gives Qt a size <= 0.
inline QFont scaledFont(QFont font, double factor) {
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    else if (font.pixelSize() > 0)
        font.setPixelSize(qMax(1, qRound(font.pixelSize() * factor)));
    return font;
}

}  // namespace velmora
