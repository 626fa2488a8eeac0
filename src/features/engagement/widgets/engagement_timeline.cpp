/*
 * Shows engagement events as a painted list in which row 0 stands for the summary widget and row n
 * for event n - 1. The model serves each event whole and as derived values, such as its link. The
 * delegate's geometry() turns a row into rectangles, and sizing, painting, hit tests and tooltips
 * all go through it, so what is drawn and what reacts to the mouse stay in agreement. The view
 * remembers which row's open button is hovered, and the delegate reads that back while painting.
 * Mouse and keyboard both end in open(), which follows only a link the model has accepted.
 */
#include "features/engagement/widgets/engagement_timeline.h"

#include "platform/url_launcher/url_launcher.h"
#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;

namespace {

constexpr int kIcon = 22;
constexpr int kBot = 16;
constexpr int kOpen = 28;  // the open-in-new button: an 18-pixel icon in its padding
constexpr int kGap = 12;

QFont titleFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::bodyLarge);
}
QFont smallFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::bodySmall);
}

// Folds a missing and an empty string into one empty result, so callers need only test isEmpty().
QString present(const std::optional<QString>& s) {
    return s && !s->isEmpty() ? *s : QString();
}

// A row's height depends on how its text wraps, and the rectangle in a size request need not be
// the row's final one. The viewport's width is used instead, so that text is measured at the width
// it is painted in.
int listWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

const QString kBotText = u"Likely automated (non-unique / bot/proxy) — not a human"_s;

}  // namespace

// ---- Model ----

void EngagementTimelineModel::setEvents(QList<EngagementEvent> events) {
    // The reset makes attached views drop their selection, current row and index widgets, so the
    // summary widget has to be set again after this call.
    beginResetModel();
    m_events = std::move(events);
    endResetModel();
}

int EngagementTimelineModel::rowCount(const QModelIndex& parent) const {
    // One row more than there are events: three events give 4 rows, and none still gives 1, so the
    // summary always has a place. A valid parent has no children because the list is flat.
    return parent.isValid() ? 0 : int(m_events.size()) + 1;
}

Qt::ItemFlags EngagementTimelineModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // The summary is its own widget; the keyboard walks the events.
    return index.row() == 0 ? Qt::ItemIsEnabled : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant EngagementTimelineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount()) return {};
    if (index.row() == 0) {
        if (role == IsSummaryRole) return true;
        if (role == Qt::DisplayRole || role == Qt::AccessibleTextRole) return u"Summary"_s;
        return {};
    }
    // Row 0 has already returned above, so the subtraction cannot go below zero; row 3 reads event
    // 2.
    const EngagementEvent& e = m_events.at(index.row() - 1);
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole: {
            // Missing and empty parts are left out, so no stray commas appear: a click with only
            // the campaign "Spring" reads "Click, Spring".
            QStringList parts{titleFor(e.eventType)};
            if (e.likelyBot()) parts << kBotText;
            for (const QString& s :
                 {present(e.eventAt), present(e.campaign), present(e.reason), present(e.url)})
                if (!s.isEmpty()) parts << s;
            return parts.join(u", "_s);
        }
        case EventRole:
            return QVariant::fromValue(e);
        case IsSummaryRole:
            return false;
        case TitleRole:
            return titleFor(e.eventType);
        case IconRole:
            return iconFor(e.eventType);
        case ColorRoleRole:
            return colorRoleFor(e.eventType);
        case LikelyBotRole:
            return e.likelyBot();
        case LinkRole:
            // Without an accepted link the result is an invalid QVariant, which is what geometry()
            // and open() test for.
            if (const std::optional<QUrl> url = launchableUrl(present(e.url))) return *url;
            return {};
        case AddressTextRole:
            // The counterpart of LinkRole: a non-empty address is either a link or plain text,
            // never both. A mailto address comes back here, an https one with a host does not. The
            // first test also keeps a missing address from being dereferenced.
            return present(e.url).isEmpty() || launchableUrl(*e.url) ? QString() : *e.url;
        default:
            return {};
    }
}

QString EngagementTimelineModel::titleFor(const QString& type) {
    return type.isEmpty() ? QString() : type.left(1).toUpper() + type.mid(1);
}

// Types are matched exactly, including case, so "Open" falls through to the circle like an unknown
// type. colorRoleFor() matches the same way, with the outline colour as its fallback.
QString EngagementTimelineModel::iconFor(const QString& type) {
    if (type == u"open"_s) return u"drafts"_s;
    if (type == u"click"_s) return u"ads_click"_s;
    if (type == u"bounce"_s || type == u"dropped"_s) return u"error_outline"_s;
    if (type == u"delivered"_s) return u"mark_email_read"_s;
    if (type == u"processed"_s) return u"outgoing_mail"_s;
    return u"circle"_s;
}

int EngagementTimelineModel::colorRoleFor(const QString& type) {
    if (type == u"open"_s) return int(ColorRole::primary);
    if (type == u"click"_s) return int(ColorRole::tertiary);  // the secondary colour in a theme without one
    if (type == u"bounce"_s || type == u"dropped"_s) return int(ColorRole::error);
    return int(ColorRole::outline);
}

std::optional<QUrl> EngagementTimelineModel::launchableUrl(const QString& address) {
    if (address.isEmpty()) return std::nullopt;
    const QUrl url(address, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty()) return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != u"http"_s && scheme != u"https"_s) return std::nullopt;
    return url;
}

// ---- Delegate ----

EngagementEventDelegate::Geometry EngagementEventDelegate::geometry(const QRect& row,
                                                                    const QModelIndex& index,
                                                                    const QFont& base) {
    Geometry g;
    const EngagementEvent e = index.data(EngagementTimelineModel::EventRole).value<EngagementEvent>();
    const QRect inner = row.adjusted(0, 4, 0, -4);
    g.icon = QRect(inner.left(), inner.top(), kIcon, kIcon);
    // `right` is the first pixel past the text column; QRect::right() is the last one inside,
    // hence the + 1 here and below. In a row from 0 with width 400, a link puts the button at 372
    // and moves `right` to 360. Text starts at 22 + 12 = 34, so it gets 326 pixels, or 366 without
    // a link.
    int right = inner.right() + 1;
    if (index.data(EngagementTimelineModel::LinkRole).isValid()) {
        g.open = QRect(right - kOpen, inner.top(), kOpen, kOpen);
        right = g.open.left() - kGap;
    }
    const int left = g.icon.right() + 1 + kGap;
    // A very narrow list would make the difference negative; the text column then has width 0.
    const int width = std::max(0, right - left);
    const QFont tf = titleFont(base);
    const QFont sf = smallFont(base);
    const int small = QFontMetrics(sf).height();
    const QString title = EngagementTimelineModel::titleFor(e.eventType);
    // The title's rectangle is only as wide as its text, up to the column's width, so the robot
    // mark can follow directly after the words.
    const int titleWidth = std::min(QFontMetrics(tf).horizontalAdvance(title), width);
    g.title = QRect(left, inner.top(), titleWidth, QFontMetrics(tf).height());
    if (e.likelyBot())
        g.bot = QRect(g.title.right() + 1 + 6, g.title.center().y() + 1 - kBot / 2, kBot, kBot);
    int y = g.title.bottom() + 1;
    // Stacks the text blocks below the title, each starting one pixel under the last. With a title
    // ending at y 23 and small text 14 high, the time takes 25 to 38 and the campaign starts at
    // 40. Empty text returns an empty rectangle and leaves y alone, so it takes no space.
    const auto next = [&](const QString& text, int maxLines) {
        if (text.isEmpty()) return QRect();
        const int lines = velmora::wrappedLineCount(text, sf, width, maxLines);
        const QRect r(left, y + 1, width, small * lines);
        y = r.bottom() + 1;
        return r;
    };
    // These calls move y forward, so their order is the order on screen. The line limits must
    // match those in paint(), or the text drawn would not fit the space measured.
    g.at = next(present(e.eventAt), 1);
    g.campaign = next(present(e.campaign), 1);
    g.reason = next(present(e.reason), 2);
    g.address = next(index.data(EngagementTimelineModel::AddressTextRole).toString(), 2);
    return g;
}

QSize EngagementEventDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int width = listWidth(option);
    if (index.data(EngagementTimelineModel::IsSummaryRole).toBool()) {
        // The summary row is as tall as its widget at the list's width.
        const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
        QWidget* summary = view ? view->indexWidget(index) : nullptr;
        // Until the sheet has set its summary widget, the row takes no height.
        if (!summary) return {width, 0};
        return {width,
                summary->hasHeightForWidth() ? summary->heightForWidth(width) : summary->sizeHint().height()};
    }
    // The zero height does no harm: geometry() reads only the row's left, top and right edges and
    // derives all heights from the fonts and icon sizes.
    const Geometry g = geometry(QRect(0, 0, width, 0), index, option.font);
    // The icon and the open button count too, so an event with nothing but a title still gets a
    // row that holds them.
    int bottom = std::max(g.icon.bottom(), g.open.isEmpty() ? 0 : g.open.bottom());
    for (const QRect& r : {g.title, g.at, g.campaign, g.reason, g.address})
        if (!r.isEmpty()) bottom = std::max(bottom, r.bottom());
    // From the row's top (4 above the icon) to 4 below the lowest part.
    return {width, bottom + 1 + 4 + 4};
}

void EngagementEventDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    // The summary widget covers this row and paints itself.
    if (index.data(EngagementTimelineModel::IsSummaryRole).toBool()) return;
    const EngagementEvent e = index.data(EngagementTimelineModel::EventRole).value<EngagementEvent>();
    const Geometry g = geometry(option.rect, index, option.font);
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    const auto* view = qobject_cast<const EngagementTimelineView*>(option.widget);
    // The painter is shared by all the rows, so the pen, brush, font and render hint set here must
    // be restored before the next one.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    velmora::paintListRowBackground(p, option, 0, 0);
    // A 2-pixel pen is centred on its path; moving the path in by 1 keeps the whole ring inside
    // the row.
    if (option.state & QStyle::State_HasFocus) {
        p->setPen(QPen(VelmoraThemes::color(ColorRole::primary), 2));
        p->setBrush(Qt::NoBrush);
        p->drawRoundedRect(QRectF(option.rect).adjusted(1, 1, -1, -1), 6, 6);
    }
    velmora::paintIcon(*p, g.icon, EngagementTimelineModel::iconFor(e.eventType),
                       VelmoraThemes::color(ColorRole(EngagementTimelineModel::colorRoleFor(e.eventType))));
    const QFont tf = titleFont(option.font);
    p->setFont(tf);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(tf).elidedText(EngagementTimelineModel::titleFor(e.eventType), Qt::ElideRight,
                                            g.title.width()));
    if (!g.bot.isEmpty()) velmora::paintIcon(*p, g.bot, u"smart_toy"_s, muted);
    const QFont sf = smallFont(option.font);
    // Whether a part is shown was decided in geometry(): an absent one has an empty rectangle and
    // is skipped.
    const auto lines = [&](const QRect& r, const QString& text, const QColor& color, int maxLines) {
        if (r.isEmpty()) return;
        p->setPen(color);
        velmora::drawWrappedText(*p, r, text, sf, maxLines);
    };
    // The time as received, unformatted.
    lines(g.at, present(e.eventAt), muted, 1);
    lines(g.campaign, present(e.campaign), muted, 1);
    lines(g.reason, present(e.reason), VelmoraThemes::color(ColorRole::error), 2);
    lines(g.address, index.data(EngagementTimelineModel::AddressTextRole).toString(), muted, 2);
    if (!g.open.isEmpty()) {
        if (view && view->hoveredOpenRow() == index.row()) {
            QColor wash = VelmoraThemes::color(ColorRole::onSurface);
            wash.setAlphaF(0.08f);
            p->setPen(Qt::NoPen);
            p->setBrush(wash);
            p->drawRoundedRect(QRectF(g.open), 6, 6);
        }
        velmora::paintIcon(*p, QRectF(g.open).adjusted(5, 5, -5, -5), u"open_in_new"_s, muted);
    }
    p->restore();
}

// ---- View ----

EngagementTimelineView::EngagementTimelineView(QWidget* parent) : QListView(parent) {
    setObjectName(u"engagementTimeline"_s);
    setItemDelegate(new EngagementEventDelegate(this));
    velmora::setUpPaintedList(this);
}

// visualRect() is in viewport coordinates, and so is the result, ready to compare with mouse
// positions. Without a model, for the summary or for an event without a link it is empty, and an
// empty rectangle contains no point, so the mouse handlers need no extra check.
QRect EngagementTimelineView::openButtonRect(int row) const {
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid() || index.data(EngagementTimelineModel::IsSummaryRole).toBool()) return {};
    return EngagementEventDelegate::geometry(visualRect(index), index, font()).open;
}

QRect EngagementTimelineView::botMarkRect(int row) const {
    const QModelIndex index = model() ? model()->index(row, 0) : QModelIndex();
    if (!index.isValid() || index.data(EngagementTimelineModel::IsSummaryRole).toBool()) return {};
    return EngagementEventDelegate::geometry(visualRect(index), index, font()).bot;
}

// Does nothing while the hovered row stays the same, so moving the mouse within one button causes
// no repaints. Going from row 2 to row 5 repaints just those two; -1 means no button and is
// skipped.
void EngagementTimelineView::setHoverOpen(int row) {
    if (row == m_hoverOpen) return;
    const int before = m_hoverOpen;
    m_hoverOpen = row;
    viewport()->setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
    for (const int r : {before, row})
        if (r >= 0 && model()) viewport()->update(visualRect(model()->index(r, 0)));
}

void EngagementTimelineView::mouseMoveEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    setHoverOpen(index.isValid() && openButtonRect(index.row()).contains(event->position().toPoint())
                     ? index.row()
                     : -1);
    QListView::mouseMoveEvent(event);
}

void EngagementTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    const QModelIndex index = indexAt(event->position().toPoint());
    // The hit test runs before the base handler, which emits signals whose slots could scroll or
    // change the list. The link opens once that handler is done.
    const bool onOpen = event->button() == Qt::LeftButton && index.isValid() &&
                        openButtonRect(index.row()).contains(event->position().toPoint());
    QListView::mouseReleaseEvent(event);
    if (onOpen) open(index.row());
}

// Enter is consumed even when the current row has no link; open() then does nothing.
void EngagementTimelineView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        open(currentIndex().row());
        return;
    }
    QListView::keyPressEvent(event);
}

// Asks for LinkRole rather than the raw address, so text that launchableUrl() turned down is not
// opened. The summary row has no link either.
void EngagementTimelineView::open(int row) {
    const QVariant link =
        model() ? model()->index(row, 0).data(EngagementTimelineModel::LinkRole) : QVariant();
    if (link.isValid()) UrlLauncher::instance().openUrl(link.toUrl());
}

bool EngagementTimelineView::viewportEvent(QEvent* event) {
    // No mouse move arrives once the pointer has left, so the hover wash is cleared here. The
    // event still goes on to the base class.
    if (event->type() == QEvent::Leave) setHoverOpen(-1);
    if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    QString text;
    if (index.isValid() && !index.data(EngagementTimelineModel::IsSummaryRole).toBool()) {
        // Tooltips are worked out here from the painted parts, without the base class. A help
        // event sent to the viewport carries viewport coordinates, the same as visualRect().
        const EngagementEventDelegate::Geometry g =
            EngagementEventDelegate::geometry(visualRect(index), index, font());
        const EngagementEvent e = index.data(EngagementTimelineModel::EventRole).value<EngagementEvent>();
        // The button's tip gives the address, which a row with a link does not show, and the
        // reason's tip gives the text beyond its two lines.
        if (g.bot.contains(help->pos()))
            text = kBotText;
        else if (g.open.contains(help->pos()))
            text = u"Open "_s + present(e.url);
        else if (g.campaign.contains(help->pos()))
            text = present(e.campaign);  // a campaign cut short reads in full
        else if (g.reason.contains(help->pos()))
            text = present(e.reason);
    }
    // Empty text means the pointer is over a part with nothing to explain, so a tip still showing
    // for another part is taken down.
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), velmora::plainToolTip(text), viewport());
    return true;
}

}  // namespace kelvanto

#include "moc_engagement_timeline.cpp"
