/*
 * Provides the building blocks of the web and socials card: press handling, picture and tile
 * painting, a wrapping strip, and helpers that assemble a panel. PressFrame turns mouse events
 * into callbacks for tap, long press and context menu; its owner sets them after construction, and
 * one left unset switches that gesture off. SocialTile inherits this and adds its painting, sized
 * to fit a cell of TileStrip, which positions its tiles itself instead of using a layout. The
 * helper functions return widgets that belong to the parent passed in.
 */
#include "features/company/widgets/web_socials_widgets.h"

#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStyleHints>
#include <QVBoxLayout>

namespace kelvanto::websocials {

using namespace velmora;

namespace {
// Negative means no override, so the platform's press-and-hold time applies. Zero is a real
// override. The value is shared by every PressFrame.
int g_longPressMs = -1;
}

// Takes effect from the next press, as a hold already running keeps the time it started with. A
// negative value restores the platform's interval.
void setLongPressInterval(int ms) {
    g_longPressMs = ms;
}

int longPressInterval() {
    return g_longPressMs >= 0 ? g_longPressMs : QGuiApplication::styleHints()->mousePressAndHoldInterval();
}

PressFrame::PressFrame(QWidget* parent) : QFrame(parent) {
    m_hold.setSingleShot(true);
    QObject::connect(&m_hold, &QTimer::timeout, this, [this] {
        if (!onLongPress) return;
        // Set before the callback runs: the callback may open a dialog or lead to this frame being
        // destroyed, and the release that follows must not count as a tap as well.
        m_consumed = true;
        onLongPress();
    });
}

void PressFrame::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QFrame::mousePressEvent(event);
    m_consumed = false;
    m_pressed = true;
    // Without a long-press callback no timer runs, so a press of whatever length can still end as
    // a tap.
    if (onLongPress) m_hold.start(longPressInterval());
    event->accept();
}

void PressFrame::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QFrame::mouseReleaseEvent(event);
    m_hold.stop();
    // A tap needs a left press that began here, no long press since, and a release inside the
    // frame. Pressing at (10, 10) and letting go at (-3, 10) cancels it.
    const bool tap = m_pressed && !m_consumed && rect().contains(event->position().toPoint());
    m_pressed = false;
    event->accept();
    // Comes last, after the state is reset and the event accepted, because the handler may cause
    // the panel to be rebuilt and this frame to go away.
    if (tap && onTap) onTap();
}

void PressFrame::contextMenuEvent(QContextMenuEvent* event) {
    if (!fillMenu) return QFrame::contextMenuEvent(event);
    // popup() returns at once, so the menu has to live on the heap; it deletes itself on closing.
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("webLinkMenu"));
    menu->setAttribute(Qt::WA_DeleteOnClose);
    fillMenu(menu);
    menu->popup(event->globalPos());
    event->accept();
}

CoverImage::CoverImage(QImage image, double aspect, QWidget* parent)
    : QWidget(parent), m_image(std::move(image)), m_aspect(aspect) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

void CoverImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The clip has to be in place before the picture is drawn, as it is what rounds the corners.
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), 8, 8);
    p.setClipPath(clip);
    // Scales the picture until it covers the widget, then centres it so that the excess is cut
    // evenly. A 400x200 picture in a 190x100 widget becomes 200x100 and starts at x = -5, losing 5
    // pixels on either side.
    const QSizeF target = QSizeF(m_image.size()).scaled(QSizeF(size()), Qt::KeepAspectRatioByExpanding);
    const QRectF dest((width() - target.width()) / 2, (height() - target.height()) / 2, target.width(),
                      target.height());
    p.drawImage(dest, m_image);
}

SmallImage::SmallImage(QImage image, int side, QWidget* parent) : QWidget(parent), m_image(std::move(image)) {
    setFixedSize(side, side);
}

// Fits the whole picture into the square, where CoverImage crops.
void SmallImage::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(QRectF(rect()), m_image);
}

// Whether the link is set is fixed here, so a changed link needs a new tile.
SocialTile::SocialTile(const QString& label, QString icon, QColor brand, bool set, QWidget* parent)
    : PressFrame(parent), m_icon(std::move(icon)), m_brand(std::move(brand)), m_set(set) {
    setFixedSize(TileStrip::kSide, TileStrip::kSide);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(label);
    setProperty("socialSet", set);
}

void SocialTile::paintEvent(QPaintEvent*) {
    const VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The half-pixel inset puts the one-pixel outline on whole pixels inside the widget, so it is
    // neither blurred nor cut off.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_set) {
        p.setPen(Qt::NoPen);
        p.setBrush(m_brand);
        p.drawRoundedRect(box, 12, 12);
        // White on the brand where it reads (3:1), else black: WhatsApp's green and X's blue
        // are too light for white.
        const QColor white(Qt::white);
        const QColor glyph = contrastRatio(white, m_brand) >= 3.0 ? white : QColor(Qt::black);
        // The icon is centred for a side of 46 (11 + 24 + 11); another TileStrip::kSide needs
        // other offsets here and below.
        paintIcon(p, QRectF(11, 11, 24, 24), m_icon, glyph);
        return;
    }
    QColor pale = m_brand;
    pale.setAlphaF(0.08);
    p.setBrush(pale);
    p.setPen(QPen(s.outlineVariant, 1));
    p.drawRoundedRect(box, 12, 12);
    QColor muted = s.onSurfaceVariant;
    muted.setAlphaF(0.55);
    paintIcon(p, QRectF(11, 11, 24, 24), m_icon, muted);
    // The plus badge at the lower right.
    const QRectF badge(width() - 17, height() - 17, 14, 14);
    // The outline pen is still active from the tile's border and would otherwise ring the badge.
    p.setPen(Qt::NoPen);
    p.setBrush(s.primary);
    p.drawEllipse(badge);
    paintIcon(p, badge.adjusted(1, 1, -1, -1), QStringLiteral("add"), s.onPrimary);
}

// Tells the parent's layout that the height depends on the width, since a narrower strip wraps
// into more rows.
TileStrip::TileStrip(QWidget* parent) : QWidget(parent) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void TileStrip::add(QWidget* tile) {
    tile->setParent(this);
    m_tiles.append(tile);
    updateGeometry();
}

// Asks for the width of a single row. qMax keeps an empty strip from counting a negative gap.
QSize TileStrip::sizeHint() const {
    const int n = int(m_tiles.size());
    return {n * kSide + qMax(0, n - 1) * kGap, kSide};
}

void TileStrip::resizeEvent(QResizeEvent*) {
    place(width(), true);
}

// Does the measuring and, with `move`, the placing, so the reported height and the real rows
// cannot drift apart. The last tile of a row needs no gap, hence the added kGap: with a side of 40
// and a gap of 10, a width of 140 holds 150 / 50 = 3 tiles, and five tiles take two rows, 90 high.
// At least one tile per row also keeps the division below valid.
int TileStrip::place(int width, bool move) const {
    const int perRow = qMax(1, (width + kGap) / (kSide + kGap));
    int rows = 0;
    for (int i = 0; i < m_tiles.size(); ++i) {
        const int row = i / perRow, column = i % perRow;
        if (move) m_tiles[i]->setGeometry(column * (kSide + kGap), row * (kSide + kGap), kSide, kSide);
        rows = row + 1;
    }
    return rows == 0 ? 0 : rows * kSide + (rows - 1) * kGap;
}

QLabel* boldLabel(const QString& text, QWidget* parent) {
    auto* l = makeLabel(text, TextStyle::titleSmall, "onSurface", parent);
    l->setStyleSheet(QStringLiteral("font-weight: 600;"));
    return l;
}

// The centred tile of a panel: icon, title, subtitle and the action's label.
QWidget* linkTile(const QString& icon, const QColor& iconColour, const QString& title,
                  const QString& subtitle, const QString& action, QWidget* parent) {
    auto* tile = new QWidget(parent);
    tile->setObjectName(QStringLiteral("linkTile"));
    auto* col = new QVBoxLayout(tile);
    col->setContentsMargins(0, 4, 0, 4);
    col->setSpacing(2);
    auto* glyph = new IconLabel(icon, 30, ColorRole::primary, tile);
    // An invalid colour, as the website tile passes, leaves the icon in the theme's primary
    // colour.
    if (iconColour.isValid()) glyph->setColor(iconColour);
    col->addWidget(glyph, 0, Qt::AlignHCenter);
    auto* t = new ElidedLabel(title, tile);
    setTextStyle(t, TextStyle::titleSmall);
    t->setStyleSheet(QStringLiteral("font-weight: 600;"));
    t->setObjectName(QStringLiteral("linkTileTitle"));
    t->setAlignment(Qt::AlignHCenter);
    col->addWidget(t);
    auto* sub = new ElidedLabel(subtitle, tile);
    setTextStyle(sub, TextStyle::bodySmall);
    setTone(sub, "onSurfaceVariant");
    sub->setObjectName(QStringLiteral("linkTileSubtitle"));
    sub->setAlignment(Qt::AlignHCenter);
    col->addWidget(sub);
    auto* a = makeLabel(action, TextStyle::labelMedium, "primary", tile);
    a->setObjectName(QStringLiteral("linkTileAction"));
    a->setAlignment(Qt::AlignHCenter);
    col->addWidget(a);
    return tile;
}

// The rounded frame both panels share, with its title in small capitals.
PressFrame* panelFrame(const QString& title, const QString& objectName, QWidget* parent,
                       QVBoxLayout** bodyOut) {
    auto* frame = new PressFrame(parent);
    frame->setObjectName(objectName);
    frame->setAttribute(Qt::WA_StyledBackground, true);
    // Naming the object confines the border to this frame; a bare QFrame rule would also reach the
    // labels inside, since QLabel is a QFrame.
    frame->setStyleSheet(QStringLiteral("QFrame#%1 { border: 1px solid %2; border-radius: 12px; }")
                             .arg(objectName, cssColor(VelmoraThemes::color(ColorRole::outlineVariant))));
    // Owned by the frame and handed out through `bodyOut`, which must not be null.
    auto* col = new QVBoxLayout(frame);
    col->setContentsMargins(12, 10, 12, 12);
    col->setSpacing(6);
    auto* head = makeLabel(title.toUpper(), TextStyle::labelSmall, "onSurfaceVariant", frame);
    head->setObjectName(QStringLiteral("panelTitle"));
    col->addWidget(head);
    *bodyOut = col;
    return frame;
}

}  // namespace kelvanto::websocials
