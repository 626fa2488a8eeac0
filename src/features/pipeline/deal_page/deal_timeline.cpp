/*
 * Shows a deal's activities as a scrolling list of cards with a filter by type and, where editing
 * is allowed, done and delete buttons. The model keeps the full list plus the positions that pass
 * the filter, and caches each card's height and date text. The delegate asks the model for those
 * while sizing and painting, and tests clicks and tooltips against the same button rectangles it
 * paints. Clicks leave as signals that the view passes on, and the model is not changed by them
 * here. New activities or a new filter reset the model, which makes the view choose again between
 * the list and the empty message.
 */
#include "features/pipeline/deal_page/deal_timeline.h"

#include "core/format.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QAbstractItemView>
#include <QEvent>
#include <QHelpEvent>
#include <QLabel>
#include <QListView>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QStackedLayout>
#include <QTimeZone>
#include <QToolTip>

namespace kelvanto {

using namespace velmora;

namespace {

constexpr int kDealTimelinePad = 12;
constexpr int kDealTimelineIcon = 22;
constexpr int kButton = 32;
constexpr int kDealTimelineGap = 2;
constexpr int kTrailingRoom = 88;  // under the last card, so the add button never covers it

// Measuring and painting both take their fonts from here, so a height worked out in advance fits
// the text drawn later. Styles without a case of their own, bodyMedium among them, get 13 pixels.
QFont fontOf(TextStyle style) {
    QFont f;
    switch (style) {
        case TextStyle::titleSmall:
            f.setPixelSize(14);
            f.setWeight(QFont::DemiBold);
            break;
        case TextStyle::bodySmall:
            f.setPixelSize(12);
            break;
        default:
            f.setPixelSize(13);
            break;
    }
    return f;
}

QString titleOf(const DealActivity& a) {
    return a.subject && !a.subject->isEmpty() ? *a.subject : label(a.type);
}

// Wrapped height of the body, cut off at three lines. The text is measured against a very tall
// rectangle so that only the width limits it, and the painter later clips whatever lies beyond the
// returned height.
int bodyHeight(const QString& body, int width) {
    if (body.isEmpty()) return 0;
    const QFontMetrics fm(fontOf(TextStyle::bodyMedium));
    const int full =
        fm.boundingRect(QRect(0, 0, std::max(width, 40), 10000), Qt::TextWordWrap, body).height();
    return std::min(full, 3 * fm.lineSpacing());
}

// Room for both buttons is taken off even when a card shows none, so the text width, and with it
// the height, does not depend on the right to edit. A card 584 wide leaves 584 - 24 - 22 - 12 - 64
// - 8 = 454.
int textWidth(const QRect& card) {
    return card.width() - kDealTimelinePad * 2 - kDealTimelineIcon - kDealTimelinePad - 2 * kButton - 8;
}

// Adds up the same blocks, under the same conditions and with the same gaps of 2, as paint()
// draws; change the two together or text will run out of its card.
int measureCard(const DealActivity& a, int width) {
    const QFontMetrics small(fontOf(TextStyle::bodySmall));
    const QFontMetrics title(fontOf(TextStyle::titleSmall));
    int h = kDealTimelinePad + title.height();
    if (a.body && !a.body->isEmpty()) h += 2 + bodyHeight(*a.body, width);
    if (a.link && !a.link->isEmpty()) h += 2 + small.height();
    if (a.activityAt) h += 2 + small.height();
    // The minimum of 48 holds a button with 8 pixels above and below. A card with just a title 17
    // high would come to 12 + 17 + 12 = 41 and is raised to 48.
    return std::max(h + kDealTimelinePad, kButton + 16);
}

}  // namespace

// Gives an empty string for text that is not an ISO date. A time with an offset or a Z is
// converted to the local zone; one without is already read as local time and stays as written.
QString formatActivityWhen(const QString& text) {
    QDateTime t = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!t.isValid()) t = QDateTime::fromString(text.trimmed(), Qt::ISODate);
    if (!t.isValid()) return {};
    return formatDateTime(t.toLocalTime());
}

const QList<TimelineTab>& timelineTabs() {
    static const QList<TimelineTab> tabs = [] {
        // The tab without a type stands for no filter, the same meaning an empty value has in
        // setFilter().
        QList<TimelineTab> out{{std::nullopt, QStringLiteral("All")}};
        for (ActivityType t : activityUserTypes()) out.append({t, label(t) + QLatin1Char('s')});
        return out;
    }();
    return tabs;
}

// ---- Model ----

void DealTimelineModel::setActivities(const QList<DealActivity>& activities) {
    beginResetModel();
    m_all = activities;
    // One fresh entry per activity, at the same position as in m_all. Replacing the list drops
    // heights and date texts that belonged to the previous activities.
    m_measured = QList<Measured>(m_all.size());
    refilter();
    endResetModel();
}

void DealTimelineModel::setFilter(std::optional<ActivityType> type) {
    // Choosing the current tab again must not reset the model, since a reset makes the view lay
    // everything out anew.
    if (type == m_filter) return;
    beginResetModel();
    m_filter = type;
    refilter();
    endResetModel();
}

void DealTimelineModel::setCanEdit(bool canEdit) {
    if (canEdit == m_canEdit) return;
    m_canEdit = canEdit;
    // A repaint is enough because card heights do not depend on the right to edit. With no rows
    // there is no valid first or last index to report.
    if (!m_rows.isEmpty()) emit dataChanged(index(0), index(rowCount() - 1));
}

// Must run between beginResetModel() and endResetModel(), as it replaces the rows. It stores
// positions in m_all and keeps their order: for task, meeting, task and a filter on task, m_rows
// becomes 0, 2.
void DealTimelineModel::refilter() {
    m_rows.clear();
    m_rows.reserve(m_all.size());
    for (int i = 0; i < m_all.size(); ++i)
        if (!m_filter || m_all[i].type == *m_filter) m_rows.append(i);
}

int DealTimelineModel::cardHeight(int row, int textWidth) const {
    const int i = m_rows[row];
    // The cache goes by position in m_all, not by row, so heights survive a change of filter. It
    // remembers one width per activity, and another width measures the card again.
    Measured& m = m_measured[i];
    if (m.textWidth != textWidth) {
        m.height = measureCard(m_all[i], textWidth);
        m.textWidth = textWidth;
    }
    return m.height;
}

const QString& DealTimelineModel::whenText(int row) const {
    const int i = m_rows[row];
    Measured& m = m_measured[i];
    // The flag, rather than an empty text, marks the work as done, so an activity without a
    // readable date is not parsed again at each repaint.
    if (!m.whenReady) {
        m.when = m_all[i].activityAt ? formatActivityWhen(*m_all[i].activityAt) : QString();
        m.whenReady = true;
    }
    return m.when;
}

int DealTimelineModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant DealTimelineModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const DealActivity& a = m_all[m_rows[index.row()]];
    switch (role) {
        case Qt::DisplayRole:
            return titleOf(a);
        case ActivityRole:
            // Hands out the row number, not the activity itself; the delegate reads the activity
            // from the model.
            return QVariant::fromValue(index.row());
        case CanEditRole:
            return m_canEdit;
        default:
            return {};
    }
}

// ---- Delegate ----

bool DealTimelineDelegate::hasDoneButton(const DealActivity& a, bool canEdit) {
    // Painting, clicks and tooltips all ask this and hasDeleteButton(), so a button that is not
    // drawn cannot be pressed.
    return canEdit && (a.type == ActivityType::task || a.type == ActivityType::meeting);
}

bool DealTimelineDelegate::hasDeleteButton(const DealActivity& a, bool canEdit) {
    return canEdit && a.type != ActivityType::stageChange;
}

QRect DealTimelineDelegate::deleteRect(const QRect& card) {
    // Placed from the card's top and right edges only. For a card from x = 8 to 591 the delete
    // button starts at 551 and the done button at 519, clear of the text, which ends at 508.
    return QRect(card.right() - kDealTimelinePad - kButton + 4, card.top() + 8, kButton, kButton);
}

QRect DealTimelineDelegate::doneRect(const QRect& card) {
    return deleteRect(card).translated(-kButton, 0);
}

namespace {
// Copies the activity into the caller's holder and points there, so the pointer stays good even if
// a slot run by the delegate's signal resets the model. Gives null when the index does not come
// directly from a DealTimelineModel.
const DealActivity* activityOf(const QModelIndex& index, DealActivity& holder) {
    const auto* model = qobject_cast<const DealTimelineModel*>(index.model());
    if (!model) return nullptr;
    holder = model->activityAt(index.row());
    return &holder;
}
QRect cardRect(const QRect& itemRect) {
    return itemRect.adjusted(8, 0, -8, -kDealTimelineGap);
}
}  // namespace

QSize DealTimelineDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
    const auto* model = qobject_cast<const DealTimelineModel*>(index.model());
    if (!model || !index.isValid()) return {};
    // Without a usable rectangle a row width of 600 is assumed, which gives a card of 584.
    const QRect card = cardRect(option.rect.isValid() ? option.rect : QRect(0, 0, 600, 80));
    const int h = model->cardHeight(index.row(), textWidth(card));
    const bool last = index.row() == model->rowCount() - 1;
    return QSize(card.width(), h + kDealTimelineGap + (last ? kTrailingRoom : 0));
}

void DealTimelineDelegate::paint(QPainter* p, const QStyleOptionViewItem& option,
                                 const QModelIndex& index) const {
    const auto* model = qobject_cast<const DealTimelineModel*>(index.model());
    if (!model || !index.isValid()) return;
    const DealActivity* a = &model->activityRef(index.row());
    const bool canEdit = model->canEdit();
    const bool last = index.row() == model->rowCount() - 1;
    QRect card = cardRect(option.rect);
    // sizeHint() added this room to the last row, so it is taken off again to draw the card at its
    // measured height.
    if (last) card.setBottom(card.bottom() - kTrailingRoom);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    QPainterPath path;
    // The half pixel inset puts the one pixel outline on pixel centres, which keeps it sharp under
    // antialiasing.
    path.addRoundedRect(QRectF(card).adjusted(0.5, 0.5, -0.5, -0.5), 10, 10);
    p->fillPath(path, VelmoraThemes::color(ColorRole::surfaceContainerLow));
    p->setPen(VelmoraThemes::color(ColorRole::outlineVariant));
    p->drawPath(path);

    const bool stage = a->type == ActivityType::stageChange;
    const QIcon typeIcon = icon(iconName(a->type), stage ? ColorRole::onSurfaceVariant : ColorRole::primary);
    typeIcon.paint(p, QRect(card.left() + kDealTimelinePad, card.top() + kDealTimelinePad, kDealTimelineIcon,
                            kDealTimelineIcon));

    const int x = card.left() + kDealTimelinePad + kDealTimelineIcon + kDealTimelinePad;
    const int w = textWidth(card);
    int y = card.top() + kDealTimelinePad;
    const QFont title = fontOf(TextStyle::titleSmall);
    const QFont body = fontOf(TextStyle::bodyMedium);
    const QFont small = fontOf(TextStyle::bodySmall);
    p->setFont(title);
    p->setPen(VelmoraThemes::color(ColorRole::onSurface));
    const QFontMetrics tm(title);
    p->drawText(QRect(x, y, w, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                tm.elidedText(titleOf(*a), Qt::ElideRight, w));
    y += tm.height() + 2;
    if (a->body && !a->body->isEmpty()) {
        const int h = bodyHeight(*a->body, w);
        p->setFont(body);
        p->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
        p->drawText(QRect(x, y, w, h), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap, *a->body);
        y += h + 2;
    }
    const QFontMetrics sm(small);
    p->setFont(small);
    if (a->link && !a->link->isEmpty()) {
        p->setPen(VelmoraThemes::color(ColorRole::primary));
        p->drawText(QRect(x, y, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    sm.elidedText(*a->link, Qt::ElideRight, w));
        y += sm.height() + 2;
    }
    if (a->activityAt) {
        p->setPen(VelmoraThemes::color(ColorRole::onSurfaceVariant));
        p->drawText(QRect(x, y, w, sm.height()), Qt::AlignLeft | Qt::AlignVCenter,
                    model->whenText(index.row()));
    }
    const auto drawButton = [&](const QRect& r, const QString& name, ColorRole role) {
        // The icon fills 20 of the button's 32 pixels; the whole square still takes the click.
        icon(name, role).paint(p, r.adjusted(6, 6, -6, -6));
    };
    if (hasDoneButton(*a, canEdit))
        drawButton(doneRect(card),
                   a->done ? QStringLiteral("check_circle") : QStringLiteral("radio_button_unchecked"),
                   a->done ? ColorRole::success : ColorRole::onSurfaceVariant);
    if (hasDeleteButton(*a, canEdit))
        drawButton(deleteRect(card), QStringLiteral("delete_outline"), ColorRole::onSurfaceVariant);
    p->restore();
}

bool DealTimelineDelegate::editorEvent(QEvent* event, QAbstractItemModel*, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) {
    if (event->type() != QEvent::MouseButtonRelease) return false;
    auto* me = static_cast<QMouseEvent*>(event);
    if (me->button() != Qt::LeftButton) return false;
    DealActivity holder;
    const DealActivity* a = activityOf(index, holder);
    if (!a) return false;
    const bool canEdit = index.data(DealTimelineModel::CanEditRole).toBool();
    // The last row's rectangle still includes the trailing room here, which does no harm because
    // the buttons are placed from the top and right.
    const QRect card = cardRect(option.rect);
    const QPoint at = me->position().toPoint();
    if (hasDoneButton(*a, canEdit) && doneRect(card).contains(at)) {
        emit toggleDoneClicked(*a);
        return true;
    }
    if (hasDeleteButton(*a, canEdit) && deleteRect(card).contains(at)) {
        emit deleteClicked(*a);
        return true;
    }
    return false;
}

bool DealTimelineDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                     const QStyleOptionViewItem& option, const QModelIndex& index) {
    DealActivity holder;
    const DealActivity* a = activityOf(index, holder);
    if (a && event) {
        const bool canEdit = index.data(DealTimelineModel::CanEditRole).toBool();
        const QRect card = cardRect(option.rect);
        QString tip;
        if (hasDoneButton(*a, canEdit) && doneRect(card).contains(event->pos()))
            tip = a->done ? QStringLiteral("Mark not done") : QStringLiteral("Mark done");
        else if (hasDeleteButton(*a, canEdit) && deleteRect(card).contains(event->pos()))
            tip = QStringLiteral("Delete");
        if (!tip.isEmpty()) {
            QToolTip::showText(event->globalPos(), tip, view);
            return true;
        }
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

// ---- View ----

DealTimelineView::DealTimelineView(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("dealTimeline"));
    auto* stack = new QStackedLayout(this);
    m_model = new DealTimelineModel(this);
    m_delegate = new DealTimelineDelegate(this);
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("timelineList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Card heights depend on the width, so a resize has to lay the rows out again.
    m_list->setResizeMode(QListView::Adjust);
    // A long imported history is laid out a batch at a time: the first cards are drawn at once and
    // the rest are measured in the following turns of the event loop.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(64);
    m_list->setSpacing(0);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setMouseTracking(true);
    m_empty = makeLabel(QStringLiteral("Nothing here yet."), TextStyle::bodyMedium, "onSurfaceVariant", this);
    m_empty->setObjectName(QStringLiteral("timelineEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    stack->addWidget(m_list);
    stack->addWidget(m_empty);
    connect(m_delegate, &DealTimelineDelegate::toggleDoneClicked, this,
            &DealTimelineView::toggleDoneRequested);
    connect(m_delegate, &DealTimelineDelegate::deleteClicked, this, &DealTimelineView::deleteRequested);
    // Both setActivities() and setFilter() end in a reset, so this one signal covers the changes
    // to the number of rows.
    connect(m_model, &QAbstractItemModel::modelReset, this, &DealTimelineView::refresh);
    refresh();
}

bool DealTimelineView::showsEmpty() const {
    // Counts the rows left after filtering, so a tab without matches shows the message even when
    // the deal has other activities.
    return m_model->rowCount() == 0;
}

void DealTimelineView::refresh() {
    // The cast is unchecked and relies on the constructor having installed a QStackedLayout.
    static_cast<QStackedLayout*>(layout())->setCurrentWidget(showsEmpty() ? static_cast<QWidget*>(m_empty)
                                                                          : m_list);
}

}  // namespace kelvanto

#include "moc_deal_timeline.cpp"
