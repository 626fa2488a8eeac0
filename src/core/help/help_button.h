#pragma once

#include "core/help/help_content.h"

#include <QToolButton>

#include <functional>

namespace velmora {
class BottomSheet;
}

namespace kelvanto {

// The help button of a screen's top bar (help icon, tooltip "Help"): opens the screen's help sheet.
class HelpButton : public QToolButton {
    Q_OBJECT
public:
    explicit HelpButton(HelpContent content, QWidget* parent = nullptr);
    const HelpContent& content() const { return m_content; }

private:
    HelpContent m_content;
};

// Opens the help sheet for `content` over the window of `context`: the sections, an invitation to
// suggest an improvement, and the about footer. Returns the open sheet (it deletes itself when
// closed; wait for QDialog::finished to know when).
velmora::BottomSheet* showHelpSheet(QWidget* context, const HelpContent& content);

// What "Suggest" opens: the suggestions board, from `context`, with `area` (the help title)
// pre-filled. The application sets it once the board exists; until then a short message says the
// board is not available.
using SuggestionsOpener = std::function<void(QWidget* context, const QString& area)>;
void setSuggestionsOpener(SuggestionsOpener opener);
// Runs the opener from `context` (an empty `area` means none), or says the board is not available
// when none is set. The help sheet's "Suggest" and SuggestButton both come through here.
void requestSuggestions(QWidget* context, const QString& area);

}  // namespace kelvanto
