/*
 * Turns a colour role into the matching colour of one scheme, and a colour into the text a style
 * sheet takes. The lookup reads the scheme it is called on and knows nothing of the current theme,
 * so callers choose the scheme first.
 */
#include "velmora_design/velmora_colors.h"

#include <QString>

namespace velmora {

QColor VelmoraColorScheme::color(ColorRole role) const {
    // There is no default branch, so a compiler that checks enum switches can report a role added
    // to ColorRole without a case here.
    switch (role) {
        case ColorRole::primary:
            return primary;
        case ColorRole::onPrimary:
            return onPrimary;
        case ColorRole::primaryContainer:
            return primaryContainer;
        case ColorRole::onPrimaryContainer:
            return onPrimaryContainer;
        case ColorRole::secondary:
            return secondary;
        case ColorRole::onSecondary:
            return onSecondary;
        case ColorRole::secondaryContainer:
            return secondaryContainer;
        case ColorRole::onSecondaryContainer:
            return onSecondaryContainer;
        case ColorRole::tertiary:
            return tertiary;
        case ColorRole::onTertiary:
            return onTertiary;
        case ColorRole::tertiaryContainer:
            return tertiaryContainer;
        case ColorRole::onTertiaryContainer:
            return onTertiaryContainer;
        case ColorRole::error:
            return error;
        case ColorRole::onError:
            return onError;
        case ColorRole::errorContainer:
            return errorContainer;
        case ColorRole::onErrorContainer:
            return onErrorContainer;
        case ColorRole::surface:
            return surface;
        case ColorRole::onSurface:
            return onSurface;
        case ColorRole::onSurfaceVariant:
            return onSurfaceVariant;
        case ColorRole::surfaceContainerLowest:
            return surfaceContainerLowest;
        case ColorRole::surfaceContainerLow:
            return surfaceContainerLow;
        case ColorRole::surfaceContainer:
            return surfaceContainer;
        case ColorRole::surfaceContainerHigh:
            return surfaceContainerHigh;
        case ColorRole::surfaceContainerHighest:
            return surfaceContainerHighest;
        case ColorRole::outline:
            return outline;
        case ColorRole::outlineVariant:
            return outlineVariant;
        case ColorRole::inverseSurface:
            return inverseSurface;
        case ColorRole::onInverseSurface:
            return onInverseSurface;
        case ColorRole::inversePrimary:
            return inversePrimary;
        case ColorRole::scaffold:
            return scaffold;
        case ColorRole::appBar:
            return appBar;
        case ColorRole::onAppBar:
            return onAppBar;
        case ColorRole::appBarAccent:
            return appBarAccent;
        case ColorRole::appBarSuccess:
            return appBarSuccess;
        case ColorRole::appBarError:
            return appBarError;
        case ColorRole::success:
            return success;
        case ColorRole::highlight:
            return highlight;
        case ColorRole::warning:
            return warning;
    }
    // Reached when the value matches no case, such as an integer cast to ColorRole; the caller
    // still gets the scheme's text colour instead of an undefined result.
    return onSurface;
}

// Any transparency in the colour is dropped, since this form has no alpha digits; use the overload
// with an opacity to keep some.
QString cssColor(const QColor& c) {
    return c.name(QColor::HexRgb);
}

// The opacity replaces the colour's own alpha rather than multiplying it. It is not clamped, so
// the caller must keep it within 0 to 1.
QString cssColor(const QColor& c, double opacity) {
    // Alpha is written on the 0 to 255 scale: #336699 at 0.12 gives 30.6, rounded to 31, and so
    // "rgba(51, 102, 153, 31)".
    return QStringLiteral("rgba(%1, %2, %3, %4)")
        .arg(c.red())
        .arg(c.green())
        .arg(c.blue())
        .arg(qRound(opacity * 255.0));
}

}  // namespace velmora
