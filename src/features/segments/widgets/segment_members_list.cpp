#include "features/segments/widgets/segment_members_list.h"

#include "velmora_design/list_row_paint.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QPainter>
#include <QTextLayout>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::VelmoraThemes;

void SegmentMembersModel::setMembers(QList<SegmentMember> members) {
    beginResetModel();
    m_members = std::move(members);
    endResetModel();
}

int SegmentMembersModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_members.size());
}

QVariant SegmentMembersModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const SegmentMember& m = m_members.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return m.displayName();
        case Qt::ToolTipRole:
            return m.email;
        case MemberRole:
            return QVariant::fromValue(m);
        case SubtitleRole:
            return subtitleFor(m);
        case TrailingRole:
            return trailingFor(m);
        default:
            return {};
    }
}

QString SegmentMembersModel::subtitleFor(const SegmentMember& member) {
    QStringList parts;
    if (member.position && !member.position->isEmpty()) parts.append(*member.position);
    if (member.companyName && !member.companyName->isEmpty()) parts.append(*member.companyName);
    parts.append(member.email);
    return parts.join(u" · "_s);
}

QString SegmentMembersModel::trailingFor(const SegmentMember& member) {
    return member.leadScore ? u"Lead "_s + QString::number(*member.leadScore) : QString();
}

namespace {

// Lays `text` out in at most `maxLines` lines of `width`, the last one cut with an ellipsis.
void drawWrapped(QPainter* p, const QFont& font, const QString& text, const QPoint& topLeft, int width,
                 int maxLines) {
    const QFontMetrics fm(font);
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    int y = topLeft.y();
    for (int n = 0; n < maxLines; ++n) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(width);
        const bool last = n == maxLines - 1;
        const QString rest = text.mid(line.textStart());
        if (last && line.textStart() + line.textLength() < text.size()) {
            p->drawText(QPoint(topLeft.x(), y + fm.ascent()), fm.elidedText(rest, Qt::ElideRight, width));
        } else {
            p->drawText(QPoint(topLeft.x(), y + fm.ascent()), text.mid(line.textStart(), line.textLength()));
        }
        y += fm.height();
    }
    layout.endLayout();
}

}  // namespace

void SegmentMemberDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    const QRect r = option.rect;
    p->save();
    velmora::paintListRowBackground(p, option, index.row(), 0.5);
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    QFont small = option.font;
    small.setPixelSize(12);
    const QFontMetrics sm(small);
    const QString trailing = index.data(SegmentMembersModel::TrailingRole).toString();
    const int trailingWidth = trailing.isEmpty() ? 0 : sm.horizontalAdvance(trailing);
    const QRect trailingRect(r.right() - 16 - trailingWidth, r.top(), trailingWidth, r.height());
    if (!trailing.isEmpty()) {
        p->setFont(small);
        p->setPen(muted);
        p->drawText(trailingRect, Qt::AlignRight | Qt::AlignVCenter, trailing);
    }
    const int textLeft = r.left() + 16;
    const int textWidth =
        std::max(0, (trailing.isEmpty() ? r.right() - 16 : trailingRect.left() - 12) - textLeft);
    QFont title = option.font;
    title.setPixelSize(14);
    const QFontMetrics tm(title);
    const QString subtitle = index.data(SegmentMembersModel::SubtitleRole).toString();
    const int subLines = sm.horizontalAdvance(subtitle) > textWidth ? 2 : 1;
    const int block = tm.height() + 2 + subLines * sm.height();
    const int top = r.top() + (r.height() - block) / 2;
    p->setFont(title);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    p->drawText(QRect(textLeft, top, textWidth, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth));
    p->setFont(small);
    p->setPen(muted);
    drawWrapped(p, small, subtitle, QPoint(textLeft, top + tm.height() + 2), textWidth, 2);
    p->setPen(VelmoraThemes::color(ColorRole::outlineVariant));
    p->drawLine(r.left(), r.bottom(), r.right(), r.bottom());
    p->restore();
}

QSize SegmentMemberDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

}  // namespace kelvanto

#include "moc_segment_members_list.cpp"
