#pragma once

#include <QPointer>
#include <QVariant>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace kelvanto {

class PointerDropTarget;

// A drag source for board cards that follows the pointer itself (no platform drag and drop), so it
// works the same everywhere and tests can drive it with plain mouse events.
//
// A press followed by a move starts the drag at once: `feedback` floats under the pointer (inside
// the same window), `childWhenDragging` stands in for `child`, and on release the innermost
// PointerDropTarget under the pointer that takes `data` receives it. A press and release without a
// move is a click. Disabled, it is just `child` (clicks still count).
class PointerDraggable : public QWidget {
    Q_OBJECT
public:
    // Takes ownership of the three widgets (`feedback` and `childWhenDragging` may be null: a
    // snapshot of `child` and an empty space of its size stand in).
    PointerDraggable(const QVariant& data, QWidget* child, QWidget* feedback = nullptr,
                     QWidget* childWhenDragging = nullptr, bool enabled = true, QWidget* parent = nullptr);

    template <typename T>
    static PointerDraggable* make(const T& data, QWidget* child, QWidget* feedback = nullptr,
                                  QWidget* childWhenDragging = nullptr, bool enabled = true,
                                  QWidget* parent = nullptr) {
        return new PointerDraggable(QVariant::fromValue(data), child, feedback, childWhenDragging, enabled,
                                    parent);
    }

    // The floating copy lives in the window while dragging; it goes with the draggable.
    ~PointerDraggable() override;

    const QVariant& data() const { return m_data; }
    bool isDragEnabled() const { return m_enabled; }
    bool isDragging() const { return m_dragging; }
    QWidget* feedbackWidget() const { return m_feedback; }
    // Makes the floating copy when a drag starts, for sources that would rather not build one
    // up front (a long board); a `feedback` given to the constructor wins.
    void setFeedbackFactory(std::function<QWidget*()> factory) { m_feedbackFactory = std::move(factory); }

signals:
    // A drag is starting and the child is still on show: the last moment it can be grabbed.
    void dragStarting();
    void dragStarted();
    // `dropped` is true when a target took the data.
    void dragEnded(bool dropped);
    // Pressed and released without moving.
    void clicked();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void startDrag(const QPointF& globalPos);
    void follow(const QPointF& globalPos);
    void finish(const QPointF& globalPos, bool cancelled);
    PointerDropTarget* targetAt(const QPointF& globalPos) const;

    QVariant m_data;
    QWidget* m_child;
    QPointer<QWidget> m_feedback;
    QWidget* m_placeholder;
    QStackedLayout* m_stack;
    bool m_enabled;
    bool m_pressed = false;
    bool m_dragging = false;
    QPointF m_grabOffset;
    QPointer<PointerDropTarget> m_hovered;
    std::function<QWidget*()> m_feedbackFactory;
};

// Where a PointerDraggable can be dropped: a container that says which data it takes and what to
// do with it, and shows when a draggable hovers over it.
class PointerDropTarget : public QWidget {
    Q_OBJECT
public:
    explicit PointerDropTarget(QWidget* parent = nullptr);
    // Which data this target takes (all, when not set).
    void setWillAccept(std::function<bool(const QVariant&)> willAccept) {
        m_willAccept = std::move(willAccept);
    }
    bool willAccept(const QVariant& data) const { return !m_willAccept || m_willAccept(data); }
    bool isHovered() const { return m_hovered; }
    void setHovered(bool hovered);
    // Where the pointer carrying a draggable is, in this target's coordinates (kept after it
    // leaves, so a drop handler can read where the drop happened).
    QPoint pointerPos() const { return m_pointerPos; }
    void setPointerPos(const QPoint& pos);

signals:
    void hoverChanged(bool hovered);
    void pointerMoved(const QPoint& pos);
    void dropped(const QVariant& data);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<bool(const QVariant&)> m_willAccept;
    bool m_hovered = false;
    QPoint m_pointerPos;
};

}  // namespace kelvanto
