#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

namespace velmora {

// Application-wide input rules of the kit, installed once with the theme:
// - a closed drop-down, spin box or date field takes the mouse wheel only while it has the focus;
//   otherwise the wheel scrolls the sheet or form around it (a click or Tab gives it the focus);
// - a menu opened from a widget of a window (a page's ⋮ button, a row's menu) lies inside that
//   window: near its right or bottom edge it opens leftward or upward, not past the edge.
void installInputGuards();

// Whether `widget` takes the wheel only while focused (a combo box, spin box or date field).
bool takesWheelOnlyWithFocus(const QWidget* widget);

// Outside or composed text for a button, chip, tab or menu entry: every "&" shows as itself and
// makes no keyboard shortcut ("R&D" stays "R&D", and Alt+D does not pick it).
QString literalText(const QString& text);
void setLiteralText(QAbstractButton* button, const QString& text);

}  // namespace velmora
