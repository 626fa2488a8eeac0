#pragma once

#include "core/nav/destination_screens.h"

#include <QCoro/QCoroTask>
#include <QPointer>

namespace kelvanto {

class ApiClient;

// The number of overdue activities on the "activities" navigation icon, on the rail and in the
// drawer. An icon asks when it is placed (each destination builds its rail afresh, the drawer
// asks again when it opens) and again after this program completes or schedules an activity; it
// never polls, and a failure keeps the count shown. Below 1 the icon shows alone.
class OverdueActivityBadge {
public:
    static DestinationScreens::BadgeCounter counter(QPointer<ApiClient> api);
    // Puts the counter on the "activities" icon.
    static void install(QPointer<ApiClient> api);
    // Asks again for every "activities" icon on show.
    static void refreshShown();
    // Asks for the count and, once the server has answered, puts it on every "activities" icon on
    // show: true then, false when no answer came (the counts shown stay).
    static QCoro::Task<bool> refreshWhenAnswered(QPointer<ApiClient> api);
    // Moves the count of every "activities" icon on show by `by` (an activity completed here, on
    // its way to the server), never below 0; an icon without a count yet is left alone.
    static void adjustShown(int by);
};

}  // namespace kelvanto
