/*
 * Builds the common pieces of small dialogs in a fixed order: beginContactDialog() installs the
 * column, fields and the button row are then added to that column, and finishButtonRow() comes
 * last, when the buttons exist.
 */
#include "features/company/widgets/contact_dialog_parts.h"

#include "velmora_design/velmora_kit.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace kelvanto {

using velmora::TextStyle;

// The returned column is the dialog's own layout, so call this once per dialog. Pass `textLabel`
// to keep hold of the explanation and change it later.
QVBoxLayout* beginContactDialog(QDialog* dialog, const QString& objectName, const QString& title,
                                const QString& text, QLabel** textLabel) {
    dialog->setObjectName(objectName);
    dialog->setWindowTitle(title);
    dialog->setMinimumWidth(420);
    dialog->setMaximumWidth(560);
    auto* col = new QVBoxLayout(dialog);
    col->setContentsMargins(24, 24, 24, 18);
    col->setSpacing(12);
    col->addWidget(velmora::makeLabel(title, TextStyle::titleLarge, "onSurface", dialog));
    auto* label = velmora::makeLabel(text, TextStyle::bodyMedium, "onSurfaceVariant", dialog);
    label->setWordWrap(true);
    col->addWidget(label);
    if (textLabel) *textLabel = label;
    return col;
}

QLineEdit* addLabelledField(QDialog* dialog, QVBoxLayout* column, const QString& labelText,
                            const QString& objectName, const QString& hint) {
    auto* label = velmora::makeLabel(labelText, TextStyle::labelMedium, "onSurfaceVariant", dialog);
    auto* edit = new QLineEdit(dialog);
    edit->setObjectName(objectName);
    edit->setPlaceholderText(hint);
    // Links the label to its field, so a mnemonic in the label moves the focus there.
    label->setBuddy(edit);
    auto* fieldCol = new QVBoxLayout();
    fieldCol->setSpacing(4);
    fieldCol->addWidget(label);
    fieldCol->addWidget(edit);
    column->addLayout(fieldCol);
    return edit;
}

QHBoxLayout* addButtonRow(QVBoxLayout* column) {
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    // The stretch comes first, so buttons the caller adds later end up at the right.
    row->addStretch();
    column->addSpacing(4);
    column->addLayout(row);
    return row;
}

void finishButtonRow(QDialog* dialog) {
    // Push buttons in a QDialog are auto-default from the start, and Enter would press one of
    // them. The search covers only buttons that exist by now, so one added afterwards keeps that
    // behaviour.
    for (QPushButton* b : dialog->findChildren<QPushButton*>()) {
        b->setAutoDefault(false);
        b->setDefault(false);
    }
}

}  // namespace kelvanto
