#pragma once

#include <QToolButton>

namespace kelvanto {

// The lightbulb of a screen's top bar ("Suggest an improvement"): opens the suggestions board with
// no area, through the same opener as the help sheet's "Suggest".
class SuggestButton : public QToolButton {
    Q_OBJECT
public:
    explicit SuggestButton(QWidget* parent = nullptr);
};

}  // namespace kelvanto
