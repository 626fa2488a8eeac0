#pragma once

#include <QColor>
#include <QRect>

#include <optional>

class QPainter;

namespace kelvanto {

// A rounded card: `fill` with an optional 1 px `outline`, and an optional `overlay` filled over it.
struct RoundedCard {
    qreal radius;
    QColor fill;
    std::optional<QColor> outline;
    std::optional<QColor> overlay;
};

// Paints `card` antialiased over `rect`, as QPainter::drawRoundedRect would, at a fraction of its
// cost for a card as wide as a list.
void paintRoundedCard(QPainter* painter, const QRect& rect, const RoundedCard& card);

}  // namespace kelvanto
