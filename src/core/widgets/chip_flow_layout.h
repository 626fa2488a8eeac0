#pragma once

#include <QLayout>
#include <QList>

namespace kelvanto {

// Lays its widgets out left to right and wraps them onto further lines when the row is full, as a
// row of filter chips does on a narrow window. Hidden widgets take no room.
class ChipFlowLayout : public QLayout {
public:
    // A negative `vSpacing` uses `hSpacing` between lines too.
    explicit ChipFlowLayout(QWidget* parent = nullptr, int hSpacing = 6, int vSpacing = -1);
    ~ChipFlowLayout() override;

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
    QLayoutItem* takeAt(int index) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize minimumSize() const override;
    QSize sizeHint() const override { return minimumSize(); }
    void setGeometry(const QRect& rect) override;

    // Puts the last item at the right end of its line (a row's actions after its text).
    void setLastAtRight(bool on) { m_lastAtRight = on; }
    // Deletes every item and its widget.
    void clear();

private:
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_h;
    int m_v;
    bool m_lastAtRight = false;
};

}  // namespace kelvanto
