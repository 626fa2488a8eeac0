#include "velmora_design/hover_guard.h"

#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QHoverEvent>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace velmora {

namespace {

class HoverGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        switch (event->type()) {
            case QEvent::Enter:
                if (auto* w = qobject_cast<QWidget*>(watched)) remember(w);
                break;
            case QEvent::Leave:
                if (auto* w = qobject_cast<QWidget*>(watched)) m_entered.removeAll(w);
                break;
            case QEvent::MouseMove: {
                auto* move = static_cast<QMouseEvent*>(event);
                m_pointer = move->globalPosition().toPoint();
                m_knowsPointer = true;
                // The window the pointer is over: the one its moves are delivered to.
                if (auto* window = qobject_cast<QWindow*>(watched))
                    m_pointerWindow = window;
                else if (auto* widget = qobject_cast<QWidget*>(watched))
                    m_pointerWindow = widget->window()->windowHandle();
                // While a button is held Qt keeps the pressed widget's hover until the release.
                if (move->buttons() == Qt::NoButton && !QApplication::activePopupWidget()) settleSoon();
                break;
            }
            case QEvent::Hide: {
                auto* w = qobject_cast<QWidget*>(watched);
                if (w && w->isWindow() && w->windowType() == Qt::Popup) settleSoon();
                break;
            }
            default:
                break;
        }
        return false;
    }

private:
    void remember(QWidget* w) {
        for (const QPointer<QWidget>& held : std::as_const(m_entered))
            if (held == w) return;
        m_entered.append(w);
    }

    // After Qt has dispatched its own enter and leave for this move: only what it missed is told.
    void settleSoon() {
        if (m_settleQueued || m_entered.isEmpty()) return;
        m_settleQueued = true;
        QMetaObject::invokeMethod(this, &HoverGuard::settle, Qt::QueuedConnection);
    }

    // Tells every marked widget the pointer is no longer over that it has been left.
    void settle() {
        m_settleQueued = false;
        if (m_entered.isEmpty()) return;
        const QPoint pointer = m_knowsPointer ? m_pointer : QCursor::pos();
        const QList<QPointer<QWidget>> entered = m_entered;
        for (const QPointer<QWidget>& w : entered) {
            if (!w) {
                m_entered.removeAll(w);
                continue;
            }
            // Over it: shown, in the window the pointer moves in, and within its rectangle.
            const bool pointerOver = w->isVisible() && m_pointerWindow &&
                                     w->window()->windowHandle() == m_pointerWindow &&
                                     w->rect().contains(w->mapFromGlobal(pointer));
            if (pointerOver) continue;
            m_entered.removeAll(w);
            if (!w->testAttribute(Qt::WA_UnderMouse)) continue;
            w->setAttribute(Qt::WA_UnderMouse, false);
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(w, &leave);
            if (w && w->testAttribute(Qt::WA_Hover)) {
                const QPointF local = w->mapFromGlobal(QPointF(pointer));
                QHoverEvent hoverLeave(QEvent::HoverLeave, local, QPointF(pointer), local);
                QApplication::sendEvent(w, &hoverLeave);
            }
            if (w) w->update();
        }
    }

    QList<QPointer<QWidget>> m_entered;
    QPoint m_pointer;
    bool m_knowsPointer = false;
    bool m_settleQueued = false;
    QPointer<QWindow> m_pointerWindow;
};

}  // namespace

void installHoverGuard() {
    static QPointer<HoverGuard> guard;
    if (guard || !qApp) return;
    guard = new HoverGuard(qApp);
    qApp->installEventFilter(guard);
}

}  // namespace velmora
