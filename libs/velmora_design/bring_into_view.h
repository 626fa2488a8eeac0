#pragma once

class QWidget;

namespace velmora {

// Scrolls the page around `widget` (its nearest scroll area) until the whole of it is in view, with
// `margin` pixels to spare where there is room: for a card that appears below the fold, such as an
// import's result. A widget just added has no place on the page until its layouts have run, so this
// waits for them; the page moves only if the widget is out of view then.
void bringIntoView(QWidget* widget, int margin = 24);

}  // namespace velmora
