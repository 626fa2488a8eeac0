#pragma once

#include "velmora_design/card.h"

#include <QScrollArea>

class QVBoxLayout;

namespace kelvanto {

// A page that holds one card in the middle of the window, at most `maxWidth` logical pixels wide
// and narrower on small windows; the whole page scrolls when the card is taller than the window.
class CentredCardPage : public QScrollArea {
    Q_OBJECT
public:
    explicit CentredCardPage(int maxWidth, QWidget* parent = nullptr);

    velmora::Card* card() const { return m_card; }
    // The card's column: add the page's content here.
    QVBoxLayout* body() const;

private:
    velmora::Card* m_card;
};

}  // namespace kelvanto
