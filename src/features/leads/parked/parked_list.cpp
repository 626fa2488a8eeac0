#include "features/leads/parked/parked_list.h"

#include "core/format.h"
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

constexpr int kParkedListIcon = 22;
constexpr int kChevron = 20;

QFont headingFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::titleSmall);
}
QFont noteFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::bodySmall);
}
QFont parkedTitleFont(const QFont& base) {
    return velmora::textStyleFont(base, TextStyle::bodyMedium);
}

int headingHeight(const QFont& base) {
    return 14 + QFontMetrics(headingFont(base)).height() + 2 + QFontMetrics(noteFont(base)).height() + 4;
}

int listWidth(const QStyleOptionViewItem& option) {
    if (const auto* view = qobject_cast<const QAbstractItemView*>(option.widget))
        return view->viewport()->width();
    return option.rect.width();
}

}  // namespace

// ---- Model ----

void ParkedLeadsModel::setLeads(const QList<Lead>& leads) {
    QList<Item> snoozed;
    QList<Item> merged;
    for (const Lead& l : leads) {
        if (l.status == u"snoozed"_s)
            snoozed.append({Kind::snoozed, l});
        else if (l.status == u"merged"_s)
            merged.append({Kind::merged, l});
    }
    beginResetModel();
    m_items.clear();
    if (!snoozed.isEmpty()) m_items << Item{Kind::heading, Lead{}, int(snoozed.size())} << snoozed;
    if (!merged.isEmpty()) m_items << Item{Kind::heading, Lead{}, int(merged.size())} << merged;
    endResetModel();
}

int ParkedLeadsModel::rowOf(qint64 leadId) const {
    for (int i = 0; i < m_items.size(); ++i)
        if (m_items[i].kind != Kind::heading && m_items[i].lead.leadId == leadId) return i;
    return -1;
}

int ParkedLeadsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_items.size());
}

Qt::ItemFlags ParkedLeadsModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // A heading is read, never chosen.
    if (m_items.at(index.row()).kind == Kind::heading) return Qt::ItemIsEnabled;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}

QVariant ParkedLeadsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_items.size()) return {};
    const Item& item = m_items.at(index.row());
    const bool heading = item.kind == Kind::heading;
    // A heading names the section of the row after it.
    const bool snoozedSection =
        heading ? index.row() + 1 < m_items.size() && m_items.at(index.row() + 1).kind == Kind::snoozed
                : item.kind == Kind::snoozed;
    const auto title = [&] {
        if (heading) return snoozedSection ? u"Snoozed"_s : u"Merged"_s;
        return item.lead.title;
    };
    const auto subtitle = [&] {
        if (heading)
            return snoozedSection ? u"Back on the board when they engage again"_s
                                  : u"Kept so you can check the merge, then delete"_s;
        return snoozedSection ? snoozedSubtitle(item.lead) : mergedSubtitle(item.lead);
    };
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            if (heading) return QString(title() + u" ("_s + QString::number(item.count) + u")"_s);
            return subtitle().isEmpty() ? title() : QString(title() + u", "_s + subtitle());
        case KindRole:
            return int(item.kind);
        case LeadRole:
            return heading ? QVariant() : QVariant::fromValue(item.lead);
        case LeadIdRole:
            return heading ? QVariant() : QVariant(item.lead.leadId);
        case TitleRole:
            return title();
        case SubtitleRole:
            return subtitle();
        case CountRole:
            return heading ? QVariant(item.count) : QVariant();
        case KeyRole:
            return heading ? title() : QString(u"lead "_s + QString::number(item.lead.leadId));
        default:
            return {};
    }
}

QString ParkedLeadsModel::snoozedSubtitle(const Lead& lead) {
    QStringList parts;
    const QString sub = lead.subtitle();
    if (!sub.isEmpty()) parts << sub;
    if (lead.updatedAt) parts << u"snoozed "_s + formatIsoRelative(*lead.updatedAt);
    return parts.join(u" · "_s);
}

QString ParkedLeadsModel::mergedSubtitle(const Lead& lead) {
    return lead.archivedReason ? *lead.archivedReason : u"Merged into another record"_s;
}

// ---- Delegate ----

ParkedLeadDelegate::RowGeometry ParkedLeadDelegate::rowGeometry(const QRect& row, int subtitleLines,
                                                                const QFont& base) {
    RowGeometry g;
    const QRect inner = row.adjusted(16, 8, -12, -8);
    g.icon =
        QRect(inner.left(), inner.center().y() + 1 - kParkedListIcon / 2, kParkedListIcon, kParkedListIcon);
    g.chevron =
        QRect(inner.right() + 1 - kChevron, inner.center().y() + 1 - kChevron / 2, kChevron, kChevron);
    const int left = g.icon.right() + 1 + 14;
    const int width = std::max(0, g.chevron.left() - 14 - left);
    const int title = QFontMetrics(parkedTitleFont(base)).height();
    const int sub = QFontMetrics(noteFont(base)).height() * std::max(subtitleLines, 1);
    const int top = inner.top() + (inner.height() - (title + 2 + sub)) / 2;
    g.title = QRect(left, top, width, title);
    g.subtitle = QRect(left, top + title + 2, width, sub);
    return g;
}

int ParkedLeadDelegate::subtitleLines(const QModelIndex& index, int width, const QFont& base) {
    if (index.data(ParkedLeadsModel::KindRole).toInt() != int(ParkedLeadsModel::Kind::merged)) return 1;
    const RowGeometry g = rowGeometry(QRect(0, 0, width, 100), 1, base);
    return std::max(1, velmora::wrappedLineCount(index.data(ParkedLeadsModel::SubtitleRole).toString(),
                                                 noteFont(base), g.subtitle.width(), 2));
}

QSize ParkedLeadDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    if (index.data(ParkedLeadsModel::KindRole).toInt() == int(ParkedLeadsModel::Kind::heading))
        return {option.rect.width(), headingHeight(option.font)};
    const int lines = subtitleLines(index, listWidth(option), option.font);
    const int text = QFontMetrics(parkedTitleFont(option.font)).height() + 2 +
                     QFontMetrics(noteFont(option.font)).height() * lines;
    return {option.rect.width(), 8 + std::max(kParkedListIcon, text) + 8};
}

void ParkedLeadDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const QRect r = option.rect;
    const QColor muted = VelmoraThemes::color(ColorRole::onSurfaceVariant);
    const QColor ink = VelmoraThemes::color(ColorRole::onSurface);
    const auto kind = ParkedLeadsModel::Kind(index.data(ParkedLeadsModel::KindRole).toInt());
    const QString title = index.data(ParkedLeadsModel::TitleRole).toString();
    const QString subtitle = index.data(ParkedLeadsModel::SubtitleRole).toString();
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (kind == ParkedLeadsModel::Kind::heading) {
        // "Snoozed (" and ")" around the count in bold.
        const QFont plain = headingFont(option.font);
        QFont bold = plain;
        bold.setBold(true);
        const QString count = QString::number(index.data(ParkedLeadsModel::CountRole).toInt());
        const QFontMetrics pm(plain);
        const QFontMetrics bm(bold);
        int x = r.left() + 16;
        const int y = r.top() + 14;
        p->setPen(ink);
        const std::pair<QString, QFont> pieces[] = {{title + u" ("_s, plain}, {count, bold}, {u")"_s, plain}};
        for (const auto& [text, font] : pieces) {
            p->setFont(font);
            const int w = QFontMetrics(font).horizontalAdvance(text);
            p->drawText(QRect(x, y, w + 1, std::max(pm.height(), bm.height())),
                        Qt::AlignLeft | Qt::AlignVCenter, text);
            x += w;
        }
        const QFont note = noteFont(option.font);
        p->setFont(note);
        p->setPen(muted);
        const QRect line(r.left() + 16, y + pm.height() + 2, r.width() - 32, QFontMetrics(note).height());
        p->drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                    QFontMetrics(note).elidedText(subtitle, Qt::ElideRight, line.width()));
        p->restore();
        return;
    }

    velmora::paintListRowBackground(p, option, 0, 0);
    if (option.state & QStyle::State_HasFocus) {
        QColor focus = VelmoraThemes::color(ColorRole::primary);
        p->setPen(QPen(focus, 2));
        p->setBrush(Qt::NoBrush);
        p->drawRect(QRectF(r).adjusted(1, 1, -1, -1));
    }
    const bool snoozed = kind == ParkedLeadsModel::Kind::snoozed;
    const int lines = subtitleLines(index, r.width(), option.font);
    const RowGeometry g = rowGeometry(r, lines, option.font);
    velmora::paintIcon(*p, g.icon, snoozed ? u"snooze"_s : u"merge"_s,
                       snoozed ? VelmoraThemes::color(ColorRole::primary) : muted);
    const QFont tf = parkedTitleFont(option.font);
    p->setFont(tf);
    p->setPen(ink);
    p->drawText(g.title, Qt::AlignLeft | Qt::AlignVCenter,
                QFontMetrics(tf).elidedText(title, Qt::ElideRight, g.title.width()));
    p->setPen(muted);
    velmora::drawWrappedText(*p, g.subtitle, subtitle, noteFont(option.font), snoozed ? 1 : 2);
    velmora::paintIcon(*p, g.chevron, u"chevron_right"_s, muted);
    p->restore();
}

// ---- View ----

ParkedLeadsView::ParkedLeadsView(QWidget* parent) : QListView(parent) {
    setObjectName(u"parkedList"_s);
    setItemDelegate(new ParkedLeadDelegate(this));
    velmora::setUpPaintedList(this);
    connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
        if (const qint64 id = leadAt(index)) emit leadActivated(id);
    });
}

qint64 ParkedLeadsView::leadAt(const QModelIndex& index) const {
    return index.isValid() ? index.data(ParkedLeadsModel::LeadIdRole).toLongLong() : 0;
}

void ParkedLeadsView::mouseMoveEvent(QMouseEvent* event) {
    viewport()->setCursor(leadAt(indexAt(event->position().toPoint())) ? Qt::PointingHandCursor
                                                                       : Qt::ArrowCursor);
    QListView::mouseMoveEvent(event);
}

void ParkedLeadsView::keyPressEvent(QKeyEvent* event) {
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && leadAt(currentIndex())) {
        emit leadActivated(leadAt(currentIndex()));
        return;
    }
    QListView::keyPressEvent(event);
}

bool ParkedLeadsView::viewportEvent(QEvent* event) {
    if (event->type() != QEvent::ToolTip) return QListView::viewportEvent(event);
    // A title or subtitle cut short shows in full.
    auto* help = static_cast<QHelpEvent*>(event);
    const QModelIndex index = indexAt(help->pos());
    QString text;
    if (leadAt(index)) {
        const QRect item = visualRect(index);
        const int lines = ParkedLeadDelegate::subtitleLines(index, item.width(), font());
        const ParkedLeadDelegate::RowGeometry g = ParkedLeadDelegate::rowGeometry(item, lines, font());
        const QString title = index.data(ParkedLeadsModel::TitleRole).toString();
        const QString subtitle = index.data(ParkedLeadsModel::SubtitleRole).toString();
        if (g.title.contains(help->pos()) &&
            QFontMetrics(parkedTitleFont(font())).horizontalAdvance(title) > g.title.width())
            text = title;
        else if (g.subtitle.contains(help->pos()) &&
                 QFontMetrics(noteFont(font())).horizontalAdvance(subtitle) > g.subtitle.width() * lines)
            text = subtitle;
    }
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(help->globalPos(), velmora::plainToolTip(text), viewport());
    return true;
}

}  // namespace kelvanto

#include "moc_parked_list.cpp"
