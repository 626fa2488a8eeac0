#pragma once

#include <QListView>

namespace velmora {

// A list that keeps the foot of its area clear of rows, for something floating over it there (a
// screen's floating button): its rows show, and its end scrolls to, `endRoom` pixels above the
// list's bottom edge, so no row is ever hidden under the button. The room is the list's own
// background (transparent lists show the panel behind them).
class EndRoomListView : public QListView {
    Q_OBJECT
public:
    explicit EndRoomListView(QWidget* parent = nullptr);

    int endRoom() const { return m_endRoom; }
    void setEndRoom(int pixels);

private:
    int m_endRoom = 0;
};

}  // namespace velmora
