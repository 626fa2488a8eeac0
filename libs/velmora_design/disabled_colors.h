#pragma once

#include "velmora_design/velmora_themes.h"

#include <QColor>

namespace velmora {

// What a disabled control is drawn in: its text and icons, and a disabled filled button's face.
// Greyed, yet legible: the content keeps 3:1 against every surface a control sits on and against
// that face (the usual 38 % of the text colour reads at about 2.3:1).
struct DisabledColors {
    QColor content;
    QColor container;
};

// The disabled colours of `theme`, worked out once per theme.
const DisabledColors& disabledColors(const VelmoraTheme& theme);

}  // namespace velmora
