#include "velmora_design/row_button.h"

#include <QEnterEvent>
#include <QFocusEvent>
#include <QHideEvent>
#include <QMouseEvent>

namespace velmora {

RowButton::RowButton(QWidget* parent) : QAbstractButton(parent) {}

void RowButton::enterEvent(QEnterEvent* event) {
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void RowButton::leaveEvent(QEvent* event) {
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

void RowButton::focusInEvent(QFocusEvent* event) {
    // Focus given back when a page returns (or the window is activated) keeps what the last focus
    // was.
    const Qt::FocusReason reason = event->reason();
    if (reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason)
        m_keyboardFocus = true;
    else if (reason == Qt::MouseFocusReason)
        m_keyboardFocus = false;
    QAbstractButton::focusInEvent(event);
}

void RowButton::mousePressEvent(QMouseEvent* event) {
    // Pressed while it already had the keyboard's focus: the click is what was last done.
    m_keyboardFocus = false;
    QAbstractButton::mousePressEvent(event);
}

void RowButton::hideEvent(QHideEvent* event) {
    m_hovered = false;
    QAbstractButton::hideEvent(event);
}

}  // namespace velmora

#include "moc_row_button.cpp"
