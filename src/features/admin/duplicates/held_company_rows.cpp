/*
 * Holds the companies a search found and paints each as a two-line row. The model keeps the list
 * it was last given and answers the view by role; the delegate reads the name, second line and
 * dissolved mark back through those roles, so it needs no access to the company records
 * themselves. One static function words the second line, and the accessible text reuses it, so
 * what is painted and what is read aloud stay the same.
 */
#include "features/admin/duplicates/held_company_rows.h"

#include "core/util/plural.h"
#include "velmora_design/scaled_font.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>

namespace kelvanto {

int HeldCompaniesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_companies.size());
}

QString HeldCompaniesModel::secondLine(const HeldCompany& c) {
    QStringList parts{c.companyNumber, countOf(c.contactCount, u"contact", u"contacts")};
    if (c.isDissolved()) parts.append(QStringLiteral("DISSOLVED"));
    return parts.join(QStringLiteral(" · "));
}

QVariant HeldCompaniesModel::data(const QModelIndex& index, int role) const {
    // Turns away an invalid, out-of-range or child index, so the lookup below stays inside the
    // list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const HeldCompany& c = m_companies.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return c.companyName;
        case Qt::ToolTipRole:
            return velmora::plainToolTip(c.companyName);
        case Qt::AccessibleTextRole:
            return QString(c.companyName + QStringLiteral(", ") + secondLine(c));
        case NumberRole:
            return c.companyNumber;
        case SecondLineRole:
            return secondLine(c);
        case DissolvedRole:
            return c.isDissolved();
        default:
            return {};
    }
}

void HeldCompaniesModel::setCompanies(QList<HeldCompany> companies) {
    // The list must be swapped between the two reset calls: views then drop their old indexes and
    // read the rows anew.
    beginResetModel();
    m_companies = std::move(companies);
    endResetModel();
}

QSize HeldCompanyDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex&) const {
    // Width 0 leaves the real width to the view, which paint takes from option.rect. The fixed
    // height is what lets a list turn on uniform item sizes.
    return {0, kRowHeight};
}

void HeldCompanyDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    using velmora::ColorRole;
    using velmora::VelmoraThemes;
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (option.state.testFlag(QStyle::State_MouseOver) || option.state.testFlag(QStyle::State_HasFocus)) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.06);
        p->fillRect(r, hover);
    }
    const bool dissolved = index.data(HeldCompaniesModel::DissolvedRole).toBool();
    velmora::paintIcon(*p, QRectF(r.left() + 12, r.center().y() - 11, 22, 22), QStringLiteral("business"),
                       VelmoraThemes::color(dissolved ? ColorRole::error : ColorRole::onSurfaceVariant));
    const int left = r.left() + 48;
    // In a row spanning x 0 to 399, the text starts at 48 and gets 399 - 12 - 48 = 339 pixels. A
    // row too narrow for that gets 0, not a negative width.
    const int width = qMax(0, r.right() - 12 - left);
    QFont title = option.font;
    const QFont small = velmora::scaledFont(option.font, 0.86);
    const QFontMetrics tm(title);
    const QFontMetrics sm(small);
    // Centres both lines and their 2-pixel gap as one block. With line heights 20 and 16 in a
    // 52-pixel row, the offset is (52 - 20 - 2 - 16) / 2 = 7, and the second line starts at 29.
    const int top = r.top() + (r.height() - tm.height() - 2 - sm.height()) / 2;
    p->setFont(title);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(QRect(left, top, width, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, width));
    p->setFont(small);
    p->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
    p->drawText(
        QRect(left, top + tm.height() + 2, width, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
        sm.elidedText(index.data(HeldCompaniesModel::SecondLineRole).toString(), Qt::ElideRight, width));
    p->restore();
}

}  // namespace kelvanto

#include "moc_held_company_rows.cpp"
