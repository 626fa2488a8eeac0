/*
 * Shows the deals board as a page: a filter bar over a row of stage columns that scrolls sideways,
 * with actions in the top bar and a floating button for a new deal. The controller holds the data;
 * its stateChanged runs render(), which chooses the face to show, while filtersChanged goes
 * straight to renderColumns(). Column widgets are kept by stage id, reused from one redraw to the
 * next and placed by layoutColumns(), which also runs on every resize. Columns report drops by
 * deal id, and the controller carries them out.
 */
#include "features/pipeline/board/pipeline_board_screen.h"

#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/board/pipeline_filter_bar.h"
#include "features/pipeline/board/stage_column.h"
#include "features/pipeline/pipeline_pages.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>

namespace kelvanto {

using namespace velmora;

namespace {

const QString kPipelineBoardScreenSource = QStringLiteral("Pipeline board");

// Returns a callback rather than a uid, so each call sees whoever is signed in at that moment. The
// guarded pointer makes it answer none once the auth service is gone, and an empty uid counts as
// signed out.
std::function<std::optional<QString>()> uidOf(AuthService& auth) {
    QPointer<AuthService> a(&auth);
    return [a]() -> std::optional<QString> {
        if (!a) return std::nullopt;
        const std::optional<FirebaseUser> user = a->currentUser();
        if (!user || user->uid.isEmpty()) return std::nullopt;
        return user->uid;
    };
}

QPushButton* makeNewDealButton() {
    QPushButton* b = makeButton(QStringLiteral("New deal"), ButtonKind::filled, QStringLiteral("add"));
    // The constructor finds the button again by this name.
    b->setObjectName(QStringLiteral("newDealButton"));
    return b;
}

}  // namespace

// The sentence about the pipeline drop-down appears only when a name other than kNoPipeline is
// left. For pipelines A and B it lists “(A, B)”; for a list with kNoPipeline alone it is left out.
HelpContent PipelineBoardScreen::helpContent(const QStringList& pipelines) {
    QStringList named;
    for (const QString& p : pipelines)
        if (p != kNoPipeline) named << p;
    QString search = QStringLiteral(
        "The bar above the columns narrows what you see without changing anything. Search covers the deal "
        "title, company, contact email and the pipeline a deal came from.");
    if (!named.isEmpty())
        search += QStringLiteral(
                      " The pipeline drop-down separates the pipelines that were merged into this one "
                      "when the CRM history was imported (") +
                  named.join(QStringLiteral(", ")) +
                  QStringLiteral("), so each can be worked on its own again.");
    // The paused dragging described here is the rule in the controller's reorderAllowed() and
    // dropTask(), so text and rule have to change together.
    search += QStringLiteral(
        " “Created here” shows deals raised in this app rather than imported. Filter to deals needing "
        "attention, "
        "deals with no next step scheduled, or just your own. Sort each column by newest, oldest, recently "
        "updated, value, closing soonest or name; the count on the right shows how many deals are visible, "
        "and "
        "Clear puts it all back.\n\nWhile a sort is applied, dragging a tile WITHIN its column is paused — "
        "the "
        "order you can see is the sort, not your manual order, so a drop would save an order you never "
        "chose. "
        "Moving a deal to another stage still works exactly as usual.");
    return HelpContent{
        QStringLiteral("Sales Pipeline"),
        {{QStringLiteral("The board"),
          QStringLiteral(
              "Each column is a pipeline stage; each tile is a deal tied to a company. Drag a tile to "
              "another column to move the deal through the pipeline — dropping it into Won or Lost sets "
              "the deal’s outcome automatically. You can also drop a tile between two others in the "
              "same column to reorder it — a line shows where it will land, and the new order is "
              "saved.")},
         {QStringLiteral("Search, filter and sort"), search},
         {QStringLiteral("Deals"),
          QStringLiteral(
              "Tap a tile to open the deal: see the company and people behind it, and keep notes, calls, "
              "meetings, emails, tasks and documents on its timeline. Tap “New deal” to add one.")},
         {QStringLiteral("Stages"),
          QStringLiteral(
              "Use the tune icon to add, rename, reorder or hide stages. A stage that still holds deals "
              "can’t be deleted — move its deals first or hide it.")}}};
}

// The top bar, the body and the new-deal button are created in the call to the base class, before
// this class has members. The code below reaches them through topBar(), body() and findChild().
PipelineBoardScreen::PipelineBoardScreen(PipelineBoardDependencies deps, AuthService& auth, QWidget* parent)
    : AppScaffold(AppDestination::pipeline, auth, new TopBar(QStringLiteral("Sales Pipeline")), new QWidget,
                  makeNewDealButton(), parent),
      m_deps(std::move(deps)) {
    setObjectName(QStringLiteral("pipelineBoardScreen"));
    // A child of the screen, so it is destroyed with it; its coroutines check for that after each
    // wait.
    m_controller = new PipelineBoardController(m_deps.api, m_deps.groups, uidOf(auth), this);

    const auto addAction = [this](const QString& icon, const QString& tip, const QString& name) {
        QToolButton* b = makeIconButton(icon, tip, 22, topBar());
        b->setObjectName(name);
        topBar()->addAction(b);
        return b;
    };
    connect(addAction(QStringLiteral("upload_file"), QStringLiteral("Import deals & leads"),
                      QStringLiteral("importButton")),
            &QToolButton::clicked, this, &PipelineBoardScreen::openImport);
    connect(addAction(QStringLiteral("person_search"), QStringLiteral("Lead contacts"),
                      QStringLiteral("leadContactsButton")),
            &QToolButton::clicked, this, &PipelineBoardScreen::openLeadContacts);
    connect(
        addAction(QStringLiteral("tune"), QStringLiteral("Edit stages"), QStringLiteral("editStagesButton")),
        &QToolButton::clicked, this, &PipelineBoardScreen::openStageAdmin);
    // Kept as a member because render() turns it off while a load runs.
    m_refresh =
        addAction(QStringLiteral("refresh"), QStringLiteral("Refresh"), QStringLiteral("refreshButton"));
    connect(m_refresh, &QToolButton::clicked, m_controller, &PipelineBoardController::reload);
    topBar()->addAction(new SuggestButton(topBar()));
    // The help names the pipelines of the board on show, so it is made when asked for.
    QToolButton* help =
        addAction(QStringLiteral("help_outline"), QStringLiteral("Help"), QStringLiteral("helpButton"));
    connect(help, &QToolButton::clicked, this,
            [this] { showHelpSheet(this, helpContent(pipelinesIn(m_controller->board().deals))); });

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_view = new StateView(body());
    column->addWidget(m_view, 1);

    // Relies on the object name set in makeNewDealButton(). With a different name there, m_fab
    // would be null, and render() uses it unchecked.
    m_fab = findChild<QPushButton*>(QStringLiteral("newDealButton"));
    connect(m_fab, &QPushButton::clicked, this, &PipelineBoardScreen::newDeal);

    // Cards read the theme as they paint: a theme switch only redraws them.
    connect(&VelmoraThemeService::instance(), &VelmoraThemeService::modeChanged, this, [this] {
        for (StageColumn* c : columns()) c->refreshTheme();
    });
    connect(m_controller, &PipelineBoardController::stateChanged, this, &PipelineBoardScreen::render);
    connect(m_controller, &PipelineBoardController::filtersChanged, this,
            &PipelineBoardScreen::renderColumns);
    connect(m_controller, &PipelineBoardController::message, this,
            [this](const QString& text) { showSnack(this, text); });
    // The controller starts with its loading flag set, so this first draw shows the board as
    // loading before any read has begun.
    render();
}

void PipelineBoardScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    // A widget gets a show event each time it is shown again; only the first one starts a load.
    if (m_started) return;
    m_started = true;
    // The first load starts once the screen has been drawn.
    QTimer::singleShot(0, m_controller, &PipelineBoardController::reload);
}

// Nothing is read or filtered here. A resize before the board face exists is harmless, as
// layoutColumns() then returns at once.
void PipelineBoardScreen::resizeEvent(QResizeEvent* event) {
    AppScaffold::resizeEvent(event);
    layoutColumns();
}

bool PipelineBoardScreen::eventFilter(QObject* watched, QEvent* event) {
    // The board scrolls only sideways: an up-and-down wheel that reached it (over a column's
    // header, a gap, an empty column, or a list already at its end) moves it between columns.
    if (event->type() == QEvent::Wheel && m_boardScroll && watched == m_boardScroll->viewport()) {
        auto* wheel = static_cast<QWheelEvent*>(event);
        QScrollBar* bar = m_boardScroll->horizontalScrollBar();
        const QPoint delta = wheel->angleDelta();
        // A sideways movement wins when there is one; otherwise the up-and-down movement stands in
        // for it.
        const int steps = delta.x() != 0 ? delta.x() : delta.y();
        if (bar->maximum() > 0 && steps != 0) {
            // One notch (120) is one column.
            const int column = int(std::lround(m_columnWidth + 12));
            // With columns of 288 a notch is 300 pixels, and turning the wheel down (−120) moves
            // the board right. Multiplying before dividing keeps part notches: 40 × 300 / 120 =
            // 100, while 40 / 120 would be 0 in whole numbers.
            bar->setValue(bar->value() - steps * column / 120);
            // Marks the wheel as handled, so the scroll area does not move for it a second time.
            return true;
        }
    }
    return AppScaffold::eventFilter(watched, event);
}

// The entries are guarded pointers that turn null when a column is destroyed, so callers get live
// columns only, from left to right.
QList<StageColumn*> PipelineBoardScreen::columns() const {
    QList<StageColumn*> list;
    for (const QPointer<StageColumn>& c : m_order)
        if (c) list.append(c);
    return list;
}

// Searches the columns of the last redraw. One that is merely kept hidden in m_columnsById is not
// found.
StageColumn* PipelineBoardScreen::column(qint64 stageId) const {
    for (StageColumn* c : columns())
        if (c->stage().stageId == stageId) return c;
    return nullptr;
}

void PipelineBoardScreen::render() {
    const bool loading = m_controller->isLoading();
    m_refresh->setEnabled(!loading);
    const BoardData& board = m_controller->board();
    // The sheet for a new deal is given the board's stages, so the button stays off until there is
    // one.
    m_fab->setEnabled(!board.stages.isEmpty());
    m_view->setState<BoardData>(
        loading, m_controller->error(), std::optional<BoardData>(board), board.stages.isEmpty(),
        [this](const BoardData&) { return buildBoard(); }, [this] { return buildEmpty(); },
        [this] { m_controller->reload(); });
    // By now buildBoard() has run and made the scroll area that renderColumns() fills.
    if (m_view->face() == StateFace::content) renderColumns();
}

QWidget* PipelineBoardScreen::buildBoard() {
    // One face for the screen's life: the search field keeps its focus and text across redraws.
    if (m_boardFace) return m_boardFace;
    auto* face = new QWidget();
    face->setObjectName(QStringLiteral("pipelineBoard"));
    // The face, the filter bar and the scroll area are held as members, so the face has to survive
    // while another one is showing.
    StateView::keepAlive(face);
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_filterBar = new PipelineFilterBar(*m_controller, face);
    col->addWidget(m_filterBar);
    m_boardScroll = new QScrollArea(face);
    m_boardScroll->setObjectName(QStringLiteral("boardScroll"));
    m_boardScroll->setFrameShape(QFrame::NoFrame);
    // layoutColumns() sets the row's size itself; a resizable widget would be sized by the scroll
    // area instead. It also replaces the sideways bar's policy set below.
    m_boardScroll->setWidgetResizable(false);
    m_boardScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_boardScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Wheel events arrive at the viewport and not at the scroll area, which is why eventFilter()
    // compares with the viewport.
    m_boardScroll->viewport()->installEventFilter(this);
    col->addWidget(m_boardScroll, 1);
    m_boardFace = face;
    return face;
}

QWidget* PipelineBoardScreen::buildEmpty() {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("pipelineEmpty"));
    auto* col = new QVBoxLayout(box);
    // One share of the spare height goes above and two below: with 300 pixels spare, the text
    // starts 100 down.
    col->addStretch(1);
    auto* text =
        makeLabel(QStringLiteral("No pipeline stages yet."), TextStyle::bodyLarge, "onSurfaceVariant", box);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    QPushButton* setUp =
        makeButton(QStringLiteral("Set up stages"), ButtonKind::filled, QStringLiteral("tune"), box);
    setUp->setObjectName(QStringLiteral("setUpStagesButton"));
    connect(setUp, &QPushButton::clicked, this, &PipelineBoardScreen::openStageAdmin);
    col->addWidget(setUp, 0, Qt::AlignHCenter);
    col->addStretch(2);
    return box;
}

// A filter signal can come while another face is showing: takeBoard() may emit filtersChanged
// before the load emits the stateChanged that brings the board back. Such a call returns here, and
// render() fills the columns afterwards.
void PipelineBoardScreen::renderColumns() {
    if (!m_boardScroll || m_view->face() != StateFace::content) return;
    const BoardView view = m_controller->view();
    m_filterBar->sync(view.shown, view.total);
    if (!m_row) {
        m_row = new QWidget();
        m_row->setObjectName(QStringLiteral("boardRow"));
        m_boardScroll->setWidget(m_row);
    }
    // Resizing the row can move the scroll bar, so the position is put back at the end, where
    // setValue() limits it to the new range.
    const int keepX = m_boardScroll->horizontalScrollBar()->value();

    // Columns stay from one redraw to the next and only take their new rows; a column whose stage
    // changed is made again, and one whose stage left the board goes.
    const bool reorder = m_controller->reorderAllowed();
    // A starting width for new columns; layoutColumns() then gives each one its exact pixels.
    const int width = int(boardColumnWidth(int(view.columns.size()), m_boardScroll->width()));
    QList<QPointer<StageColumn>> order;
    for (const BoardColumnView& c : view.columns) {
        QPointer<StageColumn> column = m_columnsById.value(c.stage.stageId);
        // An unknown stage id gives a null pointer and falls through to the creation below. A
        // replaced column is hidden at once, because deleteLater() waits for the event loop and it
        // would otherwise stay visible beside its successor.
        if (column && !(column->stage() == c.stage)) {
            column->hide();
            column->deleteLater();
            column = nullptr;
        }
        if (!column) {
            column = new StageColumn(c.stage, c.deals, width, reorder, m_row);
            // The column reports only an id, and the deal is looked up on the board held now. If a
            // reload has removed it meanwhile, nothing opens; a drop is ignored in the same way.
            connect(column, &StageColumn::openRequested, this, [this](qint64 dealId) {
                if (const std::optional<Deal> deal = dealOnBoard(dealId)) openDeal(*deal);
            });
            connect(column, &StageColumn::dropRequested, this,
                    [this](qint64 dealId, const PipelineStage& st, const DealDropPoint& p) {
                        const std::optional<Deal> deal = dealOnBoard(dealId);
                        if (!deal) return;
                        // After the drag has finished unwinding: the drop redraws the board.
                        QPointer<PipelineBoardController> controller(m_controller);
                        // The timer's lambda holds its own copies of the deal, the stage and the
                        // point, since the signal's references need not last beyond this handler.
                        const Deal d = *deal;
                        QTimer::singleShot(0, m_controller, [controller, d, st, p] {
                            if (controller) controller->drop(d, st, p);
                        });
                    });
            // For a column made again, this replaces the map entry of the one about to be deleted.
            m_columnsById.insert(c.stage.stageId, column);
        } else {
            column->setDeals(c.deals, reorder);
        }
        // Brings back a column that an earlier filter had hidden. A new one needs it as well,
        // because a child added to a visible parent starts hidden.
        column->show();
        order.append(column);
    }
    // A column missing from this view is handled by its stage. If a filter removed Won from the
    // view, its widget is only hidden and can return later; if the stage itself has left the
    // board, the widget is deleted. erase() returns the next entry, so those branches must not
    // advance the iterator again.
    for (auto it = m_columnsById.begin(); it != m_columnsById.end();) {
        if (!it.value()) {
            it = m_columnsById.erase(it);
        } else if (!order.contains(it.value())) {
            it.value()->hide();
            bool onBoard = false;
            for (const PipelineStage& st : m_controller->board().stages) onBoard |= st.stageId == it.key();
            if (!onBoard) {
                it.value()->deleteLater();
                it = m_columnsById.erase(it);
                continue;
            }
            ++it;
        } else {
            ++it;
        }
    }
    // Must be set before layoutColumns(), which reads it through columns().
    m_order = order;
    layoutColumns();
    m_boardScroll->horizontalScrollBar()->setValue(keepX);
}

// Looks through every deal of the board, filtered out or not, and returns a copy that stays valid
// when the board is replaced.
std::optional<Deal> PipelineBoardScreen::dealOnBoard(qint64 dealId) const {
    for (const Deal& d : m_controller->board().deals)
        if (d.dealId == dealId) return d;
    return std::nullopt;
}

void PipelineBoardScreen::layoutColumns() {
    if (!m_row || !m_boardScroll) return;
    const QList<StageColumn*> cols = columns();
    const int n = int(cols.size());
    const double available = m_boardScroll->width();
    // Stored for eventFilter(), which turns wheel notches into whole columns.
    m_columnWidth = boardColumnWidth(n, available);
    const bool sideways = boardScrollsSideways(n, m_columnWidth, available);
    // Set firmly on or off rather than as needed, so the height the bar takes is known before the
    // columns are sized.
    m_boardScroll->setHorizontalScrollBarPolicy(sideways ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAlwaysOff);
    const int barHeight = sideways ? m_boardScroll->horizontalScrollBar()->sizeHint().height() : 0;
    // The floor of 120 leaves columns 100 high after the 20 of margin, so a very low window cannot
    // produce a negative height.
    const int height = std::max(m_boardScroll->height() - barHeight, 120);
    // 6 clear left and right, 10 above and below, 6 either side of each column.
    double x = 6;
    // "New deal" floats over the columns' lower ends: each list keeps its cards above it.
    const int endRoom = floatingActionClearance();
    for (StageColumn* c : cols) {
        c->view()->setEndRoom(endRoom);
        x += 6;
        // Both edges are rounded from the running position, so rounding errors do not add up. At a
        // width of 290.5 the first column runs from 12 to 303 and the second from 315 to 605: 291
        // and 290 pixels, with the gap still 12.
        const int left = int(std::lround(x));
        const int right = int(std::lround(x + m_columnWidth));
        c->setColumnWidth(right - left);
        c->setGeometry(left, 10, right - left, height - 20);
        x += m_columnWidth + 6;
    }
    // Five columns in 1212 pixels are 260 wide, and the row becomes 6 + 5 × 272 + 6 = 1372. When
    // the columns need less than the visible width, the row still fills it.
    const int rowWidth = int(std::ceil(x + 6));
    m_row->resize(std::max(rowWidth, int(available)), height);
}

void PipelineBoardScreen::openDeal(const Deal& deal) {
    spawn(openAndReload(new DealDetailScreen(deal, DealPageDependencies{m_deps.api, m_deps.groups}), true),
          kPipelineBoardScreenSource);
}

// The reload on return brings the edited stages, and renderColumns() then makes the columns of
// changed ones again.
void PipelineBoardScreen::openStageAdmin() {
    spawn(openAndReload(new StageAdminScreen(m_deps.api), true), kPipelineBoardScreenSource);
}

void PipelineBoardScreen::openImport() {
    spawn(openAndReload(new ImportDealsScreen(), true), kPipelineBoardScreenSource);
}

void PipelineBoardScreen::openLeadContacts() {
    // The one page opened here after which the board is not read again.
    spawn(openAndReload(new LeadContactsScreen(), false), kPipelineBoardScreenSource);
}

void PipelineBoardScreen::newDeal() {
    spawn(runNewDeal(), kPipelineBoardScreenSource);
}

// Takes over the page: it goes to the navigator, or is deleted when there is none. The reload does
// not depend on what was done on the page, as no result is asked for.
QCoro::Task<void> PipelineBoardScreen::openAndReload(QWidget* page, bool reload) {
    QPointer<PipelineBoardScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) {
        delete page;
        co_return;
    }
    co_await nav->pushAndWait(page);
    // The screen may have been closed while the page was open, so this check comes before any
    // member is used.
    if (!self || !reload) co_return;
    m_controller->reload();
}

QCoro::Task<void> PipelineBoardScreen::runNewDeal() {
    QPointer<PipelineBoardScreen> self(this);
    // Copied before the wait, since a load can replace the board while the sheet is open.
    const QList<PipelineStage> stages = m_controller->board().stages;
    const std::optional<QString> noCompany;
    const CreateDealDependencies sheetDeps{m_deps.api, m_deps.contactLists};
    const bool created = co_await showCreateDealSheet(this, sheetDeps, stages, noCompany, noCompany);
    // A sheet closed without creating a deal leaves the board as it is, with no read.
    if (!self || !created) co_return;
    m_controller->reload();
}

}  // namespace kelvanto

#include "moc_pipeline_board_screen.cpp"
