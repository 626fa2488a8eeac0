/*
 * Shows activities in a sortable table and turns clicks on its cells into requests. The model
 * keeps the rows as they were given beside a sorted copy, and rebuilds that copy whenever new rows
 * arrive or the sort changes. The widget stacks the table with a message for an empty list, passes
 * header clicks to the model and sends cell clicks through activate. It changes no activity
 * itself: it emits a signal, and new rows come back through setActivities.
 */
#include "features/pipeline/activities/activity_table.h"

#include "velmora_design/fixed_colors.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QHeaderView>
#include <QLabel>
#include <QStackedLayout>
#include <QTableView>

namespace kelvanto {

using velmora::ColorRole;
using velmora::VelmoraThemes;

namespace {

const QString kDash = QStringLiteral("—");

// Folds a missing and an empty text into one, so callers need a single isEmpty test.
QString textOr(const std::optional<QString>& text) {
    return text && !text->isEmpty() ? *text : QString();
}

}  // namespace

// ---- Model ----

ActivityTableModel::ActivityTableModel(std::function<QDateTime()> now, QObject* parent)
    : QAbstractTableModel(parent), m_now(std::move(now)) {
    // Calling an empty std::function throws, so the system clock fills in when no clock is given.
    if (!m_now) m_now = [] { return QDateTime::currentDateTime(); };
}

void ActivityTableModel::setActivities(const QList<AgendaActivity>& rows) {
    // The given order is kept because every sort starts from it: rows that tie follow this order
    // and not that of the previous sort.
    m_given = rows;
    resort();
}

void ActivityTableModel::resort() {
    // m_rows may only change between these two calls, so that the view drops its indexes into the
    // old order. sortChanged follows on new rows too, not just on a new key.
    beginResetModel();
    m_rows = sortActivities(m_given, m_key, m_ascending);
    endResetModel();
    emit sortChanged();
}

std::optional<ActivitySortKey> ActivityTableModel::keyOf(int column) {
    switch (column) {
        case type:
            return ActivitySortKey::type;
        case subject:
            return ActivitySortKey::subject;
        case about:
            return ActivitySortKey::about;
        case outcome:
            return ActivitySortKey::outcome;
        case contact:
            return ActivitySortKey::contact;
        case due:
            return ActivitySortKey::due;
        case assignee:
            return ActivitySortKey::assignee;
        default:
            // "Done" ends up here: it has no sort key, so a click on its header sorts nothing.
            return std::nullopt;
    }
}

// Starting from another key, sorting on due gives ascending, on due again descending, and then on
// subject ascending.
void ActivityTableModel::sortOn(ActivitySortKey key) {
    if (key == m_key) {
        m_ascending = !m_ascending;
    } else {
        m_key = key;
        m_ascending = true;
    }
    resort();
}

int ActivityTableModel::rowCount(const QModelIndex& parent) const {
    // The table is flat: a valid parent is a cell, and cells have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}
int ActivityTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumnCount;
}

QVariant ActivityTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    // One name per column, in column order; a new column needs its name here and its width in
    // ActivityTable. The range check below runs before the array is read.
    static const char* const names[] = {"Done",    "Type",    "Subject", "Deal / company",
                                        "Outcome", "Contact", "Due",     "Assigned to"};
    return section >= 0 && section < kColumnCount ? QString::fromUtf8(names[section]) : QVariant();
}

QVariant ActivityTableModel::data(const QModelIndex& index, int role) const {
    // Turns away invalid indexes and those of another model before the row is used to read m_rows.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid)) return {};
    const AgendaActivity& a = m_rows[index.row()];
    const int col = index.column();
    // The view asks for many roles of every cell it paints, so the due text is parsed for the due
    // column alone.
    const std::optional<QDateTime> dueAt = col == due ? readDueTime(a.activity.dueAt) : std::nullopt;
    const bool pastDue = col == due && isPastDue(a, m_now());
    switch (role) {
        case Qt::DisplayRole:
            switch (col) {
                case done:
                    return {};
                case type:
                    return label(a.activity.type);
                case subject:
                    return activityTitle(a);
                case about:
                    return a.aboutLabel();
                case outcome:
                    return a.outcomeName ? *a.outcomeName : kDash;
                case contact:
                    return textOr(a.contactEmail).isEmpty() ? kDash : *a.contactEmail;
                case due:
                    // A due text that cannot be read shows the same dash as a missing one.
                    return dueAt ? formatDueShort(*dueAt) : kDash;
                case assignee:
                    return textOr(a.activity.assignedTo).isEmpty() ? kDash : *a.activity.assignedTo;
                default:
                    return {};
            }
        case Qt::DecorationRole:
            if (col == done)
                return a.activity.done
                           ? velmora::icon(QStringLiteral("check_circle"),
                                           velmora::fixedColor(velmora::FixedColor::doneGreen))
                           : velmora::icon(QStringLiteral("radio_button_unchecked"), ColorRole::primary);
            if (col == type) return velmora::icon(iconName(a.activity.type), ColorRole::onSurfaceVariant);
            return {};
        case Qt::ToolTipRole:
            // A done activity gets no hint, in line with activate, which ignores a click on it.
            if (col == done && !a.activity.done) return QStringLiteral("Mark done");
            // The cell holds only the outcome's name; its note can be read here.
            if (col == outcome) return velmora::plainToolTip(a.outcomeNote.value_or(QString()));
            // Repeats the cell's text, because long ones are cut short with an ellipsis in the
            // table.
            if (col == subject || col == about)
                return velmora::plainToolTip(data(index, Qt::DisplayRole).toString());
            return {};
        case Qt::ForegroundRole:
            if (col == due && pastDue) return VelmoraThemes::color(ColorRole::error);
            // Dashes take the outline colour. This has to come before the contact test below, or
            // an empty contact would get the primary colour like a real address.
            if ((col == outcome && !a.outcomeName) || (col == contact && textOr(a.contactEmail).isEmpty()) ||
                (col == due && !dueAt))
                return VelmoraThemes::color(ColorRole::outline);
            if (col == contact) return VelmoraThemes::color(ColorRole::primary);
            return {};
        case Qt::FontRole:
            if (col == due && pastDue) {
                QFont f;
                f.setBold(true);
                return f;
            }
            return {};
        case Qt::TextAlignmentRole:
            if (col == done) return int(Qt::AlignCenter);
            return int(Qt::AlignLeft | Qt::AlignVCenter);
        case PastDueRole:
            // True only through an index in the due column, since pastDue is not worked out for
            // the others. HasContactRole answers the same in every column.
            return pastDue;
        case HasContactRole:
            return !textOr(a.contactEmail).isEmpty();
        default:
            return {};
    }
}

// ---- Widget ----

ActivityTable::ActivityTable(std::function<QDateTime()> now, QWidget* parent)
    : QWidget(parent), m_model(new ActivityTableModel(std::move(now), this)) {
    setObjectName(QStringLiteral("activityTable"));
    m_stack = new QStackedLayout(this);
    m_empty = velmora::makeLabel(QStringLiteral("Nothing matches those filters."),
                                 velmora::TextStyle::bodySmall, "onSurfaceVariant", this);
    m_empty->setObjectName(QStringLiteral("tableEmpty"));
    m_empty->setAlignment(Qt::AlignCenter);
    m_empty->setContentsMargins(24, 24, 24, 24);
    m_stack->addWidget(m_empty);

    m_view = new QTableView(this);
    m_view->setObjectName(QStringLiteral("activityTableView"));
    // The header takes its sections from the model, so this comes before the column widths and the
    // sort arrow are set.
    m_view->setModel(m_model);
    // Cells still emit clicked without a selection, and activate depends on that.
    m_view->setSelectionMode(QAbstractItemView::NoSelection);
    // Rows act on a click alone; a focused table ringed its current cell (the first row's Type) in
    // a grey box that meant nothing.
    m_view->setFocusPolicy(Qt::NoFocus);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setWordWrap(true);
    m_view->setTextElideMode(Qt::ElideRight);
    m_view->setShowGrid(false);
    m_view->setMouseTracking(true);
    m_view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_view->verticalHeader()->hide();
    m_view->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_view->verticalHeader()->setDefaultSectionSize(44);  // room for two lines
    QHeaderView* header = m_view->horizontalHeader();
    header->setSectionsClickable(true);
    header->setSortIndicatorShown(true);
    header->setHighlightSections(false);
    header->setStretchLastSection(true);
    // In column order, one width per column; the last column also stretches over the space left.
    const int widths[] = {56, 110, 220, 180, 130, 190, 120, 130};
    for (int c = 0; c < ActivityTableModel::kColumnCount; ++c) m_view->setColumnWidth(c, widths[c]);
    connect(header, &QHeaderView::sectionClicked, this, [this](int section) {
        if (const std::optional<ActivitySortKey> key = ActivityTableModel::keyOf(section))
            m_model->sortOn(*key);
        // Runs for every section, because the header moves its arrow to whichever one is clicked.
        // After a click on "Done" the arrow has to go back to the column in use.
        syncHeader();
    });
    connect(m_view, &QTableView::clicked, this, &ActivityTable::activate);
    m_stack->addWidget(m_view);
    syncHeader();
    // Starts on the empty message until rows are given.
    setActivities({});
}

void ActivityTable::syncHeader() {
    // Only moves the arrow: sorting is not enabled on the view, so the model does the ordering.
    // "Done" has no key and therefore matches no sort key.
    for (int c = 0; c < ActivityTableModel::kColumnCount; ++c)
        if (ActivityTableModel::keyOf(c) == m_model->sortKey())
            m_view->horizontalHeader()->setSortIndicator(
                c, m_model->ascending() ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void ActivityTable::setActivities(const QList<AgendaActivity>& rows) {
    m_model->setActivities(rows);
    // The cast gives both branches one pointer type, which the conditional needs.
    m_stack->setCurrentWidget(rows.isEmpty() ? static_cast<QWidget*>(m_empty) : m_view);
}

void ActivityTable::activate(const QModelIndex& index) {
    // The row number means something only in m_model, so an index from another model is ignored.
    if (!index.isValid() || index.model() != m_model) return;
    // Taken as a copy, as a slot may call setActivities and replace the model's rows while the
    // signal is still being handled.
    const AgendaActivity row = m_model->activityAt(index.row());
    switch (index.column()) {
        case ActivityTableModel::done:
            // Completing goes one way here: a click on a done activity does not reopen it.
            if (!row.activity.done) emit completeRequested(row);
            break;
        case ActivityTableModel::subject:
        case ActivityTableModel::about:
            emit openRequested(row);
            break;
        case ActivityTableModel::contact:
            // The same test decides on the dash in this column, so a dash does nothing when
            // clicked.
            if (row.contactEmail && !row.contactEmail->isEmpty())
                emit contactRequested(*row.contactEmail, row.companyNumber);
            break;
        default:
            break;
    }
}

}  // namespace kelvanto

#include "moc_activity_table.cpp"
