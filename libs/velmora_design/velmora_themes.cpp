#include "velmora_design/velmora_themes.h"

#include "velmora_design/disabled_colors.h"

#include "velmora_design/velmora_theme_service.h"

namespace velmora {

namespace {

QColor hex(unsigned int rgb) {
    return QColor::fromRgb(rgb);
}

// Status colours on light surfaces. Green 700 (#388E3C), green 400 (#66BB6A) and amber 700
// (#FFA000) read at 2–4:1 on white and on the chips tinted with them, so light themes use darker
// shades of the same hues; every text keeps 4.5:1 against what it sits on.
const QColor kGreenOnLight = hex(0x1B5E20);  // green 900
const QColor kAmberOnLight = hex(0x7A4A00);

// The tonal scheme generated from the navy seed (#001A4D), light brightness. Generated once with
// the reference Material colour utilities (tonal-spot variant) and kept as constants.
VelmoraColorScheme seededLight() {
    VelmoraColorScheme s;
    s.dark = false;
    s.primary = hex(0x495d92);
    s.onPrimary = hex(0xffffff);
    s.primaryContainer = hex(0xdae2ff);
    s.onPrimaryContainer = hex(0x314578);
    s.secondary = hex(0x585e71);
    s.onSecondary = hex(0xffffff);
    s.secondaryContainer = hex(0xdde2f9);
    s.onSecondaryContainer = hex(0x404659);
    s.tertiary = hex(0x735471);
    s.onTertiary = hex(0xffffff);
    s.tertiaryContainer = hex(0xfed6f9);
    s.onTertiaryContainer = hex(0x5a3d59);
    // One tone darker than the generated #ba1a1a, which drops to 4.47:1 on its own 16 % chip tint.
    s.error = hex(0xa8000b);
    s.onError = hex(0xffffff);
    s.errorContainer = hex(0xffdad6);
    s.onErrorContainer = hex(0x93000a);
    s.surface = hex(0xfaf8ff);
    s.onSurface = hex(0x1a1b21);
    s.onSurfaceVariant = hex(0x45464f);
    s.surfaceContainerLowest = hex(0xffffff);
    s.surfaceContainerLow = hex(0xf4f3fa);
    s.surfaceContainer = hex(0xeeedf4);
    s.surfaceContainerHigh = hex(0xe8e7ef);
    s.surfaceContainerHighest = hex(0xe3e2e9);
    s.outline = hex(0x757780);
    s.outlineVariant = hex(0xc5c6d0);
    s.inverseSurface = hex(0x2f3036);
    s.onInverseSurface = hex(0xf1f0f7);
    s.inversePrimary = hex(0xb2c5ff);
    s.scaffold = s.surface;
    s.appBar = s.surface;
    s.onAppBar = s.onSurface;
    s.success = kGreenOnLight;
    s.highlight = kGreenOnLight;
    s.warning = kAmberOnLight;
    return s;
}

// The same seed, dark brightness.
VelmoraColorScheme seededDark() {
    VelmoraColorScheme s;
    s.dark = true;
    s.primary = hex(0xb2c5ff);
    s.onPrimary = hex(0x182e60);
    s.primaryContainer = hex(0x314578);
    s.onPrimaryContainer = hex(0xdae2ff);
    s.secondary = hex(0xc0c6dd);
    s.onSecondary = hex(0x2a3042);
    s.secondaryContainer = hex(0x404659);
    s.onSecondaryContainer = hex(0xdde2f9);
    s.tertiary = hex(0xe1bbdc);
    s.onTertiary = hex(0x422741);
    s.tertiaryContainer = hex(0x5a3d59);
    s.onTertiaryContainer = hex(0xfed6f9);
    s.error = hex(0xffb4ab);
    s.onError = hex(0x690005);
    s.errorContainer = hex(0x93000a);
    s.onErrorContainer = hex(0xffdad6);
    s.surface = hex(0x121318);
    s.onSurface = hex(0xe3e2e9);
    s.onSurfaceVariant = hex(0xc5c6d0);
    s.surfaceContainerLowest = hex(0x0d0e13);
    s.surfaceContainerLow = hex(0x1a1b21);
    s.surfaceContainer = hex(0x1e1f25);
    s.surfaceContainerHigh = hex(0x292a2f);
    s.surfaceContainerHighest = hex(0x33343a);
    s.outline = hex(0x8f909a);
    s.outlineVariant = hex(0x45464f);
    s.inverseSurface = hex(0xe3e2e9);
    s.onInverseSurface = hex(0x2f3036);
    s.inversePrimary = hex(0x495d92);
    s.scaffold = s.surface;
    s.appBar = s.surface;
    s.onAppBar = s.onSurface;
    s.success = hex(0x66BB6A);  // green 700 is too dark to read on the dark surface
    // Green 300: green 400 reads at only 4:1 on the selected entry's secondary container.
    s.highlight = hex(0x81C784);
    s.warning = hex(0xFFA000);  // amber 700
    return s;
}

// Material 2 look around the brand navy. Material 2 schemes have no tertiary colour and no
// surface variants; secondary text uses the 60 % black of that design.
VelmoraColorScheme classicScheme() {
    VelmoraColorScheme s;
    s.dark = false;
    s.hasTertiary = false;
    s.primary = hex(kBrandNavy);
    s.onPrimary = hex(0xffffff);
    s.primaryContainer = hex(0xd6e0f5);
    s.onPrimaryContainer = hex(kBrandNavy);
    s.secondary = hex(0x1565c0);
    s.onSecondary = hex(0xffffff);
    s.secondaryContainer = hex(0xe3ecf8);
    s.onSecondaryContainer = hex(0x0d2f5e);
    s.tertiary = s.secondary;
    s.onTertiary = s.onSecondary;
    s.tertiaryContainer = s.secondaryContainer;
    s.onTertiaryContainer = s.onSecondaryContainer;
    s.error = hex(0xb00020);
    s.onError = hex(0xffffff);
    s.errorContainer = hex(0xfde7ea);
    s.onErrorContainer = hex(0x7a0016);
    s.surface = hex(0xffffff);
    s.onSurface = hex(0x212121);
    s.onSurfaceVariant = hex(0x616161);
    s.surfaceContainerLowest = hex(0xffffff);
    s.surfaceContainerLow = hex(0xffffff);
    s.surfaceContainer = hex(0xfafafa);
    s.surfaceContainerHigh = hex(0xeeeeee);
    s.surfaceContainerHighest = hex(0xe0e0e0);
    s.outline = hex(0x9e9e9e);
    s.outlineVariant = hex(0xe0e0e0);
    s.inverseSurface = hex(0x323232);
    s.onInverseSurface = hex(0xffffff);
    s.inversePrimary = hex(0x90caf9);
    s.scaffold = hex(0xf5f5f5);
    s.appBar = hex(kBrandNavy);
    s.onAppBar = hex(0xffffff);
    s.success = kGreenOnLight;
    s.highlight = kGreenOnLight;
    s.warning = kAmberOnLight;
    return s;
}

// The explicit black-on-white scheme. Roles it does not name fall back the way the design system
// does: surface variants to the surface, on-surface-variant to on-surface.
VelmoraColorScheme highContrastScheme() {
    VelmoraColorScheme s;
    s.dark = false;
    const QColor black = hex(0x000000), white = hex(0xffffff), grey = hex(0xe0e0e0);
    s.primary = black;
    s.onPrimary = white;
    s.primaryContainer = black;
    s.onPrimaryContainer = white;
    s.secondary = black;
    s.onSecondary = white;
    s.secondaryContainer = grey;
    s.onSecondaryContainer = black;
    s.tertiary = black;
    s.onTertiary = white;
    s.tertiaryContainer = grey;
    s.onTertiaryContainer = black;
    // Darker than #B71C1C (6.6:1 on white) so that errors, on white and on their tinted chips,
    // reach the 7:1 this theme promises.
    s.error = hex(0x8b0000);
    s.onError = white;
    s.errorContainer = hex(0xffdad6);
    s.onErrorContainer = hex(0x410002);
    s.surface = white;
    s.onSurface = black;
    s.onSurfaceVariant = black;
    s.surfaceContainerLowest = white;
    s.surfaceContainerLow = white;
    s.surfaceContainer = white;
    s.surfaceContainerHigh = white;
    s.surfaceContainerHighest = white;
    s.outline = black;
    s.outlineVariant = hex(0x424242);
    s.inverseSurface = black;
    s.onInverseSurface = white;
    s.inversePrimary = white;
    s.scaffold = white;
    s.appBar = black;
    s.onAppBar = white;
    s.success = hex(0x0a3d0e);
    s.highlight = s.success;
    s.warning = hex(0x4d3000);
    return s;
}

VelmoraTheme build(VelmoraThemeMode mode) {
    VelmoraTheme t;
    t.mode = mode;
    switch (mode) {
        case VelmoraThemeMode::light:
            t.scheme = seededLight();
            break;
        case VelmoraThemeMode::dark:
            t.scheme = seededDark();
            break;
        case VelmoraThemeMode::classic:
            t.material3 = false;
            t.scheme = classicScheme();
            t.cardRadius = 4;
            t.buttonRadius = 4;
            t.fieldBorder = hex(0x000000);
            t.sheetRadius = 8;
            break;
        case VelmoraThemeMode::highContrast:
            t.scheme = highContrastScheme();
            t.cardRadius = 4;
            t.cardBorderWidth = 2;
            t.cardBorder = hex(0x000000);
            t.buttonRadius = 4;
            t.fieldBorderWidth = 2;
            t.fieldFocusedBorderWidth = 3;
            t.fieldBorder = hex(0x000000);
            t.divider = hex(0x000000);
            t.sheetRadius = 8;
            break;
    }
    // Dialogs float above a dimmed window: a surface of their own and an edge that keeps 3:1
    // against the dimmed page (the dark theme's dialogs otherwise melt into it).
    const VelmoraColorScheme& s = t.scheme;
    t.dialogSurface =
        t.material3 && mode != VelmoraThemeMode::highContrast ? s.surfaceContainerHigh : s.surface;
    // Classic's grey secondary text is too light for that on its dimmed grey page.
    t.dialogEdge = s.dark ? s.outline : mode == VelmoraThemeMode::classic ? s.onSurface : s.onSurfaceVariant;
    t.dialogEdgeWidth = mode == VelmoraThemeMode::highContrast ? 2 : 1;
    // The primary colour marks a switched-on toggle on a plain bar; on the navy and black bars,
    // which are the primary colour, it would vanish.
    t.scheme.appBarAccent = s.appBar == s.primary ? s.onAppBar : s.primary;
    // "Won" and "Lost" on a top bar: the status colours where the bar is the page's surface; on the
    // navy and black bars light shades of the same hues (green 300, red A100), which read there at
    // 7:1 and more.
    const bool plainBar = s.appBar == s.surface;
    t.scheme.appBarSuccess = plainBar ? s.success : hex(0x81C784);
    t.scheme.appBarError = plainBar ? s.error : hex(0xFF8A80);
    if (!t.cardBorder.isValid()) t.cardBorder = t.scheme.outlineVariant;
    if (!t.fieldBorder.isValid()) t.fieldBorder = t.scheme.outline;
    if (!t.divider.isValid()) t.divider = t.scheme.outlineVariant;
    return t;
}

}  // namespace

QString themeModeName(VelmoraThemeMode mode) {
    switch (mode) {
        case VelmoraThemeMode::light:
            return QStringLiteral("light");
        case VelmoraThemeMode::dark:
            return QStringLiteral("dark");
        case VelmoraThemeMode::classic:
            return QStringLiteral("classic");
        case VelmoraThemeMode::highContrast:
            return QStringLiteral("highContrast");
    }
    return QStringLiteral("light");
}

VelmoraThemeMode themeModeFromPrefs(const QString& text) {
    for (auto m : {VelmoraThemeMode::light, VelmoraThemeMode::dark, VelmoraThemeMode::classic,
                   VelmoraThemeMode::highContrast})
        if (themeModeName(m) == text) return m;
    return VelmoraThemeMode::light;
}

const VelmoraTheme& VelmoraThemes::forMode(VelmoraThemeMode mode) {
    static const VelmoraTheme themes[] = {build(VelmoraThemeMode::light), build(VelmoraThemeMode::dark),
                                          build(VelmoraThemeMode::classic),
                                          build(VelmoraThemeMode::highContrast)};
    return themes[static_cast<int>(mode)];
}

const VelmoraTheme& VelmoraThemes::current() {
    return forMode(VelmoraThemeService::instance().mode());
}

QPalette VelmoraTheme::palette() const {
    const VelmoraColorScheme& s = scheme;
    QPalette p;
    auto set = [&p](QPalette::ColorRole role, const QColor& c) { p.setColor(role, c); };
    set(QPalette::Window, s.scaffold);
    set(QPalette::WindowText, s.onSurface);
    set(QPalette::Base, s.dark ? s.surfaceContainer : s.surfaceContainerLowest);
    set(QPalette::AlternateBase, s.surfaceContainerLow);
    set(QPalette::Text, s.onSurface);
    set(QPalette::Button, s.surfaceContainerHigh);
    set(QPalette::ButtonText, s.onSurface);
    set(QPalette::BrightText, s.error);
    set(QPalette::Highlight, s.primary);
    set(QPalette::HighlightedText, s.onPrimary);
    set(QPalette::ToolTipBase, s.inverseSurface);
    set(QPalette::ToolTipText, s.onInverseSurface);
    set(QPalette::PlaceholderText, s.onSurfaceVariant);
    set(QPalette::Link, s.primary);
    set(QPalette::LinkVisited, s.primary);
    set(QPalette::Light, s.surfaceContainerLowest);
    set(QPalette::Midlight, s.surfaceContainerHigh);
    set(QPalette::Mid, s.outlineVariant);
    set(QPalette::Dark, s.outline);
    set(QPalette::Shadow, QColor(0, 0, 0));
    for (auto r : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        p.setColor(QPalette::Disabled, r, disabledColors(*this).content);
    return p;
}

}  // namespace velmora
