#pragma once

#include <QString>

class QLabel;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace kelvanto {

// Small pieces the administration tools share.

// A scrolling column with the usual page margins; `column` receives the layout to fill.
QScrollArea* makeScrollColumn(QVBoxLayout** column, int spacing = 12);
// A label and its value on one line, the label in a muted column 130 wide; the value label has
// the object name "detailValue" and carries the label in its "detailLabel" property.
QWidget* detailLine(const QString& label, const QString& value, QWidget* parent);
// A bold title-style heading.
QLabel* makeHeading(const QString& text, QWidget* parent);
// Text in a fixed colour given as "#rrggbb" (amber warnings and the like), plain text.
QLabel* makeTintedLabel(const QString& text, const QString& color, bool small, QWidget* parent);
// The amber of warnings that are not failures, as the theme reads it, for makeTintedLabel.
QString warningAmber();

}  // namespace kelvanto
