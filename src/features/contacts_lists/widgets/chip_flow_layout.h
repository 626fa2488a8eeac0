#pragma once

#include <QLayout>
#include <QList>

namespace kelvanto {

// A wrapping row of chips: items left to right, onto the next line when the width runs out.
class ChipFlowLayout : public QLayout {
public:
    ChipFlowLayout(QWidget* parent, int hSpacing, int vSpacing);
    ~ChipFlowLayout() override;

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override { return minimumSize(); }
    QSize minimumSize() const override;
    // Puts the last item at the right end of its line (a row's actions after its text).
    void setLastAtRight(bool on) { m_lastAtRight = on; }

private:
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_h, m_v;
    bool m_lastAtRight = false;
};

}  // namespace kelvanto
