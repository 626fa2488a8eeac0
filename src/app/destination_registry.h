#pragma once

namespace kelvanto {

// Tells the navigation shell which feature screen each destination opens.
void registerDestinationScreens();

}  // namespace kelvanto
