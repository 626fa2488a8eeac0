#pragma once

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QMenu>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace velmora {

// The row a widget entry of `menu` is drawn in; it lights up under the pointer as a plain entry does.
inline QWidget* menuEntryRow(QMenu* menu) {
    auto* row = new QWidget(menu);
    row->setProperty("velmoraMenuEntry", true);
    row->setAttribute(Qt::WA_StyledBackground, true);
    row->setAttribute(Qt::WA_Hover, true);
    return row;
}

// A menu entry in a status tone ("error" for a destructive entry such as "Delete deal"): icon and
// text in `role`, which a plain entry cannot take. Added at the end of `menu`; connect to the
// action's triggered() as to any action.
inline QWidgetAction* addTonedMenuEntry(QMenu* menu, const QString& iconName, const QString& text,
                                        ColorRole role, const char* tone) {
    auto* action = new QWidgetAction(menu);
    action->setText(text);
    QWidget* row = menuEntryRow(menu);
    auto* line = new QHBoxLayout(row);
    // Icon and text in line with the plain entries' icons and texts.
    line->setContentsMargins(0, 6, 16, 6);
    line->setSpacing(26);
    line->addWidget(new IconLabel(iconName, 18, role, row));
    line->addWidget(makeLabel(text, TextStyle::bodyMedium, tone, row), 1);
    action->setDefaultWidget(row);
    menu->addAction(action);
    return action;
}

// A menu entry of two lines, what it does and a quieter line saying when to use it, added at the
// end of `menu`. A plain action shows a line break as nothing. The action's text is the first
// line, for keyboard search and screen readers; connect to its triggered() as to any action.
inline QWidgetAction* addTwoLineMenuEntry(QMenu* menu, const QString& iconName, const QString& title,
                                          const QString& subtitle) {
    auto* action = new QWidgetAction(menu);
    action->setText(title);
    QWidget* row = menuEntryRow(menu);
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
