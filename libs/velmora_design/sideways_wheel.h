#pragma once

class QScrollArea;

namespace velmora {

// Lets the mouse wheel scroll `area` sideways: a strip of chips that scrolls only sideways otherwise
// ignores the wheel, so its far chips can be reached only by dragging the thin bar under it. The
// wheel moves the strip while it can move that way; at either end, or when everything fits, the
// wheel goes on to the page around it.
void scrollSidewaysWithWheel(QScrollArea* area);

}  // namespace velmora
