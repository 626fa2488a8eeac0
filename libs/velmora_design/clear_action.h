#pragma once

#include <QAction>
#include <QLineEdit>

namespace velmora {

// The trailing "×" of a search field (object name "clearSearch"): it empties the field, and it is
// shown exactly while the field holds text, whoever set that text (typing, a restored filter, a
// "Clear filters" button) and whether or not the screen around it is showing its content.
QAction* addClearAction(QLineEdit* field, const QString& toolTip = QStringLiteral("Clear search"));

}  // namespace velmora
