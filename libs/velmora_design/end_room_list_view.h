#pragma once

#include <QListView>

namespace velmora {

// A list whose end can be scrolled clear of something floating over its lower part (a screen's
// floating button): scrolled to the end, its last row stops `endRoom` pixels above the list's
// bottom edge. Scrolled anywhere else it is an ordinary list; rows pass under the button as they go.
// Needs ScrollPerPixel, which every list of painted cards uses.
class EndRoomListView : public QListView {
    Q_OBJECT
public:
    explicit EndRoomListView(QWidget* parent = nullptr);

    int endRoom() const { return m_endRoom; }
    void setEndRoom(int pixels);

protected:
    void updateGeometries() override;

private:
    int m_endRoom = 0;
};

}  // namespace velmora
