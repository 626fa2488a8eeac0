#pragma once

#include "core/help/help_content.h"

namespace kelvanto {

// The help sheet of the company import screen.
const HelpContent& importHelpContent();

}  // namespace kelvanto
