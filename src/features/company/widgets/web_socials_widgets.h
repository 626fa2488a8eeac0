#pragma once

// The small widgets the website and socials card is built from.
#include <QColor>
#include <QFrame>
#include <QImage>
#include <QList>
#include <QTimer>

#include <functional>

class QLabel;
class QMenu;
class QVBoxLayout;

namespace kelvanto::websocials {

// How long a press must be held to count as a long press (negative: the platform's setting).
void setLongPressInterval(int ms);
int longPressInterval();

// A surface that tells a tap from a press held down; a right click offers the same edits as a
// long press, since desktop users rarely hold a mouse button.
class PressFrame : public QFrame {
public:
    std::function<void()> onTap;
    std::function<void()> onLongPress;     // none: a held press is a tap
    std::function<void(QMenu*)> fillMenu;  // none: no menu on a right click

    explicit PressFrame(QWidget* parent);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QTimer m_hold;
    bool m_pressed = false;
    bool m_consumed = false;
};

// A picture cut to fill a band of a fixed aspect ratio.
class CoverImage : public QWidget {
public:
    CoverImage(QImage image, double aspect, QWidget* parent);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return qRound(w / m_aspect); }
    QSize sizeHint() const override { return {240, heightForWidth(240)}; }
    QSize minimumSizeHint() const override { return {60, heightForWidth(60)}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
    double m_aspect;
};

// A small picture drawn at a fixed size (a site's icon).
class SmallImage : public QWidget {
public:
    SmallImage(QImage image, int side, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};

// One square of the socials strip: brand-filled with a white icon when set, pale with a plus
// badge when not.
class SocialTile : public PressFrame {
public:
    SocialTile(const QString& label, QString icon, QColor brand, bool set, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_icon;
    QColor m_brand;
    bool m_set;
};

// Fixed-size squares in a row that wraps when there is too little room.
class TileStrip : public QWidget {
public:
    static constexpr int kSide = 46;
    static constexpr int kGap = 10;

    explicit TileStrip(QWidget* parent);
    void add(QWidget* tile);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {kSide, kSide}; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    int place(int width, bool move) const;

    QList<QWidget*> m_tiles;
};

// A bold label.
QLabel* boldLabel(const QString& text, QWidget* parent);
// The centred tile of a panel: icon (in `iconColour`, else the primary colour), title, subtitle
// and the action's label.
QWidget* linkTile(const QString& icon, const QColor& iconColour, const QString& title,
                  const QString& subtitle, const QString& action, QWidget* parent);
// The rounded frame both panels share, with its title in small capitals; `bodyOut` receives the
// column to fill.
PressFrame* panelFrame(const QString& title, const QString& objectName, QWidget* parent,
                       QVBoxLayout** bodyOut);

}  // namespace kelvanto::websocials
