#pragma once

#include <QString>

class QAbstractButton;
class QWidget;

namespace velmora {

// Application-wide input rules of the kit, installed once with the theme:
// - a closed drop-down, spin box or date field takes the mouse wheel only while it has the focus;
//   otherwise the wheel scrolls the sheet or form around it (a click or Tab gives it the focus).
void installInputGuards();

// Whether `widget` takes the wheel only while focused (a combo box, spin box or date field).
bool takesWheelOnlyWithFocus(const QWidget* widget);

// Outside or composed text for a button, chip, tab or menu entry: every "&" shows as itself and
// makes no keyboard shortcut ("R&D" stays "R&D", and Alt+D does not pick it).
QString literalText(const QString& text);
void setLiteralText(QAbstractButton* button, const QString& text);

}  // namespace velmora
