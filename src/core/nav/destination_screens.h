#pragma once

#include "core/nav/app_destination.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>

namespace kelvanto {

class AuthService;

// Which screen each destination opens. The application registers the feature screens at start-up;
// a destination without one opens a plain placeholder with its title.
class DestinationScreens {
public:
    // A factory may return nullptr (its services are gone): the placeholder shows instead.
    using Factory = std::function<QWidget*(AuthService& auth)>;
    static void setFactory(AppDestination d, Factory factory);
    static void clear();
    static QWidget* make(AppDestination d, AuthService& auth);

    // Counts shown as badges on the navigation icons of "activities" and "To Process".
    using BadgeCounter = std::function<QCoro::Task<int>()>;
    static void setBadgeCounter(AppDestination d, BadgeCounter counter);
    static BadgeCounter badgeCounter(AppDestination d);
};

// Goes to a destination from any screen: choosing the one already shown does nothing; any other
// replaces the current route with the destination's screen.
void goToDestination(QWidget* from, AppDestination current, AppDestination target, AuthService& auth);

}  // namespace kelvanto
