#pragma once

#include "core/nav/destination_screens.h"

#include <QPointer>

namespace kelvanto {

class ApiClient;

// The number of new signals on the "To Process" navigation icon. The shell's icon asks the counter
// when it is made (each destination builds its rail afresh), again when the drawer opens and after
// this program processes a signal; it never polls, and a failure keeps the count shown.
class SignalCountBadge {
public:
    static DestinationScreens::BadgeCounter counter(QPointer<ApiClient> api);
    // Puts the counter on the "To Process" icon.
    static void install(QPointer<ApiClient> api);
    // Asks again for every "To Process" icon on show.
    static void refreshShown();
};

}  // namespace kelvanto
