#pragma once

namespace kelvanto {

class AppDependencies;

// Tells the navigation shell which feature screen each destination opens. Feature screens take
// their services from `dependencies`, which outlives the window.
void registerDestinationScreens(AppDependencies* dependencies);

}  // namespace kelvanto
