/*
 * Builds the history card's widgets once, then redraws them from a controller it owns. Clicks on
 * chips, ticks, Refresh and "Show more" go to the controller; its changed signal comes back to
 * render(), which reads the state anew instead of being handed it. Opening an entry skips that
 * loop: toggleEntry() changes the model and the list directly. The list view is replaced over
 * time, while the model, the delegate and the model's record of opened rows stay, so each new list
 * is set up from them. The list never scrolls, so whatever changes its rows or their heights must
 * end in fitListHeight().
 */
#include "features/company/widgets/company_timeline_card.h"

#include "core/util/plural.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/state_view.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/company_timeline_controller.h"
#include "features/company/widgets/timeline_entry_delegate.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

// The controller and the delegate are children of the card and live as long as it does. render()
// has to come last, since it reads the labels, the filter row, the state view and the "Show more"
// row built before it.
CompanyTimelineCard::CompanyTimelineCard(QPointer<BackendCompanyRepository> repository, QString companyNumber,
                                         QWidget* parent)
    : Card(parent),
      m_controller(new CompanyTimelineController(std::move(repository), std::move(companyNumber), this)),
      m_delegate(new TimelineEntryDelegate(this)) {
    setObjectName(QStringLiteral("companyTimelineCard"));
    QVBoxLayout* column = body();
    column->setSpacing(8);

    auto* header = new QHBoxLayout();
    header->setSpacing(8);
    header->addWidget(new IconLabel(QStringLiteral("history"), 22, ColorRole::onSurfaceVariant, this));
    auto* title = makeLabel(QStringLiteral("History"), TextStyle::titleMedium, "onSurface", this);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    header->addWidget(title);
    m_count = makeLabel(QString(), TextStyle::bodySmall, "onSurfaceVariant", this);
    m_count->setObjectName(QStringLiteral("timelineCount"));
    header->addWidget(m_count);
    header->addStretch(1);
    m_refresh = makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 20, this);
    m_refresh->setObjectName(QStringLiteral("timelineRefresh"));
    connect(m_refresh, &QToolButton::clicked, this, &CompanyTimelineCard::reload);
    header->addWidget(m_refresh);
    column->addLayout(header);

    m_filters = new QWidget(this);
    m_filters->setObjectName(QStringLiteral("timelineFilters"));
    m_filterFlow = new ChipFlowLayout(m_filters);
    column->addWidget(m_filters);

    m_view = new StateView(this);
    column->addWidget(m_view);

    // The button and the spinner share one row between two equal stretches, so whichever of them
    // render() shows sits in the middle.
    m_moreRow = new QWidget(this);
    auto* moreLine = new QHBoxLayout(m_moreRow);
    moreLine->setContentsMargins(0, 0, 0, 0);
    m_more = makeButton(QString(), ButtonKind::text, {}, m_moreRow);
    m_more->setObjectName(QStringLiteral("timelineShowMore"));
    // Connected straight to the controller, which ignores the call while a load or another page is
    // on its way.
    connect(m_more, &QPushButton::clicked, m_controller, &CompanyTimelineController::loadMore);
    m_moreSpinner = new BusyIndicator(m_moreRow, 20);
    moreLine->addStretch(1);
    moreLine->addWidget(m_more);
    moreLine->addWidget(m_moreSpinner);
    moreLine->addStretch(1);
    column->addWidget(m_moreRow);

    connect(m_controller, &CompanyTimelineController::changed, this, &CompanyTimelineCard::render);
    connect(m_controller, &CompanyTimelineController::doneFailed, this,
            [this](const QString& message) { showSnack(this, message); });
    // The list has a fixed height and no scroll bar, so rows added without a new fit would be cut
    // off. fitListHeight() counts the model's rows instead of asking the view for its layout, so
    // it doesn't matter whether the view has handled the same signal yet.
    CompanyTimelineModel* model = m_controller->model();
    connect(model, &QAbstractItemModel::modelReset, this, &CompanyTimelineCard::fitListHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CompanyTimelineCard::fitListHeight);
    // The activity's id is passed on, not its row: the controller looks the row up again, and an
    // id that is no longer shown does nothing.
    connect(m_delegate, &TimelineEntryDelegate::tickClicked, this, [this](const QModelIndex& index) {
        m_controller->toggleDone(index.data(CompanyTimelineModel::ActivityIdRole).toLongLong());
    });
    connect(m_delegate, &TimelineEntryDelegate::entryClicked, this,
            [this](const QModelIndex& index) { toggleEntry(index.row()); });
    render();
}

// Both checks are needed: m_list turns null by itself when the state view deletes the list, but it
// can also still point at a list that is not the face on show.
QListView* CompanyTimelineCard::listView() const {
    return m_list && m_view->currentWidget() == m_list ? m_list.data() : nullptr;
}

// The text label is the persistent editor of an opened row. A closed row has no such widget, and
// the cast then gives null.
QLabel* CompanyTimelineCard::entryBody(int row) const {
    QListView* list = listView();
    if (!list) return nullptr;
    return qobject_cast<QLabel*>(list->indexWidget(m_controller->model()->index(row, 0)));
}

// The "Clear" button shares this layout, and the cast leaves it out. The order is that of the
// screen: types by falling count, then "Open".
QList<Chip*> CompanyTimelineCard::filterChips() const {
    QList<Chip*> chips;
    for (int i = 0; i < m_filterFlow->count(); ++i)
        if (auto* chip = qobject_cast<Chip*>(m_filterFlow->itemAt(i)->widget())) chips.append(chip);
    return chips;
}

// Found by name because chips are push buttons too, so a cast alone would return the first chip.
// Null while no filter is set, as the button is not built then.
QPushButton* CompanyTimelineCard::clearButton() const {
    for (int i = 0; i < m_filterFlow->count(); ++i) {
        QWidget* w = m_filterFlow->itemAt(i)->widget();
        if (w && w->objectName() == QLatin1String("timelineClearFilters"))
            return qobject_cast<QPushButton*>(w);
    }
    return nullptr;
}

void CompanyTimelineCard::reload() {
    m_controller->reload();
}

// Show events come again whenever the card returns to the screen; m_started lets only the first
// one load. The controller is the timer's context, so a card destroyed before the timer fires
// starts no load.
void CompanyTimelineCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    if (m_started) return;
    m_started = true;
    // After the first frame, so the page shows before the history is asked for.
    QTimer::singleShot(0, m_controller, &CompanyTimelineController::reload);
}

// renderEntries() must run before the summary is worked out, because it can switch the state
// view's face, which `kept` reads. The counts are asked for without the filters, so filters that
// match nothing still leave the chips and "Clear" on show to get back from.
void CompanyTimelineCard::render() {
    const bool loading = m_controller->loading();
    const bool error = m_controller->error() != nullptr;
    const qint64 total = m_controller->counts().total;
    m_refresh->setEnabled(!loading);
    renderEntries();

    // Entries kept on show through a reload keep their count and filters.
    const bool kept = m_view->face() == StateFace::content;
    const bool showSummary = (!loading || kept) && total >= 1;
    m_count->setVisible(showSummary);
    m_count->setText(countOf(total, u"entry", u"entries"));
    m_filters->setVisible(showSummary);
    if (showSummary) renderFilters();

    // With 60 matching entries and 25 rows loaded this is 35, and the button reads "Show more (35
    // left)". While a page is on its way the row stays and the spinner takes the button's place.
    const qint64 left = m_controller->remaining();
    m_moreRow->setVisible(!loading && !error && left > 0);
    m_more->setText(QStringLiteral("Show more (%1 left)").arg(left));
    m_more->setVisible(!m_controller->loadingMore());
    m_moreSpinner->setVisible(m_controller->loadingMore());
}

// render() runs on every change, also when only a page is being fetched, so the chips are rebuilt
// only when something they show differs. The signature holds the filter, the open count, the
// "Open" switch and each type's count: with type a chosen, 2 open, the switch off and counts a 5
// and b 3 it is "a|2|0|a=5|b=3". Anything new that a chip shows has to be added to it, or the chip
// goes stale.
void CompanyTimelineCard::renderFilters() {
    const auto chips = m_controller->typeChips();
    const qint64 open = m_controller->counts().open;
    QString signature = m_controller->typeFilter().join(QLatin1Char(',')) + QLatin1Char('|') +
                        QString::number(open) + QLatin1Char('|') + QString::number(m_controller->openOnly());
    for (const auto& [type, count] : chips)
        signature += QLatin1Char('|') + type + QLatin1Char('=') + QString::number(count);
    if (signature == m_filterSignature) return;
    m_filterSignature = signature;
    m_filterFlow->clear();

    for (const auto& [type, count] : chips) {
        auto* chip = new Chip(activityTypeLabel(type) + QLatin1Char(' ') + QString::number(count),
                              activityTypeIcon(type), true, m_filters);
        chip->setObjectName(QStringLiteral("timelineType_") + type);
        // The chips are new after each rebuild, so their checked state is taken from the
        // controller's filter.
        chip->setChecked(m_controller->typeFilter().contains(type));
        connect(chip, &QPushButton::clicked, m_controller, [this, type] { m_controller->toggleType(type); });
        m_filterFlow->addWidget(chip);
    }
    if (open > 0) {
        auto* chip = new Chip(QStringLiteral("Open ") + QString::number(open), {}, true, m_filters);
        chip->setObjectName(QStringLiteral("timelineOpen"));
        // The icon is set by hand, with no name given to the constructor, so that it gets the
        // overdue colour.
        chip->setIcon(icon(QStringLiteral("pending"), TimelineEntryDelegate::overdueColor()));
        chip->setIconSize(QSize(16, 16));
        chip->setChecked(m_controller->openOnly());
        // Hands over the button's new state, where a type chip asks the controller to flip its
        // own.
        connect(chip, &QPushButton::clicked, m_controller,
                [this](bool checked) { m_controller->setOpenOnly(checked); });
        m_filterFlow->addWidget(chip);
    }
    if (m_controller->hasFilters()) {
        auto* clear = makeButton(QStringLiteral("Clear"), ButtonKind::text, {}, m_filters);
        clear->setObjectName(QStringLiteral("timelineClearFilters"));
        connect(clear, &QPushButton::clicked, m_controller, &CompanyTimelineController::clearFilters);
        m_filterFlow->addWidget(clear);
    }
}

// The order of the checks matters. Loading comes before the row count, or a first load would claim
// that nothing is recorded; the error comes before it for the same reason. The first three cases
// return early, so a list is built or refitted only when there are rows to show.
void CompanyTimelineCard::renderEntries() {
    // A reload keeps the entries on show, with a note while it waits or once it failed.
    if (m_controller->loading()) {
        m_view->showReloading();
        return;
    }
    if (m_controller->error()) {
        m_view->showReloadFailed(m_controller->error(), [this] { reload(); });
        return;
    }
    if (m_controller->model()->rowCount() == 0) {
        auto* empty = makeLabel(m_controller->hasFilters()
                                    ? QStringLiteral("No entries match these filters.")
                                    : QStringLiteral("Nothing recorded against this company yet."),
                                TextStyle::bodyMedium, "onSurfaceVariant");
        empty->setObjectName(QStringLiteral("timelineEmpty"));
        empty->setAlignment(Qt::AlignCenter);
        empty->setWordWrap(true);
        empty->setContentsMargins(8, 16, 8, 16);
        m_view->showEmpty(empty);
        return;
    }
    if (!m_list || m_view->currentWidget() != m_list) {
        // A fresh view each time the entries come back on show: the state view deletes the faces
        // it replaces, and the model (owned by the controller) outlives every one of them.
        m_list = new QListView();
        m_list->setObjectName(QStringLiteral("timelineEntries"));
        m_list->setFrameShape(QFrame::NoFrame);
        // Rows are one height until one opens to its full text.
        m_list->setUniformItemSizes(false);
        // Lays the rows out again when the list is resized, so that they follow the card's width.
        m_list->setResizeMode(QListView::Adjust);
        // The page scrolls, not the list: a click never scrolls the list under the pointer.
        m_list->setAutoScroll(false);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        // Besides being needless at full height, a vertical bar would narrow the viewport and so
        // change how opened texts wrap.
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setMouseTracking(true);
        m_list->viewport()->setAttribute(Qt::WA_Hover, true);
        m_list->setProperty("velmoraTransparent", true);
        // A view takes ownership of neither its delegate nor its model, so both can be handed to
        // one list after another.
        m_list->setItemDelegate(m_delegate);
        m_list->setModel(m_controller->model());
        // Resizes and key presses arrive at the list itself, mouse releases at its viewport, hence
        // a filter on each.
        m_list->installEventFilter(this);
        m_list->viewport()->installEventFilter(this);
        m_view->showContent(m_list);
        // Forgets the width of the list before this one; a new list of equal width would otherwise
        // skip its first refit.
        m_listWidth = -1;
        // Persistent editors belong to a view and went with the old one, while the model still
        // knows which rows are open. The model and delegate must be set before this.
        openEditors();
    } else {
        m_view->clearNote();
    }
    fitListHeight();
}

void CompanyTimelineCard::openEditors() {
    if (!m_list) return;
    CompanyTimelineModel* model = m_controller->model();
    for (int row : model->expandedRows()) m_list->openPersistentEditor(model->index(row, 0));
}

// For 25 rows of 60 pixels, two of them opened to 150 and 210, the sum is 23 × 60 + 150 + 210 =
// 1740; a list without a frame adds nothing. Opened rows are measured at the viewport's width,
// because that is where their text wraps.
void CompanyTimelineCard::fitListHeight() {
    if (!m_list) return;
    // The page scrolls, not the list: the list is as tall as its rows. Rows are one height but
    // for the opened ones, so only those are measured.
    CompanyTimelineModel* model = m_controller->model();
    const QFont font = m_list->font();
    const int width = m_list->viewport()->width();
    const QList<int> open = model->expandedRows();
    int height = int(model->rowCount() - open.size()) * TimelineEntryDelegate::rowHeight(font);
    for (int row : open) height += m_delegate->rowHeightFor(model->index(row, 0), font, width);
    m_list->setFixedHeight(height + 2 * m_list->frameWidth());
}

// Resizes are only watched and go on to the list; clicks and keys handled here stop here.
// fitListHeight() resizes the list itself, so only a change of width counts, or each fit would ask
// for another.
bool CompanyTimelineCard::eventFilter(QObject* watched, QEvent* event) {
    // The type first: a list being destroyed still passes events through here.
    if (event->type() == QEvent::Resize && watched == m_list.data() && m_list->width() != m_listWidth) {
        // Opened entries wrap their text anew at another width.
        m_listWidth = m_list->width();
        // After the list has resized its viewport, which it does once this event reaches it.
        if (!m_controller->model()->expandedRows().isEmpty())
            QTimer::singleShot(0, this, [this] {
                // The list may have been deleted between the resize and this call.
                if (!m_list) return;
                m_list->doItemsLayout();
                fitListHeight();
            });
    }
    if (event->type() == QEvent::MouseButtonRelease && m_list && watched == m_list->viewport()) {
        // An opened entry's row holds the label of its text, and the list hands a click on such a
        // row to that label rather than to the delegate: its header's clicks are taken here.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // The event was sent to the viewport, and indexAt() and visualRect() use the viewport's
        // coordinates too, so nothing is mapped.
        const QPoint at = mouse->position().toPoint();
        const QModelIndex index = m_list->indexAt(at);
        if (mouse->button() == Qt::LeftButton && index.isValid() &&
            index.data(CompanyTimelineModel::ExpandedRole).toBool()) {
            const QRect header = TimelineEntryDelegate::headerRect(m_list->visualRect(index), m_list->font());
            if (header.contains(at)) {
                // On an entry already done, the tick's area counts as part of the header and folds
                // the entry.
                if (!index.data(CompanyTimelineModel::DoneRole).toBool() &&
                    TimelineEntryDelegate::tickRect(header).contains(at))
                    m_controller->toggleDone(index.data(CompanyTimelineModel::ActivityIdRole).toLongLong());
                else
                    toggleEntry(index.row());
                // Stops the click here, so that it is not acted on a second time further on.
                // Clicks on closed rows, or below the header, go on as usual.
                return true;
            }
        }
    }
    if (event->type() == QEvent::KeyPress && watched == m_list.data()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            toggleEntry(current.row());
            return true;
        }
        // Space only marks an open entry done; on a done one the key goes on to the list.
        if (current.isValid() && key->key() == Qt::Key_Space &&
            !current.data(CompanyTimelineModel::DoneRole).toBool()) {
            m_controller->toggleDone(current.data(CompanyTimelineModel::ActivityIdRole).toLongLong());
            return true;
        }
    }
    return Card::eventFilter(watched, event);
}

// The model is changed first, because fitListHeight() takes the opened rows from it. Rows out of
// range and entries without a text are ignored.
void CompanyTimelineCard::toggleEntry(int row) {
    CompanyTimelineModel* model = m_controller->model();
    if (!m_list || row < 0 || row >= model->rowCount()) return;
    const QModelIndex index = model->index(row, 0);
    if (!index.data(CompanyTimelineModel::HasBodyRole).toBool()) return;
    const bool open = !index.data(CompanyTimelineModel::ExpandedRole).toBool();
    model->setExpanded(row, open);
    if (open)
        m_list->openPersistentEditor(index);
    else
        m_list->closePersistentEditor(index);
    // Only this row and the ones under it move: the page keeps its scroll position.
    emit m_delegate->sizeHintChanged(index);
    // Opening a row neither resets the model nor inserts rows, so the signals connected in the
    // constructor don't refit the list here.
    fitListHeight();
}

}  // namespace kelvanto

#include "moc_company_timeline_card.cpp"
