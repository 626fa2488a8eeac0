#pragma once

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace velmora {

// A menu entry of two lines, what it does and a quieter line saying when to use it, added at the
// end of `menu`. A plain action shows a line break as nothing. The action's text is the first
// line, for keyboard search and screen readers; connect to its triggered() as to any action.
inline QWidgetAction* addTwoLineMenuEntry(QMenu* menu, const QString& iconName, const QString& title,
                                          const QString& subtitle) {
    auto* action = new QWidgetAction(menu);
    action->setText(title);
    auto* row = new QWidget(menu);
    auto* line = new QHBoxLayout(row);
    // Icon and first line in line with the plain entries' icons and texts.
    line->setContentsMargins(0, 6, 16, 6);
    line->setSpacing(26);
    line->addWidget(new IconLabel(iconName, 18, ColorRole::onSurfaceVariant, row));
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    texts->addWidget(makeLabel(title, TextStyle::bodyMedium, nullptr, row));
    texts->addWidget(makeLabel(subtitle, TextStyle::bodySmall, "onSurfaceVariant", row));
    line->addLayout(texts, 1);
    action->setDefaultWidget(row);
    menu->addAction(action);
    return action;
}

}  // namespace velmora
