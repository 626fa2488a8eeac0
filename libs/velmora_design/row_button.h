#pragma once

#include <QAbstractButton>

class QEnterEvent;
class QFocusEvent;
class QHideEvent;
class QMouseEvent;

namespace velmora {

// A whole list row that is one button (a settings row, a deal in a company's list), drawing its own
// faint wash. It keeps what that wash may show: the pointer over the row, and the focus only when
// the keyboard brought it (Tab, a shortcut). A row clicked keeps the focus while the page it opened
// is shown and when that page closes; lit for that, it would look chosen still. A page pushed over
// the row hides it without a leave, so a hover is forgotten when the row is hidden.
class RowButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RowButton(QWidget* parent = nullptr);

protected:
    // The pointer is over the row.
    bool hovered() const { return m_hovered; }
    // The row has the focus, and the keyboard brought it there.
    bool keyboardFocused() const { return hasFocus() && m_keyboardFocus; }

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    bool m_hovered = false;
    bool m_keyboardFocus = false;
};

}  // namespace velmora
