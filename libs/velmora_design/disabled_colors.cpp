#include "velmora_design/disabled_colors.h"

#include "velmora_design/fixed_colors.h"

namespace velmora {

namespace {

// As faint as the content can be while keeping 3:1 (with a little to spare for rounding) on every
// surface a control sits on, its disabled face among them.
DisabledColors workOut(const VelmoraTheme& t) {
    const VelmoraColorScheme& s = t.scheme;
    DisabledColors out;
    const QColor card = t.material3 ? s.surfaceContainerLow : s.surface;
    out.container = blendOver(s.onSurface, 0.12, card);
    const QColor field = s.dark ? s.surfaceContainerHigh : s.surfaceContainerLowest;
    const QColor surfaces[] = {s.scaffold,         card,          s.surface, t.dialogSurface, field,
                               s.surfaceContainer, s.surfaceContainerHighest, out.container};
    for (int step = 0; step <= 31; ++step) {
        out.content = blendOver(s.onSurface, qMin(1.0, 0.38 + 0.02 * step), s.scaffold);
        double worst = 21.0;
        for (const QColor& below : surfaces) worst = qMin(worst, contrastRatio(out.content, below));
        if (worst >= 3.1) break;
    }
    return out;
}

}  // namespace

const DisabledColors& disabledColors(const VelmoraTheme& theme) {
    static const DisabledColors perMode[] = {
        workOut(VelmoraThemes::forMode(VelmoraThemeMode::light)),
        workOut(VelmoraThemes::forMode(VelmoraThemeMode::dark)),
        workOut(VelmoraThemes::forMode(VelmoraThemeMode::classic)),
        workOut(VelmoraThemes::forMode(VelmoraThemeMode::highContrast))};
    return perMode[static_cast<int>(theme.mode)];
}

}  // namespace velmora
