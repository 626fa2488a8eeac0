#pragma once

#include <QString>

namespace kelvanto {

// The support e-mail address the program shows: KELVANTO_SUPPORT_EMAIL when it is set (the trial
// stack sets one; set but empty means none), else the build's own. Empty when there is none, or
// when it lies in the reserved ".invalid" domain, where no mail can ever arrive: the lines that
// would show it are left out.
QString supportEmailAddress();

}  // namespace kelvanto
