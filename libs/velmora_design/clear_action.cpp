/*
 * Adds a trailing action to a line edit and ties its visibility to the field's text through
 * signals.
 */
#include "velmora_design/clear_action.h"

#include "velmora_design/velmora_icons.h"

namespace velmora {

QAction* addClearAction(QLineEdit* field, const QString& toolTip) {
    QAction* clear = field->addAction(icon(QStringLiteral("close")), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("clearSearch"));
    clear->setText(toolTip);
    clear->setToolTip(toolTip);
    // Sets the starting state, since textChanged reports only later changes: a field filled
    // beforehand shows the action at once.
    clear->setVisible(!field->text().isEmpty());
    QObject::connect(field, &QLineEdit::textChanged, clear,
                     [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    QObject::connect(clear, &QAction::triggered, field, &QLineEdit::clear);
    return clear;
}

}  // namespace velmora
