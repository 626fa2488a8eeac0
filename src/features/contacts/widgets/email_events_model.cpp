/*
 * Presents a person's e-mail events as list rows. The model turns each event into roles: a label,
 * an icon name, an opacity, and two parallel lists holding the detail lines and their kinds. The
 * delegate measures, paints and answers tooltips from those roles alone, so sizeHint and paint
 * must agree on the line count and the pixel constants. Painting and hit-testing share robotRect,
 * which keeps the tooltip on the mark.
 */
#include "features/contacts/widgets/email_events_model.h"

#include "core/key_labels.h"
#include "features/contacts/contact_page_parts.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// Row geometry in pixels. The gap of 12 between icon and text is not among these constants: it is
// written out in both robotRect and paint and must stay equal there.
constexpr int kPad = 8;
constexpr int kIcon = 22;
constexpr int kTitleHeight = 20;
constexpr int kLineHeight = 16;
constexpr int kRobot = 14;

// paint draws the title with this font and robotRect measures with it; a different size in either
// would put the mark over the title or away from its end.
QFont titleFont(const QStyleOptionViewItem& option) {
    QFont f = option.font;
    f.setPixelSize(14);
    return f;
}
QFont lineFont(const QStyleOptionViewItem& option) {
    QFont f = option.font;
    f.setPixelSize(12);
    return f;
}

}  // namespace

const QString EmailEventsModel::machineTip = u"Looks automated (security scanner), not a person"_s;

QString eventIconName(const QString& t) {
    if (t == u"open"_s) return u"drafts"_s;
    if (t == u"click"_s) return u"ads_click"_s;
    if (t == u"bounce"_s) return u"error"_s;
    if (t == u"delivered"_s) return u"mark_email_read"_s;
    if (t == u"processed"_s) return u"outgoing_mail"_s;
    if (t == u"unsubscribe"_s || t == u"group_unsubscribe"_s) return u"unsubscribe"_s;
    if (t == u"spamreport"_s || t == u"spam_report"_s) return u"report"_s;
    if (t == u"dropped"_s || t == u"deferred"_s || t == u"blocked"_s) return u"block"_s;
    return u"mail"_s;
}

EmailEventsModel::EmailEventsModel(QList<PersonEvent> events, QObject* parent)
    : QAbstractListModel(parent), m_events(std::move(events)) {}

int EmailEventsModel::rowCount(const QModelIndex& parent) const {
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_events.size());
}

QVariant EmailEventsModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= m_events.size()) return {};
    const PersonEvent& e = m_events.at(index.row());
    switch (role) {
        case Qt::DisplayRole:
            return emailEventLabel(e.eventType);
        case IconNameRole:
            return eventIconName(e.eventType);
        case MachineRole:
            return e.isMachine;
        case OpacityRole:
            return e.isMachine ? 0.55 : 1.0;
        case LinesRole:
        // One pass builds both lists, so entry i of the kinds describes entry i of the lines.
        // paint indexes one by the position in the other and would read past the end if they
        // differed in length.
        case LineKindsRole: {
            QStringList lines, kinds;
            // An empty text counts as missing, so it takes no line and adds no height.
            const auto add = [&](const std::optional<QString>& v, const QString& kind) {
                if (!v || v->isEmpty()) return;
                lines << *v;
                kinds << kind;
            };
            add(e.campaign, u"campaign"_s);
            add(e.reason, u"reason"_s);
            add(e.url, u"url"_s);
            // Added without that test, so a row has at least one line. An event with a campaign
            // and a url but no reason gives campaign, url, time.
            lines << formatContactDate(e.eventAt, true);
            kinds << u"time"_s;
            return role == LinesRole ? lines : kinds;
        }
        default:
            return {};
    }
}

// Padding, title and one fixed height for each line: campaign and time make 8 * 2 + 20 + 2 * 16 =
// 68 pixels, the time alone 52.
QSize EmailEventDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const int lines = int(index.data(EmailEventsModel::LinesRole).toStringList().size());
    return QSize(option.rect.width(), kPad * 2 + kTitleHeight + lines * kLineHeight);
}

// Puts the mark 6 pixels after the title and centres it on the title line. For a row at 0,0 with a
// title 40 wide, the text starts at 16 + 22 + 12 = 50, so the mark sits at x 96 and y 8 + (20 -
// 14) / 2 = 11.
QRect EmailEventDelegate::robotRect(const QStyleOptionViewItem& option, const QModelIndex& index) {
    const QFontMetrics fm(titleFont(option));
    const int textLeft = option.rect.left() + kPad * 2 + kIcon + 12;
    const int titleWidth = fm.horizontalAdvance(index.data().toString());
    return QRect(textLeft + titleWidth + 6, option.rect.top() + kPad + (kTitleHeight - kRobot) / 2, kRobot,
                 kRobot);
}

void EmailEventDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                               const QModelIndex& index) const {
    const velmora::VelmoraColorScheme& s = velmora::VelmoraThemes::current().scheme;
    // Opacity, font and pen are changed below; the painter is shared with the other rows, so
    // restore() must be reached at the end.
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->setOpacity(index.data(EmailEventsModel::OpacityRole).toDouble());
    const QRect r = option.rect;
    const QRectF iconRect(r.left() + kPad * 2, r.top() + kPad, kIcon, kIcon);
    velmora::paintIcon(*p, iconRect, index.data(EmailEventsModel::IconNameRole).toString(),
                       s.onSurfaceVariant);

    const int textLeft = r.left() + kPad * 2 + kIcon + 12;
    // Leaves the same double padding on the right as on the left. QRect::right() is left + width -
    // 1, so a row 400 wide at 0 gives 399 - 16 - 50 = 333.
    const int textWidth = r.right() - kPad * 2 - textLeft;
    p->setFont(titleFont(option));
    p->setPen(s.onSurface);
    const QString title = index.data().toString();
    p->drawText(QRect(textLeft, r.top() + kPad, textWidth, kTitleHeight), Qt::AlignLeft | Qt::AlignVCenter,
                title);
    if (index.data(EmailEventsModel::MachineRole).toBool())
        velmora::paintIcon(*p, robotRect(option, index), u"smart_toy"_s, s.onSurfaceVariant);

    p->setFont(lineFont(option));
    const QFontMetrics fm(p->font());
    const QStringList lines = index.data(EmailEventsModel::LinesRole).toStringList();
    const QStringList kinds = index.data(EmailEventsModel::LineKindsRole).toStringList();
    int y = r.top() + kPad + kTitleHeight;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QString& kind = kinds.at(i);
        // A reason stands out in the error colour and a url in the primary one; campaign and time
        // stay muted.
        p->setPen(kind == u"reason"_s ? s.error : kind == u"url"_s ? s.primary : s.onSurfaceVariant);
        p->drawText(QRect(textLeft, y, textWidth, kLineHeight), Qt::AlignLeft | Qt::AlignVCenter,
                    fm.elidedText(lines.at(i), Qt::ElideRight, textWidth));
        y += kLineHeight;
    }
    p->restore();
}

bool EmailEventDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                   const QStyleOptionViewItem& option, const QModelIndex& index) {
    // The mark is painted and not a widget, so its tooltip is found by testing the pointer against
    // the rectangle paint used.
    if (event->type() == QEvent::ToolTip && index.data(EmailEventsModel::MachineRole).toBool() &&
        robotRect(option, index).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), EmailEventsModel::machineTip, view);
        return true;
    }
    // Hides the mark's tip when the pointer has moved on to another part of the row, before the
    // base class gives its own answer.
    QToolTip::hideText();
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

}  // namespace kelvanto

#include "moc_email_events_model.cpp"
