/*
 * Supplies the count for the leadSignals navigation icon by asking the server through a coroutine.
 * install() registers the counter, and refreshShown() makes the existing icons ask again.
 */
#include "features/leads/to_process/signal_count_badge.h"

#include "core/api/api_client.h"
#include "core/nav/nav_icon.h"
#include "features/leads/data/leads_repository.h"

#include <QApplication>
#include <QWidget>

#include <limits>
#include <stdexcept>

namespace kelvanto {

namespace {

// The pointer is a by-value parameter, so the coroutine frame has its own copy and does not depend
// on the lambda that started it.
QCoro::Task<int> fetchCount(QPointer<ApiClient> api) {
    if (!api) throw std::runtime_error("The connection to the server has closed.");
    LeadsRepository repo(*api);
    const qint64 n = co_await repo.signalCount();
    // Clamped before narrowing: 3000000000 becomes 2147483647 instead of wrapping to a negative
    // count.
    co_return int(std::min<qint64>(n, std::numeric_limits<int>::max()));
}

}  // namespace

DestinationScreens::BadgeCounter SignalCountBadge::counter(QPointer<ApiClient> api) {
    return [api]() { return fetchCount(api); };
}

void SignalCountBadge::install(QPointer<ApiClient> api) {
    DestinationScreens::setBadgeCounter(AppDestination::leadSignals, counter(std::move(api)));
}

void SignalCountBadge::refreshShown() {
    // Goes through each window's whole widget tree, since several screens may hold their own icon.
    for (QWidget* top : QApplication::topLevelWidgets())
        for (NavIcon* icon : top->findChildren<NavIcon*>())
            if (icon->destination() == AppDestination::leadSignals) icon->refreshBadge();
}

}  // namespace kelvanto
