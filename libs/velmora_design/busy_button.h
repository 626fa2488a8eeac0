#pragma once

#include <QString>

class QAbstractButton;

namespace velmora {

// A button's busy state, as the kit shows it everywhere an action is under way ("Add", "Create
// deal", "Import 12 rows"): the button is disabled and a small turning spinner takes the place of
// its icon, beside `text`, or of its whole label when `text` is empty; the button keeps its size.
// Calling it again while busy only changes the text (a progress count). setButtonBusy(button,
// false) gives back the text and icon the button had and enables it.
void setButtonBusy(QAbstractButton* button, bool busy, const QString& text = {});
bool isButtonBusy(const QAbstractButton* button);

}  // namespace velmora
