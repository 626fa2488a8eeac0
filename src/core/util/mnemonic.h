#pragma once

#include <QString>

namespace kelvanto {

// Outside text (from the backend, the user or a file) made safe for a button, check box, radio
// button, tab, action or group box title: every "&" is doubled, so "R&D" shows as "R&D" and
// gives the widget no Alt shortcut.
QString escapeMnemonic(QString text);

}  // namespace kelvanto
