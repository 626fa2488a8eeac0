/*
 * Shows a deal's other contacts as a list that takes the full height of its rows and leaves
 * scrolling to the column around it. The model turns each contact into trimmed texts and a mark,
 * and the delegate measures and paints them through one shared layout function, so sizes, drawing
 * and tooltip areas agree. The view sums the delegate's row heights whenever its width changes,
 * because a wrapped position makes height depend on width. Clicks and keys both end in open(),
 * which passes the contact's address to the callback given at construction.
 */
#include "features/pipeline/deal_page/deal_participants.h"

#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHelpEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QToolTip>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;

namespace {

// Applied above the first part and below the last one, so two neighbouring rows have 8 pixels
// between their texts.
constexpr int kDealParticipantsPadY = 4;
constexpr int kGap = 2;
constexpr int kMark = 16;
constexpr int kMarkGap = 6;

QString trimmedOr(const std::optional<QString>& s) {
    return s ? s->trimmed() : QString();
}

// The font the theme's style sheet gives a label of `style`.
QFont styledFont(TextStyle style) {
    // The probe is never shown, so ensurePolished is what makes the style sheet apply before the
    // font is read. It has no parent, so only application-wide styles reach it.
    QLabel probe;
    velmora::setTextStyle(&probe, style);
    probe.ensurePolished();
    return probe.font();
}

// The rows' parts, laid out for a row rectangle.
struct RowLayout {
    QRect name;
    QRect mark;  // empty without a mark
    QRect position;
    QRect email;
    int height = 0;
};

// The one source of row geometry for paint, sizeHint and markRect; a change here moves all three
// together. The height of the row passed in is not used, so sizeHint can pass 0. With a name 20
// high, no mark, no position and an address 16 high, the height is 4 + 20 + 2 + 16 + 4 = 46.
RowLayout layOut(const QRect& row, const QModelIndex& index, const QFont& nameFont, const QFont& smallFont) {
    RowLayout l;
    const QFontMetrics nameMetrics(nameFont);
    const QFontMetrics small(smallFont);
    const int width = std::max(row.width(), 1);
    const bool marked = !index.data(DealParticipantsModel::MarkRole).toString().isEmpty();
    int y = row.top() + kDealParticipantsPadY;
    const int nameLine = std::max(nameMetrics.height(), marked ? kMark : 0);
    // A mark takes 22 pixels from the name: in a row 280 wide the name gets 258 and the mark
    // starts at 264, flush with the right edge.
    l.name = QRect(row.left(), y, width - (marked ? kMark + kMarkGap : 0), nameLine);
    if (marked) l.mark = QRect(row.left() + width - kMark, y + (nameLine - kMark) / 2, kMark, kMark);
    y += nameLine;
    const QString position = index.data(DealParticipantsModel::PositionRole).toString();
    if (!position.isEmpty()) {
        // Measured in a rectangle far taller than any real text, so the result is the full wrapped
        // height.
        const int full = small.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, position).height();
        // At most two lines plus 4 pixels of slack: with a line spacing of 16, a text 48 high is
        // held to 36, while a single line keeps its own height.
        const int h = std::min(full, small.lineSpacing() * 2 + 4);
        y += kGap;
        l.position = QRect(row.left(), y, width, h);
        y += h;
    }
    if (!index.data(DealParticipantsModel::EmailRole).toString().isEmpty()) {
        y += kGap;
        l.email = QRect(row.left(), y, width, small.height());
        y += small.height();
    }
    // Subtracting the top makes the height independent of where the row sits in the list.
    l.height = y + kDealParticipantsPadY - row.top();
    return l;
}

}  // namespace

// ---- Model ----

DealParticipantsModel::DealParticipantsModel(QList<DealContact> contacts, QObject* parent)
    : QAbstractListModel(parent), m_contacts(std::move(contacts)) {}

int DealParticipantsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant DealParticipantsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_contacts.size()) return {};
    const DealContact& c = m_contacts[index.row()];
    switch (role) {
        case NameRole:
            return c.displayName();
        case EmailRole:
            return trimmedOr(c.email);
        case PositionRole:
            return trimmedOr(c.position);
        case MarkRole:
            // Being blocked outranks being a target, so a contact who is both shows only the
            // do-not-email mark.
            if (c.bounced || c.unsubscribed) return u"doNotEmail"_s;
            return c.targetProspect ? u"targetProspect"_s : QString();
        case MarkToolTipRole:
            // Tests in the same order as MarkRole, so the tooltip fits the mark. A contact who has
            // both bounced and unsubscribed is described as bounced.
            if (c.bounced) return u"Bounced — do not email"_s;
            if (c.unsubscribed) return u"Unsubscribed — do not email"_s;
            return c.targetProspect ? u"Target prospect"_s : QString();
        case Qt::AccessibleTextRole: {
            // The row is painted and has no child widgets, so assistive tools depend on this text.
            // Blank parts are left out, which avoids stray commas.
            QStringList parts{c.displayName()};
            for (const QString& s : {trimmedOr(c.position), trimmedOr(c.email)})
                if (!s.isEmpty()) parts << s;
            return parts.join(u", "_s);
        }
        default:
            return {};
    }
}

// ---- Delegate ----

DealParticipantDelegate::DealParticipantDelegate(QObject* parent) : QStyledItemDelegate(parent) {
    // The fonts are kept and read again only when the theme mode changes, which spares paint and
    // sizeHint a probe label for each row.
    refreshFonts();
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            &DealParticipantDelegate::refreshFonts);
}

void DealParticipantDelegate::refreshFonts() {
    m_name = styledFont(TextStyle::titleSmall);
    m_small = styledFont(TextStyle::bodySmall);
}

QRect DealParticipantDelegate::markRect(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    return layOut(option.rect, index, m_name, m_small).mark;
}

QSize DealParticipantDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // 280 stands in while the option carries no width; otherwise a position would wrap at one
    // pixel and give a very tall row.
    const QRect row(0, 0, option.rect.width() > 0 ? option.rect.width() : 280, 0);
    return {row.width(), layOut(row, index, m_name, m_small).height};
}

void DealParticipantDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const {
    const RowLayout l = layOut(option.rect, index, m_name, m_small);
    p->save();
    p->setClipRect(option.rect);
    if (option.state & QStyle::State_HasFocus) {
        p->setRenderHint(QPainter::Antialiasing);
        QPen pen(VelmoraThemes::color(ColorRole::primary));
        pen.setWidthF(1.5);
        p->setPen(pen);
        p->setBrush(Qt::NoBrush);
        // The inset of 0.75 is half the pen's width, so the whole outline falls inside the clip
        // set above.
        p->drawRoundedRect(QRectF(option.rect).adjusted(0.75, 0.75, -0.75, -0.75), 6, 6);
    }
    p->setFont(m_name);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    const QString name = index.data(DealParticipantsModel::NameRole).toString();
    p->drawText(l.name, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(m_name).elidedText(name, Qt::ElideRight, l.name.width()));
    if (!l.mark.isEmpty()) {
        const bool blocked = index.data(DealParticipantsModel::MarkRole).toString() == u"doNotEmail"_s;
        velmora::icon(blocked ? u"block"_s : u"star"_s, blocked ? ColorRole::error : ColorRole::warning)
            .paint(p, l.mark);
    }
    p->setFont(m_small);
    if (!l.position.isEmpty()) {
        p->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
        // The inner save and restore confine the narrower clip to the position; without them the
        // address below would be clipped away. Lines beyond the height limit are cut off with no
        // ellipsis.
        p->save();
        p->setClipRect(l.position, Qt::IntersectClip);
        p->drawText(l.position, Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
                    index.data(DealParticipantsModel::PositionRole).toString());
        p->restore();
    }
    if (!l.email.isEmpty()) {
        p->setPen(VelmoraThemes::color(ColorRole::primary));
        const QString email = index.data(DealParticipantsModel::EmailRole).toString();
        p->drawText(l.email, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(m_small).elidedText(email, Qt::ElideRight, l.email.width()));
    }
    p->restore();
}

bool DealParticipantDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() != QEvent::ToolTip || !index.isValid()) return false;
    // A row without a mark has an empty rectangle, which contains no point, so it shows no
    // tooltip.
    if (markRect(option, index).contains(event->pos())) {
        // The rectangle is in viewport coordinates, hence the viewport as the widget. Qt hides the
        // tip once the pointer leaves that rectangle.
        QToolTip::showText(event->globalPos(), index.data(DealParticipantsModel::MarkToolTipRole).toString(),
                           view->viewport(), markRect(option, index));
        return true;
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

// ---- View ----

DealParticipantsView::DealParticipantsView(QList<DealContact> contacts,
                                           std::function<void(const QString&)> openContact, QWidget* parent)
    : QListView(parent),
      m_model(new DealParticipantsModel(std::move(contacts), this)),
      m_openContact(std::move(openContact)) {
    setObjectName(u"participantsList"_s);
    // Model and delegate must be in place before the current row is set and fitHeight runs, as
    // both work through them.
    setModel(m_model);
    setItemDelegate(new DealParticipantDelegate(this));
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setResizeMode(QListView::Adjust);
    // Without tracking, move events arrive only while a button is held, and the pointing hand
    // would not appear on hover.
    setMouseTracking(true);
    // Reached by Tab, not taken by a click: a click opens the contact as the rows always did.
    setFocusPolicy(Qt::TabFocus);
    setProperty("velmoraTransparent", true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    connect(this, &QListView::clicked, this, &DealParticipantsView::open);
    // Gives the keyboard a row to act on as soon as the list gets focus.
    if (m_model->rowCount() > 0) setCurrentIndex(m_model->index(0));
    fitHeight();
}

QRect DealParticipantsView::rowRect(int row) const {
    return visualRect(m_model->index(row));
}

// Shared by clicks and keys. Nothing happens for a contact without an address or when no callback
// was given.
void DealParticipantsView::open(const QModelIndex& index) {
    const QString email = index.data(DealParticipantsModel::EmailRole).toString();
    if (!email.isEmpty() && m_openContact) m_openContact(email);
}

void DealParticipantsView::fitHeight() {
    const int width = viewport()->width();
    // setFixedHeight can cause another resize event, which comes back here; an unchanged width
    // ends that loop. The initial -1 lets the first call through.
    if (width == m_fittedWidth) return;
    m_fittedWidth = width;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    option.rect = QRect(0, 0, width, 0);
    int h = 0;
    for (int row = 0; row < m_model->rowCount(); ++row)
        h += itemDelegate()->sizeHint(option, m_model->index(row)).height();
    setFixedHeight(h + 2 * frameWidth());
}

void DealParticipantsView::resizeEvent(QResizeEvent* event) {
    QListView::resizeEvent(event);
    fitHeight();
}

void DealParticipantsView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space:
            // The key counts as handled even when the row has no address to open. With no current
            // row it goes on to QListView.
            if (currentIndex().isValid()) {
                open(currentIndex());
                event->accept();
                return;
            }
            break;
        default:
            break;
    }
    QListView::keyPressEvent(event);
}

void DealParticipantsView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The same condition as in open(), so the hand appears only where a click does something. Off
    // the rows the index is invalid and yields an empty text, which restores the normal cursor.
    if (m_openContact && !index.data(DealParticipantsModel::EmailRole).toString().isEmpty())
        viewport()->setCursor(Qt::PointingHandCursor);
    else
        viewport()->unsetCursor();
}

void DealParticipantsView::wheelEvent(QWheelEvent* event) {
    event->ignore();  // the column around it scrolls; the list never does
}

}  // namespace kelvanto

#include "moc_deal_participants.cpp"
