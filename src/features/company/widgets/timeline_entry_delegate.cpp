#include "features/company/widgets/timeline_entry_delegate.h"

#include "features/company/widgets/company_timeline_model.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QHelpEvent>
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

QFont timelineSubtitleFont(const QFont& font) {
    return velmora::scaledFont(font, 0.86);
}

// The title broken into at most two lines of `width`, the second cut with an ellipsis.
QStringList timelineTitleLines(const QString& text, const QFont& font, int width) {
    QStringList lines;
    if (width <= 0) return lines;
    QTextLayout layout(text, font);
    QTextOption wrap;
    wrap.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(wrap);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        first.setLineWidth(width);
        lines << text.mid(first.textStart(), first.textLength()).trimmed();
        const QString rest = text.mid(first.textStart() + first.textLength()).trimmed();
        if (!rest.isEmpty()) lines << QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
    }
    layout.endLayout();
    return lines;
}

}  // namespace

int TimelineEntryDelegate::rowHeight(const QFont& font) {
    const QFontMetrics tm(font);
    const QFontMetrics sm(timelineSubtitleFont(font));
    return kEntryPadding + 2 * tm.height() + 2 + sm.height() + kEntryPadding;
}

QRect TimelineEntryDelegate::tickRect(const QRect& row) {
    const int right = row.right() - 4 - kEntryArrowSize - 6;
    return {right - kEntryTickSize + 1, row.top() + (row.height() - kEntryTickSize) / 2, kEntryTickSize,
            kEntryTickSize};
}

QString TimelineEntryDelegate::tickToolTip(bool overdue) {
    return overdue ? QStringLiteral("Overdue — mark done") : QStringLiteral("Mark done");
}

QSize TimelineEntryDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {0, rowHeight(option.font)};
}

void TimelineEntryDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect r = option.rect;
    const bool overdue = index.data(CompanyTimelineModel::OverdueRole).toBool();
    const bool done = index.data(CompanyTimelineModel::DoneRole).toBool();
    const bool struck = index.data(CompanyTimelineModel::StruckRole).toBool();
    const bool hasBody = index.data(CompanyTimelineModel::HasBodyRole).toBool();
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    const QColor accent = overdue ? overdueColor() : muted;

    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state.testFlag(QStyle::State_MouseOver) && hasBody) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.05);
        p->fillRect(r, hover);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QColor focus = VelmoraThemes::color(ColorRole::primary);
        focus.setAlphaF(0.08);
        p->fillRect(r, focus);
    }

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
    const int blockHeight = int(lines.size()) * tm.height() + (subtitle.isEmpty() ? 0 : 2 + sm.height());
    int y = r.top() + (r.height() - blockHeight) / 2;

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
        const QRectF arrow(r.right() - 4 - kEntryArrowSize + 1,
                           r.top() + (r.height() - kEntryArrowSize) / 2.0, kEntryArrowSize, kEntryArrowSize);
        velmora::paintIcon(*p, arrow, QStringLiteral("chevron_right"), muted);
    }
    p->restore();
}

bool TimelineEntryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                        const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
            return false;
        if (!index.data(CompanyTimelineModel::DoneRole).toBool() &&
            tickRect(option.rect).contains(mouse->position().toPoint())) {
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
        tickRect(option.rect).contains(event->pos())) {
        QToolTip::showText(
            event->globalPos(),
            velmora::plainToolTip(tickToolTip(index.data(CompanyTimelineModel::OverdueRole).toBool())), view);
        return true;
    }
    QToolTip::hideText();
    return event->type() == QEvent::ToolTip;
}

}  // namespace kelvanto

#include "moc_timeline_entry_delegate.cpp"
