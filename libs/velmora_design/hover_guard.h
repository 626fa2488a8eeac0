#pragma once

namespace velmora {

// Keeps hover highlights honest, application-wide (installed once with the theme). Qt marks a
// widget as under the mouse when it is entered and unmarks it only when it is left; a leave that
// never comes (the mouse was grabbed by a menu the widget opened, or the widget next to the pointer
// was rebuilt under it) leaves a rail entry or a menu button lit after the pointer has gone. On
// each move of a free mouse, and when a menu or other popup closes, every widget still marked is
// checked against what lies under the pointer, and one the pointer has left is told so: its mark
// is cleared, it gets its Leave (and HoverLeave) event and is drawn again.
void installHoverGuard();

}  // namespace velmora
