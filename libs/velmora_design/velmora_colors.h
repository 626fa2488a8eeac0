#pragma once

#include <QColor>

namespace velmora {

// The colour roles every theme fills. Widgets ask for a role, never for a fixed colour, so a
// theme switch recolours them.
enum class ColorRole {
    primary,
    onPrimary,
    primaryContainer,
    onPrimaryContainer,
    secondary,
    onSecondary,
    secondaryContainer,
    onSecondaryContainer,
    tertiary,
    onTertiary,
    tertiaryContainer,
    onTertiaryContainer,
    error,
    onError,
    errorContainer,
    onErrorContainer,
    surface,
    onSurface,
    onSurfaceVariant,
    surfaceContainerLowest,
    surfaceContainerLow,
    surfaceContainer,
    surfaceContainerHigh,
    surfaceContainerHighest,
    outline,
    outlineVariant,
    inverseSurface,
    onInverseSurface,
    inversePrimary,
    scaffold,  // the window background behind screens
    appBar,    // top bars
    onAppBar,
    appBarAccent,   // a switched-on toggle on a top bar: the accent where the bar is plain, else its text
    appBarSuccess,  // success and error on a top bar: their own shades where the bar is plain, lighter
    appBarError,    // shades that read on the navy and black bars
    success,        // green, for "won", "Online" and other good news
    highlight,      // green, for navigation entries that have news waiting
    warning,        // amber, for states that need a look but are not failures
};

// One complete set of colours. `hasTertiary` is false for schemes that have no tertiary colour of
// their own (tertiary then repeats secondary).
struct VelmoraColorScheme {
    bool dark = false;
    bool hasTertiary = true;
    QColor primary, onPrimary, primaryContainer, onPrimaryContainer;
    QColor secondary, onSecondary, secondaryContainer, onSecondaryContainer;
    QColor tertiary, onTertiary, tertiaryContainer, onTertiaryContainer;
    QColor error, onError, errorContainer, onErrorContainer;
    QColor surface, onSurface, onSurfaceVariant;
    QColor surfaceContainerLowest, surfaceContainerLow, surfaceContainer, surfaceContainerHigh,
        surfaceContainerHighest;
    QColor outline, outlineVariant;
    QColor inverseSurface, onInverseSurface, inversePrimary;
    QColor scaffold, appBar, onAppBar;
    QColor appBarAccent, appBarSuccess, appBarError;
    QColor success, highlight, warning;

    QColor color(ColorRole role) const;
    // The soft tone used for warnings that are not failures: tertiary, or secondary without one.
    QColor soft() const { return hasTertiary ? tertiary : secondary; }
};

// "#RRGGBB" or "rgba(r, g, b, a)" for style sheets.
QString cssColor(const QColor& c);
// `c` at `opacity` (0–1) as a style-sheet colour.
QString cssColor(const QColor& c, double opacity);

}  // namespace velmora
