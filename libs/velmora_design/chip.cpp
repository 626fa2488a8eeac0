/*
 * Sets up a push button and a label as fixed-size pills, marking them with dynamic properties that
 * style sheet rules can match. Behaviour such as ticking and clicking stays with the Qt base
 * classes.
 */
#include "velmora_design/chip.h"

#include "velmora_design/input_guards.h"
#include "velmora_design/velmora_icons.h"

namespace velmora {

Chip::Chip(const QString& text, const QString& iconName, bool checkable, QWidget* parent)
    : QPushButton(literalText(text), parent) {
    setProperty("velmoraChip", true);
    setCheckable(checkable);
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (!iconName.isEmpty()) {
        setIcon(velmora::icon(iconName, ColorRole::primary));
        setIconSize(QSize(16, 16));
    }
}

CountChip::CountChip(const QString& text, QWidget* parent) : QLabel(parent) {
    setProperty("velmoraCountChip", true);
    // Set before the text, so that markup in it is shown as typed.
    setTextFormat(Qt::PlainText);
    setText(text);
    setAlignment(Qt::AlignCenter);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

// Shares the text constructor, so 12 becomes "12" without locale grouping.
CountChip::CountChip(int count, QWidget* parent) : CountChip(QString::number(count), parent) {}

}  // namespace velmora

#include "moc_chip.cpp"
