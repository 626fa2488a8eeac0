/*
 * Shows the watch list held by a WatchlistController and turns clicks, swipes, menus and dialog
 * answers into calls on it. The controller's `changed` signals are gathered into one queued
 * render(), which picks the loading, error, empty or content face and hands the last to
 * renderContent(). There the summary and tab bars are kept while a text key of their contents
 * stays the same; the job banners and the selection bar are made afresh each pass. Dialogs run as
 * coroutines that test a QPointer to the screen after waiting, because the screen may be closed
 * meanwhile. The first show starts the load, and a later one reloads only after a company page was
 * opened.
 */
#include "features/watchlist/watchlist_screen.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/link_launcher.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/company/add_company_screen.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/recheck_domain_dialog.h"
#include "features/groups/add_companies_screen.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/groups/group_assignment_sheet.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/widgets/card_swipe.h"
#include "features/watchlist/widgets/company_card_delegate.h"
#include "features/watchlist/widgets/watchlist_bars.h"
#include "features/watchlist/widgets/watchlist_sheets.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QCoro/QCoroSignal>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace kelvanto {

namespace {

// The argument must be a string literal: QStringLiteral builds the string's data at compile time.
#define S(x) QStringLiteral(x)

// The parameters are values because the coroutine's frame must own them across the wait. A screen
// that is already gone counts as the answer no.
QCoro::Task<bool> askOnScreen(QPointer<QWidget> screen, QString title, QString message) {
    if (!screen) co_return false;
    co_return co_await velmora::confirm(screen, velmora::ConfirmRequest(title, message));
}

// The button is made inside the base class's initialiser, before a member could hold it, so the
// constructor finds it again by this object name.
QPushButton* makeFab() {
    QPushButton* fab = velmora::makeButton(S("Watch a company"), velmora::ButtonKind::filled, S("add"));
    fab->setObjectName(S("watchCompanyButton"));
    return fab;
}

// The rows scroll on past the last card by room for the floating "Watch a company" button, so
// that button never hides the end of the last card.
class WatchlistRowsView : public QListView {
public:
    // In pixels, added to the scroll range and not to any row.
    static constexpr int kRoomBelowRows = 96;

protected:
    // The base class sets its own range first and this one then replaces it, so the order matters.
    // The sum is in pixels, which fits only per-pixel scrolling, and it takes row 0's height for
    // all rows, which holds because the list is set to uniform item sizes. An empty model keeps
    // the base class's range.
    void updateGeometries() override {
        QListView::updateGeometries();
        const int rows = model() ? model()->rowCount() : 0;
        if (rows == 0) return;
        const int content = rows * sizeHintForRow(0) + kRoomBelowRows;
        // Ten rows of 100 in a viewport 600 high give 1000 + 96 - 600 = 496. When rows and room
        // fit the viewport the result would be negative, so it is held at 0 and the list does not
        // scroll.
        verticalScrollBar()->setRange(0, std::max(0, content - viewport()->height()));
    }
};

// Swaps the widget in one place of the column. `slot` is the caller's own pointer and is left on
// the new widget, or on null when there is none, so it does not keep pointing at one due for
// deletion.
void replaceIn(QVBoxLayout* column, QWidget*& slot, QWidget* next, int index) {
    if (slot) {
        // Taken out before the insert, so `index` counts the column without the old widget.
        // deleteLater() keeps the old one alive until control returns to the event loop, in case
        // one of its own events is still being handled.
        column->removeWidget(slot);
        slot->deleteLater();
    }
    slot = next;
    // With no new widget the column becomes one shorter, so the caller must not count this place
    // when it works out the next index.
    if (!next) return;
    column->insertWidget(index, next);
    // Shown now, not on the next turn as a widget added to a shown column would be: the column is
    // laid out once, with it in place of the one it replaces.
    next->show();
}

}  // namespace

// The controller is made before the widgets because the search bar, the model and the signal
// connections all need it.
WatchlistScreen::WatchlistScreen(AuthService& auth, WatchlistServices services, WatchlistPacing pacing,
                                 QWidget* parent)
    : AppScaffold(AppDestination::watch, auth, new TopBar(S("Kelvanto Watch")), new QWidget, makeFab(),
                  parent) {
    setObjectName(S("watchlistScreen"));
    // A uid given by the caller is kept. An empty one is filled from the signed-in user, and stays
    // empty when nobody is signed in.
    if (services.uid.isEmpty())
        if (const std::optional<FirebaseUser> user = auth.currentUser()) services.uid = user->uid;
    m_controller = std::make_unique<WatchlistController>(std::move(services), pacing);
    // The lambda only starts the free coroutine and hands it copies, so nothing captured here is
    // read after the coroutine has been suspended.
    m_controller->setConfirmer([screen = QPointer<QWidget>(this)](QString title, QString message) {
        return askOnScreen(screen, std::move(title), std::move(message));
    });

    // Top bar: refresh (or the ring while refreshing), selection, sort, help.
    m_refresh = velmora::makeIconButton(S("refresh"), S("Refresh"));
    m_refresh->setObjectName(S("refreshButton"));
    connect(m_refresh, &QToolButton::clicked, this, [this] { spawn(m_controller->load(), S("Watchlist")); });
    m_refreshing = new velmora::BusyIndicator(nullptr, 20);
    m_refreshing->setObjectName(S("refreshRing"));
    m_refreshing->hide();
    m_select = velmora::makeIconButton(S("checklist"), S("Select to move to a group"));
    m_select->setObjectName(S("selectionToggle"));
    connect(m_select, &QToolButton::clicked, this, [this] { m_controller->toggleSelectionMode(); });
    m_sort = velmora::makeIconButton(S("sort"), S("Sort"));
    m_sort->setObjectName(S("sortButton"));
    m_sortMenu = new QMenu(this);
    for (WatchSort s : allWatchSorts()) {
        QAction* a = m_sortMenu->addAction(watchSortLabel(s));
        a->setCheckable(true);
        // The sort is kept as an int so that render() can tick the action matching the filter's
        // sort.
        a->setData(int(s));
        connect(a, &QAction::triggered, this, [this, s] { m_controller->setSort(s); });
    }
    m_sort->setMenu(m_sortMenu);
    // A press opens the menu at once; the button has no action of its own.
    m_sort->setPopupMode(QToolButton::InstantPopup);
    auto* help = new HelpButton(helpContent());
    help->setObjectName(S("watchlistHelpButton"));
    for (QWidget* w :
         {static_cast<QWidget*>(m_refreshing), static_cast<QWidget*>(m_refresh),
          static_cast<QWidget*>(m_select), static_cast<QWidget*>(m_sort), static_cast<QWidget*>(help)})
        topBar()->addAction(w);
    velmora::placeOnAppBar(topBar());

    if (auto* fab = findChild<QPushButton*>(S("watchCompanyButton"))) {
        connect(fab, &QPushButton::clicked, this, [this] { spawn(addCompany(), S("Watchlist")); });
    }

    // Body: the state view over the content column.
    auto* bodyLayout = new QVBoxLayout(body());
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    m_view = new StateView;
    bodyLayout->addWidget(m_view);
    // Owned by the screen until the view first shows it (a screen closed while loading takes it).
    m_content = new QWidget(this);
    m_content->setObjectName(S("watchlistContent"));
    StateView::keepAlive(m_content);
    m_column = new QVBoxLayout(m_content);
    m_column->setContentsMargins(0, 8, 0, 0);
    m_column->setSpacing(4);
    m_searchBar = new WatchlistSearchBar(*m_controller);
    m_rowsStack = new QStackedWidget;
    m_list = new WatchlistRowsView;
    m_list->setObjectName(S("watchlistRows"));
    // Lets the view measure one row instead of asking the delegate about each, and makes the
    // row-height sum in updateGeometries() right.
    m_list->setUniformItemSizes(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(24);
    // Picked companies are kept by the controller, not by the view, so the view's own selection is
    // switched off.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without this the list would get mouse moves only while a button is held down.
    m_list->setMouseTracking(true);
    m_list->setStyleSheet(S("QListView { background: transparent; }"));
    m_model = new WatchlistRowsModel(m_controller.get(), this);
    m_delegate = new CompanyCardDelegate(this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    connect(
        m_delegate, &CompanyCardDelegate::clicked, this,
        [this](int row, CompanyCardDelegate::Part part, QPoint pos) { onCardClicked(row, int(part), pos); });
    // A card may be swiped only outside selection mode and only when its company is watched: a
    // group member not on the watch list has nothing to stop watching.
    m_swipe = new CardSwipe(m_list, m_delegate, [this](int row) {
        return !m_controller->selectionMode() && m_model->card(row).company.has_value();
    });
    connect(m_swipe, &CardSwipe::swipedAway, this,
            [this](int row) { spawn(swipeAway(row), S("Watchlist")); });
    m_rowsStack->addWidget(m_list);
    m_column->addWidget(m_searchBar);
    // The stretch of 1 gives the rows the height left over by the bars above them.
    m_column->addWidget(m_rowsStack, 1);

    // One action can change the controller several times in a turn. The first signal queues a
    // render and the others find the flag set, so three signals in a row still cost one pass.
    connect(m_controller.get(), &WatchlistController::changed, this, [this] {
        if (m_renderQueued) return;
        m_renderQueued = true;
        QTimer::singleShot(0, this, [this] {
            // Cleared before rendering, so that a change signalled during render() queues another
            // pass instead of being lost.
            m_renderQueued = false;
            render();
        });
    });
    // The bars are built with the theme's colours of the moment: a new theme rebuilds them.
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            [this] {
                // A fresh summary key is never empty, so clearing the stored one forces a rebuild.
                // The tabs key is empty during a search, when there is no tab bar to recolour, and
                // then nothing is rebuilt for it.
                m_summaryKey.clear();
                m_tabsKey.clear();
                render();
            });
    connect(m_controller.get(), &WatchlistController::message, this,
            [this](const QString& text) { velmora::showSnack(this, text); });
    connect(m_controller.get(), &WatchlistController::unwatched, this, [this](const WatchedCompany& company) {
        // The snack on show is dismissed first, to make way for the one offering Undo.
        if (velmora::SnackBarHost* host = velmora::SnackBarHost::find(this)) host->hideCurrent();
        velmora::SnackOptions options;
        options.durationMs = 5000;
        options.actionLabel = S("Undo");
        // The action may run seconds later, so it keeps its own copy of the company and a guarded
        // pointer to the controller.
        QPointer<WatchlistController> c(m_controller.get());
        options.onAction = [c, company] {
            if (c) spawn(c->undoUnwatch(company), S("Watchlist"));
        };
        velmora::showSnack(this, S("Stopped watching ") + company.companyName, options);
    });
    auto* progress = new WatchAllProgress(this);
    connect(m_controller.get(), &WatchlistController::watchAllProgress, progress, &WatchAllProgress::follow);
    // Called directly, so the screen has a face before the controller sends its first signal.
    render();
}

// The controller is a member, so it is destroyed before the base class deletes the child widgets.
// Callbacks kept by those widgets can therefore outlive it.
WatchlistScreen::~WatchlistScreen() = default;

// The last field, the uid, is left empty so that the constructor takes the signed-in user's.
// Pacing and parent take their defaults.
WatchlistScreen* makeWatchlistScreen(AuthService& auth, BackendOracleWatchlistRepository* watchlist,
                                     BackendCompanyRepository* companies,
                                     BackendOracleImportRepository* imports,
                                     OracleMirroredGroupRepository* groups, ApiClient* api) {
    return new WatchlistScreen(auth, WatchlistServices{watchlist, companies, imports, groups, api, {}});
}

// Qt also sends show events when a window is restored, so `m_started` keeps the first load to one
// time. A later show reloads only if `m_reloadOnShow` was set on the way to a company page;
// otherwise it just emits shown().
void WatchlistScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    if (!m_started) {
        m_started = true;
        // Loads after the first frame.
        QTimer::singleShot(0, this, [this] {
            spawn(m_controller->load(), S("Watchlist"));
            m_controller->startGroups();
            // The screen is passed as a parameter and not captured: a lambda's captures die with
            // the lambda, while parameters are copied into the coroutine's frame and last across
            // the wait.
            spawn(
                [](QPointer<WatchlistScreen> self) -> QCoro::Task<void> {
                    if (!self) co_return;
                    const bool admin = co_await self->auth().isAdmin();
                    if (self) self->m_controller->setAdmin(admin);
                }(this),
                S("Watchlist"));
        });
    } else if (m_reloadOnShow) {
        // Back from a company page: edits made there show without the loading view.
        m_reloadOnShow = false;
        spawn(m_controller->load(true), S("Watchlist"));
        // Laid out with the totals' room before the first frame, not a turn after it.
        render();
        m_column->activate();
    }
    emit shown();
}

void WatchlistScreen::hideEvent(QHideEvent* event) {
    AppScaffold::hideEvent(event);
}

// The size is compared with the mode the banner was last built in, so dragging the window's edge
// renders when the limit is crossed and not at each step. With another face on show nothing is
// done, as renderContent() reads the size itself when the content comes back.
void WatchlistScreen::resizeEvent(QResizeEvent* event) {
    AppScaffold::resizeEvent(event);
    // A narrow or short screen takes the compact summary, a roomy one the full banner.
    if (summaryIsCompactFor(size()) != m_compactSummary && m_view->currentWidget() == m_content) render();
}

// A list in hand outranks loading and failure: those two take the whole view only while there is
// no list, and otherwise become a note above it. No list, no load and no error gives the empty
// face. Among the notes a running load comes before a failure, and a failure before the held copy.
void WatchlistScreen::render() {
    const WatchlistController& c = *m_controller;
    m_refresh->setVisible(!c.isRefreshing());
    m_refreshing->setVisible(c.isRefreshing());
    m_select->setIcon(
        velmora::icon(c.selectionMode() ? S("close") : S("checklist"),
                      c.selectionMode() ? velmora::ColorRole::appBarAccent : velmora::ColorRole::onAppBar));
    m_select->setToolTip(c.selectionMode() ? S("Cancel selection") : S("Select to move to a group"));
    for (QAction* a : m_sortMenu->actions()) a->setChecked(a->data().toInt() == int(c.filter().sort));

    const auto retry = [this] { spawn(m_controller->load(), S("Watchlist")); };
    // Nothing to show yet: the loading face, or the failure.
    if (!c.companies() && c.isLoading()) {
        // Renders can come often, so a loading face already on show is left alone and not started
        // again.
        if (m_view->face() != StateFace::loading) m_view->showLoading();
        return;
    }
    if (!c.companies() && c.loadError()) {
        m_view->showError(c.loadError(), retry);
        return;
    }
    if (!c.companies() || c.companies()->isEmpty()) {
        // Tested first so that repeated renders do not each build a new EmptyState.
        if (m_view->face() != StateFace::empty) {
            m_view->showEmpty(new EmptyState(
                S("visibility"), S("Watch your first company"),
                S("Add a UK company to keep an eye on its status, accounts and filings."),
                {S("Search Companies House by name or number"), S("See accounts-due and overdue at a glance"),
                 S("Download filing PDFs and view a parsed accounts summary")},
                S("Watch a company"), [this] { spawn(addCompany(), S("Watchlist")); }));
        }
    } else {
        // The content widget is one lasting object, handed over only when another face is on show;
        // its bars and rows are brought up to date on each render.
        if (m_view->currentWidget() != m_content) m_view->showContent(m_content);
        renderContent();
    }
    // A reload, or one the server left unanswered, keeps the list on show; the note above it says so.
    if (c.isLoading() && c.showsHeldCopy())
        m_view->showWaitingForServer({});
    else if (c.isLoading())
        m_view->showReloading();
    else if (c.loadError())
        m_view->showReloadFailed(c.loadError(), retry);
    else if (c.showsHeldCopy())
        m_view->showWaitingForServer(retry);
    else
        m_view->clearNote();
}

void WatchlistScreen::renderContent() {
    WatchlistController& c = *m_controller;
    // The callbacks below are stored in child widgets, which may still exist when the controller
    // is gone, so they hold this guarded pointer and test it.
    QPointer<WatchlistController> ctl(&c);
    // The column index of the next bar, raised only past places that are filled. With no tabs and
    // only the contact job running, the summary is at 0, the contact banner at 1, the search bar
    // at 2 and the selection bar at 3.
    int at = 0;
    // The summary and the tabs are rebuilt only when what they show changed (not on every letter).
    const watchlist::PortfolioSummary summary = c.summary();
    QString summaryKey = QStringLiteral("%1/%2/%3/%4/%5/%6/%7/%8/%9")
                             .arg(summary.total)
                             .arg(summary.active)
                             .arg(summary.dissolved)
                             .arg(summary.overdue)
                             .arg(summary.dueSoon)
                             .arg(summary.validated)
                             .arg(summary.needsValidation)
                             .arg(summary.withFigures)
                             .arg(int(c.filter().focus));
    summaryKey += QString::number(summary.netAssets) + QString::number(summary.turnover) +
                  QString::number(summary.profitOrLoss);
    if (c.hunterUsage()) summaryKey += watchlist::creditLine(*c.hunterUsage());
    // The pending marks are part of the key because the wait can end with no number changed: if no
    // figures are found the totals stay 0, yet the banner must still be rebuilt.
    if (c.awaitsHunterUsage()) summaryKey += S("|usage pending");
    if (c.awaitsFigures()) summaryKey += S("|figures pending");
    const bool compact = summaryIsCompactFor(size());
    // Puts the layout mode in the key, so crossing the size limit rebuilds the banner even when
    // its numbers are the same.
    if (compact) summaryKey += S("|compact");
    if (summaryKey != m_summaryKey || !m_summary) {
        m_summaryKey = summaryKey;
        // Noted only when the banner is rebuilt. As the key holds the mode too, this stays the
        // mode on show, which resizeEvent() relies on.
        m_compactSummary = compact;
        replaceIn(m_column, m_summary,
                  makeSummaryBanner(
                      summary, c.filter().focus, c.hunterUsage(), c.awaitsHunterUsage(), c.awaitsFigures(),
                      [ctl](WatchFocus f) {
                          if (ctl) ctl->chooseFocus(f);
                      },
                      compact),
                  at);
    }
    ++at;
    // Stays empty during a search, which means no tab bar. Otherwise it has at least the selected
    // id or "-": with no tab chosen, no admin right, one private group g1 named Clients with 3
    // members, 12 companies and 3 grouped numbers it reads "-U|g1:Clients:3:p123".
    QString tabsKey;
    if (!c.searching()) {
        tabsKey = c.selectedGroupId().value_or(QStringLiteral("-")) + (c.isAdmin() ? S("A") : S("U"));
        for (const Group& g : c.visibleGroups())
            // The shared flag too: a shared tab carries the people icon.
            tabsKey += QLatin1Char('|') + g.id + QLatin1Char(':') + g.name + QLatin1Char(':') +
                       QString::number(g.companyNumbers.size()) + (g.shared ? S(":s") : S(":p"));
        tabsKey += QString::number(c.companies()->size()) + QString::number(c.groupedNumbers().size());
    }
    if (tabsKey != m_tabsKey || (!tabsKey.isEmpty() && !m_tabs)) {
        m_tabsKey = tabsKey;
        // Left null when a search begins, so replaceIn() just takes the old bar out.
        QWidget* tabs = nullptr;
        if (!tabsKey.isEmpty()) {
            GroupTabActions actions;
            actions.select = [ctl](std::optional<QString> id) {
                if (ctl) ctl->selectGroup(id);
            };
            actions.addCompanies = [this] {
                // Looked up at the click and not captured, so the group is the one selected then,
                // with its current members.
                if (const std::optional<Group> g = m_controller->selectedGroup())
                    spawn(bulkAddToGroup(*g), S("Watchlist"));
            };
            actions.options = [this] { spawn(manageSelectedGroup(), S("Watchlist")); };
            actions.newGroup = [this] { spawn(createGroup(), S("Watchlist")); };
            tabs = makeGroupTabBar(c, actions);
        }
        replaceIn(m_column, m_tabs, tabs, at);
    }
    if (m_tabs) ++at;
    // Made anew on each pass because the job's state is handed over at creation. Null when the job
    // is not running, which removes the banner.
    QWidget* contactBanner = c.contactJob().running ? makeJobBanner(
                                                          c.contactJob(), true,
                                                          [ctl](bool p) {
                                                              if (ctl) ctl->setContactJobPaused(p);
                                                          },
                                                          [ctl] {
                                                              if (ctl) ctl->stopContactJob();
                                                          })
                                                    : nullptr;
    replaceIn(m_column, m_contactBanner, contactBanner, at);
    if (contactBanner) ++at;
    QWidget* accountsBanner = c.accountsJob().running ? makeJobBanner(
                                                            c.accountsJob(), false,
                                                            [ctl](bool p) {
                                                                if (ctl) ctl->setAccountsJobPaused(p);
                                                            },
                                                            [ctl] {
                                                                if (ctl) ctl->stopAccountsJob();
                                                            })
                                                      : nullptr;
    replaceIn(m_column, m_accountsBanner, accountsBanner, at);
    if (accountsBanner) ++at;
    // Four companies or fewer show no search bar. It is only hidden and keeps its place in the
    // column, so `at` is raised past it either way.
    m_searchBar->setVisible(c.companies()->size() >= 5);
    m_searchBar->refresh();
    ++at;
    QWidget* selection = c.selectionMode()
                             ? makeSelectionBar(c, c.visibleNumbers(),
                                                [this] { spawn(moveSelectedToGroup(), S("Watchlist")); })
                             : nullptr;
    replaceIn(m_column, m_selectionBar, selection, at);

    // Must come before the row count is read, since that count decides which page of the stack is
    // shown.
    m_model->refresh();
    if (m_model->rowCount() == 0) {
        // The old view is replaced and not reused, because its text and button depend on the group
        // and filter of the moment. When rows come back it stays in the stack unseen, so the
        // pointer remains valid until the next empty pass.
        if (m_noMatches) {
            m_rowsStack->removeWidget(m_noMatches);
            m_noMatches->deleteLater();
        }
        m_noMatches = makeNoMatches();
        m_rowsStack->addWidget(m_noMatches);
        m_rowsStack->setCurrentWidget(m_noMatches);
    } else {
        m_rowsStack->setCurrentWidget(m_list);
    }
}

// An empty list has two causes with different remedies: filters that can be cleared, or a group
// that needs members.
QWidget* WatchlistScreen::makeNoMatches() {
    WatchlistController& c = *m_controller;
    const std::optional<Group> group = c.selectedGroup();
    // The empty-group face needs a selected group with no search, letter or quick filter in force.
    // With no group selected the filter message is shown in any case.
    const bool filtered = !group || c.searching() || c.filter().letter || c.filter().focus != WatchFocus::all;
    if (filtered) {
        auto* view = new EmptyState(S("search_off"), S("No watched companies match your filter."), {}, {},
                                    S("Clear filters"), [this] { m_controller->clearFilters(); });
        view->setObjectName(S("noMatches"));
        return view;
    }
    const Group g = *group;
    auto* view = new EmptyState(S("folder_open"), S("“") + g.name + S("” has no companies yet."), {}, {},
                                S("Add companies"), [this, g] { spawn(bulkAddToGroup(g), S("Watchlist")); });
    view->setObjectName(S("emptyGroup"));
    return view;
}

// `row` is looked up in the model at the click. A card without a company is a group member not on
// the watch list, and it is dealt with first because the parts below need the watched company.
void WatchlistScreen::onCardClicked(int row, int partValue, QPoint globalPos) {
    const auto part = CompanyCardDelegate::Part(partValue);
    const CardData card = m_model->card(row);
    WatchlistController& c = *m_controller;
    if (!card.company) {
        // Adding needs the profile. Without one, a click on the add part opens the company page,
        // as does a click on any other part of such a card.
        if (part == CompanyCardDelegate::Part::add && card.profile) {
            spawn(c.addSharedToWatch(card.number, *card.profile), S("Watchlist"));
        } else {
            // Set before the page opens, so that showEvent() reloads the list on the way back.
            m_reloadOnShow = true;
            openCompany(this, card.number);
        }
        return;
    }
    switch (part) {
        case CompanyCardDelegate::Part::card:
            // Selection mode changes only what a click on the card itself does; the tick, menu and
            // web parts work as usual.
            if (c.selectionMode()) {
                c.toggleSelect(card.number);
            } else {
                m_reloadOnShow = true;
                openCompany(this, card.number);
            }
            return;
        case CompanyCardDelegate::Part::tick:
            spawn(c.toggleValidated(*card.company, !card.company->validated), S("Watchlist"));
            return;
        case CompanyCardDelegate::Part::menu:
            spawn(openCardMenu(row, globalPos), S("Watchlist"));
            return;
        case CompanyCardDelegate::Part::web:
            // With contacts or a website in hand the click opens a page; with neither it starts a
            // lookup for the domain instead.
            if (card.hasContacts() || card.website()) {
                const std::optional<QString> domain = c.domainFor(*card.company);
                // The card's website comes before the domain. Contacts without a domain leave the
                // target empty, and then nothing is opened.
                const QString target = card.website().value_or(domain.value_or(QString()));
                if (!target.isEmpty())
                    if (const std::optional<QString> problem = openWebsite(target))
                        velmora::showSnack(this, *problem);
            } else {
                spawn(c.fetchDomainFor(*card.company), S("Watchlist"));
            }
            return;
        case CompanyCardDelegate::Part::add:
            return;
    }
}

QCoro::Task<void> WatchlistScreen::openCardMenu(int row, QPoint globalPos) {
    const CardData card = m_model->card(row);
    if (!card.company) co_return;
    // The menu's actions run after this coroutine has ended, when the rows may have moved, so they
    // carry a copy of the company and not the row.
    const WatchedCompany company = *card.company;
    auto* menu = new QMenu(this);
    menu->setObjectName(S("companyActions"));
    // Each call makes a new menu with the screen as parent; without this they would pile up until
    // the screen closes.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QPointer<WatchlistScreen> self(this);
    menu->addAction(S("Open"), this, [this, company] {
        m_reloadOnShow = true;
        openCompany(this, company.companyNumber);
    });
    menu->addAction(S("Add to group…"), this, [this, company] {
        spawn(assignCompanyToGroups(this, m_controller->services().groups, m_controller->services().watchlist,
                                    company.companyNumber, company.companyName),
              S("Watchlist"));
    });
    // An empty label means the card has no domain action to offer, so the entry is left out.
    const QString domainLabel = card.domainMenuLabel();
    if (!domainLabel.isEmpty())
        menu->addAction(velmora::icon(S("travel_explore")), domainLabel, this,
                        [this, company] { spawn(recheckDomain(company), S("Watchlist")); });
    menu->addAction(S("Stop watching"), this,
                    [this, company] { spawn(confirmUnwatch(company), S("Watchlist")); });
    // popup() returns at once, unlike exec(), which would run an event loop of its own here.
    menu->popup(globalPos);
    co_return;
}

// Shared by the card menu and the swipe. The company is taken by value because it must last
// through the dialog.
QCoro::Task<void> WatchlistScreen::confirmUnwatch(WatchedCompany company) {
    QPointer<WatchlistScreen> self(this);
    velmora::ConfirmRequest request(S("Stop watching?"),
                                    S("Remove ") + company.companyName + S(" from your watch list?"));
    request.confirmLabel = S("Stop watching");
    const bool yes = co_await velmora::confirm(this, request);
    if (!yes || !self) co_return;
    // Started and not awaited, so a caller waiting on this coroutine goes on once the question is
    // answered: swipeAway() can return the card without waiting for the removal.
    spawn(m_controller->unwatch(company), S("Watchlist"));
}

QCoro::Task<void> WatchlistScreen::swipeAway(int row) {
    QPointer<WatchlistScreen> self(this);
    // Read before the dialog opens, because the row number may stand for another company by the
    // time it closes.
    const CardData card = m_model->card(row);
    if (card.company) co_await confirmUnwatch(*card.company);
    // Removed or kept, the card returns to its place: a removal reloads the rows.
    if (self) m_swipe->springBack();
}

QCoro::Task<void> WatchlistScreen::recheckDomain(WatchedCompany company) {
    QPointer<WatchlistScreen> self(this);
    // The dialog starts from the saved website's host, and from the controller's domain only when
    // there is none.
    std::optional<QString> current = DomainUtils::bareHost(company.website);
    if (!current) current = m_controller->domainFor(company);
    const std::optional<RecheckDomainOutcome> outcome = co_await showRecheckDomainDialog(
        this, m_controller->services().companies, company.companyName, current);
    if (!self || !outcome) co_return;
    // The two outcomes noDomain and clear both store no website and differ only in the last flag,
    // so noDomain is tested first. An outcome with none of the three set changes nothing.
    if (outcome->noDomain)
        co_await m_controller->setVerifiedWebsite(company, std::nullopt, true);
    else if (outcome->clear)
        co_await m_controller->setVerifiedWebsite(company, std::nullopt, false);
    else if (outcome->website)
        co_await m_controller->setVerifiedWebsite(company, outcome->website, false);
}

QCoro::Task<void> WatchlistScreen::addCompany() {
    QPointer<WatchlistScreen> self(this);
    AddCompanyDependencies deps;
    deps.companies = m_controller->services().companies;
    deps.watchlist = m_controller->services().watchlist;
    // The page's outcome is not read here: the list is reloaded after it closes, whether or not a
    // company was added.
    co_await openAddCompanyScreen(this, deps);
    if (!self) co_return;
    co_await m_controller->load();
}

QCoro::Task<void> WatchlistScreen::createGroup() {
    QPointer<WatchlistScreen> self(this);
    const std::optional<QString> name = co_await promptForName(this, S("New group"), QString());
    // A cancelled prompt and an empty name both end here, with no group made.
    if (!self || !name || name->isEmpty()) co_return;
    co_await m_controller->createGroup(*name);
}

QCoro::Task<void> WatchlistScreen::bulkAddToGroup(Group group) {
    QPointer<WatchlistScreen> self(this);
    // A guarded pointer, tested before it is dereferenced for the page: with no group repository
    // the page does not open.
    const QPointer<OracleMirroredGroupRepository> groups = m_controller->services().groups;
    if (!groups) co_return;
    // A copy, so the page has its own list while the controller may load another. Before the first
    // load it is empty.
    const QList<WatchedCompany> all = m_controller->companies().value_or(QList<WatchedCompany>());
    const std::optional<QString> id = co_await openAddCompaniesScreen(this, all, group, *groups);
    if (!self || !id) co_return;
    // Selects the tab of the id the page gives back; leaving the page without one keeps the
    // current tab.
    m_controller->selectGroup(*id);
}

// These are the words that manageSelectedGroup() tests for, so a word added to groupMenuActions()
// needs a branch there too.
QStringList WatchlistScreen::groupOptionWords() const {
    const std::optional<Group> g = m_controller->selectedGroup();
    if (!g) return {};
    return watchlist::groupMenuActions(*g, m_controller->uid(), m_controller->isAdmin());
}

QCoro::Task<void> WatchlistScreen::manageSelectedGroup() {
    QPointer<WatchlistScreen> self(this);
    const std::optional<Group> selected = m_controller->selectedGroup();
    if (!selected) co_return;
    // Copied before the sheet opens, so the chosen action applies to the group the sheet was
    // opened for, even if another tab is selected meanwhile.
    const Group group = *selected;
    const std::optional<QString> word = co_await showGroupOptionsSheet(this, group, groupOptionWords());
    if (!self || !word) co_return;
    // Taken only after the screen was found alive. Branches that wait for a second dialog test
    // `self` again and go back to `m_controller` instead of using this reference.
    WatchlistController& c = *m_controller;
    if (*word == QLatin1String("add")) {
        co_await bulkAddToGroup(group);
    } else if (*word == QLatin1String("watch_all")) {
        co_await c.watchAllInGroup(group);
    } else if (*word == QLatin1String("export")) {
        co_await c.exportGroup(group);
    } else if (*word == QLatin1String("read_accounts")) {
        co_await c.readScannedAccountsForMembers(group);
    } else if (*word == QLatin1String("contacts")) {
        co_await c.findContactsForGroup(group);
    } else if (*word == QLatin1String("reorder")) {
        openReorderSheet();
    } else if (*word == QLatin1String("rename")) {
        const std::optional<QString> name = co_await promptForName(this, S("Rename group"), group.name);
        if (!self || !name || name->isEmpty()) co_return;
        co_await m_controller->renameGroup(group.id, *name);
    } else if (*word == QLatin1String("share")) {
        // Flips the flag as it stood when the sheet opened.
        co_await c.setShared(group.id, !group.shared);
    } else if (*word == QLatin1String("hide")) {
        c.hideGroup(group.id);
    } else if (*word == QLatin1String("delete")) {
        velmora::ConfirmRequest request(
            S("Delete “") + group.name + S("”?"),
            S("The group is removed. The companies in it stay on your watch list."));
        const bool yes = co_await velmora::confirm(this, request);
        if (!self || !yes) co_return;
        co_await m_controller->deleteGroup(group.id);
    }
}

void WatchlistScreen::openReorderSheet() {
    showReorderSheet(this, *m_controller);
}

QCoro::Task<std::optional<Group>> WatchlistScreen::pickOrCreateGroup() {
    return pickOrCreateGroupSheet(this, *m_controller);
}

// Nothing selected ends it before any dialog. The controller works on its own selection at the
// end; this coroutine only settles the target group and whether to copy or move.
QCoro::Task<void> WatchlistScreen::moveSelectedToGroup() {
    QPointer<WatchlistScreen> self(this);
    if (m_controller->selection().isEmpty()) co_return;
    // Read before the sheet opens, so a move takes companies out of the group that was on show
    // when the action began.
    const std::optional<QString> source = m_controller->selectedGroupId();
    const std::optional<Group> target = co_await pickOrCreateGroup();
    if (!self || !target) co_return;
    bool move = false;
    // Copy or move is asked only when the source is a different group. From g1 to g2 the question
    // comes; from g1 to g1, or with no group selected, it is a plain copy.
    if (source && *source != target->id) {
        const std::optional<bool> answer = co_await askCopyOrMove(this, target->name);
        // Closing the question without an answer drops the whole action; it does not fall back to
        // copying.
        if (!self || !answer) co_return;
        move = *answer;
    }
    co_await m_controller->copyOrMoveSelection(*target, move, source);
}

}  // namespace kelvanto

#include "moc_watchlist_screen.cpp"
