#include "features/company/widgets/company_timeline_card.h"

#include "core/widgets/state_view.h"
#include "features/company/data/backend_company_repository.h"
#include "core/widgets/chip_flow_layout.h"
#include "features/company/widgets/company_timeline_controller.h"
#include "features/company/widgets/timeline_entry_delegate.h"
#include "velmora_design/bottom_sheet.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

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

    m_moreRow = new QWidget(this);
    auto* moreLine = new QHBoxLayout(m_moreRow);
    moreLine->setContentsMargins(0, 0, 0, 0);
    m_more = makeButton(QString(), ButtonKind::text, {}, m_moreRow);
    m_more->setObjectName(QStringLiteral("timelineShowMore"));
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
    CompanyTimelineModel* model = m_controller->model();
    connect(model, &QAbstractItemModel::modelReset, this, &CompanyTimelineCard::fitListHeight);
    connect(model, &QAbstractItemModel::rowsInserted, this, &CompanyTimelineCard::fitListHeight);
    connect(m_delegate, &TimelineEntryDelegate::tickClicked, this, [this](const QModelIndex& index) {
        m_controller->toggleDone(index.data(CompanyTimelineModel::ActivityIdRole).toLongLong());
    });
    connect(m_delegate, &TimelineEntryDelegate::entryClicked, this,
            [this](const QModelIndex& index) { openEntry(index.row()); });
    render();
}

QListView* CompanyTimelineCard::listView() const {
    return m_list && m_view->currentWidget() == m_list ? m_list.data() : nullptr;
}

QList<Chip*> CompanyTimelineCard::filterChips() const {
    QList<Chip*> chips;
    for (int i = 0; i < m_filterFlow->count(); ++i)
        if (auto* chip = qobject_cast<Chip*>(m_filterFlow->itemAt(i)->widget())) chips.append(chip);
    return chips;
}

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

void CompanyTimelineCard::showEvent(QShowEvent* event) {
    Card::showEvent(event);
    if (m_started) return;
    m_started = true;
    // After the first frame, so the page shows before the history is asked for.
    QTimer::singleShot(0, m_controller, &CompanyTimelineController::reload);
}

void CompanyTimelineCard::render() {
    const bool loading = m_controller->loading();
    const bool error = m_controller->error() != nullptr;
    const qint64 total = m_controller->counts().total;
    const bool showSummary = !loading && total >= 1;

    m_count->setVisible(showSummary);
    m_count->setText(QString::number(total) +
                     (total == 1 ? QStringLiteral(" entry") : QStringLiteral(" entries")));
    m_refresh->setEnabled(!loading);

    m_filters->setVisible(showSummary);
    if (showSummary) renderFilters();

    renderEntries();

    const qint64 left = m_controller->remaining();
    m_moreRow->setVisible(!loading && !error && left > 0);
    m_more->setText(QStringLiteral("Show more (%1 left)").arg(left));
    m_more->setVisible(!m_controller->loadingMore());
    m_moreSpinner->setVisible(m_controller->loadingMore());
}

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
        chip->setChecked(m_controller->typeFilter().contains(type));
        connect(chip, &QPushButton::clicked, m_controller, [this, type] { m_controller->toggleType(type); });
        m_filterFlow->addWidget(chip);
    }
    if (open > 0) {
        auto* chip = new Chip(QStringLiteral("Open ") + QString::number(open), {}, true, m_filters);
        chip->setObjectName(QStringLiteral("timelineOpen"));
        chip->setIcon(icon(QStringLiteral("pending"), TimelineEntryDelegate::overdueColor()));
        chip->setIconSize(QSize(16, 16));
        chip->setChecked(m_controller->openOnly());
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

void CompanyTimelineCard::renderEntries() {
    if (m_controller->loading()) {
        m_view->showLoading();
        return;
    }
    if (m_controller->error()) {
        m_view->showError(m_controller->error(), [this] { reload(); });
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
        m_list->setUniformItemSizes(true);
        m_list->setSelectionMode(QAbstractItemView::NoSelection);
        m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
        m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_list->setMouseTracking(true);
        m_list->viewport()->setAttribute(Qt::WA_Hover, true);
        m_list->setProperty("velmoraTransparent", true);
        m_list->setItemDelegate(m_delegate);
        m_list->setModel(m_controller->model());
        m_list->installEventFilter(this);
        m_view->showContent(m_list);
    }
    fitListHeight();
}

void CompanyTimelineCard::fitListHeight() {
    if (!m_list) return;
    // The page scrolls, not the list: the list is as tall as its rows.
    const int rows = m_controller->model()->rowCount();
    m_list->setFixedHeight(rows * TimelineEntryDelegate::rowHeight(m_list->font()) +
                           2 * m_list->frameWidth());
}

bool CompanyTimelineCard::eventFilter(QObject* watched, QEvent* event) {
    // The type first: a list being destroyed still passes events through here.
    if (event->type() == QEvent::KeyPress && watched == m_list.data()) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            openEntry(current.row());
            return true;
        }
        if (current.isValid() && key->key() == Qt::Key_Space &&
            !current.data(CompanyTimelineModel::DoneRole).toBool()) {
            m_controller->toggleDone(current.data(CompanyTimelineModel::ActivityIdRole).toLongLong());
            return true;
        }
    }
    return Card::eventFilter(watched, event);
}

void CompanyTimelineCard::openEntry(int row) {
    CompanyTimelineModel* model = m_controller->model();
    if (row < 0 || row >= model->rowCount()) return;
    const CompanyActivity& entry = model->at(row);
    if (!activityHasBody(entry)) return;
    if (m_sheet) m_sheet->reject();

    auto* content = new QWidget();
    content->setObjectName(QStringLiteral("timelineEntry"));
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(24, 8, 24, 16);
    col->setSpacing(8);
    auto* head = new QHBoxLayout();
    head->setSpacing(14);
    auto* typeIcon =
        new IconLabel(activityTypeIcon(entry.activityType), 20, ColorRole::onSurfaceVariant, content);
    if (entry.overdue()) typeIcon->setColor(TimelineEntryDelegate::overdueColor());
    head->addWidget(typeIcon, 0, Qt::AlignTop);
    auto* title = makeLabel(activityTitle(entry), TextStyle::titleMedium, "onSurface", content);
    title->setObjectName(QStringLiteral("timelineEntryTitle"));
    title->setWordWrap(true);
    title->setTextInteractionFlags(Qt::TextSelectableByMouse);
    head->addWidget(title, 1);
    col->addLayout(head);
    if (const QString sub = activitySubtitle(entry); !sub.isEmpty()) {
        auto* subtitle = makeLabel(sub, TextStyle::bodySmall, "onSurfaceVariant", content);
        subtitle->setObjectName(QStringLiteral("timelineEntrySubtitle"));
        subtitle->setWordWrap(true);
        subtitle->setContentsMargins(34, 0, 0, 0);
        col->addWidget(subtitle);
    }
    auto* text = makeLabel(activityBodyText(entry.body.value_or(QString())), TextStyle::bodyMedium,
                           "onSurface", content);
    text->setObjectName(QStringLiteral("timelineEntryBody"));
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    text->setContentsMargins(34, 4, 0, 0);
    col->addWidget(text);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* close = makeButton(QStringLiteral("Close"), ButtonKind::text, {}, content);
    close->setObjectName(QStringLiteral("timelineEntryClose"));
    buttons->addWidget(close);
    col->addLayout(buttons);

    m_sheet = new BottomSheet(this);
    m_sheet->setObjectName(QStringLiteral("timelineEntrySheet"));
    m_sheet->setContent(content);
    connect(close, &QPushButton::clicked, m_sheet.data(), &BottomSheet::reject);
    m_sheet->open();
}

}  // namespace kelvanto

#include "moc_company_timeline_card.cpp"
