/*
 * Shows activities as a sectioned list and turns clicks on it into open or complete requests. The
 * view hands rows and the current time to its model, which sorts them into sections and flattens
 * these into title rows and tile rows. The delegate asks the model for roles and paints each row
 * by hand, with no child widgets in the list. Painting, tooltips and clicks share the delegate's
 * card and circle geometry, so what is drawn and what reacts stay aligned. New data resets the
 * model, which ends the life of any activity pointer taken from it before.
 */
#include "features/pipeline/activities/activity_agenda_view.h"

#include "core/widgets/outcome_chip.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_themes.h"

#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <optional>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {

// Asked for at each paint rather than stored, so no colour is held between repaints.
QColor role(ColorRole r) {
    return VelmoraThemes::color(r);
}

// Takes the font by value, so the caller's base font stays as it was and can be derived from
// again.
QFont agendaFont(QFont f, int px, QFont::Weight weight = QFont::Normal) {
    f.setPixelSize(px);
    f.setWeight(weight);
    return f;
}

}  // namespace

// ---- Model ----

ActivityAgendaModel::ActivityAgendaModel(QObject* parent) : QAbstractListModel(parent) {}

// Rebuilds everything under one model reset. Rows refer to activities by index into m_activities,
// so both lists have to be replaced together.
void ActivityAgendaModel::setActivities(const QList<AgendaActivity>& rows, const QDateTime& now) {
    beginResetModel();
    m_activities = rows;
    m_rows.clear();
    // The numeric value of AgendaGroup is the index here, so its order is also the order of the
    // sections. A fifth group would need a larger array.
    std::array<QList<int>, 4> groups;
    for (int i = 0; i < int(rows.size()); ++i) groups[size_t(agendaGroupOf(rows[i], now))].append(i);
    // A section reads as a timetable: earliest first, whatever order the reply came in; entries
    // due at the same time keep that order, and undated ones close "Later".
    QList<std::optional<QDateTime>> due;
    // Runs parallel to rows: due[i] belongs to rows[i]. Each time is thus parsed once, not at
    // every comparison of the sort.
    due.reserve(rows.size());
    for (const AgendaActivity& row : rows) due.append(readDueTime(row.activity.dueAt));
    // Dated entries come before undated ones, and two undated ones count as equal, which keeps
    // this a valid ordering for the sort. With none, 10:00 and 09:00 at indexes 0, 1 and 2, the
    // result is 2, 1, 0.
    const auto earlier = [&due](int a, int b) {
        if (!due[a] || !due[b]) return due[a].has_value() && !due[b].has_value();
        return *due[a] < *due[b];
    };
    // Two overdue activities and one for later give five rows: a title with count 2, two tiles, a
    // title with count 1, one tile. An empty group adds no title.
    for (size_t g = 0; g < groups.size(); ++g) {
        if (groups[g].isEmpty()) continue;
        std::stable_sort(groups[g].begin(), groups[g].end(), earlier);
        m_rows.append({true, AgendaGroup(g), int(groups[g].size()), -1});
        for (int i : groups[g]) m_rows.append({false, AgendaGroup(g), 0, i});
    }
    endResetModel();
}

// A flat list: a valid parent has no children, as Qt expects of list models.
int ActivityAgendaModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

// The header test has to come before the lookup, as a title row's activity index is -1. The
// pointer leads into m_activities, so it holds only until the next setActivities().
const AgendaActivity* ActivityAgendaModel::activityAt(int row) const {
    if (row < 0 || row >= m_rows.size() || m_rows[row].header) return nullptr;
    return &m_activities[m_rows[row].activity];
}

QStringList ActivityAgendaModel::sectionTitles() const {
    QStringList out;
    for (const Row& r : m_rows)
        if (r.header) out.append(label(r.group));
    return out;
}

// Answers in two steps: first the roles that title rows and tiles share, then those that need an
// activity.
QVariant ActivityAgendaModel::data(const QModelIndex& index, int r) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const Row& row = m_rows[index.row()];
    switch (r) {
        case HeaderRole:
            return row.header;
        case GroupRole:
            return int(row.group);
        case CountRole:
            return row.count;
        default:
            break;
    }
    // Title rows have to leave here, since the next line would index m_activities with -1.
    if (row.header) return r == Qt::DisplayRole ? QVariant(label(row.group)) : QVariant();
    const AgendaActivity& a = m_activities[row.activity];
    switch (r) {
        case Qt::DisplayRole:
            return activityTitle(a);
        // Joining only the parts present avoids a stray separator when the deal title or the
        // company is missing.
        case SubtitleRole: {
            QStringList parts;
            if (!a.dealTitle.isEmpty()) parts << a.dealTitle;
            if (a.companyName && !a.companyName->isEmpty()) parts << *a.companyName;
            return parts.join(QStringLiteral(" · "));
        }
        case DueTextRole: {
            const std::optional<QDateTime> due = readDueTime(a.activity.dueAt);
            return due ? formatDueShort(*due) : QString();
        }
        // Goes by the stored status, not by comparing the due time with the clock. A won or lost
        // deal silences the alert.
        case DueAlertRole:
            return a.activity.status == ActivityStatus::overdue && !a.dealClosed();
        case ClosedRole:
            return a.dealClosed();
        case DealStatusRole:
            return a.dealStatus.value_or(QString());
        case TypeIconRole:
            return iconName(a.activity.type);
        case Qt::AccessibleTextRole:
            return activityTitle(a);
        default:
            return {};
    }
}

// ---- Delegate ----

ActivityAgendaDelegate::ActivityAgendaDelegate(QObject* parent) : QStyledItemDelegate(parent) {}
// Defined here because the header only forward-declares OutcomeChip, and destroying the unique_ptr
// needs the complete type.
ActivityAgendaDelegate::~ActivityAgendaDelegate() = default;

QSize ActivityAgendaDelegate::sizeHint(const QStyleOptionViewItem&, const QModelIndex& index) const {
    return {200, index.data(ActivityAgendaModel::HeaderRole).toBool() ? kHeaderHeight : kTileHeight};
}

// Leaves 12 px at the sides and 3 px above and below, so neighbouring cards stand 6 px apart.
// Clicks are tested against this rectangle too.
QRect ActivityAgendaDelegate::cardRect(const QRect& row) {
    return row.adjusted(12, 3, -12, -3);
}

// A 300 by 80 row at the origin has its card at (12, 3), sized 276 by 74, and its circle at (22,
// 23), sized 32 by 32. The icon is painted 4 px inside this, so the clickable area is larger than
// the visible ring.
QRect ActivityAgendaDelegate::circleRect(const QRect& row) {
    const QRect card = cardRect(row);
    return QRect(card.left() + 10, card.center().y() - 16, 32, 32);
}

// The painter is shared by the rows, so save and restore keep one tile's font, pen and opacity
// from leaking into the next.
void ActivityAgendaDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                   const QModelIndex& index) const {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    if (index.data(ActivityAgendaModel::HeaderRole).toBool())
        paintHeader(p, option.rect, index);
    else
        paintTile(p, option.rect, index, option.state.testFlag(QStyle::State_MouseOver));
    p->restore();
}

void ActivityAgendaDelegate::paintHeader(QPainter* p, const QRect& r, const QModelIndex& index) const {
    const auto group = AgendaGroup(index.data(ActivityAgendaModel::GroupRole).toInt());
    const QString title = index.data(Qt::DisplayRole).toString();
    const QFont base = p->font();
    const QFont bold = agendaFont(base, 15, QFont::Bold);
    // The larger top inset pushes the title down, nearer to the tiles it introduces.
    const QRect text = r.adjusted(16, 14, -16, -2);
    p->setFont(bold);
    p->setPen(role(group == AgendaGroup::overdue ? ColorRole::error : ColorRole::primary));
    p->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, title);
    // Measured in the bold font the title was drawn with, so that the count starts 8 px after its
    // end.
    const int w = QFontMetrics(bold).horizontalAdvance(title);
    p->setFont(agendaFont(base, 13));
    p->setPen(role(ColorRole::onSurfaceVariant));
    p->drawText(text.adjusted(w + 8, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                QString::number(index.data(ActivityAgendaModel::CountRole).toInt()));
}

void ActivityAgendaDelegate::paintTile(QPainter* p, const QRect& r, const QModelIndex& index,
                                       bool hovered) const {
    const bool closed = index.data(ActivityAgendaModel::ClosedRole).toBool();
    const bool alert = index.data(ActivityAgendaModel::DueAlertRole).toBool();
    // The cast yields null if the index comes from another model, such as a proxy; the circle then
    // falls back to the primary colour.
    const auto* model = qobject_cast<const ActivityAgendaModel*>(index.model());
    const AgendaActivity* a = model ? model->activityAt(index.row()) : nullptr;
    const bool overdueStatus = a && a->activity.status == ActivityStatus::overdue;
    // Fades all that is drawn from here on, the chip included; paint() restores the painter
    // afterwards.
    if (closed) p->setOpacity(0.55);

    const QRect card = cardRect(r);
    const auto& theme = VelmoraThemes::current();
    // The half-pixel inset of the rectangle below centres the 1 px outline on whole pixels, which
    // keeps it sharp under antialiasing.
    p->setPen(QPen(theme.cardBorder.isValid() ? theme.cardBorder : role(ColorRole::outlineVariant), 1));
    p->setBrush(role(hovered ? ColorRole::surfaceContainerHigh : ColorRole::surfaceContainerLow));
    p->drawRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);

    const QRect circle = circleRect(r);
    velmora::paintIcon(*p, QRectF(circle).adjusted(4, 4, -4, -4), QStringLiteral("radio_button_unchecked"),
                       role(overdueStatus ? ColorRole::error : ColorRole::primary));

    const QRect chevron(card.right() - 32, card.center().y() - 10, 20, 20);
    velmora::paintIcon(*p, chevron, QStringLiteral("chevron_right"), role(ColorRole::onSurfaceVariant));

    // The text gets what lies between circle and chevron. In a 300 px wide row that is from 61 to
    // 247, so 186 px, and longer titles are elided.
    const int left = circle.right() + 8;
    const int right = chevron.left() - 8;
    const QFont base = p->font();
    const QFont titleFont = agendaFont(base, 15, QFont::DemiBold);
    const QFont small = agendaFont(base, 12);
    QFontMetrics tm(titleFont), sm(small);
    int y = card.top() + 10;
    p->setFont(titleFont);
    p->setPen(role(ColorRole::onSurface));
    p->drawText(QRect(left, y, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, right - left));
    y += tm.height() + 2;
    p->setFont(small);
    p->setPen(role(ColorRole::onSurfaceVariant));
    p->drawText(QRect(left, y, right - left, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                sm.elidedText(index.data(ActivityAgendaModel::SubtitleRole).toString(), Qt::ElideRight,
                              right - left));
    y += sm.height() + 3;
    // At least 16 px, so the 14 px icon fits even beside a smaller font; icon, due text and chip
    // are all centred on this height.
    const int lineH = std::max(16, sm.height());
    velmora::paintIcon(*p, QRectF(left, y + (lineH - 14) / 2.0, 14, 14),
                       index.data(ActivityAgendaModel::TypeIconRole).toString(),
                       role(ColorRole::onSurfaceVariant));
    // Moves right as parts are drawn: 14 px of icon and a 4 px gap, then the due text if there is
    // one. Without it the chip follows the icon directly.
    int x = left + 18;
    const QString due = index.data(ActivityAgendaModel::DueTextRole).toString();
    if (!due.isEmpty()) {
        const QFont dueFont = agendaFont(base, 12, alert ? QFont::Bold : QFont::Normal);
        p->setFont(dueFont);
        p->setPen(role(alert ? ColorRole::error : ColorRole::onSurfaceVariant));
        const int w = QFontMetrics(dueFont).horizontalAdvance(due);
        p->drawText(QRect(x, y, w + 2, lineH), Qt::AlignLeft | Qt::AlignVCenter, due);
        x += w + 8;
    }
    if (closed) {
        const QString status = index.data(ActivityAgendaModel::DealStatusRole).toString();
        // One chip widget serves all tiles and is rebuilt only when the status differs from the
        // one painted last. It is never shown, just rendered into the list.
        if (!m_chip || m_chipStatus != status) {
            m_chip = std::make_unique<OutcomeChip>(status, std::nullopt, true);
            m_chipStatus = status;
        }
        // No layout manages the chip, so it has to be sized by hand before its height is used for
        // centring.
        m_chip->resize(m_chip->sizeHint());
        p->save();
        p->translate(x, y + (lineH - m_chip->height()) / 2);
        // Without the window background flag the card's own fill stays visible around the chip.
        m_chip->render(p, QPoint(), QRegion(), QWidget::DrawChildren);
        p->restore();
    }
}

bool ActivityAgendaDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                       const QStyleOptionViewItem& option, const QModelIndex& index) {
    // Only the circle has this tooltip; title rows and the rest of a tile go to the base class.
    if (event->type() == QEvent::ToolTip && !index.data(ActivityAgendaModel::HeaderRole).toBool() &&
        circleRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), QStringLiteral("Mark done"), view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- View ----

ActivityAgendaView::ActivityAgendaView(QWidget* parent)
    : QListView(parent), m_model(new ActivityAgendaModel(this)) {
    setObjectName(QStringLiteral("agendaView"));
    setModel(m_model);
    setItemDelegate(new ActivityAgendaDelegate(this));
    // Title rows are 40 px high and tiles 80, so the view must not assume one size for all.
    setUniformItemSizes(false);
    setMouseTracking(true);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setViewportMargins(0, 0, 0, 24);
    // Together with the transparent style sheet this lets the surface behind the list show
    // through.
    viewport()->setAutoFillBackground(false);
    setStyleSheet(QStringLiteral("QListView { background: transparent; }"));
}

void ActivityAgendaView::setActivities(const QList<AgendaActivity>& rows, const QDateTime& now) {
    m_model->setActivities(rows, now);
}

// Taken from the scrolled position of the row, so the result changes as the list scrolls.
QRect ActivityAgendaView::circleRectOf(int row) const {
    if (!m_model->activityAt(row)) return {};
    return ActivityAgendaDelegate::circleRect(visualRect(m_model->index(row)));
}

// Title rows and the margins around a card do nothing. The circle is tested first within the card,
// since it lies inside the area that opens the activity.
void ActivityAgendaView::mouseReleaseEvent(QMouseEvent* event) {
    QListView::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    const AgendaActivity* a = index.isValid() ? m_model->activityAt(index.row()) : nullptr;
    if (!a) return;
    const QRect row = visualRect(index);
    if (!ActivityAgendaDelegate::cardRect(row).contains(pos)) return;
    const AgendaActivity copy = *a;  // the model may be reset by what follows
    if (ActivityAgendaDelegate::circleRect(row).contains(pos))
        emit completeRequested(copy);
    else
        emit openRequested(copy);
}

}  // namespace kelvanto

#include "moc_activity_agenda_view.cpp"
