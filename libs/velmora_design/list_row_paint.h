#pragma once

#include <QtGlobal>

class QPainter;
class QStyleOptionViewItem;

namespace velmora {

// The background of a painted list row: odd rows tinted with the container colour at
// stripeAlpha, and the faint hover wash over it.
void paintListRowBackground(QPainter* p, const QStyleOptionViewItem& option, int row, qreal stripeAlpha);

}  // namespace velmora
