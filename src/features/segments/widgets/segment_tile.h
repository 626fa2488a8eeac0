#pragma once

#include "features/segments/data/segment_models.h"
#include "velmora_design/card.h"

#include <functional>

class QLabel;
class QToolButton;

namespace kelvanto {

// One segment on the list screen: a round badge (a funnel for the user's own segments, a "blocked"
// sign for automatic ones), the name, the subtitle, the member count and, for own segments only,
// a menu with "Edit" and "Delete". A click anywhere else opens the members.
class SegmentTile : public velmora::Card {
    Q_OBJECT
public:
    SegmentTile(const Segment& segment, std::function<void()> onOpen, std::function<void()> onEdit,
                std::function<void()> onDelete, QWidget* parent = nullptr);

    // "Automatic · always up to date", or "3 rules · match any".
    static QString subtitleFor(const Segment& segment);

    const Segment& segment() const { return m_segment; }
    QLabel* badge() const { return m_badge; }
    QLabel* subtitle() const { return m_subtitle; }
    QLabel* countChip() const { return m_count; }
    // Null for an automatic segment.
    QToolButton* menuButton() const { return m_menu; }
    void open() {
        if (m_onOpen) m_onOpen();
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    Segment m_segment;
    std::function<void()> m_onOpen;
    QLabel* m_badge = nullptr;
    QLabel* m_subtitle = nullptr;
    QLabel* m_count = nullptr;
    QToolButton* m_menu = nullptr;
};

}  // namespace kelvanto
