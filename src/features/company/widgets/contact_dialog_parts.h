#pragma once

#include <QString>

class QDialog;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QVBoxLayout;

namespace kelvanto {

// The frame the contacts card's small dialogs share: a title, a wrapped explanation, fields with
// their labels above them, and a row of buttons at the right.
QVBoxLayout* beginContactDialog(QDialog* dialog, const QString& objectName, const QString& title,
                                const QString& text, QLabel** textLabel = nullptr);
QLineEdit* addLabelledField(QDialog* dialog, QVBoxLayout* column, const QString& label, const QString& objectName,
                            const QString& hint);
// The row for the buttons, added under the column; buttons added to it never answer Enter by
// themselves (each dialog decides what Enter does).
QHBoxLayout* addButtonRow(QVBoxLayout* column);
void finishButtonRow(QDialog* dialog);

}  // namespace kelvanto
