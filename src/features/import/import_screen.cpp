/*
 * Hosts the loading, start, mapping and results views in one stack and turns their signals into
 * controller tasks and dialogs. The import's state lives in the controller: user actions go to it
 * as spawned coroutines, and its changed signal comes back to refresh(), which picks the view to
 * show. The row flows look a row up by its sheet number, ask the user in a dialog and hand the
 * answer to the controller. They can outlive the screen while suspended, so they test a QPointer
 * to it before using it again. The controller is opened once, on the first show, and closed in the
 * destructor.
 */
#include "features/import/import_screen.h"

#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/import_count_texts.h"
#include "features/import/import_help.h"
#include "features/import/widgets/import_dialogs.h"
#include "features/import/widgets/import_mapping_view.h"
#include "features/import/widgets/import_results_list.h"
#include "features/import/widgets/import_results_view.h"
#include "features/import/widgets/import_review_sheets.h"
#include "features/import/widgets/import_start_view.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QMenu>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

#define S(x) QStringLiteral(x)

// Builds the whole screen once; later changes only refresh or switch views. The controller comes
// first because the views take it in their constructors. With an auth service the screen sits in
// the app's scaffold as a main destination; without one it stands alone and gets a Back button
// instead.
ImportScreen::ImportScreen(ImportScreenServices services, AuthService* auth, QWidget* parent) : QWidget(parent) {
    setObjectName(S("importScreen"));
    m_controller = new ImportScreenController(std::move(services), this);
    // The views below are built before the screen opens: they show no rows until open() has them.
    m_controller->holdRowsUntilOpen();
    // The controller puts its questions through this callback, so it needs no widget of its own to
    // ask on.
    m_controller->setAsk([this](QString title, QString text, QStringList actions) {
        return askChoice(this, std::move(title), std::move(text), std::move(actions));
    });

    m_topBar = new TopBar(S("Import companies"));
    m_importMore = velmora::makeIconButton(S("add"), S("Import more"), 22);
    m_importMore->setObjectName(S("importMore"));
    m_importMore->setPopupMode(QToolButton::InstantPopup);
    auto* more = new QMenu(m_importMore);
    QAction* add = more->addAction(velmora::icon(S("folder")), S("Add another spreadsheet"));
    add->setToolTip(S("Adds to (or replaces) this import"));
    add->setStatusTip(S("Adds to (or replaces) this import"));
    QAction* restore = more->addAction(velmora::icon(S("restore")), S("Restore from a previous export"));
    connect(add, &QAction::triggered, this, [this] { spawn(m_controller->pickFile(), S("Import")); });
    connect(restore, &QAction::triggered, this, [this] { spawn(m_controller->restoreFromExport(), S("Import")); });
    m_importMore->setMenu(more);
    m_topBar->addAction(m_importMore);
    m_topBar->addAction(new HelpButton(importHelpContent()));

    auto* body = new QWidget;
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(0, 0, 0, 0);
    m_stack = new QStackedWidget(body);
    m_loading = new ImportLoadingView(m_stack);
    m_start = new ImportStartView(m_controller, m_stack);
    m_mapping = new ImportMappingView(m_controller, m_stack);
    m_results = new ImportResultsView(m_controller, m_stack);
    // The casts give the braced list a single element type; without them the four view classes
    // would not deduce to one.
    for (QWidget* w : {static_cast<QWidget*>(m_loading), static_cast<QWidget*>(m_start),
                       static_cast<QWidget*>(m_mapping), static_cast<QWidget*>(m_results)})
        m_stack->addWidget(w);
    column->addWidget(m_stack);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    if (auth) {
        outer->addWidget(new AppScaffold(AppDestination::imports, *auth, m_topBar, body));
    } else {
        QToolButton* back = velmora::makeIconButton(S("arrow_back"), S("Back"), 22);
        back->setObjectName(S("backButton"));
        connect(back, &QToolButton::clicked, this, [this] {
            // Looked up at the click rather than here, since the screen need not have its place
            // under a navigator while it is being built.
            if (Navigator* nav = Navigator::of(this)) nav->pop();
        });
        m_topBar->setLeading(back);
        velmora::placeOnAppBar(m_topBar);
        outer->addWidget(m_topBar);
        outer->addWidget(body, 1);
    }

    connect(m_start, &ImportStartView::chooseRequested, this, [this] { spawn(m_controller->pickFile(), S("Import")); });
    connect(m_start, &ImportStartView::restoreRequested, this,
            [this] { spawn(m_controller->restoreFromExport(), S("Import")); });
    connect(m_mapping, &ImportMappingView::startRequested, this,
            [this] { spawn(m_controller->startImport(), S("Import")); });
    connect(m_results, &ImportResultsView::moveSelectedRequested, this,
            [this] { spawn(bulkMoveToGroup(), S("Import")); });
    ImportResultDelegate* delegate = m_results->delegate();
    connect(delegate, &ImportResultDelegate::rowClicked, this, &ImportScreen::tapRow);
    connect(delegate, &ImportResultDelegate::buttonClicked, this,
            [this](qint64 row) { spawn(review(row), S("Import")); });
    connect(delegate, &ImportResultDelegate::menuRequested, this, [this](qint64 row, const QPoint& at) {
        QMenu* menu = rowMenu(row);
        // popup() returns at once, so the menu cannot be a local object; it deletes itself on
        // closing, or each opening would leave one more child on the screen.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(at);
    });
    connect(m_controller, &ImportScreenController::changed, this, &ImportScreen::refresh);
    connect(m_controller, &ImportScreenController::message, this,
            [this](const QString& text) { velmora::showSnack(this, text); });
    // Puts the right view and button states in place before the first changed signal arrives.
    refresh();
}

ImportScreen::~ImportScreen() {
    // Runs while the controller still exists: as a child object it is deleted later, by the
    // QObject base destructor.
    m_controller->close();
}

void ImportScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Show events repeat, for instance when the screen is hidden and shown again, but the
    // controller must be opened a single time.
    if (m_opened) return;
    m_opened = true;
    // After the first frame, so the screen shows at once and the loading view covers the refresh.
    QTimer::singleShot(0, this, [this] { spawn(m_controller->open(), S("Import")); });
}

QWidget* ImportScreen::currentView() const {
    return m_stack->currentWidget();
}

// Brings every visible part in line with the controller, and is connected to its changed signal,
// so it has to be cheap to repeat and must not assume what changed. Loading outranks the phase; a
// phase other than mapping or results falls back to the start view.
void ImportScreen::refresh() {
    using Phase = ImportScreenController::Phase;
    QWidget* view = m_start;
    if (m_controller->loading()) view = m_loading;
    else if (m_controller->phase() == Phase::mapColumn) view = m_mapping;
    else if (m_controller->phase() == Phase::results) view = m_results;
    if (view == m_mapping) {
        // The choosers are built once per picked sheet.
        const std::optional<SheetPreview>& preview = m_controller->preview();
        // Rebuilding is kept to a first preview, different rows, or a return from another view;
        // any other change just refreshes, which leaves the built choosers standing. The test
        // reads the stack's current widget, so it has to run before the switch below: after it, a
        // return to mapping would look like no change.
        const bool fresh = preview && (!m_shownPreview || m_shownPreview->rows != preview->rows ||
                                       m_stack->currentWidget() != m_mapping);
        if (fresh) {
            m_shownPreview = preview;
            m_mapping->rebuild();
        } else {
            m_mapping->refresh();
        }
    }
    // Skipped while another view is shown. The results catch up when their turn comes, because
    // this runs just before they are made visible.
    if (view == m_results) m_results->refresh();
    m_start->refresh();
    m_stack->setCurrentWidget(view);
    m_importMore->setVisible(m_controller->phase() == Phase::results && !m_controller->loading());
    // Picking a file or running work turns the button off but leaves it in place, so a second pick
    // or restore cannot be started from its menu meanwhile.
    m_importMore->setEnabled(!m_controller->picking() && !m_controller->busy());
    showExportWait();
}

// Called on every refresh, so it moves the dialog through its whole life: the first call while
// preparing opens it, later ones update its text, and the first call after preparing ends finishes
// it.
void ImportScreen::showExportWait() {
    // A large export takes a moment to write before its save dialog opens: a modal wait takes the
    // keys and clicks meanwhile, so nothing typed falls on the screen behind unseen. A small one
    // is written in a blink and shows none.
    constexpr qsizetype kWaitFromRows = 1000;
    // 999 rows show no dialog, 1,000 do.
    const bool preparing = m_controller->exportPreparing() && m_controller->exportTotal() >= kWaitFromRows;
    if (!preparing) {
        if (m_exportWait) m_exportWait->finish();
        return;
    }
    const QString text = ImportWaitDialog::progressText(
        S("Preparing the export…"), int(m_controller->exportDone()), int(m_controller->exportTotal()));
    if (m_exportWait) {
        m_exportWait->setText(text);
        return;
    }
    m_exportWait = new ImportWaitDialog(this, text);
    m_exportWait->setObjectName(S("exportWaitDialog"));
    m_exportWait->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block, unlike exec(), so refresh() returns and later progress signals can
    // reach the text update above.
    m_exportWait->open();
}

// ---- Row flows ----

void ImportScreen::tapRow(qint64 sourceRow) {
    const std::optional<ImportedCompany> row = m_controller->rowByNumber(sourceRow);
    if (!row) return;
    if (m_controller->selectionMode()) {
        m_controller->toggleSelect(sourceRow);
        return;
    }
    const bool matched = import_results::isMatched(*row);
    if (row->status == ImportStatus::done || (row->status == ImportStatus::duplicate && matched))
        showDetail(sourceRow);
    else
        spawn(review(sourceRow), S("Import"));
}

void ImportScreen::showDetail(qint64 sourceRow) {
    if (const std::optional<ImportedCompany> row = m_controller->rowByNumber(sourceRow)) showImportDetail(this, *row);
}

// Returns a menu without actions when the row no longer exists. The actions capture the row's
// number, not the row, so the chosen flow reads its state afresh at the click.
QMenu* ImportScreen::rowMenu(qint64 sourceRow) {
    auto* menu = new QMenu(this);
    menu->setObjectName(S("rowMenu"));
    menu->setToolTip(S("Row actions"));
    const std::optional<ImportedCompany> row = m_controller->rowByNumber(sourceRow);
    if (!row) return menu;
    // Tasks can be moved but not copied, hence the move. The slots copy this lambda, because the
    // local one is gone by the time an action fires.
    const auto run = [this](QCoro::Task<void> task) { spawn(std::move(task), S("Import")); };
    if (import_results::isMatched(*row)) {
        connect(menu->addAction(S("Add to group…")), &QAction::triggered, this,
                [this, sourceRow, run] { run(moveToGroup(sourceRow)); });
        connect(menu->addAction(S("Re-pick company…")), &QAction::triggered, this,
                [this, sourceRow, run] { run(review(sourceRow)); });
        connect(menu->addAction(S("Enter company number…")), &QAction::triggered, this,
                [this, sourceRow, run] { run(enterCompanyNumber(sourceRow)); });
        connect(menu->addAction(S("Details")), &QAction::triggered, this, [this, sourceRow] { showDetail(sourceRow); });
    } else {
        connect(menu->addAction(S("Search for company…")), &QAction::triggered, this,
                [this, sourceRow, run] { run(review(sourceRow)); });
        connect(menu->addAction(S("Enter company number…")), &QAction::triggered, this,
                [this, sourceRow, run] { run(enterCompanyNumber(sourceRow)); });
    }
    return menu;
}

// Searches with the sheet's own text, lets the user pick a candidate, and passes the pick to
// reprocessUnderWait(). The row is held as a copy, so the picker still has its data if the list
// changes during the search. Leaving the picker without a choice changes nothing.
QCoro::Task<void> ImportScreen::review(qint64 sourceRow) {
    QPointer<ImportScreen> self(this);
    const std::optional<ImportedCompany> row = m_controller->rowByNumber(sourceRow);
    QPointer<BackendCompanyRepository> companies = m_controller->services().companies;
    if (!row || !companies) co_return;
    QString query = row->sourceName;
    // The region narrows the search: "Acme Wind" with region "Kent" is sought as "Acme Wind Kent".
    if (!row->sourceRegion.isEmpty()) query += S(" ") + row->sourceRegion;
    QList<CompanySearchResult> candidates;
    try {
        candidates = co_await companies->search(query);
    } catch (...) {
        const QString text = errorText(std::current_exception());
        if (self) velmora::showSnack(this, S("Search failed: ") + text);
        co_return;
    }
    // The screen may have been closed during the search, and the picker needs it as its parent.
    if (!self) co_return;
    const std::optional<QString> number = co_await pickCompanyFor(this, *row, candidates);
    if (!self || !number) co_return;
    co_await reprocessUnderWait(sourceRow, *number, S("Matched to the company you picked."),
                                S("Could not complete the match"));
}

// The direct route past the search: the number is typed, starting from the one already attached if
// there is one.
QCoro::Task<void> ImportScreen::enterCompanyNumber(qint64 sourceRow) {
    QPointer<ImportScreen> self(this);
    const std::optional<ImportedCompany> row = m_controller->rowByNumber(sourceRow);
    if (!row) co_return;
    const std::optional<QString> typed =
        co_await askCompanyNumber(this, row->sourceName, row->companyNumber.value_or(QString()));
    // Cancelling and confirming an empty field both end quietly; the message below is for text
    // that has the wrong shape.
    if (!self || !typed || typed->isEmpty()) co_return;
    const std::optional<QString> number = import_results::normalisedCompanyNumber(*typed);
    if (!number) {
        velmora::showSnack(this, S("That doesn’t look like a company number."));
        co_return;
    }
    co_await reprocessUnderWait(sourceRow, *number, S("Looked up %1 and attached it.").arg(*number),
                                S("Couldn’t find company %1").arg(*number));
}

// Shared end of review() and enterCompanyNumber(). The strings are taken by value because a
// coroutine keeps its parameters across suspension, where references to the caller's temporaries
// could dangle.
QCoro::Task<void> ImportScreen::reprocessUnderWait(qint64 sourceRow, QString number, QString success,
                                                   QString failurePrefix) {
    QPointer<ImportScreen> self(this);
    QPointer<ImportWaitDialog> wait = new ImportWaitDialog(this, S("Looking up…"));
    wait->setAttribute(Qt::WA_DeleteOnClose);
    wait->open();
    const QString message = co_await m_controller->reprocessWithOverride(sourceRow, number, success, failurePrefix);
    if (!self) co_return;
    if (wait) {
        wait->finish();
        // Waits for the dialog to end before the message is shown, so the two do not overlap. This
        // is another suspension, which is why the screen is tested once more below.
        co_await velmora::dialogResult(wait);
    }
    if (self && !message.isEmpty()) velmora::showSnack(this, message);
}

QCoro::Task<void> ImportScreen::moveToGroup(qint64 sourceRow) {
    QPointer<ImportScreen> self(this);
    const std::optional<ImportedCompany> row = m_controller->rowByNumber(sourceRow);
    if (!row) co_return;
    // The menu offers this for matched rows, but the row is read again here and may have changed
    // since the menu was opened.
    if (!import_results::isMatched(*row)) {
        velmora::showSnack(this, S("Match this company first, then add it to a group."));
        co_return;
    }
    const std::optional<Group> group = co_await pickOrCreateGroup(this, m_controller->services().groups);
    if (!self || !group) co_return;
    const QList<ImportedCompany> rows{*row};
    // Left empty, since a single row has no progress worth showing.
    const ImportScreenController::Progress noProgress;
    const int n = co_await m_controller->fileToGroup(rows, *group, noProgress);
    if (!self) co_return;
    // The three values go into one arg() call, which fills all the places in a single pass;
    // chained calls would also replace a "%2" inside the group's name. The ending follows the
    // count: 1 gives "company", 0 or 2 gives "companies".
    velmora::showSnack(this, S("Filed %1 compan%2 into “%3” (watched).")
                                 .arg(import_texts::number(n), n == 1 ? S("y") : S("ies"), group->name));
}

// Files the selected rows in one go. They are copied before the first suspension, so changes to
// the list or the selection while the group is being picked do not alter what is filed.
QCoro::Task<void> ImportScreen::bulkMoveToGroup() {
    QPointer<ImportScreen> self(this);
    QList<ImportedCompany> rows;
    for (const ImportedCompany& r : m_controller->rows())
        if (m_controller->selection().contains(r.sourceRow) && import_results::isMatched(r)) rows.append(r);
    if (rows.isEmpty()) {
        velmora::showSnack(this, S("Select some matched companies first."));
        co_return;
    }
    const std::optional<Group> group = co_await pickOrCreateGroup(this, m_controller->services().groups);
    if (!self || !group) co_return;
    const QString label = S("Filing into “%1”…").arg(group->name);
    QPointer<ImportWaitDialog> dialog = new ImportWaitDialog(this, label);
    dialog->setObjectName(S("filingProgressDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
    // The callback runs while the filing is under way, so it holds the label by value and tests
    // the dialog, which can be gone by then.
    ImportScreenController::Progress onProgress = [dialog, label](int done, int total) {
        if (dialog) dialog->setText(ImportWaitDialog::progressText(label, done, total));
    };
    const int n = co_await m_controller->fileToGroup(rows, *group, std::move(onProgress));
    if (!self) co_return;
    if (dialog) {
        dialog->finish();
        co_await velmora::dialogResult(dialog);
    }
    if (!self) co_return;
    // Selection ends only after the filing; backing out of the group picker returns earlier and
    // keeps the ticks for another try.
    m_controller->setSelectionMode(false);
    velmora::showSnack(this, S("Filed %1 compan%2 into “%3” (watched).")
                                 .arg(import_texts::number(n), n == 1 ? S("y") : S("ies"), group->name));
}

}  // namespace kelvanto

#include "moc_import_screen.cpp"
