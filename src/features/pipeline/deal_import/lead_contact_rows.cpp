/*
 * Presents staged lead contacts as a painted list. Free functions turn a contact into its badge,
 * company line and menu, a model holds the contacts, and a delegate draws them without a widget
 * per row. The view reads roles through data(), while paint() takes the contact straight from the
 * model, and both use the same text helpers. Painting, clicks and tooltips share one rectangle for
 * the trailing button, so icon and hit area move together. Marks are held by contact id, apart
 * from the contacts.
 */
#include "features/pipeline/deal_import/lead_contact_rows.h"

#include "core/register_texts.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {
constexpr int kPad = 16;
constexpr int kAvatar = 40;

// An empty string counts as absent, so a blank company number leaves a contact unmatched just as a
// null one does.
bool present(const std::optional<QString>& text) {
    return text && !text->isEmpty();
}

QFont sized(const QFont& base, int px, int weight) {
    QFont f = base;
    f.setPixelSize(px);
    f.setWeight(QFont::Weight(weight));
    return f;
}
}  // namespace

// The first test that holds wins: with neither company number nor email the badge is "Unmatched
// company", not "Needs email". A promoted contact without a company number gets that badge too,
// though paint() still gives it the bin icon.
LeadBadge leadBadge(const LeadContact& c) {
    if (!present(c.companyNumber)) return {u"Unmatched company"_s, ColorRole::error};
    if (c.isPromoted()) return {u"Promoted"_s, ColorRole::success};
    if (!present(c.email)) return {u"Needs email"_s, ColorRole::tertiary};
    return {u"Ready"_s, ColorRole::primary};
}

QString leadContactLine(const LeadContact& c) {
    QStringList parts;
    if (present(c.orgType)) parts.append(companyTypeLabel(*c.orgType));
    if (present(c.companyName))
        parts.append(*c.companyName);
    else if (present(c.organisation))
        parts.append(*c.organisation);
    else
        parts.append(u"(no company)"_s);
    return parts.join(u" · "_s);
}

QMenu* makeLeadContactMenu(const LeadContact& c, QWidget* parent) {
    auto* menu = new QMenu(parent);
    menu->setObjectName(u"leadContactMenu"_s);
    const auto add = [menu](const QString& value, const QString& text, bool enabled,
                            const QString& iconName = {}) {
        QAction* a = iconName.isEmpty() ? menu->addAction(text) : menu->addAction(icon(iconName), text);
        a->setObjectName(value);
        a->setData(value);
        a->setEnabled(enabled);
        return a;
    };
    const bool matched = present(c.companyNumber);
    const bool hasEmail = present(c.email);
    // Needs the company number because runFindEmail() turns a contact without one away.
    add(u"find"_s, u"Find email (Hunter)"_s, matched, u"search"_s);
    add(u"email"_s, u"Set email…"_s, true);
    if (hasEmail) add(u"contact"_s, u"Open contact"_s, true);
    if (matched) add(u"company"_s, u"Open company"_s, true);
    // Stays in the menu but disabled until company number and address are both there, whereas the
    // two open entries above are left out.
    add(u"promote"_s, u"Promote to contact"_s, matched && hasEmail && !c.isPromoted());
    add(u"delete"_s, u"Delete"_s, true);
    return menu;
}

int LeadContactsModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_contacts.size());
}

QVariant LeadContactsModel::data(const QModelIndex& index, int role) const {
    // checkIndex() also refuses indexes of another model and rows outside the list, so the access
    // below stays in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const LeadContact& c = m_contacts[index.row()];
    switch (role) {
        case Qt::DisplayRole:
        case Qt::AccessibleTextRole:
            return c.displayName();
        case LineRole:
            return leadContactLine(c);
        case BadgeRole:
        case Qt::AccessibleDescriptionRole:
            return leadBadge(c).text;
        case EmailRole:
            return c.email.value_or(QString());
        case MarkedRole:
            return m_marked.contains(m_contacts[index.row()].leadContactId);
        case PromotedRole:
            return c.isPromoted();
        default:
            return {};
    }
}

void LeadContactsModel::setContacts(QList<LeadContact> contacts) {
    // The reset makes views drop their stored indexes, as a row may now hold another contact.
    // Marks are kept: they go by id and still fit a contact that comes back at another row.
    beginResetModel();
    m_contacts = std::move(contacts);
    endResetModel();
}

void LeadContactsModel::setMarked(QSet<qint64> marked) {
    if (marked == m_marked) return;
    m_marked = std::move(marked);
    // The full range is announced because the marks are ids, not rows. With an empty list the last
    // row would be -1, an invalid index, hence the guard.
    if (!m_contacts.isEmpty()) emit dataChanged(index(0), index(int(m_contacts.size()) - 1), {MarkedRole});
}

QRect LeadContactDelegate::trailingButtonRect(const QRect& row) {
    // For a row 400 wide and 84 high at the origin, right() is 399 and the centre is at y 41, so
    // the button covers x 351 to 386 and y 23 to 58.
    return {row.right() - kPad - 36 + 4, row.center().y() - 18, 36, 36};
}

QSize LeadContactDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const {
    return {option.rect.width(), kRowHeight};
}

void LeadContactDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const {
    // The view must use LeadContactsModel itself: behind a proxy the cast gives null and the row
    // stays blank.
    const auto* model = qobject_cast<const LeadContactsModel*>(index.model());
    if (!model) return;
    const LeadContact& c = model->contacts()[index.row()];
    // The view's painter goes on to other rows, so the pen, brush and font set here are undone by
    // restore() at the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect r = option.rect;
    const bool promoted = c.isPromoted();
    if (!promoted && (option.state & QStyle::State_MouseOver)) {
        QColor hover = VelmoraThemes::color(ColorRole::onSurface);
        hover.setAlphaF(0.04f);
        painter->fillRect(r, hover);
    }
    const QRectF avatar(r.left() + kPad, r.center().y() - kAvatar / 2.0, kAvatar, kAvatar);
    QColor disc = promoted ? VelmoraThemes::color(ColorRole::success)
                           : VelmoraThemes::color(ColorRole::surfaceContainer);
    if (promoted) disc.setAlphaF(0.15f);
    painter->setPen(Qt::NoPen);
    painter->setBrush(disc);
    painter->drawEllipse(avatar);
    paintIcon(*painter, avatar.adjusted(9, 9, -9, -9), promoted ? u"person"_s : u"person_outline"_s,
              VelmoraThemes::color(promoted ? ColorRole::success : ColorRole::onSurfaceVariant));

    const QRect trailing = trailingButtonRect(r);
    const int left = r.left() + kPad + kAvatar + 16;
    const int width = std::max(0, trailing.left() - 8 - left);
    const QFont titleFont = sized(option.font, 15, 500);
    const QFont lineFont = sized(option.font, 13, 400);
    const QFont badgeFont = sized(option.font, 11, 600);
    const QFontMetrics tfm(titleFont), lfm(lineFont), bfm(badgeFont);
    const int badgeH = bfm.height() + 4;
    // Name, company line and badge line, centred as one block with gaps of 2 and 4. With heights
    // of 18, 16 and 18 the block is 58, so in a row from y 0 to 83 it starts at 41 - 29 = 12.
    const int block = tfm.height() + 2 + lfm.height() + 4 + badgeH;
    int y = r.center().y() - block / 2;
    painter->setFont(titleFont);
    painter->setPen(VelmoraThemes::color(ColorRole::onSurface));
    painter->drawText(QRect(left, y, width, tfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      tfm.elidedText(c.displayName(), Qt::ElideRight, width));
    y += tfm.height() + 2;
    painter->setFont(lineFont);
    painter->setPen(VelmoraThemes::color(ColorRole::onSurface));
    painter->drawText(QRect(left, y, width, lfm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                      lfm.elidedText(leadContactLine(c), Qt::ElideRight, width));
    y += lfm.height() + 4;

    const LeadBadge badge = leadBadge(c);
    const QColor ink = VelmoraThemes::color(badge.colour);
    QColor wash = ink;
    wash.setAlphaF(0.15f);
    // Leaves 6 pixels on both sides of the label, capped at the text column. A label 60 wide gets
    // a box of 72 and is drawn whole; in a column of 50 it is elided to 46.
    const QRect badgeBox(left, y, std::min(width, bfm.horizontalAdvance(badge.text) + 12), badgeH);
    painter->setPen(Qt::NoPen);
    painter->setBrush(wash);
    painter->drawRoundedRect(badgeBox, 5, 5);
    painter->setFont(badgeFont);
    painter->setPen(ink);
    painter->drawText(badgeBox, Qt::AlignCenter,
                      bfm.elidedText(badge.text, Qt::ElideRight, badgeBox.width() - 4));
    if (c.email && !c.email->isEmpty()) {
        const int emailLeft = badgeBox.right() + 8;
        const int emailWidth = std::max(0, left + width - emailLeft);
        const QFont emailFont = sized(option.font, 12, 400);
        const QFontMetrics efm(emailFont);
        painter->setFont(emailFont);
        painter->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
        painter->drawText(QRect(emailLeft, y, emailWidth, badgeH), Qt::AlignLeft | Qt::AlignVCenter,
                          efm.elidedText(*c.email, Qt::ElideRight, emailWidth));
    }

    // A marked contact's change is on its way or may have been done: its button shows disabled.
    const bool marked = index.data(LeadContactsModel::MarkedRole).toBool();
    QColor trailingInk = VelmoraThemes::color(marked ? ColorRole::onSurface : ColorRole::onSurfaceVariant);
    if (marked) trailingInk.setAlphaF(0.38f);
    paintIcon(*painter, QRectF(trailing.center().x() - 11, trailing.center().y() - 11, 22, 22),
              promoted ? u"delete_outline"_s : u"more_vert"_s, trailingInk);
    painter->setPen(QPen(VelmoraThemes::color(ColorRole::outlineVariant), 1));
    // bottom() is the row's last pixel line; adding 0.5 puts the stroke on its centre, so
    // antialiasing does not blur it into the next row.
    painter->drawLine(QPointF(r.left() + kPad, r.bottom() + 0.5),
                      QPointF(r.right() - kPad, r.bottom() + 0.5));
    painter->restore();
}

bool LeadContactDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                      const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::LeftButton) {
            if (index.data(LeadContactsModel::MarkedRole).toBool()) return true;
            const QRect trailing = trailingButtonRect(option.rect);
            if (trailing.contains(me->position().toPoint())) {
                const auto* view = qobject_cast<const QAbstractItemView*>(option.widget);
                // option.rect is in viewport coordinates, so the viewport maps it and the menu
                // opens at the button's lower left corner. Without a view the pointer's own
                // position is used.
                const QPoint at = view ? view->viewport()->mapToGlobal(trailing.bottomLeft())
                                       : me->globalPosition().toPoint();
                emit trailingClicked(index.row(), at);
            } else {
                emit rowClicked(index.row());
            }
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool LeadContactDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                    const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only the button has a tooltip: elsewhere the base class looks for a tooltip role, for which
    // data() returns nothing.
    if (event->type() == QEvent::ToolTip && trailingButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(
            event->globalPos(),
            index.data(LeadContactsModel::PromotedRole).toBool() ? u"Remove from staging"_s : u"More"_s,
            view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kelvanto

#include "moc_lead_contact_rows.cpp"
