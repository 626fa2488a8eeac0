#include "velmora_design/input_guards.h"

#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QPointer>
#include <QWheelEvent>

namespace velmora {

namespace {

class WheelFocusGuard : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const QEvent::Type type = event->type();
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
