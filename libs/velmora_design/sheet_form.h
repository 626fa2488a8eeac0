#pragma once

#include "velmora_design/velmora_themes.h"

#include <QString>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velmora {

// The rows a sheet's form is made of, so every sheet lays out and labels its fields alike. Each
// row is one box holding a small label and its field, shown and hidden as one. The kit's input
// guards (installInputGuards) hold for every field a row makes: a closed drop-down takes the wheel
// only while it has the focus, so the wheel scrolls the sheet over it.

// A sheet's heading, in bold.
QLabel* makeSheetTitle(const QString& text, QWidget* parent, TextStyle style = TextStyle::titleLarge);

// A field and the box that holds it under its label.
template <class Field>
struct SheetRow {
    QWidget* box = nullptr;
    QLabel* label = nullptr;
    Field* field = nullptr;
};

// `field` under `label` (the label is the field's buddy). The box takes the field as its child.
SheetRow<QWidget> labelledRow(const QString& label, QWidget* field, QWidget* parent = nullptr,
                              TextStyle labelStyle = TextStyle::labelMedium);

// A one-line text field named `objectName` under its label. A `prefix` ("£ ") stands before the
// field, outside what is typed.
SheetRow<QLineEdit> textRow(const QString& label, const QString& objectName, QWidget* parent = nullptr,
                            const QString& prefix = {}, TextStyle labelStyle = TextStyle::labelMedium);

// A drop-down named `objectName` under its label.
SheetRow<QComboBox> dropDownRow(const QString& label, const QString& objectName, QWidget* parent = nullptr,
                                TextStyle labelStyle = TextStyle::labelMedium);

// A date under its label: a button showing the chosen day (or what to pick while none is) that
// the sheet answers with its own picker, and, when the row is clearable, a "Clear" button beside
// it that shows only while a day is chosen.
class DateRow : public QWidget {
    Q_OBJECT
public:
    DateRow(const QString& label, const QString& objectName, bool clearable, QWidget* parent = nullptr);

    QPushButton* pickButton() const { return m_pick; }
    // None unless the row is clearable.
    QPushButton* clearButton() const { return m_clear; }
    QLabel* label() const { return m_label; }
    // What the pick button shows (taken literally: an "&" is no shortcut), and whether a day is
    // chosen, which shows the "Clear" button of a clearable row.
    void setDayText(const QString& text, bool chosen);

private:
    QLabel* m_label;
    QPushButton* m_pick;
    QPushButton* m_clear = nullptr;
};

// The button that runs a sheet's action ("Create deal", "Add", "Save"), filled. While the action
// runs, setButtonBusy() turns a spinner on it in place of its label (or beside a progress text).
QPushButton* makeSheetAction(const QString& text, const QString& objectName, QWidget* parent = nullptr,
                             const QString& iconName = {});

}  // namespace velmora
