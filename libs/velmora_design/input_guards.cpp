#include "velmora_design/input_guards.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QMenu>
#include <QPointer>
#include <QWheelEvent>

namespace velmora {

namespace {

void keepInsideItsWindow(QMenu* menu) {
    // The system keeps a menu on the screen, not in the window: one opened from a button near the
    // window's right edge (a page's ⋮) would run past it onto whatever lies beside the window.
    // A submenu follows its parent menu, which already lies inside.
    if (!menu || !menu->isWindow()) return;
    const QWidget* owner = menu->parentWidget();
    const QWidget* window = owner ? owner->window() : nullptr;
    if (!window || qobject_cast<const QMenu*>(window) || (window->windowType() == Qt::Popup)) return;
    const QRect area(window->mapToGlobal(QPoint(0, 0)), window->size());
    const QRect shown = menu->geometry();
    QPoint to = shown.topLeft();
    if (shown.right() > area.right()) to.setX(area.right() - shown.width() + 1);
    if (shown.bottom() > area.bottom()) to.setY(area.bottom() - shown.height() + 1);
    to.setX(qMax(to.x(), area.left()));
    to.setY(qMax(to.y(), area.top()));
    if (to != shown.topLeft()) menu->move(to);
}

class WheelFocusGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
        if (type == QEvent::Show) {
            if (auto* menu = qobject_cast<QMenu*>(watched)) keepInsideItsWindow(menu);
            return false;
        }
        if (type != QEvent::Wheel && type != QEvent::Polish) return false;
        auto* widget = qobject_cast<QWidget*>(watched);
        if (!widget || !takesWheelOnlyWithFocus(widget)) return false;
        if (type == QEvent::Polish) {
            // Focus by a click or Tab, never by the wheel.
            if (widget->focusPolicy() == Qt::WheelFocus) widget->setFocusPolicy(Qt::StrongFocus);
            return false;
        }
        if (widget->hasFocus()) return false;
        // Unanswered, the wheel goes on to the scrolling area around the field.
        static_cast<QWheelEvent*>(event)->ignore();
        return true;
    }
};

}  // namespace

bool takesWheelOnlyWithFocus(const QWidget* widget) {
    return qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget);
}

void installInputGuards() {
    static QPointer<WheelFocusGuard> guard;
    if (guard || !qApp) return;
    guard = new WheelFocusGuard(qApp);
    qApp->installEventFilter(guard);
}

QString literalText(const QString& text) {
    QString out = text;
    out.replace(QLatin1Char('&'), QStringLiteral("&&"));
    return out;
}

void setLiteralText(QAbstractButton* button, const QString& text) {
    if (button) button->setText(literalText(text));
}

}  // namespace velmora
