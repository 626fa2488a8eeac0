#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>

#include <functional>

class QListView;
class QWidget;

namespace kelvanto {

class CompanyCardDelegate;

// Swiping a card from right to left with the mouse: the card follows the pointer over the
// "Stop watching" background; let go past a third of its width, `swipedAway` asks the screen what
// to do, otherwise the card springs back. A swipe never counts as a click on the card.
class CardSwipe : public QObject {
    Q_OBJECT
public:
    // `canSwipe(row)` says whether a row may be swiped now (not in selection mode, a watched card).
    CardSwipe(QListView* view, CompanyCardDelegate* delegate, std::function<bool(int row)> canSwipe);

    // Puts the swiped card back in place.
    void springBack();

signals:
    void swipedAway(int row);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void show(int offset);

    QPointer<QListView> m_view;
    QPointer<QWidget> m_viewport;
    QPointer<CompanyCardDelegate> m_delegate;
    std::function<bool(int)> m_canSwipe;
    QPoint m_pressPos;
    int m_row = -1;
    bool m_pressed = false;
    bool m_swiping = false;
};

}  // namespace kelvanto
