#pragma once

#include "core/help/help_content.h"

namespace kelvanto {

// The Global Contact List's help sheet.
const HelpContent& masterContactsHelp();

}  // namespace kelvanto
