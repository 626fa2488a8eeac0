#include "velmora_design/end_room_list_view.h"

#include <QScrollBar>

#include <algorithm>

namespace velmora {

EndRoomListView::EndRoomListView(QWidget* parent) : QListView(parent) {}

void EndRoomListView::setEndRoom(int pixels) {
    pixels = std::max(pixels, 0);
    if (pixels == m_endRoom) return;
    m_endRoom = pixels;
    updateGeometries();
}

void EndRoomListView::updateGeometries() {
    QListView::updateGeometries();
    if (m_endRoom <= 0 || verticalScrollMode() != QAbstractItemView::ScrollPerPixel) return;
    // The list's own range ends with the last row at the bottom edge; it runs on by the room, and
    // also where the rows fit but their end lies within the room.
    const int rows = contentsSize().height();
    if (rows <= 0) return;
    QScrollBar* bar = verticalScrollBar();
    bar->setRange(0, std::max(0, rows + m_endRoom - viewport()->height()));
}

}  // namespace velmora

#include "moc_end_room_list_view.cpp"
