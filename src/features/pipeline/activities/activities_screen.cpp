/*
 * Shows the scheduled activities as an agenda, a table and a calendar, all fed from one controller
 * with the same filtered rows. The controller's signals drive the drawing: a state change picks
 * the loading, error, empty or content face, while a filter change only refills the three views.
 * The content face is built once and reused, so its members are null until rows have first been
 * shown. A row can be opened, which leads to a deal, contact or company page, or completed, which
 * runs through the outcome sheet and then the controller.
 */
#include "features/pipeline/activities/activities_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/util/clock.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/activities/activity_agenda_view.h"
#include "features/pipeline/activities/activity_calendar.h"
#include "features/pipeline/activities/activity_filter_bar.h"
#include "features/pipeline/activities/activity_outcome_sheet.h"
#include "features/pipeline/activities/activity_table.h"
#include "features/pipeline/activities/overdue_activity_badge.h"
#include "features/pipeline/pipeline_pages.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"

#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

using namespace velmora;

namespace {

const QString kActivitiesScreenSource = QStringLiteral("Activities");

}  // namespace

HelpContent ActivitiesScreen::helpContent() {
    return HelpContent{
        QStringLiteral("Activities"),
        {{QStringLiteral("Your agenda"),
          QStringLiteral(
              "Every scheduled call, meeting and task with a due date, grouped into Overdue, Today, "
              "This week and Later. “Mine” shows your own; “Team” shows everyone’s.")},
         {QStringLiteral("Completing, and what came of it"),
          QStringLiteral(
              "Tap the circle to mark an activity done. You are asked what happened — for example "
              "Spoke to them, No answer or Left a message — with room for a note; both are optional. "
              "“Just done” closes it with no outcome. The list of outcomes is kept under Admin.")},
         {QStringLiteral("Three views, one set of filters"),
          QStringLiteral(
              "Agenda groups activities by when they are due, Table is the dense list you can sort by "
              "any column, and Calendar shows the month. The chips filter all three and stay as they "
              "are when you switch.")},
         {QStringLiteral("Activities without a deal"),
          QStringLiteral(
              "Calls and tasks can be scheduled against a contact or a company with no deal behind "
              "them. The Contact column links to the person.")},
         {QStringLiteral("Scheduling"),
          QStringLiteral(
              "Add a scheduled activity from a deal: choose Call, Meeting or Task, turn on scheduling "
              "and pick a due date and time. It is assigned to the deal’s owner unless you choose "
              "someone else.")},
         {QStringLiteral("Staying on top of deals"),
          QStringLiteral("On the pipeline board, an open deal without an upcoming activity shows a “No next "
                         "step” flag.")},
         {QStringLiteral("Calendar"),
          QStringLiteral(
              "Days with activities carry a dot. Tap a day to list what is due and complete it; the "
              "arrows change the month.")}}};
}

ActivitiesScreen::ActivitiesScreen(QPointer<ApiClient> api, AuthService& auth, QWidget* parent)
    : AppScaffold(AppDestination::activities, auth, new TopBar(QStringLiteral("Activities")), new QWidget,
                  nullptr, parent),
      m_api(api) {
    setObjectName(QStringLiteral("activitiesScreen"));
    // The pointer is moved only now, after the initialiser list has copied it into m_api, which
    // deal pages opened later still need.
    m_controller = new ActivitiesController(std::move(api), this);

    m_mine = makeButton(QStringLiteral("Mine"), ButtonKind::text, QStringLiteral("person"), topBar());
    m_mine->setObjectName(QStringLiteral("mineButton"));
    m_team = makeButton(QStringLiteral("Team"), ButtonKind::text, QStringLiteral("group"), topBar());
    m_team->setObjectName(QStringLiteral("teamButton"));
    topBar()->addAction(m_mine);
    topBar()->addAction(m_team);
    // The two buttons share one place and only the one naming the current scope is visible, so
    // pressing it switches to the other: "Mine" turns everyone on, "Team" turns it off.
    connect(m_mine, &QPushButton::clicked, this, [this] { m_controller->setEveryone(true); });
    connect(m_team, &QPushButton::clicked, this, [this] { m_controller->setEveryone(false); });
    m_refresh = makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, topBar());
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    topBar()->addAction(m_refresh);
    connect(m_refresh, &QToolButton::clicked, m_controller, &ActivitiesController::reload);
    topBar()->addAction(new SuggestButton(topBar()));
    topBar()->addAction(new HelpButton(helpContent(), topBar()));

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_tabs = new QTabBar(body());
    m_tabs->setObjectName(QStringLiteral("activityTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDocumentMode(true);
    // The tab order must match the order in which the views join the stack in buildContent, since
    // the tab index is used directly as the stack index: 0 agenda, 1 table, 2 calendar.
    for (const char* t : {"Agenda", "Table", "Calendar"}) m_tabs->addTab(QString::fromLatin1(t));
    column->addWidget(m_tabs);
    m_view = new StateView(body());
    column->addWidget(m_view, 1);
    // The tabs exist before the stack does. A tab picked during the first load is not lost,
    // because buildContent reads the current index when it creates the stack.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int i) {
        if (m_stack) m_stack->setCurrentIndex(i);
    });

    connect(m_controller, &ActivitiesController::stateChanged, this, &ActivitiesScreen::render);
    connect(m_controller, &ActivitiesController::filtersChanged, this, &ActivitiesScreen::renderViews);
    // The calendar starts again on the current month after every load.
    connect(m_controller, &ActivitiesController::loadFinished, this, [this] {
        if (m_calendar) m_calendar->resetToToday();
    });
    connect(m_controller, &ActivitiesController::message, this,
            [this](const QString& text) { showSnack(this, text); });
    // The controller starts out in the loading state, so this first call shows loading before any
    // request has been sent.
    render();
}

// The first show starts the first load; later shows, such as coming back from another page, do not
// load again by themselves. The zero timer lets the show event finish first, and with the
// controller as its context it does not fire once the controller is gone.
void ActivitiesScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, m_controller, &ActivitiesController::reload);
}

// Runs on every state change, including the single-row change of a completion. The scope and
// refresh buttons are disabled during a load, so the user cannot stack up requests from them.
void ActivitiesScreen::render() {
    const bool loading = m_controller->isLoading();
    const bool everyone = m_controller->everyone();
    m_mine->setVisible(!everyone);
    m_team->setVisible(everyone);
    m_mine->setEnabled(!loading);
    m_team->setEnabled(!loading);
    m_refresh->setEnabled(!loading);
    const QList<AgendaActivity>& rows = m_controller->activities();
    // Emptiness is judged on the unfiltered rows. With 5 loaded activities and a filter that
    // matches none, the content face stays up and the filter bar remains within reach to undo the
    // choice.
    m_view->setState<QList<AgendaActivity>>(
        loading, m_controller->error(), std::optional<QList<AgendaActivity>>(rows), rows.isEmpty(),
        [this](const QList<AgendaActivity>&) { return buildContent(); }, [this] { return buildEmpty(); },
        [this] { m_controller->reload(); });
    // Must follow setState, which is what builds the content face the first time; before that
    // there are no views to fill.
    if (m_view->face() == StateFace::content) renderViews();
}

QWidget* ActivitiesScreen::buildContent() {
    // One face for the screen's life: the table keeps its sort and the tabs their place.
    if (m_content) return m_content;
    auto* face = new QWidget();
    face->setObjectName(QStringLiteral("activitiesContent"));
    // The face is handed to the state view again after each loading or error face, so it has to
    // survive being swapped out; m_content would otherwise point to a deleted widget.
    StateView::keepAlive(face);
    auto* col = new QVBoxLayout(face);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_filterBar = new ActivityFilterBar(*m_controller, face);
    col->addWidget(m_filterBar);
    col->addWidget(makeDivider(face));
    m_stack = new QStackedWidget(face);
    m_agenda = new ActivityAgendaView(m_stack);
    // The table and the calendar get the clock as a function, so they can ask for the time when
    // they need it instead of keeping the moment they were built.
    m_table = new ActivityTable([] { return Clock::now(); }, m_stack);
    m_calendar = new ActivityCalendarView([] { return Clock::today(); }, m_stack);
    m_stack->addWidget(m_agenda);
    m_stack->addWidget(m_table);
    m_stack->addWidget(m_calendar);
    m_stack->setCurrentIndex(m_tabs->currentIndex());
    col->addWidget(m_stack, 1);
    connect(m_agenda, &ActivityAgendaView::openRequested, this, &ActivitiesScreen::openDeal);
    connect(m_agenda, &ActivityAgendaView::completeRequested, this, &ActivitiesScreen::complete);
    connect(m_table, &ActivityTable::openRequested, this, &ActivitiesScreen::openDeal);
    connect(m_table, &ActivityTable::completeRequested, this, &ActivitiesScreen::complete);
    // The table alone has a contact link of its own. It goes straight to the person, whereas
    // openDeal would prefer the row's deal.
    connect(m_table, &ActivityTable::contactRequested, this,
            [this](const QString& email, const std::optional<QString>&) { openContact(this, email); });
    connect(m_calendar, &ActivityCalendarView::openRequested, this, &ActivitiesScreen::openDeal);
    connect(m_calendar, &ActivityCalendarView::completeRequested, this, &ActivitiesScreen::complete);
    m_content = face;
    return face;
}

// Built anew at each call, unlike the content face, so the wording follows the scope in force.
QWidget* ActivitiesScreen::buildEmpty() {
    auto* empty = new EmptyState(
        QStringLiteral("calendar_month"),
        m_controller->everyone() ? QStringLiteral("No scheduled activities.")
                                 : QStringLiteral("You have no scheduled activities."),
        QStringLiteral("Schedule calls, meetings and tasks from a deal, a company or a contact."));
    empty->setObjectName(QStringLiteral("activitiesEmpty"));
    return empty;
}

void ActivitiesScreen::renderViews() {
    // Filter changes arrive here directly, without passing through render, so both conditions are
    // needed: the views must exist and must be the face on show. Skipping loses nothing, because
    // render calls this again when content returns.
    if (!m_content || m_view->face() != StateFace::content) return;
    // Filtered once and handed to all three views, so they agree on the same rows.
    const QList<AgendaActivity> shown = m_controller->filtered();
    m_filterBar->sync();
    m_agenda->setActivities(shown, Clock::now());
    m_table->setActivities(shown);
    m_calendar->setActivities(shown);
}

// Opens the most specific thing the row is linked to: the deal first, then the contact's email,
// then the company number. A row with both a deal and a contact therefore opens the deal, and an
// empty email or number counts as none. Only the deal and company branches reload the agenda
// afterwards.
void ActivitiesScreen::openDeal(const AgendaActivity& row) {
    if (row.activity.dealId) {
        // The page starts from what the agenda row already knows about the deal; a missing status
        // is taken as "open".
        Deal deal;
        deal.dealId = *row.activity.dealId;
        deal.companyName = row.companyName;
        deal.title = row.dealTitle;
        deal.status = row.dealStatus.value_or(QStringLiteral("open"));
        spawn(openAndReload(new DealDetailScreen(deal, DealPageDependencies{m_api, m_groups})),
              kActivitiesScreenSource);
        return;
    }
    if (row.contactEmail && !row.contactEmail->isEmpty()) {
        openContact(this, *row.contactEmail);
        return;
    }
    if (row.companyNumber && !row.companyNumber->isEmpty()) {
        // The company page is pushed by its opener; reload once it leaves the stack.
        Navigator* nav = Navigator::of(this);
        // The opener does not hand back its page, so the navigator is watched during the call to
        // catch it. The lambda writes to this local by reference, which is why the connection must
        // be cut before the function returns.
        QPointer<QWidget> pushed;
        QMetaObject::Connection watch;
        if (nav)
            watch =
                connect(nav, &Navigator::routePushed, this, [&pushed](QWidget* route) { pushed = route; });
        openCompany(this, *row.companyNumber);
        if (nav) disconnect(watch);
        if (nav && pushed) {
            QPointer<ActivitiesController> controller(m_controller);
            QWidget* route = pushed;
            // The page itself is the connection's context, so the watch ends with it. Routes
            // removed from above it are ignored by the comparison, and the controller is held
            // weakly in case this screen goes first.
            connect(nav, &Navigator::routeRemoved, route, [controller, route](QWidget* removed) {
                if (removed == route && controller) controller->reload();
            });
        }
        return;
    }
    showSnack(this, QStringLiteral("This is a standalone task — nothing to open"));
}

// Takes over the page: without a navigator to push it on, it is deleted here, as nobody else would
// own it. The screen may be gone by the time the wait ends, hence the check before the reload.
QCoro::Task<void> ActivitiesScreen::openAndReload(QWidget* page) {
    QPointer<ActivitiesScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) {
        delete page;
        co_return;
    }
    co_await nav->pushAndWait(page);
    if (!self) co_return;
    m_controller->reload();
}

// The row is copied into the coroutine, because the view's reference need not outlive this call
// while the sheet stays open.
void ActivitiesScreen::complete(const AgendaActivity& row) {
    spawn(runComplete(row), kActivitiesScreenSource);
}

namespace {

// Fills the open outcome sheet when the outcomes come, or says in it that they did not.
QCoro::Task<void> fillActivityOutcomes(QPointer<ActivitiesController> controller,
                                       QPointer<ActivityOutcomeSheet> sheet, ActivityType type) {
    if (!controller) co_return;
    const std::optional<QList<ActivityOutcome>> outcomes = co_await controller->outcomesFor(type);
    // The answer may come after the user has closed the sheet, or when it is no longer waiting for
    // outcomes; in both cases it is dropped. A fetched but empty list still goes to setOutcomes,
    // and only a failed fetch is shown as a failure.
    if (!sheet || !sheet->isLoading()) co_return;
    if (outcomes)
        sheet->setOutcomes(*outcomes);
    else
        sheet->showOutcomesFailed();
}

}  // namespace

// Runs one completion from the sheet to the server's answer. It ends with completionFinished in
// every case where the screen still exists: false when the sheet gave no answer or the write did
// not finish as done, true otherwise.
QCoro::Task<void> ActivitiesScreen::runComplete(AgendaActivity row) {
    QPointer<ActivitiesScreen> self(this);
    QPointer<ActivitiesController> controller(m_controller);
    // The sheet opens at once and fills its outcomes when they come: a slow server must not
    // leave the click without an answer.
    QPointer<ActivityOutcomeSheet> sheet(new ActivityOutcomeSheet(this, activityTitle(row)));
    // The answer is copied out as the sheet finishes and kept in shared storage, so it can be read
    // after the wait even if the sheet has been deleted by then. It stays empty when none was
    // given.
    auto answer = std::make_shared<std::optional<OutcomeAnswer>>();
    connect(sheet.data(), &QDialog::finished, sheet.data(), [answer, s = sheet.data()] { *answer = s->answer(); });
    sheet->open();
    // Started on its own rather than awaited, so the user can answer the sheet without waiting for
    // the list.
    spawn(fillActivityOutcomes(controller, sheet, row.activity.type), kActivitiesScreenSource);
    QDialog* dialog = sheet.data();
    co_await dialogResult(dialog);
    // No answer means the user backed out, so nothing is written. This differs from an answer
    // without outcome or note, which still marks the activity done.
    if (!self || !controller || !*answer) {
        if (self) emit completionFinished(false);
        co_return;
    }
    const std::optional<qint64> outcomeId = (*answer)->outcomeId;
    const std::optional<QString> note = (*answer)->note;
    // Awaited through the weak pointer checked above; the screen may close during the write, so it
    // is checked again before the signal.
    const bool done = co_await controller->markDone(row.activity.activityId, outcomeId, note);
    // The overdue count follows the user's own work, whether or not this screen is still shown.
    if (done) OverdueActivityBadge::refreshShown();
    if (self) emit completionFinished(done);
}

}  // namespace kelvanto

#include "moc_activities_screen.cpp"
