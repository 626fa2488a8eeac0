#pragma once

#include <QLabel>
#include <QPushButton>

namespace velmora {

// A rounded chip: an action or, when checkable, a filter that stays ticked. Optional leading icon.
class Chip : public QPushButton {
    Q_OBJECT
public:
    explicit Chip(const QString& text, const QString& iconName = {}, bool checkable = false,
                  QWidget* parent = nullptr);
};

// A small pill showing a number or a short word ("12", "New").
class CountChip : public QLabel {
    Q_OBJECT
public:
    explicit CountChip(const QString& text, QWidget* parent = nullptr);
    explicit CountChip(int count, QWidget* parent = nullptr);
};

}  // namespace velmora
