#pragma once

#include <QLayout>
#include <QList>
#include <QWidget>

namespace kelvanto {

// Lays its widgets out left to right and wraps them onto the next line when the row is full
// (the contacts card's chip and action rows).
class ContactChipFlow : public QLayout {
public:
    ContactChipFlow(QWidget* parent, int hSpacing, int vSpacing);
    ~ContactChipFlow() override;

    void addItem(QLayoutItem* item) override { m_items.append(item); }
    int count() const override { return int(m_items.size()); }
    QLayoutItem* itemAt(int i) const override { return m_items.value(i); }
    QLayoutItem* takeAt(int i) override;
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    void setGeometry(const QRect& rect) override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;

private:
    int arrange(const QRect& rect, bool place) const;

    QList<QLayoutItem*> m_items;
    int m_h;
    int m_v;
};

// A small rounded pill of plain text, optionally led by an icon, in the theme's secondary
// container colours: "Added by you", a confidence figure, a contact list's name.
class ContactPill : public QWidget {
    Q_OBJECT
public:
    explicit ContactPill(const QString& text, const QString& iconName = {}, QWidget* parent = nullptr);
    QString text() const { return m_text; }
    QString iconName() const { return m_icon; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QString m_icon;
};

}  // namespace kelvanto
