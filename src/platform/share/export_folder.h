#pragma once

#include <QString>

namespace kelvanto {

// The folder exports are written to before they are offered to the user: a temporary folder of
// this process alone (mode 0700, unpredictable name, under the user's temporary directory),
// made on first use and removed when the process ends. Throws ShareError when it cannot be made.
QString exportFolderPath();

}  // namespace kelvanto
