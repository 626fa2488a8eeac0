/*
 * Builds the small widgets that admin pages are put together from: a scrolling column, label and
 * value lines, headings and tinted text. The functions keep no state between calls;
 * makeScrollColumn also hands out the layout its caller fills.
 */
#include "features/admin/widgets/tool_parts.h"

#include "velmora_design/fixed_colors.h"
#include "velmora_design/text_weight.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace kelvanto {

// The returned area has no parent, so the caller must put it in a layout or own it. The layout
// sits on an inner widget that belongs to the area and is reached through widget().
QScrollArea* makeScrollColumn(QVBoxLayout** column, int spacing) {
    auto* scroll = new QScrollArea;
    // Without this the inner widget would keep its own size instead of following the width of the
    // area.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget(scroll);
    auto* col = new QVBoxLayout(inner);
    col->setContentsMargins(16, 12, 16, 24);
    col->setSpacing(spacing);
    scroll->setWidget(inner);
    *column = col;
    return scroll;
}

QWidget* detailLine(const QString& label, const QString& value, QWidget* parent) {
    auto* line = new QWidget(parent);
    auto* row = new QHBoxLayout(line);
    row->setContentsMargins(0, 2, 0, 2);
    row->setSpacing(8);
    QLabel* name = velmora::makeLabel(label, velmora::TextStyle::bodyMedium, "onSurfaceVariant", line);
    name->setFixedWidth(130);
    name->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    row->addWidget(name);
    QLabel* text = velmora::makeLabel(value, velmora::TextStyle::bodyMedium, nullptr, line);
    text->setObjectName(QStringLiteral("detailValue"));
    text->setProperty("detailLabel", label);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // Stretch 1 gives the value the width left beside the fixed label column, and long values wrap
    // inside it.
    row->addWidget(text, 1);
    return line;
}

QLabel* makeHeading(const QString& text, QWidget* parent) {
    QLabel* label = velmora::makeLabel(text, velmora::TextStyle::titleSmall, nullptr, parent);
    velmora::setTextWeight(label, 700);
    label->setWordWrap(true);
    return label;
}

QString warningAmber() {
    return velmora::fixedColor(velmora::FixedColor::warningAmber).name();
}

QLabel* makeTintedLabel(const QString& text, const QString& color, bool small, QWidget* parent) {
    QLabel* label = velmora::makeLabel(
        text, small ? velmora::TextStyle::bodySmall : velmora::TextStyle::bodyMedium, nullptr, parent);
    label->setStyleSheet(QStringLiteral("color: %1;").arg(color));
    label->setWordWrap(true);
    return label;
}

}  // namespace kelvanto
