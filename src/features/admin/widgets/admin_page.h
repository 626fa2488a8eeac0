#pragma once

#include "core/help/help_content.h"

#include <QString>

class QWidget;

namespace kelvanto {

class TopBar;

// The top bar of a pushed administration screen: a back arrow that pops `screen`, the title and,
// when `help` has a title, the help button last.
TopBar* makeAdminTopBar(QWidget* screen, const QString& title, const HelpContent& help = {});

}  // namespace kelvanto
