#include "app/destination_registry.h"

#include "core/nav/destination_screens.h"
#include "features/settings/settings_screen.h"

namespace kelvanto {

void registerDestinationScreens() {
    DestinationScreens::clear();
    DestinationScreens::setFactory(AppDestination::settings,
                                   [](AuthService& auth) { return new SettingsScreen(auth); });
    // Destinations without a screen of their own yet open a placeholder with their title.
}

}  // namespace kelvanto
