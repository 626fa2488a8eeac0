#include "features/person_import/widgets/rounded_card.h"

#include <QHash>
#include <QImage>
#include <QPainter>

#include <cmath>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

void drawCard(QPainter& p, const QRectF& r, const RoundedCard& look) {
    const QRectF shape = look.outline ? r.adjusted(0.5, 0.5, -0.5, -0.5) : r;
    p.setPen(look.outline ? QPen(*look.outline) : QPen(Qt::NoPen));
    p.setBrush(look.fill);
    p.drawRoundedRect(shape, look.radius, look.radius);
    if (look.overlay) {
        p.setPen(Qt::NoPen);
        p.setBrush(*look.overlay);
        p.drawRoundedRect(shape, look.radius, look.radius);
    }
}

// Antialiased rounded cards as wide as the list cost most of a row's painting. Between its
// corners a card is the same in every column, and in every row, so it is drawn once at its
// smallest (corners and one pixel between them) and kept; a card of any size is then its four
// corners copied and its edges and middle filled a line at a time with that pixel's colour.
struct CardTile {
    QImage image;
    int margin = 0;
};

const CardTile& cardTile(const RoundedCard& look) {
    static QHash<QString, CardTile> tiles;
    const QString key = u"%1/%2/%3/%4"_s.arg(look.radius)
                            .arg(look.fill.rgba())
                            .arg(look.outline ? qint64(look.outline->rgba()) : -1)
                            .arg(look.overlay ? qint64(look.overlay->rgba()) : -1);
    auto it = tiles.constFind(key);
    if (it != tiles.cend()) return *it;
    if (tiles.size() > 512) tiles.clear();  // themes and tints come and go
    CardTile tile;
    tile.margin = int(std::ceil(look.radius)) + 2;  // the corner with its antialiased edge
    const int side = 2 * tile.margin + 1;
    tile.image = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    tile.image.fill(Qt::transparent);
    QPainter q(&tile.image);
    q.setRenderHint(QPainter::Antialiasing);
    drawCard(q, QRectF(0, 0, side, side), look);
    q.end();
    return *tiles.insert(key, tile);
}

}  // namespace

void paintRoundedCard(QPainter* painter, const QRect& rect, const RoundedCard& look) {
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    const int m = int(std::ceil(look.radius)) + 2;
    if (dpr != 1.0 || !painter->transform().isIdentity() || rect.width() < 2 * m + 1 ||
        rect.height() < 2 * m + 1) {
        painter->save();
        painter->setRenderHint(QPainter::Antialiasing);
        drawCard(*painter, rect, look);
        painter->restore();
        return;
    }
    const CardTile& tile = cardTile(look);
    const QImage& img = tile.image;
    auto colourAt = [&img](int x, int y) { return QColor::fromRgba(qUnpremultiply(img.pixel(x, y))); };
    const int left = rect.left(), top = rect.top();
    const int right = rect.right() + 1 - m, bottom = rect.bottom() + 1 - m;  // the far corners
    const int midW = right - left - m, midH = bottom - top - m;
    painter->drawImage(QPoint(left, top), img, QRect(0, 0, m, m));
    painter->drawImage(QPoint(right, top), img, QRect(m + 1, 0, m, m));
    painter->drawImage(QPoint(left, bottom), img, QRect(0, m + 1, m, m));
    painter->drawImage(QPoint(right, bottom), img, QRect(m + 1, m + 1, m, m));
    for (int i = 0; i < m; ++i) {
        painter->fillRect(QRect(left + m, top + i, midW, 1), colourAt(m, i));
        painter->fillRect(QRect(left + m, bottom + i, midW, 1), colourAt(m, m + 1 + i));
        painter->fillRect(QRect(left + i, top + m, 1, midH), colourAt(i, m));
        painter->fillRect(QRect(right + i, top + m, 1, midH), colourAt(m + 1 + i, m));
    }
    painter->fillRect(QRect(left + m, top + m, midW, midH), colourAt(m, m));
}

}  // namespace kelvanto
