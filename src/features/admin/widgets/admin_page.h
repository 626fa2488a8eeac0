#pragma once

#include "core/help/help_content.h"

#include <QString>

#include <functional>

class QToolButton;
class QVBoxLayout;
class QWidget;

namespace kelvanto {

class StateView;
class TopBar;

// The top bar of a pushed administration screen: a back arrow that pops `screen`, the title and,
// when `help` has a title, the help button last.
TopBar* makeAdminTopBar(QWidget* screen, const QString& title, const HelpContent& help = {});

// The frame of an administration screen that loads what it shows: `screen`'s column holding the
// top bar (back arrow, title, "Refresh" calling `reload`, then help) over a StateView that takes
// the rest.
struct AdminLoadFrame {
    QVBoxLayout* column = nullptr;
    QToolButton* refresh = nullptr;
    StateView* view = nullptr;
};
AdminLoadFrame makeAdminLoadFrame(QWidget* screen, const QString& title, const HelpContent& help,
                                  std::function<void()> reload);

}  // namespace kelvanto
