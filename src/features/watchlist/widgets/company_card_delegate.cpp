/*
 * Paints the watch list's rows and works out which part of a card lies under the pointer. The row
 * data comes from WatchlistRowsModel: a row with a company is drawn as a full card, one without as
 * a tile for a shared-group member. Painting, hit testing and tooltips all take their rectangles
 * from layoutCompanyCard, so a click lands on what was drawn. A left release inside a card becomes
 * the `clicked` signal with the row, the part and the global position. CardSwipe sets the swipe
 * row and offset through setSwipe and then repaints, and paint reads them to slide that one card
 * aside.
 */
#include "features/watchlist/widgets/company_card_delegate.h"

#include "core/format.h"
#include "core/util/clock.h"
#include "features/watchlist/watchlist_logic.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QDateTime>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <limits>

namespace kelvanto {

namespace {

// The argument must be a string literal, since QStringLiteral builds the QString data at compile
// time.
#define S(x) QStringLiteral(x)

using velmora::ColorRole;

// Looks the colour up on each call instead of keeping it, so every paint uses what the theme gives
// at that moment.
QColor role(ColorRole r) {
    return velmora::VelmoraThemes::color(r);
}

void drawIcon(QPainter* p, const QRect& r, const QString& name, const QColor& color) {
    velmora::paintIcon(*p, QRectF(r), name, color);
}

// One turn of the loading ring takes this long; a tile that shows it asks to be painted again
// after each frame for as long as it is loading.
constexpr int kRingTurnMs = 1200;

constexpr int kTilePad = 14;  // the shared-member tile's inner padding
// At 40 ms a frame, a turn of 1200 ms has 30 steps of 12 degrees each.
constexpr int kRingFrameMs = 40;

// The progress ring of a tile still loading: a faint track and a primary arc that turns with
// the clock.
void paintLoadingRing(QPainter* p, const QRectF& r) {
    // The pen is centred on the outline, so the ring is drawn half a stroke (1.5) inside the
    // rectangle to keep its outer edge within it.
    const qreal stroke = 3;
    const QRectF ring = r.adjusted(stroke / 2, stroke / 2, -stroke / 2, -stroke / 2);
    QColor track = role(ColorRole::primary);
    track.setAlphaF(0.2f);
    p->save();
    p->setBrush(Qt::NoBrush);
    p->setPen(QPen(track, stroke));
    p->drawEllipse(ring);
    p->setPen(QPen(role(ColorRole::primary), stroke, Qt::SolidLine, Qt::RoundCap));
    // The remainder is scaled before the division, which keeps the whole-number arithmetic exact
    // enough: 300 ms into a turn gives 300 * 360 / 1200 = 90 degrees. The angle comes from the
    // clock, so no state is kept per row and all loading tiles turn in step.
    const int angle = int(QDateTime::currentMSecsSinceEpoch() % kRingTurnMs * 360 / kRingTurnMs);
    // Qt counts arc angles in sixteenths of a degree, anticlockwise when positive. The negated
    // start makes the 100-degree arc turn clockwise.
    p->drawArc(ring, -angle * 16, 100 * 16);
    p->restore();
}

// A small rounded chip with an icon; gives its width.
int drawChip(QPainter* p, int x, int y, const QString& icon, const QColor& iconColor, QString text,
             int room = std::numeric_limits<int>::max()) {
    const QFont f = cardFont(12);
    const QFontMetrics fm(f);
    // The fixed parts are 8 before the icon, 14 for the icon, 4 between icon and text and 10 at
    // the end, 36 in all. Only the text gives way when the chip is wider than `room`, and its
    // share is never taken below zero.
    if (8 + 14 + 4 + fm.horizontalAdvance(text) + 10 > room)
        text = fm.elidedText(text, Qt::ElideRight, std::max(0, room - (8 + 14 + 4 + 10)));
    // Measured again after any cut, because the caller places the next chip by the returned width.
    const int w = 8 + 14 + 4 + fm.horizontalAdvance(text) + 10;
    const QRect r(x, y, w, 22);
    p->setPen(role(ColorRole::outlineVariant));
    p->setBrush(role(ColorRole::surfaceContainerLow));
    // The half-pixel inset puts the one-pixel outline on pixel centres, so it stays sharp and
    // inside the rectangle.
    p->drawRoundedRect(QRectF(r).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
    drawIcon(p, QRect(x + 8, y + 4, 14, 14), icon, iconColor);
    p->setFont(f);
    p->setPen(role(ColorRole::onSurface));
    p->drawText(QRect(x + 26, y, w - 26, 22), Qt::AlignVCenter | Qt::AlignLeft, text);
    return w;
}

}  // namespace

// ---- CompanyCardDelegate ----

CompanyCardDelegate::CompanyCardDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

QRect CompanyCardDelegate::cardRect(const QRect& rowRect) {
    return companyCardRect(rowRect);
}

// The size doesn't depend on the row, so full cards and shared tiles take the same height and a
// card must fit its lines into it whatever data it has.
QSize CompanyCardDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return QSize(320, companyCardHeight() + kGap);
}

// The tests run from the special cases to the general one, and the first match wins. Whatever
// matches nothing counts as the card itself.
CompanyCardDelegate::Part CompanyCardDelegate::partAt(const CardData& card, const QRect& rect,
                                                      const QPoint& pos) {
    const CardLayout l = layoutCompanyCard(card, rect);
    // A shared tile offers only "add", and only once its profile is there; paintSharedTile draws
    // the icon under the same condition.
    if (!card.company) return l.add.contains(pos) && card.profile ? Part::add : Part::card;
    // While selecting, the whole surface acts as one target: the box in the tick's place gives
    // Part::card too, and paintCard draws no menu icon.
    if (card.selectionMode) return Part::card;
    // The tick's target reaches 4 pixels beyond the icon on each side, and it is tested before the
    // menu and the web line.
    if (l.tick.adjusted(-4, -4, 4, 4).contains(pos)) return Part::tick;
    if (l.menu.contains(pos)) return Part::menu;
    if (l.web.contains(pos) && card.webLineIsLink()) {
        // The contacts hint's "Domain: " and domain; else the line's icon and the text after it.
        if (!l.hint.isEmpty())
            return std::any_of(l.hint.cbegin(), l.hint.cend(),
                               [&pos](const CardHintRun& run) { return run.link && run.rect.contains(pos); })
                       ? Part::web
                       : Part::card;
        // 22 is the icon column, the same offset at which paintCard's `line` starts the text.
        if (QRect(l.web.left(), l.web.top(), 22, l.web.height()).contains(pos)) return Part::web;
        const QFontMetrics fm(cardFont(13));
        // Only the text's own width counts, so the blank space after a short domain still opens
        // the card. With the line at x = 50 and text 100 wide, the link ends at 50 + 22 + 100 =
        // 172. The font size must match the one paintCard uses for this line.
        if (pos.x() <= l.web.left() + 22 + fm.horizontalAdvance(card.webLine())) return Part::web;
    }
    return Part::card;
}

// Positions in the gap between cards give an empty string, which helpEvent takes as having no tip
// of its own.
QString CompanyCardDelegate::toolTipAt(const CardData& card, const QRect& rect, const QPoint& pos) {
    if (!cardRect(rect).contains(pos)) return {};
    switch (partAt(card, rect, pos)) {
        case Part::menu:
            return S("Company actions");
        case Part::add:
            return S("Add to my watch list");
        default:
            // A line cut short shows whole.
            return cutCardTextAt(card, layoutCompanyCard(card, rect), pos);
    }
}

// Returns true only after showing a tip; otherwise the base class handles the event.
bool CompanyCardDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    const auto* rows = qobject_cast<const WatchlistRowsModel*>(index.model());
    if (event && rows) {
        const QString tip = toolTipAt(rows->card(index.row()), option.rect, event->pos());
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// Acts on the release, not the press. The release that ends a swipe is consumed by CardSwipe's
// event filter on the viewport, so it doesn't arrive here as a click.
bool CompanyCardDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease)
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    // The view must use WatchlistRowsModel directly: with a proxy model in between the cast gives
    // null and clicks do nothing. paint and helpEvent depend on the same cast.
    auto* rows = qobject_cast<WatchlistRowsModel*>(model);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (!rows || mouse->button() != Qt::LeftButton) return false;
    // The row's rectangle includes the gap around the card, and a release there is not a click.
    if (!cardRect(option.rect).contains(mouse->position().toPoint())) return false;
    const Part part = partAt(rows->card(index.row()), option.rect, mouse->position().toPoint());
    emit clicked(index.row(), part, mouse->globalPosition().toPoint());
    return true;
}

void CompanyCardDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    const auto* rows = qobject_cast<const WatchlistRowsModel*>(index.model());
    if (!rows) return;
    const CardData& d = rows->card(index.row());
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    const bool hovered = option.state & QStyle::State_MouseOver;
    // The background is painted before the painter is moved, so it stays put while the card slides
    // left over it. Only watched companies slide; the restore below undoes the move.
    if (index.row() == m_swipeRow && m_swipeOffset < 0 && d.company) {
        paintSwipeBackground(p, option.rect);
        p->translate(m_swipeOffset, 0);
    }
    if (d.company)
        paintCard(p, option.rect, d, hovered);
    else
        paintSharedTile(p, option.rect, d, hovered);
    p->restore();
    if (!d.company && d.loading) {
        // The ring turns: this row is painted again shortly, while it is still loading.
        auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        if (view) {
            // The delegate isn't captured, and the viewport is both the timer's context and a
            // guarded pointer, so nothing runs once the viewport is gone. The rectangle is copied
            // because `option` doesn't outlive this call. Each paint schedules one more, and the
            // chain ends when the row is painted with `loading` off.
            QPointer<QWidget> viewport = view->viewport();
            const QRect row = option.rect;
            QTimer::singleShot(kRingFrameMs, viewport.data(), [viewport, row] {
                if (viewport) viewport->update(row);
            });
        }
    }
}

// A negative row ends the swipe and drops the offset. Otherwise offsets to the right are held at
// zero: 30 becomes 0, while -50 stays -50. Nothing is repainted here, so the caller must update
// the viewport.
void CompanyCardDelegate::setSwipe(int row, int offset) {
    m_swipeRow = row;
    m_swipeOffset = row < 0 ? 0 : std::min(0, offset);
}

void CompanyCardDelegate::paintSwipeBackground(QPainter* p, const QRect& rowRect) const {
    const QRect r = cardRect(rowRect);
    QColor bg = role(ColorRole::errorContainer);
    // Falls back to the plain error colour when the theme gives no valid container colour.
    if (!bg.isValid()) bg = role(ColorRole::error);
    p->setPen(Qt::NoPen);
    p->setBrush(bg);
    p->drawRoundedRect(QRectF(r), 12, 12);
    const QColor fg = role(ColorRole::onErrorContainer);
    const QString text = S("Stop watching");
    QFont f = p->font();
    f.setWeight(QFont::DemiBold);
    p->setFont(f);
    const int textWidth = QFontMetrics(f).horizontalAdvance(text);
    // Laid out from the right edge, the side a card sliding left uncovers first. With the edge at
    // 400 and text 100 wide, the text starts at 280 and the 22-pixel icon at 250, leaving 8
    // between them.
    const QRect textRect(r.right() - 20 - textWidth, r.top(), textWidth, r.height());
    drawIcon(p, QRect(textRect.left() - 30, r.center().y() - 11, 22, 22), S("visibility_off"), fg);
    p->setPen(fg);
    p->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, text);
}

// Needs `d.company` to be set, as it is dereferenced without a check; paint sends rows without one
// to paintSharedTile.
void CompanyCardDelegate::paintCard(QPainter* p, const QRect& rowRect, const CardData& d,
                                    bool hovered) const {
    const CardLayout l = layoutCompanyCard(d, rowRect);
    const WatchedCompany& c = *d.company;
    // `selected` counts only in selection mode, so a flag left set outside it doesn't tint the
    // card.
    QColor bg = d.selectionMode && d.selected ? role(ColorRole::secondaryContainer)
                                              : role(ColorRole::surfaceContainerLow);
    if (hovered) bg = bg.darker(103);
    p->setPen(role(ColorRole::outlineVariant));
    p->setBrush(bg);
    p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    // The tick, or the selection box.
    if (d.selectionMode) {
        drawIcon(p, l.tick, d.selected ? S("check_box") : S("check_box_outline_blank"),
                 d.selected ? role(ColorRole::primary) : role(ColorRole::onSurfaceVariant));
    } else {
        QColor tone = role(ColorRole::outline);
        // The colour follows the trust level, while the icon's shape below follows `validated`
        // alone. With ValidationTrust::none the outline colour stays.
        switch (c.validationTrust()) {
            case ValidationTrust::valid:
                tone = role(ColorRole::success);
                break;
            case ValidationTrust::needsCheck:
                tone = velmora::VelmoraThemes::current().scheme.soft();
                break;
            case ValidationTrust::none:
                break;
        }
        drawIcon(p, l.tick, c.validated ? S("verified") : S("check_circle_outline"), tone);
        drawIcon(p, l.menu.adjusted(3, 3, -3, -3), S("more_vert"), role(ColorRole::onSurfaceVariant));
    }

    // Name (two lines at most), number.
    const QFont nameFont = cardFont(15, true);
    p->setFont(nameFont);
    p->setPen(role(ColorRole::onSurface));
    const QFontMetrics nfm(nameFont);
    const CardNameLines name = splitCardName(c.companyName, l.name.width());
    p->drawText(QRect(l.name.left(), l.name.top(), l.name.width(), nfm.height()), Qt::AlignLeft | Qt::AlignTop,
                name.first);
    if (!name.second.isEmpty())
        p->drawText(QRect(l.name.left(), l.name.top() + nfm.height(), l.name.width(), nfm.height()),
                    Qt::AlignLeft | Qt::AlignTop, name.second);
    p->setFont(cardFont(12));
    p->setPen(role(ColorRole::onSurfaceVariant));
    p->drawText(l.number, Qt::AlignLeft | Qt::AlignVCenter,
                S("No. ") + c.companyNumber + (d.waiting ? S(" · Waiting to be sent") : QString()));

    const QFont small = cardFont(13);
    // Draws one icon-and-text line: a 16-pixel icon, then the text from 22 pixels in, cut with an
    // ellipsis to the remaining width. partAt relies on the same 22.
    const auto line = [&](const QRect& r, const QString& icon, const QColor& iconColor, const QString& text,
                          const QColor& textColor, const QFont& font) {
        drawIcon(p, QRect(r.left(), r.top() + 1, 16, 16), icon, iconColor);
        p->setFont(font);
        p->setPen(textColor);
        p->drawText(r.adjusted(22, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(font).elidedText(text, Qt::ElideRight, r.width() - 22));
    };
    if (const std::optional<QString> note = d.notePreview())
        line(l.note, S("sticky_note_2"), role(ColorRole::onSurfaceVariant), *note,
             role(ColorRole::onSurfaceVariant), cardFont(13, false, true));
    // The order sets the priority: contacts replace the website line even when there is a website,
    // then come the website, the "no domain" mark and finally the remaining case. One branch at
    // most draws, since they share the same place on the card.
    if (d.hasContacts()) {
        // "Domain:" and the domain underlined in the primary colour (a tap opens it), then the
        // count of potential e-mails; one line, cut when short (the whole shows in a tooltip).
        for (const CardHintRun& run : l.hint) {
            p->setFont(run.font);
            p->setPen(run.font.underline() ? role(ColorRole::primary) : role(ColorRole::onSurfaceVariant));
            p->drawText(run.rect, Qt::AlignLeft | Qt::AlignVCenter, run.text);
        }
    } else if (d.website()) {
        line(l.web, S("language"), role(ColorRole::primary), d.webLine(), role(ColorRole::primary), small);
    } else if (d.noDomainMarked()) {
        line(l.web, S("link_off"), role(ColorRole::onSurfaceVariant), d.webLine(),
             role(ColorRole::onSurfaceVariant), small);
    } else {
        line(l.web, S("travel_explore"), role(ColorRole::primary), d.webLine(), role(ColorRole::primary),
             small);
    }
    if (const std::optional<QString> sic = d.sicLabel())
        line(l.sic, S("category"), role(ColorRole::onSurfaceVariant), *sic, role(ColorRole::onSurfaceVariant),
             small);

    // Chips: status, accounts, groups.
    int x = l.chips.left();
    // Only the exact text "active" gets the success look; a missing status is shown as "Unknown"
    // with the same cancel icon and error colour as a closed company.
    const bool active = c.status && *c.status == QLatin1String("active");
    QString status = c.status.value_or(QString());
    // Only the first letter is raised: "dissolved" becomes "Dissolved".
    status = status.isEmpty() ? S("Unknown") : status.left(1).toUpper() + status.mid(1);
    x += drawChip(p, x, l.chips.top(), active ? S("check_circle") : S("cancel"),
                  active ? role(ColorRole::success) : role(ColorRole::error), status) +
         6;
    if (c.accountsNextDue) {
        // Compared with today's local date at each paint, so a card turns overdue at its first
        // repaint after the date passes, with no change to the data.
        if (watchlist::isOverdue(c, Clock::now().toLocalTime().date()))
            x += drawChip(p, x, l.chips.top(), S("warning"), role(ColorRole::error), S("Accounts overdue")) +
                 6;
        else
            x += drawChip(p, x, l.chips.top(), S("calendar_today"), role(ColorRole::primary),
                          S("Accounts due ") + formatDate(*c.accountsNextDue)) +
                 6;
    }
    for (const QString& g : d.groupNames) {
        // One row inside the card: the last chip that has room is cut to it, the rest left out.
        const int room = l.chips.right() + 1 - x;
        // Below 60 pixels, little more than an icon would fit, as a chip's fixed parts take 36.
        // With the row's right() at 319 and x at 250, room is 70 and leaves 34 for the name. The
        // status and accounts chips before it are drawn without this limit.
        if (room < 60) break;
        x += drawChip(p, x, l.chips.top(), S("folder"), role(ColorRole::onSurfaceVariant), g, room) + 6;
    }

    // Figures of the latest period.
    if (d.latest && (d.latest->netAssets || d.latest->turnover || d.latest->profitOrLoss)) {
        // An estimate keeps 40 pixels at the right for its mark, and the three figures share the
        // rest: a width of 310 gives cells of 90, or 103 without the mark. The row appears if at
        // least one figure is known.
        const int cell = (l.figures.width() - (d.latest->isEstimated() ? 40 : 0)) / 3;
        const QList<std::pair<QString, std::optional<double>>> cells{
            {S("Net assets"), d.latest->netAssets},
            {S("Turnover"), d.latest->turnover},
            {S("Profit/(loss)"), d.latest->profitOrLoss}};
        for (int i = 0; i < 3; ++i) {
            const QRect r(l.figures.left() + i * cell, l.figures.top(), cell, l.figures.height());
            p->setFont(cardFont(11));
            p->setPen(role(ColorRole::onSurfaceVariant));
            p->drawText(QRect(r.left(), r.top(), r.width(), l.figureLabelHeight), Qt::AlignLeft, cells[i].first);
            p->setFont(cardFont(14, true));
            p->setPen(role(ColorRole::onSurface));
            p->drawText(QRect(r.left(), r.top() + l.figureLabelHeight, r.width(), r.height() - l.figureLabelHeight),
                        Qt::AlignLeft, formatMoneyCompact(cells[i].second));
        }
        if (d.latest->isEstimated()) {
            p->setFont(cardFont(12, false, true));
            p->setPen(velmora::VelmoraThemes::current().scheme.soft());
            p->drawText(QRect(l.figures.right() - 40, l.figures.top() + l.figureLabelHeight, 40,
                              l.figures.height() - l.figureLabelHeight),
                        Qt::AlignRight, S("~est."));
        }
    }
}

void CompanyCardDelegate::paintSharedTile(QPainter* p, const QRect& rowRect, const CardData& d,
                                          bool hovered) const {
    const CardLayout l = layoutCompanyCard(d, rowRect);
    QColor bg = role(ColorRole::surfaceContainerLow);
    if (hovered) bg = bg.darker(103);
    p->setPen(role(ColorRole::outlineVariant));
    p->setBrush(bg);
    p->drawRoundedRect(QRectF(l.card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    const QColor soft = velmora::VelmoraThemes::current().scheme.soft();
    // The three text lines take 64 pixels from here (the last starts at 44 and is 20 high), so
    // starting 34 above the centre keeps the block about midway.
    const int top = l.card.center().y() - 34;
    drawIcon(p, QRect(l.card.left() + kTilePad, top + 4, 24, 24), S("group"), soft);
    const int left = l.card.left() + kTilePad + 40;
    // The text stops 8 pixels short of the add button's area, whether or not its icon is drawn.
    const int width = l.add.left() - 8 - left;
    if (d.loading) {
        p->setFont(cardFont(12));
        p->setPen(role(ColorRole::onSurfaceVariant));
        p->drawText(QRect(left, top, width, 22), Qt::AlignLeft | Qt::AlignVCenter, S("Loading…"));
        // The ring takes the add button's place, and the early return leaves out the title, number
        // and icon until loading ends.
        paintLoadingRing(p, QRectF(l.add.adjusted(7, 7, -7, -7)));
        return;
    }
    QString title = d.profile ? d.profile->companyName : QString();
    // Without a profile, or with an empty name in it, the number stands in as the title, so the
    // tile is never left without one.
    if (title.isEmpty()) title = S("No. ") + d.number;
    const QFont tf = cardFont(15, true);
    p->setFont(tf);
    p->setPen(role(ColorRole::onSurface));
    p->drawText(QRect(left, top, width, 22), Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(tf).elidedText(title, Qt::ElideRight, width));
    QString sub = S("No. ") + d.number;
    if (d.profile && d.profile->status) sub += S(" · ") + *d.profile->status;
    p->setFont(cardFont(13));
    p->setPen(role(ColorRole::onSurfaceVariant));
    p->drawText(QRect(left, top + 24, width, 20), Qt::AlignLeft | Qt::AlignVCenter, sub);
    p->setFont(cardFont(12, false, true));
    p->setPen(soft);
    p->drawText(QRect(left, top + 44, width, 20), Qt::AlignLeft | Qt::AlignVCenter,
                S("In this shared group · not on your watch list"));
    // With no profile the icon is left out, in step with partAt, which then reports a click there
    // as one on the card.
    if (d.profile)
        drawIcon(p, l.add.adjusted(4, 4, -4, -4), S("playlist_add_check"), role(ColorRole::primary));
}

}  // namespace kelvanto

#include "moc_company_card_delegate.cpp"
