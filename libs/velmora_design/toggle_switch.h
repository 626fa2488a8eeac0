#pragma once

#include <QAbstractButton>

namespace velmora {

// An on/off switch: a rounded track with a round thumb, in the theme's primary colour when on.
// The switch of every switch row ("Receive test builds", "Show in-progress features").
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override { return {44, 28}; }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace velmora
