#include "app/destination_registry.h"

#include "core/nav/destination_screens.h"

namespace kelvanto {

void registerDestinationScreens() {
    DestinationScreens::clear();
    // Destinations without a screen of their own yet open a placeholder with their title.
}

}  // namespace kelvanto
