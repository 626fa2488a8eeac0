/*
 * Shows activities by due date in a month grid, with the selected day's entries as tiles below it.
 * The view holds the state: the activities keyed by day, the month on show and the selected day.
 * Each change to one of these ends in render(), which passes the grid its month, marks and counts
 * and builds the day's tiles anew. The grid only paints and reports a clicked day, which comes
 * back through selectDay(). Tiles and their buttons emit requests to open or complete, and leave
 * acting on them to whoever is connected.
 */
#include "features/pipeline/activities/activity_calendar.h"

#include "core/format.h"
#include "core/widgets/outcome_chip.h"
#include "features/pipeline/activities/activity_rules.h"
#include "velmora_design/card.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvanto {

using namespace velmora;

namespace {

// Resolved on each call; tiles bake the result into their style sheet when built, while the grid
// asks again at every paint.
QColor themeColor(ColorRole r) {
    return VelmoraThemes::color(r);
}

// A day tile: the whole row opens the activity; the circle completes it.
class DayTile : public QFrame {
public:
    // A plain callback, as this local class declares no signals of its own; makeDayTile() sets it.
    std::function<void()> onOpen;

protected:
    // A release is delivered to the widget that was pressed even if the pointer has left it, so
    // the position check lets the user cancel by dragging off the tile.
    void mouseReleaseEvent(QMouseEvent* event) override {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen)
            onOpen();
    }
};

}  // namespace

// ---- Month grid ----

ActivityMonthGrid::ActivityMonthGrid(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("monthGrid"));
    // The width stretches with the page, while the height is set by setMonth() from the number of
    // weeks.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Expects the first day of the month: the cell arithmetic takes the weekday of this date as the
// month's start.
void ActivityMonthGrid::setMonth(const QDate& firstOfMonth, const QDate& selected, const QDate& today,
                                 const QHash<QDate, int>& counts) {
    m_month = firstOfMonth;
    m_selected = selected;
    m_today = today;
    m_counts = counts;
    // Months span four to six weeks, so the height has to follow each change of month, or the last
    // weeks would be cut off.
    setFixedHeight(rowCount() * kCellHeight);
    updateGeometry();
    update();
}

// Counts the blank cells before the first day plus the days, rounded up to whole weeks. 31 days
// from a Saturday (6) give (6 + 31 - 1 + 6) / 7 = 6 rows; 28 days from a Monday give 4. Zero until
// a month is set.
int ActivityMonthGrid::rowCount() const {
    if (!m_month.isValid()) return 0;
    const int w = m_month.dayOfWeek();
    const int n = m_month.daysInMonth();
    return (w + n - 1 + 6) / 7;
}

// Weeks start on Monday. In a month that begins on a Wednesday (3), row 0 column 2 gives 0 + 2 - 3
// + 2 = 1, the first, while column 0 gives -1 and so an invalid date, which callers treat as a
// blank cell.
QDate ActivityMonthGrid::dayAt(int row, int column) const {
    const int day = row * 7 + column - m_month.dayOfWeek() + 2;
    if (day < 1 || day > m_month.daysInMonth()) return {};
    return QDate(m_month.year(), m_month.month(), day);
}

// The width is the difference of two truncated edges, so neighbouring cells meet without gaps or
// overlap. At 100 px, column 0 is 14 px wide and column 3 runs from 42 to 57, 15 px.
QRect ActivityMonthGrid::cellRect(int row, int column) const {
    const double w = width() / 7.0;
    return QRect(int(column * w), row * kCellHeight, int((column + 1) * w) - int(column * w), kCellHeight);
}

// The inverse of dayAt(). With a Wednesday start, the 6th has index 6 + 3 - 2 = 7, so row 1,
// column 0. Days outside the month on show give an empty rectangle.
QRect ActivityMonthGrid::cellRectOf(const QDate& day) const {
    if (day.year() != m_month.year() || day.month() != m_month.month()) return {};
    const int index = day.day() + m_month.dayOfWeek() - 2;
    return cellRect(index / 7, index % 7);
}

QSize ActivityMonthGrid::sizeHint() const {
    return {7 * 44, rowCount() * kCellHeight};
}

// Draws each day's background first, then its number, then its dot. Selection takes precedence
// over today, so a selected today loses its outlined look.
void ActivityMonthGrid::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QFont f = font();
    f.setPixelSize(12);
    for (int r = 0; r < rowCount(); ++r) {
        for (int c = 0; c < 7; ++c) {
            const QDate day = dayAt(r, c);
            if (!day.isValid()) continue;
            const QRectF cell = QRectF(cellRect(r, c)).adjusted(2, 2, -2, -2);
            const bool selected = day == m_selected;
            const bool today = day == m_today;
            if (selected) {
                p.setPen(Qt::NoPen);
                p.setBrush(themeColor(ColorRole::primaryContainer));
                p.drawRoundedRect(cell, 8, 8);
            } else if (today) {
                QColor edge = themeColor(ColorRole::primary);
                edge.setAlphaF(0.5);
                p.setPen(QPen(edge, 1));
                p.setBrush(themeColor(ColorRole::surfaceContainerHighest));
                p.drawRoundedRect(cell.adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
            }
            // The font object is reused across cells, so bold has to be set both ways each time.
            f.setBold(selected || today);
            p.setFont(f);
            p.setPen(themeColor(selected ? ColorRole::onPrimaryContainer : ColorRole::onSurface));
            const QFontMetricsF fm(f);
            // Raised 3 px above the centre to make room for the dot, on days without one too, so
            // that the numbers of a week stay on one line.
            const QRectF number(cell.left(), cell.center().y() - fm.height() / 2 - 3, cell.width(),
                                fm.height());
            p.drawText(number, Qt::AlignCenter, QString::number(day.day()));
            if (hasDot(day)) {
                p.setPen(Qt::NoPen);
                p.setBrush(themeColor(selected ? ColorRole::onPrimaryContainer : ColorRole::primary));
                // The ellipse is placed by its centre: a 2 px gap under the number plus the radius
                // of 2.5.
                p.drawEllipse(QPointF(cell.center().x(), number.bottom() + 2 + 2.5), 2.5, 2.5);
            }
        }
    }
}

// Tests the full cells used for painting, so the 2 px inset around a day's background is clickable
// as well. Blank cells before and after the month emit nothing.
void ActivityMonthGrid::mouseReleaseEvent(QMouseEvent* event) {
    QWidget::mouseReleaseEvent(event);
    if (event->button() != Qt::LeftButton) return;
    const QPoint pos = event->position().toPoint();
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < 7; ++c)
            if (cellRect(r, c).contains(pos)) {
                const QDate day = dayAt(r, c);
                if (day.isValid()) emit daySelected(day);
                return;
            }
}

// ---- Calendar view ----

ActivityCalendarView::ActivityCalendarView(std::function<QDate()> today, QWidget* parent)
    : QWidget(parent), m_today(std::move(today)) {
    setObjectName(QStringLiteral("activityCalendar"));
    // An empty function falls back to the system date. This has to be settled before
    // resetToToday() at the end calls it.
    if (!m_today) m_today = [] { return QDate::currentDate(); };
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // Lets the page take the width of the scroll area, so the grid's seven columns stretch with
    // the window.
    scroll->setWidgetResizable(true);
    outer->addWidget(scroll);
    auto* page = new QWidget();
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(12, 8, 12, 16);
    col->setSpacing(4);

    auto* header = new QHBoxLayout();
    QToolButton* prev =
        makeIconButton(QStringLiteral("chevron_left"), QStringLiteral("Previous month"), 22, page);
    prev->setObjectName(QStringLiteral("previousMonth"));
    QToolButton* next =
        makeIconButton(QStringLiteral("chevron_right"), QStringLiteral("Next month"), 22, page);
    next->setObjectName(QStringLiteral("nextMonth"));
    m_title = makeLabel(QString(), TextStyle::titleMedium, nullptr, page);
    m_title->setObjectName(QStringLiteral("monthTitle"));
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_title->setAlignment(Qt::AlignCenter);
    header->addWidget(prev);
    header->addWidget(m_title, 1);
    header->addWidget(next);
    col->addLayout(header);
    connect(prev, &QToolButton::clicked, this, [this] { shiftMonth(-1); });
    connect(next, &QToolButton::clicked, this, [this] { shiftMonth(1); });

    auto* weekdays = new QHBoxLayout();
    // No spacing and equal stretch, so each letter stands over its grid column; the Monday start
    // matches dayAt().
    weekdays->setSpacing(0);
    for (const char* d : {"M", "T", "W", "T", "F", "S", "S"}) {
        QLabel* l = makeLabel(QString::fromLatin1(d), TextStyle::labelMedium, "onSurfaceVariant", page);
        l->setAlignment(Qt::AlignCenter);
        weekdays->addWidget(l, 1);
    }
    col->addLayout(weekdays);
    m_grid = new ActivityMonthGrid(page);
    connect(m_grid, &ActivityMonthGrid::daySelected, this, &ActivityCalendarView::selectDay);
    col->addWidget(m_grid);
    col->addSpacing(4);
    col->addWidget(makeDivider(page));
    col->addSpacing(4);
    // A container of its own, so render() can clear the day's tiles without touching the rest of
    // the page.
    m_list = new QWidget(page);
    m_list->setObjectName(QStringLiteral("dayList"));
    m_listLayout = new QVBoxLayout(m_list);
    m_listLayout->setContentsMargins(0, 0, 0, 16);
    m_listLayout->setSpacing(6);
    col->addWidget(m_list);
    col->addStretch(1);
    scroll->setWidget(page);
    // Has to come last: it renders, which uses the title, the grid and the list created above.
    resetToToday();
}

// Activities whose due time is absent or can't be read are left out, so they appear nowhere in the
// calendar. Within a day the given order is kept.
QHash<QDate, QList<AgendaActivity>> ActivityCalendarView::byDay(const QList<AgendaActivity>& rows) {
    QHash<QDate, QList<AgendaActivity>> out;
    for (const AgendaActivity& row : rows)
        if (const std::optional<QDateTime> due = readDueTime(row.activity.dueAt))
            out[due->date()].append(row);
    return out;
}

// Leaves the month and the selected day alone, so fresh data doesn't move the user elsewhere.
void ActivityCalendarView::setActivities(const QList<AgendaActivity>& rows) {
    m_byDay = byDay(rows);
    render();
}

void ActivityCalendarView::resetToToday() {
    const QDate today = m_today();
    m_month = QDate(today.year(), today.month(), 1);
    m_selected = today;
    render();
}

// The selected day stays, so the list below goes on showing it even when the grid has moved to
// another month. As m_month is the first of a month, adding months never has to clip the day: 1
// January less one month is 1 December.
void ActivityCalendarView::shiftMonth(int delta) {
    m_month = m_month.addMonths(delta);
    render();
}

void ActivityCalendarView::selectDay(const QDate& day) {
    m_selected = day;
    render();
}

QString ActivityCalendarView::monthTitle() const {
    return fullMonthName(m_month.month()) + QLatin1Char(' ') + QString::number(m_month.year());
}

// Sorts a copy, so m_byDay keeps its order; a day without entries gives an empty list. Equal
// entries stay in the order they came in.
QList<AgendaActivity> ActivityCalendarView::dayList() const {
    QList<AgendaActivity> list = m_byDay.value(m_selected);
    std::stable_sort(list.begin(), list.end(), [](const AgendaActivity& a, const AgendaActivity& b) {
        return compareActivities(ActivitySortKey::due, a, b) < 0;
    });
    return list;
}

QList<QWidget*> ActivityCalendarView::dayTiles() const {
    return m_list->findChildren<QWidget*>(QStringLiteral("dayTile"), Qt::FindDirectChildrenOnly);
}

// The one place that brings the widgets in line with the state, so whatever changes the month, the
// selection or the data has to call it.
void ActivityCalendarView::render() {
    m_title->setText(monthTitle());
    QHash<QDate, int> counts;
    for (auto it = m_byDay.cbegin(); it != m_byDay.cend(); ++it)
        counts.insert(it.key(), int(it.value().size()));
    m_grid->setMonth(m_month, m_selected, m_today(), counts);

    // takeAt() hands over the layout item but not its widget, so both are released here. The
    // widgets go by deleteLater() because a render can be set off by a click on one of these very
    // tiles, whose handler is still running; hiding them keeps old and new from showing together
    // until then.
    while (QLayoutItem* item = m_listLayout->takeAt(0)) {
        if (QWidget* w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        delete item;
    }
    const QList<AgendaActivity> list = dayList();
    if (list.isEmpty()) {
        QLabel* none = makeLabel(QStringLiteral("Nothing on ") + QString::number(m_selected.day()) +
                                     QLatin1Char(' ') + fullMonthName(m_selected.month()),
                                 TextStyle::bodyMedium, "onSurfaceVariant", m_list);
        none->setObjectName(QStringLiteral("nothingOn"));
        none->setAlignment(Qt::AlignCenter);
        m_listLayout->addWidget(none);
        return;
    }
    for (const AgendaActivity& row : list) m_listLayout->addWidget(makeDayTile(row));
}

// The row is captured by value in both handlers, since the list it comes from is gone once
// render() returns.
QWidget* ActivityCalendarView::makeDayTile(const AgendaActivity& row) {
    auto* tile = new DayTile();
    tile->setParent(m_list);
    tile->setObjectName(QStringLiteral("dayTile"));
    tile->setProperty("activityId", row.activity.activityId);
    tile->setCursor(Qt::PointingHandCursor);
    // The id selector confines background and border to the tile itself; a bare rule would be
    // inherited by the labels and buttons inside.
    tile->setStyleSheet(
        QStringLiteral("#dayTile { background: %1; border: 1px solid %2; border-radius: 10px; }")
            .arg(themeColor(ColorRole::surfaceContainerLow).name(),
                 themeColor(ColorRole::outlineVariant).name()));
    auto* line = new QHBoxLayout(tile);
    line->setContentsMargins(6, 4, 10, 4);
    // The same rule as the agenda's due alert: overdue only counts while the deal is open.
    const bool alert = row.activity.status == ActivityStatus::overdue && !row.dealClosed();
    QToolButton* done =
        makeIconButton(QStringLiteral("radio_button_unchecked"), QStringLiteral("Mark done"), 22, tile);
    done->setObjectName(QStringLiteral("markDone"));
    done->setIcon(
        icon(QStringLiteral("radio_button_unchecked"), alert ? ColorRole::error : ColorRole::primary));
    connect(done, &QToolButton::clicked, this, [this, row] { emit completeRequested(row); });
    line->addWidget(done);
    auto* text = new QVBoxLayout();
    text->setSpacing(0);
    auto* title = new ElidedLabel(activityTitle(row), tile);
    title->setObjectName(QStringLiteral("dayTileTitle"));
    text->addWidget(title);
    auto* sub = new QHBoxLayout();
    sub->setSpacing(6);
    // Just the time, as the selected day already gives the date. An activity at 09:30 on the deal
    // "Renewal" reads "09:30 · Renewal".
    QStringList parts;
    if (const std::optional<QDateTime> due = readDueTime(row.activity.dueAt))
        parts << due->toString(QStringLiteral("HH:mm"));
    if (!row.dealTitle.isEmpty()) parts << row.dealTitle;
    auto* subtitle = new ElidedLabel(parts.join(QStringLiteral(" · ")), tile);
    subtitle->setObjectName(QStringLiteral("dayTileSubtitle"));
    subtitle->setProperty("velmoraTone", QStringLiteral("onSurfaceVariant"));
    QFont small = subtitle->font();
    small.setPixelSize(12);
    subtitle->setFont(small);
    sub->addWidget(subtitle, 1);
    if (row.dealClosed())
        sub->addWidget(new OutcomeChip(row.dealStatus.value_or(QString()), std::nullopt, true, false, tile));
    text->addLayout(sub);
    line->addLayout(text, 1);
    auto* chevron = new IconLabel(QStringLiteral("chevron_right"), 20, ColorRole::onSurfaceVariant, tile);
    line->addWidget(chevron);
    tile->onOpen = [this, row] { emit openRequested(row); };
    // The effect covers the tile with its children, so text, icons and chip fade together, to the
    // same 55 % as in the agenda.
    if (row.dealClosed()) {
        auto* fade = new QGraphicsOpacityEffect(tile);
        fade->setOpacity(0.55);
        tile->setGraphicsEffect(fade);
    }
    return tile;
}

}  // namespace kelvanto

#include "moc_activity_calendar.cpp"
