#pragma once
#include <QPushButton>

namespace velmora {

// A flat button whose face is a layout of labels (a list row that is one tap target). A plain
// QPushButton sizes itself from its own text and ignores a child layout, so wrapped labels inside
// it were squeezed to a sliver; this one takes its size, and its height for a width, from the
// layout.
class LayoutButton : public QPushButton {
public:
    explicit LayoutButton(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override;
    int heightForWidth(int width) const override;
};

}  // namespace velmora
