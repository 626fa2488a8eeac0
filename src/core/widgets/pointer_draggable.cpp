/*
 * Carries out a drag with ordinary mouse events: a press arms it, the first move calls
 * startDrag(), each move calls follow(), and release or Escape calls finish(). A stacked layout
 * swaps the child for a placeholder while a floating widget, reparented to the window, tracks the
 * pointer. follow() keeps one target marked as hovered, and finish() looks the target up again at
 * the release point. The source is restored before the target announces the drop.
 */
#include "core/widgets/pointer_draggable.h"

#include "velmora_design/velmora_themes.h"

#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStackedLayout>

namespace kelvanto {

PointerDraggable::PointerDraggable(const QVariant& data, QWidget* child, QWidget* feedback,
                                   QWidget* childWhenDragging, bool enabled, QWidget* parent)
    : QWidget(parent),
      m_data(data),
      m_child(child),
      m_feedback(feedback),
      m_placeholder(childWhenDragging),
      m_enabled(enabled) {
    setObjectName(QStringLiteral("pointerDraggable"));
    m_stack = new QStackedLayout(this);
    m_stack->setContentsMargins(0, 0, 0, 0);
    m_stack->addWidget(child);
    if (!enabled) {
        // Just the child: nothing else is made.
        if (m_feedback) m_feedback->deleteLater();
        if (m_placeholder) m_placeholder->deleteLater();
        m_feedback = m_placeholder = nullptr;
        return;
    }
    if (!m_placeholder) m_placeholder = new QWidget();
    m_stack->addWidget(m_placeholder);
    m_stack->setCurrentWidget(child);
    if (m_feedback) m_feedback->hide();
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
}

PointerDraggable::~PointerDraggable() {
    if (mouseGrabber() == this) releaseMouse();
    // A feedback widget that never had a parent, or that a drag handed to the window, would not be
    // deleted as a child of this widget.
    if (m_feedback && m_feedback->parentWidget() != this) delete m_feedback.data();
}

void PointerDraggable::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) {
        // Recorded even when dragging is disabled, because the release still has to report a
        // click.
        m_pressed = true;
        // Kept in this widget's coordinates so the copy stays under the same grip: pressed at (30,
        // 12), with the pointer now at global (500, 300), its corner goes to (470, 288).
        m_grabOffset = event->position();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void PointerDraggable::mouseMoveEvent(QMouseEvent* event) {
    // A disabled draggable has no placeholder, which startDrag() dereferences, so it must never
    // get past this test.
    if (!m_enabled || !m_pressed) return QWidget::mouseMoveEvent(event);
    if (!m_dragging) startDrag(event->globalPosition());
    follow(event->globalPosition());
}

void PointerDraggable::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && m_pressed) {
        m_pressed = false;
        // Without a drag, a release outside the widget is neither a click nor a drop.
        if (m_dragging)
            finish(event->globalPosition(), false);
        else if (rect().contains(event->position().toPoint()))
            emit clicked();
        return;
    }
    QWidget::mouseReleaseEvent(event);
}

void PointerDraggable::keyPressEvent(QKeyEvent* event) {
    if (m_dragging && event->key() == Qt::Key_Escape) {
        // The button may still be down after Escape; without this the next move would start a new
        // drag.
        m_pressed = false;
        finish(QPointF(), true);
        return;
    }
    QWidget::keyPressEvent(event);
}

void PointerDraggable::startDrag(const QPointF& globalPos) {
    m_dragging = true;
    emit dragStarting();
    QWidget* win = window();
    // A copy made here is kept after the drag and only hidden, so later drags reuse it while it
    // exists. The snapshot has to be taken before the stack hides the child.
    if (!m_feedback && m_feedbackFactory) m_feedback = m_feedbackFactory();
    if (!m_feedback) {
        auto* snapshot = new QLabel();
        snapshot->setPixmap(m_child->grab());
        m_feedback = snapshot;
    }
    m_placeholder->setMinimumSize(m_child->size());
    // Reparenting hides a widget, which is why show() follows further down.
    m_feedback->setParent(win);
    // This also makes childAt() skip the copy; otherwise targetAt() would find it under the
    // pointer instead of the target beneath.
    m_feedback->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_feedback->adjustSize();
    // A widget without a useful size hint can shrink to almost nothing, so it takes the child's
    // size instead.
    if (m_feedback->width() < 8) m_feedback->resize(m_child->size());
    // The press may have gone to the child itself, which the stand-in now hides; Qt then forgets
    // where the press went and drops every later move and the release. The draggable takes them.
    grabMouse();
    m_stack->setCurrentWidget(m_placeholder);
    m_feedback->show();
    m_feedback->raise();
    setCursor(Qt::ClosedHandCursor);
    setFocus();
    follow(globalPos);
    emit dragStarted();
}

void PointerDraggable::follow(const QPointF& globalPos) {
    QWidget* win = window();
    if (m_feedback) m_feedback->move(win->mapFromGlobal(globalPos - m_grabOffset).toPoint());
    PointerDropTarget* target = targetAt(globalPos);
    // The position is set before the hover flag, so a hoverChanged handler already reads the
    // current one.
    if (target) target->setPointerPos(target->mapFromGlobal(globalPos).toPoint());
    if (target != m_hovered) {
        if (m_hovered) m_hovered->setHovered(false);
        m_hovered = target;
        if (target) target->setHovered(true);
    }
}

// On cancel the position is not used and no target is looked up, so dragEnded reports false.
void PointerDraggable::finish(const QPointF& globalPos, bool cancelled) {
    if (mouseGrabber() == this) releaseMouse();
    PointerDropTarget* target = cancelled ? nullptr : targetAt(globalPos);
    if (target) target->setPointerPos(target->mapFromGlobal(globalPos).toPoint());
    if (m_hovered) m_hovered->setHovered(false);
    m_hovered = nullptr;
    m_dragging = false;
    if (m_feedback) m_feedback->hide();
    m_stack->setCurrentWidget(m_child);
    setCursor(Qt::OpenHandCursor);
    const bool dropped = target != nullptr;
    // By now the child is back and isDragging() is false, so handlers of either signal see the
    // drag as over. dragEnded comes before the target's dropped.
    emit dragEnded(dropped);
    if (target) emit target->dropped(m_data);
}

// Starts at the deepest child under the pointer, often a label inside a target, and climbs through
// its parents. Outside the window there is no child, so nothing takes the drop.
PointerDropTarget* PointerDraggable::targetAt(const QPointF& globalPos) const {
    QWidget* win = window();
    QWidget* w = win->childAt(win->mapFromGlobal(globalPos).toPoint());
    // A target that refuses passes the drop on to the one around it.
    for (; w; w = w->parentWidget()) {
        if (auto* t = qobject_cast<PointerDropTarget*>(w); t && t->willAccept(m_data)) return t;
    }
    return nullptr;
}

PointerDropTarget::PointerDropTarget(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("pointerDropTarget"));
}

// Repeated calls with the same state neither repaint nor signal.
void PointerDropTarget::setHovered(bool hovered) {
    if (m_hovered == hovered) return;
    m_hovered = hovered;
    update();
    emit hoverChanged(hovered);
}

void PointerDropTarget::setPointerPos(const QPoint& pos) {
    if (m_pointerPos == pos) return;
    m_pointerPos = pos;
    emit pointerMoved(pos);
}

void PointerDropTarget::paintEvent(QPaintEvent*) {
    if (!m_hovered) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor c = velmora::VelmoraThemes::color(velmora::ColorRole::primary);
    // The pen copies the opaque colour before the alpha is lowered for the fill, so the outline
    // stays solid in tone.
    p.setPen(QPen(c, 2, Qt::DashLine));
    c.setAlphaF(0.08f);
    p.setBrush(c);
    // A 2 pixel pen is centred on its path, so the inset of 1 keeps the whole stroke inside the
    // widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 8, 8);
}

}  // namespace kelvanto

#include "moc_pointer_draggable.cpp"
