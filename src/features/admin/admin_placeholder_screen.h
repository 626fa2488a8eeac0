#pragma once

#include <QWidget>

namespace kelvanto {

// Stands in for an administration tool that has not arrived yet: its title, a note and the way
// back. Its object name is the name of the screen it stands in for.
class AdminPlaceholderScreen : public QWidget {
    Q_OBJECT
public:
    AdminPlaceholderScreen(const QString& screenName, const QString& title, QWidget* parent = nullptr);
};

}  // namespace kelvanto
