#pragma once

#include "velmora_design/velmora_themes.h"

#include <QList>

namespace velmora {

// The surfaces screens draw on, as the style sheet paints them.
enum class Surface { page, card, outlinedCard, dialog, sheet, field, appBar };
QColor surfaceColor(Surface surface, const VelmoraTheme& theme);

// Colours that screens are given as fixed values rather than theme roles: status greens and
// ambers, a stage's mark, brand marks. Each is drawn in its fixed value wherever that reads on
// every surface it is drawn on in the theme (4.5:1 for text, 3:1 for icons and marks, 7:1 for
// both in high contrast); elsewhere the theme role of the same meaning stands in. Screens ask
// fixedColor() and never write such a colour themselves.
enum class FixedColor {
    warningAmber,     // warnings that are not failures: admin tools, the mailbox's idle state
    overdueAmber,     // overdue timeline entries, "No next step", attention flags
    leadFlagAmber,    // the flag on a lead's card
    pendingOrange,    // a user waiting for authorisation
    lowCreditOrange,  // the e-mail finder's credits running low
    doneGreen,        // a done activity
    confirmedGreen,   // an authorised user, e-mails found
    successGreen,     // a won lead, a released suggestion
    wonStageMark,     // the mark of the won stage on the deals board
    linkedinBlue,     // the LinkedIn mark
};

struct FixedColorSpec {
    const char* name;
    QColor fixed;
    ColorRole standIn;  // the theme role drawn where the fixed value does not read
    bool text;          // drawn as text (4.5:1), else as an icon or mark (3:1)
    QList<Surface> surfaces;
    // Drawn on a tint of itself at this opacity over each surface (a chip); 0 for none.
    double ownTint = 0;
};

const FixedColorSpec& fixedColorSpec(FixedColor color);
QList<FixedColor> allFixedColors();

// The contrast every text (or icon) needs in `theme`.
double minimumContrast(const VelmoraTheme& theme, bool text);
// The WCAG 2 contrast ratio of two opaque colours.
double contrastRatio(const QColor& a, const QColor& b);
// `top` at `opacity` laid over the opaque `below`.
QColor blendOver(const QColor& top, double opacity, const QColor& below);

// What `color` is drawn in under `theme` (the current theme when none is given).
QColor fixedColor(FixedColor color, const VelmoraTheme& theme);
QColor fixedColor(FixedColor color);

}  // namespace velmora
