/*
 * Shows a lead's timeline entries as a list of hand-painted rows, and provides the sheet that
 * shows one entry's text in full. The model turns an activity into roles; the delegate reads them
 * to size and paint a row, and the view reads them again to decide what a click means. The bin is
 * not a widget: deleteRect places it for painting, tooltip, cursor and click alike, so a change
 * there moves them together. The view itself deletes and opens nothing, it only emits
 * deleteRequested and readRequested.
 */
#include "features/leads/lead_page/lead_timeline.h"

#include "core/format.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextLayout>
#include <QToolTip>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {

constexpr int kPadX = 16;
constexpr int kPadY = 10;
constexpr int kIconBox = 24;
constexpr int kBinBox = 36;
constexpr int kLineGap = 2;

QFont entryTitleFont(const QFont& base) {
    QFont f = velmora::scaledFont(base, 1.05);
    f.setWeight(QFont::Medium);
    return f;
}
QFont smallFont(const QFont& base) {
    return velmora::scaledFont(base, 0.88);
}

// How a row lays out a body at `width`: the lines it shows, at most two (real line breaks are
// kept, the second line is cut with "…"), and whether they leave some of the body out. Sizing,
// painting and "Tap to read in full" all read this one layout.
struct TimelineBodyLayout {
    QStringList lines;
    bool cut = false;
};

// Breaks the body into lines at `width` and stops as soon as a third line turns up, since that
// alone proves the text is cut. A very long body therefore costs no more than three lines of
// layout.
TimelineBodyLayout layOutBody(const QString& body, const QFont& font, int width) {
    QString text = body;
    // QTextLayout starts a new line at a line separator, not at a newline character. One character
    // replaces one, so positions in the text stay the same.
    text.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    TimelineBodyLayout out;
    const QFontMetrics fm(font);
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width must be set before textLength is read, because it decides how much text the
        // line takes.
        line.setLineWidth(width);
        if (out.lines.size() == 2) {
            out.cut = true;
            break;
        }
        // The second line is built from all the text that is left, not just its own share, so that
        // elidedText has something to cut. For "a\nb\nc" it is given "b c"; the separators become
        // spaces because the result is drawn on one line.
        if (out.lines.size() == 1) {
            QString rest = text.mid(line.textStart());
            const bool more = line.textStart() + line.textLength() < text.size();
            rest.replace(QChar::LineSeparator, u' ');
            out.lines << (more ? fm.elidedText(rest, Qt::ElideRight, width) : rest.trimmed());
        } else {
            out.lines << text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
        }
    }
    layout.endLayout();
    return out;
}

}  // namespace

LeadTimelineModel::LeadTimelineModel(QObject* parent) : QAbstractListModel(parent) {}

void LeadTimelineModel::setActivities(QList<LeadActivity> activities) {
    // The reset pair must enclose the swap, so that views drop the indexes and sizes they hold for
    // the old rows.
    beginResetModel();
    m_items = std::move(activities);
    endResetModel();
}

int LeadTimelineModel::rowCount(const QModelIndex& parent) const {
    // A flat list: only the invalid root index has rows, and an entry has no children.
    return parent.isValid() ? 0 : int(m_items.size());
}

// Derives the value afresh on each call from the stored activity. A role not listed, or a row out
// of range, gives an invalid QVariant, which reads as false or as an empty string in the callers
// below.
QVariant LeadTimelineModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const LeadActivity& a = m_items.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case TitleRole:
            return activityTitle(a);
        case BodyRole:
            return activityBodyText(a);
        case IconRole:
            return activityIconFor(a.type);
        case LongRole:
            return isLongActivityBody(a);
        case DeletableRole:
            return canDeleteActivity(a);
        case IdRole:
            return a.activityId;
        case DateRole:
            return formatIsoDate(a.activityAt.value_or(QString()));
        default:
            return {};
    }
}

bool LeadTimelineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The tooltip belongs to the bin alone; elsewhere in the row, or when the entry cannot be
    // deleted, the base class decides.
    if (event && index.data(LeadTimelineModel::DeletableRole).toBool() &&
        deleteRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), u"Delete"_s, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

bool LeadTimelineDelegate::bodyIsCut(const QString& body, const QFont& font, int width) {
    return layOutBody(body, font, width).cut;
}

// Centres a 36-pixel square vertically near the right edge. For a row from x = 0 that is 600 wide
// and 56 high, right() is 599, so the bin starts at 599 - 8 - 36 = 555, ten pixels below the row's
// top.
QRect LeadTimelineDelegate::deleteRect(const QRect& row) {
    return QRect(row.right() - kPadX / 2 - kBinBox, row.top() + (row.height() - kBinBox) / 2, kBinBox,
                 kBinBox);
}

// Adds up the same blocks that paint draws from top to bottom: padding, title, body lines and the
// optional hint. A spacing changed in one must be changed in the other, or text runs past the row.
QSize LeadTimelineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const QFontMetrics title(entryTitleFont(option.font));
    const QFontMetrics small(smallFont(option.font));
    int h = kPadY * 2 + title.height();
    const QString body = index.data(LeadTimelineModel::BodyRole).toString();
    if (!body.isEmpty()) {
        // Takes off both side paddings, the icon with its 16-pixel gap, and the bin: a 600-pixel
        // row leaves 600 - 32 - 24 - 16 - 36 = 492. Below a row width of 188 the floor of 80
        // applies.
        const int width = qMax(80, option.rect.width() - 2 * kPadX - kIconBox - 16 - kBinBox);
        const TimelineBodyLayout laid = layOutBody(body, option.font, width);
        h += kLineGap + int(laid.lines.size()) * QFontMetrics(option.font).height();
        // Both conditions count: a body of 150 characters that fits on two lines of a wide row
        // gets no hint, though it is long. paint tests the same pair.
        if (index.data(LeadTimelineModel::LongRole).toBool() && laid.cut)
            h += kLineGap + small.height();
    }
    // With a title 20 pixels high and no body the sum is 40, so the minimum of 56 applies and
    // leaves room for the 36-pixel bin.
    return {option.rect.width(), qMax(h, 56)};
}

void LeadTimelineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    // The painter is shared with the other rows, so the font and pen set here are undone by the
    // restore at the end.
    p->save();
    const QRect r = option.rect;
    if (option.state & QStyle::State_MouseOver) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.04);
        p->fillRect(r, hover);
    }
    const QColor primary = VelmoraThemes::color(ColorRole::primary);
    const QColor onSurface = VelmoraThemes::color(ColorRole::onSurface);
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    const QFont tf = entryTitleFont(option.font);
    const QFontMetrics tfm(tf);
    const int textLeft = r.left() + kPadX + kIconBox + 16;
    // In a 600-pixel row starting at 0 the text runs from 56 for 599 - 16 - 36 - 56 = 491 pixels,
    // which ends it short of the bin at 555.
    const int textWidth = qMax(80, r.right() - kPadX - kBinBox - textLeft);
    paintIcon(*p, QRectF(r.left() + kPadX, r.top() + kPadY, kIconBox, kIconBox),
              index.data(LeadTimelineModel::IconRole).toString(), primary);
    int y = r.top() + kPadY;
    // The entry's day at the end of the title line; the title gives way to it.
    const QString day = index.data(LeadTimelineModel::DateRole).toString();
    int titleWidth = textWidth;
    if (!day.isEmpty()) {
        const QFont sf = smallFont(option.font);
        const int dayWidth = QFontMetrics(sf).horizontalAdvance(day);
        p->setFont(sf);
        p->setPen(muted);
        p->drawText(QRect(textLeft + textWidth - dayWidth, y, dayWidth, tfm.height()),
                    Qt::AlignRight | Qt::AlignVCenter, day);
        // The 12 pixels keep the title off the day: with 491 for the text and a day 70 wide, the
        // title gets 409 before it is cut.
        titleWidth = qMax(40, textWidth - dayWidth - 12);
    }
    p->setFont(tf);
    p->setPen(onSurface);
    p->drawText(
        QRect(textLeft, y, titleWidth, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        tfm.elidedText(index.data(LeadTimelineModel::TitleRole).toString(), Qt::ElideRight, titleWidth));
    y += tfm.height();
    const QString body = index.data(LeadTimelineModel::BodyRole).toString();
    if (!body.isEmpty()) {
        y += kLineGap;
        p->setFont(option.font);
        p->setPen(muted);
        const QFontMetrics bfm(option.font);
        const TimelineBodyLayout laid = layOutBody(body, option.font, textWidth);
        for (const QString& line : laid.lines) {
            p->drawText(QRect(textLeft, y, textWidth, bfm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
            y += bfm.height();
        }
        if (index.data(LeadTimelineModel::LongRole).toBool() && laid.cut) {
            y += kLineGap;
            const QFont sf = smallFont(option.font);
            p->setFont(sf);
            p->setPen(primary);
            p->drawText(QRect(textLeft, y, textWidth, QFontMetrics(sf).height()),
                        Qt::AlignLeft | Qt::AlignVCenter, u"Tap to read in full"_s);
        }
    }
    // The icon is inset by 8 on each side, so a 20-pixel picture is drawn while the whole 36-pixel
    // square takes the click.
    if (index.data(LeadTimelineModel::DeletableRole).toBool())
        paintIcon(*p, QRectF(deleteRect(r)).adjusted(8, 8, -8, -8), u"delete"_s, muted);
    QColor divider = VelmoraThemes::color(ColorRole::outlineVariant);
    p->setPen(divider);
    // bottom() is the last pixel line inside the row, so the divider stays within its own row.
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

LeadTimelineView::LeadTimelineView(QWidget* parent)
    : QListView(parent), m_model(new LeadTimelineModel(this)) {
    setObjectName(u"leadTimeline"_s);
    setModel(m_model);
    setItemDelegate(new LeadTimelineDelegate(this));
    setSelectionMode(QAbstractItemView::NoSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the cursor would not
    // change on plain hovering.
    setMouseTracking(true);
    // Row heights depend on the width through the wrapped body, so a resize has to lay the rows
    // out again.
    setResizeMode(QListView::Adjust);
    // Rows are laid out only as they scroll into view, so a long mailshot history opens at once.
    setLayoutMode(QListView::Batched);
    setBatchSize(60);
    viewport()->setAttribute(Qt::WA_Hover, true);
}

// Gives the bin's place in viewport coordinates, the same ones the mouse handlers use. A missing
// row or an entry that cannot be deleted gives an empty rectangle, which contains no point, so
// callers need no test of their own.
QRect LeadTimelineView::deleteButtonRect(int row) const {
    const QModelIndex index = m_model->index(row, 0);
    if (!index.isValid() || !index.data(LeadTimelineModel::DeletableRole).toBool()) return {};
    return LeadTimelineDelegate::deleteRect(visualRect(index));
}

void LeadTimelineView::mouseMoveEvent(QMouseEvent* event) {
    QListView::mouseMoveEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    // The hand appears over the whole of a long entry, but over a short one only on its bin.
    const bool clickable =
        index.isValid() && (index.data(LeadTimelineModel::LongRole).toBool() ||
                            deleteButtonRect(index.row()).contains(event->position().toPoint()));
    viewport()->setCursor(clickable ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void LeadTimelineView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) return;
    // The bin is tested first because it lies inside the row: on a long entry the same click would
    // otherwise open the text.
    if (deleteButtonRect(index.row()).contains(pos)) {
        emit deleteRequested(index.data(LeadTimelineModel::IdRole).toLongLong());
        return;
    }
    // Goes by the long flag alone, so a long body opens even where the row shows it whole and has
    // no hint line.
    if (index.data(LeadTimelineModel::LongRole).toBool())
        emit readRequested(m_model->activities().at(index.row()));
}

// Keeps the body as stored, not trimmed as in the row, and uses that one text for both the display
// and the copy. A missing body becomes an empty string.
ActivityBodySheet::ActivityBodySheet(QWidget* context, const LeadActivity& activity)
    : BottomSheet(context), m_body(activity.body.value_or(QString())) {
    setObjectName(u"activityBodySheet"_s);
    setResizable(0.7, 0.95);
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 8, 16, 16);
    auto* head = new QHBoxLayout;
    head->addWidget(new IconLabel(activityIconFor(activity.type), 22, ColorRole::primary, content));
    auto* title = makeLabel(activityTitle(activity), TextStyle::titleMedium, nullptr, content);
    title->setObjectName(u"activityBodyTitle"_s);
    title->setWordWrap(true);
    head->addWidget(title, 1);
    m_copy = makeButton(u"Copy"_s, ButtonKind::text, u"content_copy"_s, content);
    m_copy->setObjectName(u"copyBodyButton"_s);
    connect(m_copy, &QPushButton::clicked, this, [this] {
        // Copies the full body, whatever part of it is selected in the text box.
        QApplication::clipboard()->setText(m_body);
        showSnack(this, u"Copied to clipboard"_s);
    });
    head->addWidget(m_copy);
    col->addLayout(head);
    auto* text = new QPlainTextEdit(content);
    text->setObjectName(u"activityBodyText"_s);
    text->setReadOnly(true);
    text->setPlainText(m_body);
    text->setFrameShape(QFrame::NoFrame);
    // Has to follow setReadOnly, which sets these flags itself; this call adds selection by
    // keyboard.
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    col->addWidget(text, 1);
    setContent(content);
}

void ActivityBodySheet::showEvent(QShowEvent* event) {
    BottomSheet::showEvent(event);
}

}  // namespace kelvanto

#include "moc_lead_timeline.cpp"
