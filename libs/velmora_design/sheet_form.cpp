/*
 * Builds the pieces of a sheet's form: heading, labelled rows, a date row and the action button.
 * The row functions share one helper that makes the box, its column layout and the label; each
 * then adds its field beneath and returns plain pointers to box, label and field. Qt's parent
 * chain owns the widgets, so the returned struct frees nothing, and a box made without a parent is
 * the caller's to place or delete. DateRow lays out the same column on itself and declares no
 * signals, so callers connect to its buttons.
 */
#include "velmora_design/sheet_form.h"

#include "velmora_design/input_guards.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace velmora {

namespace {

// The box of a row: its label above whatever the caller puts under it.
QVBoxLayout* sheetRowBox(const QString& label, TextStyle labelStyle, QWidget* parent, QWidget** box,
                         QLabel** labelOut) {
    *box = new QWidget(parent);
    auto* col = new QVBoxLayout(*box);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    *labelOut = makeLabel(label, labelStyle, "onSurfaceVariant", *box);
    col->addWidget(*labelOut);
    return col;
}

}  // namespace

QLabel* makeSheetTitle(const QString& text, QWidget* parent, TextStyle style) {
    QLabel* title = makeLabel(text, style, "onSurface", parent);
    // A style sheet's weight wins over the label font's own, so the heading is bold whichever
    // `style` is passed. Setting another sheet on the returned label replaces this one.
    title->setStyleSheet(QStringLiteral("font-weight: 700;"));
    return title;
}

SheetRow<QWidget> labelledRow(const QString& label, QWidget* field, QWidget* parent, TextStyle labelStyle) {
    SheetRow<QWidget> row;
    QVBoxLayout* col = sheetRowBox(label, labelStyle, parent, &row.box, &row.label);
    // `field` must not be null. From here the box deletes it, so the caller must not.
    field->setParent(row.box);
    row.label->setBuddy(field);
    col->addWidget(field);
    row.field = field;
    return row;
}

SheetRow<QLineEdit> textRow(const QString& label, const QString& objectName, QWidget* parent,
                            const QString& prefix, TextStyle labelStyle) {
    SheetRow<QLineEdit> row;
    QVBoxLayout* col = sheetRowBox(label, labelStyle, parent, &row.box, &row.label);
    row.field = new QLineEdit(row.box);
    row.field->setObjectName(objectName);
    row.label->setBuddy(row.field);
    if (prefix.isEmpty()) {
        col->addWidget(row.field);
        return row;
    }
    // Created without a parent, since addLayout() below hands it to the column. The stretch of 1
    // gives the field the width the prefix leaves.
    auto* line = new QHBoxLayout();
    line->setSpacing(6);
    line->addWidget(makeLabel(prefix, TextStyle::bodyLarge, "onSurfaceVariant", row.box));
    line->addWidget(row.field, 1);
    col->addLayout(line);
    return row;
}

SheetRow<QComboBox> dropDownRow(const QString& label, const QString& objectName, QWidget* parent,
                                TextStyle labelStyle) {
    SheetRow<QComboBox> row;
    QVBoxLayout* col = sheetRowBox(label, labelStyle, parent, &row.box, &row.label);
    row.field = new QComboBox(row.box);
    row.field->setObjectName(objectName);
    row.label->setBuddy(row.field);
    col->addWidget(row.field);
    return row;
}

DateRow::DateRow(const QString& label, const QString& objectName, bool clearable, QWidget* parent)
    : QWidget(parent) {
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(4);
    m_label = makeLabel(label, TextStyle::labelMedium, "onSurfaceVariant", this);
    col->addWidget(m_label);
    auto* line = new QHBoxLayout();
    // Starts with no text, and a "Clear" button starts unhidden, so setDayText() has to be called
    // once before the row is shown.
    m_pick = makeButton(QString(), ButtonKind::outlined, QStringLiteral("event"), this);
    m_pick->setObjectName(objectName);
    m_label->setBuddy(m_pick);
    line->addWidget(m_pick, 1);
    if (clearable) {
        m_clear = makeButton(QStringLiteral("Clear"), ButtonKind::text, QStringLiteral("close"), this);
        m_clear->setToolTip(QStringLiteral("Clear"));
        line->addWidget(m_clear);
    }
    col->addLayout(line);
}

void DateRow::setDayText(const QString& text, bool chosen) {
    setLiteralText(m_pick, text);
    // Null in a row that isn't clearable, where `chosen` then changes nothing.
    if (m_clear) m_clear->setVisible(chosen);
}

QPushButton* makeSheetAction(const QString& text, const QString& objectName, QWidget* parent,
                             const QString& iconName) {
    QPushButton* button = makeButton(text, ButtonKind::filled, iconName, parent);
    button->setObjectName(objectName);
    return button;
}

}  // namespace velmora

#include "moc_sheet_form.cpp"
