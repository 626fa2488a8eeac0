#pragma once

#include "velmora_design/velmora_colors.h"

#include <QPalette>
#include <QString>

namespace velmora {

enum class VelmoraThemeMode { light, dark, classic, highContrast };

// The stored form of a mode: its name ("light", "dark", "classic", "highContrast").
QString themeModeName(VelmoraThemeMode mode);
// The mode whose name equals `text` exactly; any other text gives light.
VelmoraThemeMode themeModeFromPrefs(const QString& text);

// Text styles of the type scale. Set one on a widget with setTextStyle(); the theme's style sheet
// gives it its size and weight.
enum class TextStyle {
    titleLarge,
    titleMedium,
    titleSmall,
    bodyLarge,
    bodyMedium,
    bodySmall,
    labelLarge,
    labelMedium,
    labelSmall,
};

// One complete look: colours plus the shape rules that differ between themes.
struct VelmoraTheme {
    VelmoraThemeMode mode = VelmoraThemeMode::light;
    bool material3 = true;
    VelmoraColorScheme scheme;

    int cardRadius = 12;
    int cardBorderWidth = 1;
    QColor cardBorder;
    int buttonRadius = 20;
    int fieldBorderWidth = 1;
    int fieldFocusedBorderWidth = 2;
    QColor fieldBorder;
    QColor divider;
    int dividerThickness = 1;
    int sheetRadius = 28;
    // Dialogs and sheets: their surface, the edge drawn round them and the scrim laid over the
    // window behind them.
    QColor dialogSurface;
    QColor dialogEdge;
    int dialogEdgeWidth = 1;
    QColor scrim = QColor(0, 0, 0, 0x52);

    // The application palette of this theme.
    QPalette palette() const;
    // The application style sheet of this theme (every kit widget is styled from here, so one
    // call restyles every open window).
    QString styleSheet() const;
};

class VelmoraThemes {
public:
    // The theme of a mode; the four themes are built once and shared.
    static const VelmoraTheme& forMode(VelmoraThemeMode mode);
    // The theme of the theme service's current mode.
    static const VelmoraTheme& current();
    // Shortcut: the current theme's colour for `role`.
    static QColor color(ColorRole role) { return current().scheme.color(role); }
};

// The navy brand colour every theme starts from.
inline constexpr unsigned int kBrandNavy = 0x001A4D;

}  // namespace velmora
