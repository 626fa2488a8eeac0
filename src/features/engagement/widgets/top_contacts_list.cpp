#include "features/engagement/widgets/top_contacts_list.h"

#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

ScoreBand scoreBand(std::optional<qint64> score) {
    if (score && *score >= 70) return ScoreBand::hot;
    if (score && *score >= 40) return ScoreBand::warm;
    return ScoreBand::cool;
}

QColor scoreBandColor(std::optional<qint64> score) {
    switch (scoreBand(score)) {
        case ScoreBand::hot:
            return VelmoraThemes::color(ColorRole::success);
        case ScoreBand::warm:
            return VelmoraThemes::color(ColorRole::primary);
        case ScoreBand::cool:
            break;
    }
    return VelmoraThemes::color(ColorRole::onSurfaceVariant);
}

void TopContactsModel::setContacts(QList<TopContact> contacts) {
    beginResetModel();
    m_contacts = std::move(contacts);
    endResetModel();
}

int TopContactsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QString TopContactsModel::subtitleFor(const TopContact& c) {
    QStringList parts;
    if (c.position && !c.position->isEmpty()) parts << *c.position;
    if (c.companyName && !c.companyName->isEmpty()) parts << *c.companyName;
    return parts.join(u" · "_s);
}

QString TopContactsModel::countsFor(const TopContact& c) {
    return QString::number(c.openCount) + u"o · "_s + QString::number(c.clickCount) + u"c"_s;
}

QString TopContactsModel::scoreTextFor(const TopContact& c) {
    return c.leadScore ? QString::number(*c.leadScore) : u"—"_s;
}

QVariant TopContactsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_contacts.size()) return {};
    const TopContact& c = m_contacts.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return c.displayName();
        case ContactRole:
            return QVariant::fromValue(c);
        case RankRole:
            return index.row() + 1;
        case SubtitleRole:
            return subtitleFor(c);
        case CountsRole:
            return countsFor(c);
        case ScoreTextRole:
            return scoreTextFor(c);
        default:
            return {};
    }
}

QRect TopContactDelegate::circleRect(const QRect& row) {
    // 16 px margin, then the 26 px rank box and 8 px before the circle.
    return QRect(row.left() + 16 + 26 + 8, row.top() + (row.height() - kCircle) / 2, kCircle, kCircle);
}

void TopContactDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const TopContact c = index.data(TopContactsModel::ContactRole).value<TopContact>();
    const QRect r = option.rect;
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    velmora::paintListRowBackground(p, option, index.row(), 0.4);
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    QFont bold = option.font;
    bold.setPixelSize(14);
    bold.setBold(true);
    // Rank.
    p->setFont(bold);
    p->setPen(muted);
    p->drawText(QRect(r.left() + 16, r.top(), 26, r.height()), Qt::AlignCenter,
                QString::number(index.row() + 1));
    // Score circle.
    const QRect circle = circleRect(r);
    const QColor band = scoreBandColor(c.leadScore);
    QColor fill = band;
    fill.setAlphaF(0.15);
    p->setPen(Qt::NoPen);
    p->setBrush(fill);
    p->drawEllipse(circle);
    QFont scoreFont = bold;
    scoreFont.setPixelSize(13);
    p->setFont(scoreFont);
    p->setPen(band);
    p->drawText(circle, Qt::AlignCenter, TopContactsModel::scoreTextFor(c));
    // Trailing counts, in figures of one width so the column lines up.
    QFont small = option.font;
    small.setPixelSize(12);
    small.setStyleHint(QFont::TypeWriter, QFont::PreferDefault);
    const QFontMetrics smallMetrics(small);
    const QString counts = TopContactsModel::countsFor(c);
    const int countsWidth = smallMetrics.horizontalAdvance(counts);
    const QRect countsRect(r.right() - 16 - countsWidth, r.top(), countsWidth, r.height());
    p->setFont(small);
    p->setPen(muted);
    p->drawText(countsRect, Qt::AlignRight | Qt::AlignVCenter, counts);
    // Name and subtitle.
    const int textLeft = circle.right() + 14;
    const int textWidth = std::max(0, countsRect.left() - 12 - textLeft);
    QFont title = option.font;
    title.setPixelSize(15);
    const QFontMetrics tm(title);
    QFont sub = option.font;
    sub.setPixelSize(12);
    const QFontMetrics sm(sub);
    const QString subtitle = TopContactsModel::subtitleFor(c);
    const int block = tm.height() + (subtitle.isEmpty() ? 0 : sm.height() + 2);
    const int top = r.top() + (r.height() - block) / 2;
    p->setFont(title);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(c.displayName(), Qt::ElideRight, textWidth));
    if (!subtitle.isEmpty()) {
        p->setFont(sub);
        p->setPen(muted);
        p->drawText(QRect(textLeft, top + tm.height() + 2, textWidth, sm.height()),
                    Qt::AlignLeft | Qt::AlignVCenter, sm.elidedText(subtitle, Qt::ElideRight, textWidth));
    }
    // One-pixel divider.
    p->setPen(QPen(VelmoraThemes::current().divider, 1));
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

QSize TopContactDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

}  // namespace kelvanto

#include "moc_top_contacts_list.cpp"
