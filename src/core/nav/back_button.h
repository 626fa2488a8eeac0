#pragma once

class QToolButton;
class QWidget;

namespace kelvanto {

// The back arrow of a pushed screen's bar ("backButton"): it pops the screen's navigator, and
// only while the screen is the one on top (a double click must not pop the page beneath).
QToolButton* makeBackButton(QWidget* screen, QWidget* parent = nullptr);

}  // namespace kelvanto
