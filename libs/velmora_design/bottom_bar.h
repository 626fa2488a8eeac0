#pragma once

#include <QWidget>

namespace velmora {

// The dynamic property that marks a page's bottom bar (a wizard's footer, a confirm row pinned to
// the foot of a screen).
inline constexpr char kBottomBarProperty[] = "velmoraBottomBar";

// Marks `bar` as its page's bottom bar: while it is shown, the window's snack bar floats above it
// instead of over its buttons.
inline void markBottomBar(QWidget* bar) {
    bar->setProperty(kBottomBarProperty, true);
}

}  // namespace velmora
