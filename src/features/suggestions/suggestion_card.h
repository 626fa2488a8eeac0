#pragma once

#include "features/suggestions/data/suggestion.h"

#include <QColor>
#include <QFrame>

class QToolButton;
class QMenu;

namespace kelvanto {

// The colour a state is shown in, from the current theme.
QColor suggestionStatusColor(SuggestionStatus status);

// One suggestion on the board: its state, title, detail, a line of facts and the decision note.
// With `mayMove` the card carries the "Move it on" menu, which lists every other state.
class SuggestionCard : public QFrame {
    Q_OBJECT
public:
    SuggestionCard(const Suggestion& suggestion, bool mayMove, QWidget* parent = nullptr);

    const Suggestion& suggestion() const { return m_suggestion; }
    // The "Move it on" button and its menu, or null without the right to move.
    QToolButton* moveButton() const { return m_moveButton; }
    QMenu* moveMenu() const { return m_moveMenu; }

signals:
    void moveRequested(kelvanto::SuggestionStatus target);

private:
    Suggestion m_suggestion;
    QToolButton* m_moveButton = nullptr;
    QMenu* m_moveMenu = nullptr;
};

}  // namespace kelvanto
