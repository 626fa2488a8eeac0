/*
 * Decides what a fixed colour is drawn in under a theme. The enum value indexes a table of specs;
 * each surface in the spec is turned into that theme's colour and its contrast is measured. The
 * fixed value is kept if all of them pass, and the theme role takes over otherwise. The contrast
 * and blending helpers work on plain colours and hold no state.
 */
#include "velmora_design/fixed_colors.h"

#include <cmath>

namespace velmora {

namespace {

// The channels are taken back to linear light before they are weighted. The weights add up to 1,
// so black gives 0 and white gives 1.
double fixedColorLuminance(const QColor& c) {
    auto channel = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

const QList<FixedColorSpec>& fixedColorSpecs() {
    using S = Surface;
    // Neither the field nor the app bar is among these, so a colour drawn there must list it
    // itself, as done green does with the field.
    const QList<Surface> pages{S::page, S::card, S::outlinedCard, S::dialog, S::sheet};
    const QList<Surface> cards{S::card, S::outlinedCard};
    // In the order of FixedColor.
    static const QList<FixedColorSpec> specs{
        {"warning amber", QColor(0xFF, 0xA0, 0x00), ColorRole::warning, true, pages, 0.16},
        {"overdue amber", QColor(0xFF, 0x8F, 0x00), ColorRole::warning, true, pages, 0.12},
        {"lead flag amber", QColor(0xC7, 0x7C, 0x02), ColorRole::warning, false, cards},
        {"pending orange", QColor(0xEF, 0x6C, 0x00), ColorRole::warning, false, pages, 0.15},
        {"low credit orange", QColor(0xE6, 0x7E, 0x22), ColorRole::warning, true, pages},
        {"done green", QColor(0x1B, 0x5E, 0x20), ColorRole::success, false, {S::page, S::card, S::field}},
        {"confirmed green", QColor(0x2E, 0x7D, 0x32), ColorRole::success, false, pages, 0.15},
        {"success green", QColor(0x38, 0x8E, 0x3C), ColorRole::success, true, pages},
        {"won stage mark", QColor(0x4C, 0xAF, 0x50), ColorRole::success, false, {S::page, S::card}},
        {"LinkedIn blue", QColor(0x0A, 0x66, 0xC2), ColorRole::primary, false, cards},
    };
    return specs;
}

bool readsEverywhere(const QColor& color, const FixedColorSpec& spec, const VelmoraTheme& theme) {
    const double needed = minimumContrast(theme, spec.text);
    for (Surface surface : spec.surfaces) {
        const QColor below = surfaceColor(surface, theme);
        if (contrastRatio(color, below) < needed) return false;
        // A tint pulls the ground towards the colour and so lowers the contrast. Warning amber at
        // 0.16 over white gives a ground of about (1, 0.94, 0.84), which has to pass as well as
        // the bare white.
        if (spec.ownTint > 0 && contrastRatio(color, blendOver(color, spec.ownTint, below)) < needed)
            return false;
    }
    return true;
}

}  // namespace

QColor surfaceColor(Surface surface, const VelmoraTheme& theme) {
    const VelmoraColorScheme& s = theme.scheme;
    switch (surface) {
        case Surface::page:
            return s.scaffold;
        case Surface::card:
        case Surface::sheet:
            return theme.material3 ? s.surfaceContainerLow : s.surface;
        case Surface::outlinedCard:
            return s.surface;
        case Surface::dialog:
            return theme.dialogSurface;
        case Surface::field:
            return s.dark ? s.surfaceContainerHigh : s.surfaceContainerLowest;
        case Surface::appBar:
            return s.appBar;
    }
    return s.surface;
}

// The enum value is used as a row number with no range check, so a new colour needs its row at the
// same position in the table.
const FixedColorSpec& fixedColorSpec(FixedColor color) {
    return fixedColorSpecs()[static_cast<int>(color)];
}

QList<FixedColor> allFixedColors() {
    QList<FixedColor> all;
    for (int i = 0; i < fixedColorSpecs().size(); ++i) all.append(static_cast<FixedColor>(i));
    return all;
}

double minimumContrast(const VelmoraTheme& theme, bool text) {
    if (theme.mode == VelmoraThemeMode::highContrast) return 7.0;
    return text ? 4.5 : 3.0;
}

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = fixedColorLuminance(a), lb = fixedColorLuminance(b);
    // The order of the arguments does not matter. The 0.05 keeps the divisor above zero: white on
    // black gives 1.05 / 0.05 = 21, equal colours give 1.
    return (qMax(la, lb) + 0.05) / (qMin(la, lb) + 0.05);
}

QColor blendOver(const QColor& top, double opacity, const QColor& below) {
    auto mix = [opacity](double t, double b) { return t * opacity + b * (1 - opacity); };
    return QColor::fromRgbF(float(mix(top.redF(), below.redF())), float(mix(top.greenF(), below.greenF())),
                            float(mix(top.blueF(), below.blueF())));
}

QColor fixedColor(FixedColor color, const VelmoraTheme& theme) {
    const FixedColorSpec& spec = fixedColorSpec(color);
    // One failing surface switches the colour on all of them, so it looks the same throughout a
    // theme.
    return readsEverywhere(spec.fixed, spec, theme) ? spec.fixed : theme.scheme.color(spec.standIn);
}

QColor fixedColor(FixedColor color) {
    return fixedColor(color, VelmoraThemes::current());
}

}  // namespace velmora
