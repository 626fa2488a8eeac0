#include "velmora_design/end_room_list_view.h"

#include <algorithm>

namespace velmora {

EndRoomListView::EndRoomListView(QWidget* parent) : QListView(parent) {}

void EndRoomListView::setEndRoom(int pixels) {
    pixels = std::max(pixels, 0);
    if (pixels == m_endRoom) return;
    m_endRoom = pixels;
    // A margin under the rows' area, not a longer scroll range: a range the list did not work out
    // itself shows its scroll bar where the rows fit, the bar narrows the rows, the list works the
    // range out again and hides it, and so on without end.
    setViewportMargins(0, 0, 0, pixels);
}

}  // namespace velmora

#include "moc_end_room_list_view.cpp"
