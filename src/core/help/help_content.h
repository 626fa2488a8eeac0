#pragma once

#include <QList>
#include <QString>

namespace kelvanto {

// One titled paragraph of a screen's help ("What this shows", "How to…").
struct HelpSection {
    QString title;
    QString body;
};

// A screen's help text: the sheet's heading (usually the screen's name) and its sections in order.
// Defined as constant data next to each screen.
struct HelpContent {
    QString title;
    QList<HelpSection> sections;
};

}  // namespace kelvanto
