/*
 * Sizes and paints the rows of a timeline list and turns mouse releases on them into signals. The
 * header's geometry comes from the row and the font through rowHeight, headerRect and tickRect,
 * which painting, clicks and tooltips share so that they agree on where things are. An opened
 * entry adds the height of its full text, measured on a hidden label built by the same function as
 * the label that shows it. The delegate keeps no record of which rows are open: it emits the click
 * and reads the state back from the model's roles.
 */
#include "features/company/widgets/timeline_entry_delegate.h"

#include "features/company/widgets/company_timeline_model.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <QToolTip>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

QColor TimelineEntryDelegate::overdueColor() {
    return velmora::fixedColor(velmora::FixedColor::overdueAmber);
}

namespace {

constexpr int kEntryPadding = 8;
constexpr int kEntryIconSize = 20;
constexpr int kEntryTextLeft = 34;  // icon column; the full text indents by the same
constexpr int kEntryTickSize = 24;
constexpr int kEntryArrowSize = 20;
constexpr int kEntryBodyRight = 8;  // room right of the full text

// Shared by rowHeight and paint, so that the height reserved for the subtitle fits the font it is
// drawn in.
QFont timelineSubtitleFont(const QFont& font) {
    return velmora::scaledFont(font, 0.86);
}

// The title broken into at most two lines of `width`, the second cut with an ellipsis.
QStringList timelineTitleLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    if (width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption wrap;
    // Breaks at words where it can, and inside a word that is longer than the line, so that the
    // first line stays within the width.
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        lines << text.mid(first.textStart(), first.textLength()).trimmed();
        // Only the first line comes from the layout. All the text after it is taken as one string
        // and elided, so a title that would need five lines still gives two.
        const QString rest = text.mid(first.textStart() + first.textLength()).trimmed();
        if (!rest.isEmpty()) lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

// The label that shows an opened entry's full text; the measuring label is made the same way.
QLabel* makeTimelineBodyLabel(QWidget* parent) {
    QLabel* label = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurface", parent);
    label->setObjectName(QStringLiteral("timelineEntryBody"));
    // Markup in an entry's text is shown as typed, not interpreted.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setContextMenuPolicy(Qt::DefaultContextMenu);
    return label;
}

}  // namespace

TimelineEntryDelegate::TimelineEntryDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

// Defined here, where QLabel is a complete type; the header only forward-declares it, and the
// unique_ptr needs the full type to delete the label.
TimelineEntryDelegate::~TimelineEntryDelegate() = default;

int TimelineEntryDelegate::rowHeight(const QFont& font) {
    const QFontMetrics tm(font);
    const QFontMetrics sm(timelineSubtitleFont(font));
    // Room for two title lines is reserved even when the title fills one, so the height depends on
    // the font alone. With title lines of 16 and a subtitle line of 14 it is 8 + 32 + 2 + 14 + 8 =
    // 64.
    return kEntryPadding + 2 * tm.height() + 2 + sm.height() + kEntryPadding;
}

QRect TimelineEntryDelegate::tickRect(const QRect& row) {
    // Counted from the right edge: a margin of 4, the arrow's slot, a gap of 6. The slot is kept
    // for entries without an arrow too, so ticks line up down the list. QRect::right() is the last
    // pixel inside, hence the + 1 below. A header 300 wide and 64 high at the origin gives right =
    // 269 and a tick over x 246 to 269, from y 20. Pass the header, not the whole row, or the tick
    // of an opened entry slides down into its text.
    const int right = row.right() - 4 - kEntryArrowSize - 6;
    return {right - kEntryTickSize + 1, row.top() + (row.height() - kEntryTickSize) / 2, kEntryTickSize,
            kEntryTickSize};
}

QString TimelineEntryDelegate::tickToolTip(bool overdue) {
    return overdue ? QStringLiteral("Overdue — mark done") : QStringLiteral("Mark done");
}

QRect TimelineEntryDelegate::headerRect(const QRect& row, const QFont& font) {
    return {row.left(), row.top(), row.width(), qMin(row.height(), rowHeight(font))};
}

int TimelineEntryDelegate::bodyHeight(const QString& text, int rowWidth) const {
    // Made at the first measurement and reused for every entry after that; it is mutable because
    // sizeHint, which leads here, is const.
    if (!m_measure) {
        m_measure.reset(makeTimelineBodyLabel(nullptr));
        m_measure->setAttribute(Qt::WA_DontShowOnScreen);
    }
    // Polished each time: the theme's style sheet decides the label's font.
    m_measure->ensurePolished();
    if (m_measure->text() != text) m_measure->setText(text);
    // Takes off the same left and right insets as updateEditorGeometry; the two must stay equal,
    // or the text wraps differently from how it was measured and is cut off or leaves a gap. A row
    // of 300 measures at 300 - 34 - 8 = 258.
    return m_measure->heightForWidth(qMax(1, rowWidth - kEntryTextLeft - kEntryBodyRight));
}

int TimelineEntryDelegate::rowHeightFor(const QModelIndex& index, const QFont& font, int width) const {
    const int header = rowHeight(font);
    // A closed entry stops here, so its full text is not laid out just to size the row.
    if (!index.data(CompanyTimelineModel::ExpandedRole).toBool()) return header;
    return header + bodyHeight(index.data(CompanyTimelineModel::BodyTextRole).toString(), width) +
           kEntryPadding;
}

QSize TimelineEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    // The list lays its rows out as wide as its viewport.
    const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
    // Without an item view as the option's widget, the option's own rectangle has to give the
    // width.
    const int width = view ? view->viewport()->width() : option.rect.width();
    return {0, rowHeightFor(index, option.font, width)};
}

QWidget* TimelineEntryDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                             const QModelIndex&) const {
    // Handed over without text; the view fills it through setEditorData.
    return makeTimelineBodyLabel(parent);
}

void TimelineEntryDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    if (auto* label = qobject_cast<QLabel*>(editor))
        label->setText(index.data(CompanyTimelineModel::BodyTextRole).toString());
}

void TimelineEntryDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                                 const QModelIndex&) const {
    const QRect r = option.rect;
    // The text starts right under the header and ends one padding above the row's bottom, undoing
    // the sum in rowHeightFor. With a header of 64 and a text of 45 the row is 117 high: top is
    // 64, the bottom pixel 116, and the label gets 116 - 8 - 64 + 1 = 45.
    const int top = headerRect(r, option.font).bottom() + 1;
    editor->setGeometry(r.left() + kEntryTextLeft, top, qMax(1, r.width() - kEntryTextLeft - kEntryBodyRight),
                        qMax(1, r.bottom() - kEntryPadding - top + 1));
}

void TimelineEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    // The rest of the painting works from the header; only the hover and focus tints use
    // option.rect, to cover the opened text as well.
    const QRect r = headerRect(option.rect, option.font);
    const bool overdue = index.data(CompanyTimelineModel::OverdueRole).toBool();
    const bool done = index.data(CompanyTimelineModel::DoneRole).toBool();
    const bool struck = index.data(CompanyTimelineModel::StruckRole).toBool();
    const bool hasBody = index.data(CompanyTimelineModel::HasBodyRole).toBool();
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    const QColor accent = overdue ? overdueColor() : muted;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    // Only entries that open on a click light up under the mouse.
    if (option.state.testFlag(QStyle::State_MouseOver) && hasBody) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.05);
        p->fillRect(option.rect, hover);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QColor focus = VelmoraThemes::color(ColorRole::primary);
        focus.setAlphaF(0.08);
        p->fillRect(option.rect, focus);
    }

    // Width kept free on the right: 30 for a done entry, 60 when the tick is drawn as well. In a
    // row of 300 the text of an open entry is 299 - 60 - 34 = 205 wide and ends before the tick at
    // x 246.
    const int trailing = 4 + kEntryArrowSize + 6 + (done ? 0 : kEntryTickSize + 6);
    const int textLeft = r.left() + kEntryTextLeft;
    const int textWidth = qMax(0, r.right() - trailing - textLeft);
    QFont titleFont = option.font;
    titleFont.setStrikeOut(struck);
    const QFont subFont = timelineSubtitleFont(option.font);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    const QStringList lines =
        timelineTitleLines(index.data(Qt::DisplayRole).toString(), titleFont, textWidth);
    const QString subtitle = index.data(CompanyTimelineModel::SubtitleRole).toString();
    // Height of what is really drawn, so that a short entry sits in the middle of the fixed
    // header. One title line of 16 and a subtitle of 14 make 32, which starts at y 16 in a header
    // of 64.
    const int blockHeight = int(lines.size()) * tm.height() + (subtitle.isEmpty() ? 0 : 2 + sm.height());
    int y = r.top() + (r.height() - blockHeight) / 2;

    // Drawn before y moves on, which puts the icon level with the first title line.
    velmora::paintIcon(*p, QRectF(r.left() + 4, y, kEntryIconSize, kEntryIconSize),
                       index.data(CompanyTimelineModel::IconNameRole).toString(), accent);

    p->setFont(titleFont);
    p->setPen(VelmoraThemes::color(done ? ColorRole::onSurfaceVariant : ColorRole::onSurface));
    for (const QString& line : lines) {
        p->drawText(QRect(textLeft, y, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter, line);
        y += tm.height();
    }
    if (!subtitle.isEmpty()) {
        p->setFont(subFont);
        p->setPen(accent);
        p->drawText(QRect(textLeft, y + 2, textWidth, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(subtitle, Qt::ElideRight, textWidth));
    }

    if (!done) {
        const QRect tick = tickRect(r);
        velmora::paintIcon(
            *p, QRectF(tick).adjusted(2, 2, -2, -2),
            overdue ? QStringLiteral("error_outline") : QStringLiteral("radio_button_unchecked"), accent);
    }
    if (hasBody) {
        // Starts 6 pixels after the tick ends, in the slot that tickRect leaves free: x 276 to 296
        // in a row of 300.
        const QRectF arrow(r.right() - 4 - kEntryArrowSize + 1,
                           r.top() + (r.height() - kEntryArrowSize) / 2.0, kEntryArrowSize, kEntryArrowSize);
        const bool open = index.data(CompanyTimelineModel::ExpandedRole).toBool();
        velmora::paintIcon(*p, arrow, open ? QStringLiteral("expand_less") : QStringLiteral("expand_more"),
                           muted);
    }
    p->restore();
}

bool TimelineEntryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        // Tested before the entry itself, so a click on the tick of an entry with full text
        // completes it without opening it too. A done entry has no tick, and a click there counts
        // as one on the entry.
        if (!index.data(CompanyTimelineModel::DoneRole).toBool() &&
            tickRect(headerRect(option.rect, option.font)).contains(mouse->position().toPoint())) {
            emit tickClicked(index);
            return true;
        }
        if (index.data(CompanyTimelineModel::HasBodyRole).toBool()) {
            emit entryClicked(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool TimelineEntryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::ToolTip && index.isValid() &&
        !index.data(CompanyTimelineModel::DoneRole).toBool() &&
        tickRect(headerRect(option.rect, option.font)).contains(event->pos())) {
        QToolTip::showText(
            event->globalPos(),
            velmora::plainToolTip(tickToolTip(index.data(CompanyTimelineModel::OverdueRole).toBool())), view);
        return true;
    }
    // Away from the tick an earlier tooltip is taken down, and the event still counts as handled
    // so that no other tooltip takes its place.
    QToolTip::hideText();
    return event->type() == QEvent::ToolTip;
}

}  // namespace kelvanto

#include "moc_timeline_entry_delegate.cpp"
