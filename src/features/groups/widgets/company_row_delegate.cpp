/*
 * Paints each list row by hand from the model: the display role gives the name, the check state
 * role the tick, kSubtitleRole the smaller line. The base class paint is not called, so only hover
 * and focus tint a row. Those washes go down first, with the box and texts over them. The delegate
 * keeps nothing between calls, so what it draws depends on the index, the option and the theme.
 */
#include "features/groups/widgets/company_row_delegate.h"

#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>

namespace kelvanto {

namespace {
constexpr int kRowHeight = 56;

}  // namespace

QSize CompanyRowDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    return {0, kRowHeight};  // as wide as the list: names are cut, never scrolled
}

void CompanyRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    using velmora::ColorRole;
    using velmora::VelmoraThemes;
    // Either one turns the row off: the item's own flag or the state of the whole view. A disabled
    // row loses its hover wash but still shows focus.
    const bool enabled =
        index.flags().testFlag(Qt::ItemIsEnabled) && option.state.testFlag(QStyle::State_Enabled);
    const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
    const QRect r = option.rect;
    // The view hands the same painter to row after row; without the matching restore() the pen,
    // brush and font set here would leak into the next.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (enabled && option.state.testFlag(QStyle::State_MouseOver)) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.06);
        p->fillRect(r, hover);
    }
    if (option.state.testFlag(QStyle::State_HasFocus)) {
        QColor focus = VelmoraThemes::color(ColorRole::primary);
        focus.setAlphaF(0.10);
        p->fillRect(r, focus);
    }

    // The tick box.
    const QRectF box(r.left() + 20, r.center().y() - 9, 18, 18);
    QColor accent = VelmoraThemes::color(enabled ? ColorRole::primary : ColorRole::onSurface);
    if (!enabled) accent.setAlphaF(0.38);
    if (checked) {
        p->setPen(Qt::NoPen);
        p->setBrush(accent);
        p->drawRoundedRect(box, 3, 3);
        velmora::paintIcon(*p, box.adjusted(1, 1, -1, -1), QStringLiteral("check"),
                           VelmoraThemes::color(ColorRole::onPrimary));
    } else {
        QColor border = VelmoraThemes::color(ColorRole::onSurfaceVariant);
        if (!enabled) border.setAlphaF(0.38);
        p->setPen(QPen(border, 2));
        p->setBrush(Qt::NoBrush);
        // A 2 px pen straddles its outline, so the inset of 1 keeps the border inside the 18 px
        // box.
        p->drawRoundedRect(box.adjusted(1, 1, -1, -1), 2, 2);
    }

    // Name and number.
    const int textLeft = int(box.right()) + 20;
    // In a row 400 wide starting at 0, the box ends at 38, text starts at 58 and gets 399 - 16 -
    // 58 = 325; a very narrow row gets 0, never a negative width.
    const int textWidth = qMax(0, r.right() - 16 - textLeft);
    const QFont titleFont = velmora::scaledFont(option.font, 1.07);
    const QFont subFont = velmora::scaledFont(option.font, 0.86);
    const QFontMetrics tm(titleFont);
    const QFontMetrics sm(subFont);
    const int blockHeight = tm.height() + 2 + sm.height();
    const int top = r.top() + (r.height() - blockHeight) / 2;
    QColor titleColour = VelmoraThemes::color(ColorRole::onSurface);
    QColor subColour = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    if (!enabled) {
        titleColour.setAlphaF(0.6);
        subColour.setAlphaF(0.6);
    }
    p->setFont(titleFont);
    p->setPen(titleColour);
    p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    p->setFont(subFont);
    p->setPen(subColour);
    p->drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()),
                Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(index.data(kSubtitleRole).toString(), Qt::ElideRight, textWidth));
    p->restore();
}

}  // namespace kelvanto
