/*
 * Feeds the count of overdue activities to the "activities" navigation icons through one shared
 * request, fetchCount(). An icon can fetch for itself through the installed counter, or
 * refreshWhenAnswered() can fetch once and hand the same number to each matching icon.
 * adjustShown() asks the server nothing and shifts the number already held. Matching icons are
 * found by walking the top-level widgets at the moment of the call, so no list of icons is kept
 * here.
 */
#include "features/pipeline/activities/overdue_activity_badge.h"

#include "core/api/api_client.h"
#include "core/nav/nav_icon.h"
#include "features/pipeline/data/pipeline_repository.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <limits>
#include <stdexcept>

namespace kelvanto {

namespace {

QCoro::Task<int> fetchCount(QPointer<ApiClient> api) {
    if (!api) throw std::runtime_error("The connection to the server has closed.");
    PipelineRepository repo(*api);
    const qint64 n = co_await repo.overdueCount();
    // The 64-bit count is brought into the range of int before the cast: -1 becomes 0 and
    // 3,000,000,000 becomes 2,147,483,647.
    co_return int(std::clamp<qint64>(n, 0, std::numeric_limits<int>::max()));
}

}  // namespace

DestinationScreens::BadgeCounter OverdueActivityBadge::counter(QPointer<ApiClient> api) {
    return [api]() { return fetchCount(api); };
}

void OverdueActivityBadge::install(QPointer<ApiClient> api) {
    DestinationScreens::setBadgeCounter(AppDestination::activities, counter(std::move(api)));
}

void OverdueActivityBadge::refreshShown() {
    for (QWidget* top : QApplication::topLevelWidgets())
        for (NavIcon* icon : top->findChildren<NavIcon*>())
            if (icon->destination() == AppDestination::activities) icon->refreshBadge();
}

QCoro::Task<bool> OverdueActivityBadge::refreshWhenAnswered(QPointer<ApiClient> api) {
    int count = 0;
    try {
        count = co_await fetchCount(api);
    } catch (...) {
        co_return false;  // the counts shown stay; the next try follows
    }
    for (QWidget* top : QApplication::topLevelWidgets())
        for (NavIcon* icon : top->findChildren<NavIcon*>())
            if (icon->destination() == AppDestination::activities) icon->adoptBadge(count);
    co_return true;
}

void OverdueActivityBadge::adjustShown(int by) {
    // An icon at 3 moved by -1 shows 2.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (NavIcon* icon : top->findChildren<NavIcon*>())
            if (icon->destination() == AppDestination::activities && icon->hasBadgeAnswer())
                icon->setBadgeCount(std::max(0, icon->badgeCount() + by));
}

}  // namespace kelvanto
