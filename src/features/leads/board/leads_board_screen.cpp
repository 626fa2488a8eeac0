/*
 * Shows the leads as columns of cards, one column per stage, beside a league tab, and runs the
 * moves, the new leads and the mailshot tidy-up. load() fetches the board into m_board and
 * render() hands it to the state view; buildBoard() makes the page once and replaces the columns
 * when the stages differ, and refilter() spreads the leads over them. Search, filters and sort
 * change what refilter() passes to the columns and leave m_board alone. A drop changes m_board
 * first and sends afterwards, raising m_generation so that a load already under way is ignored.
 */
#include "features/leads/board/leads_board_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/leads/board/create_lead_sheet.h"
#include "features/leads/board/lead_column.h"
#include "features/leads/board/lead_stage_admin_screen.h"
#include "features/leads/board/tidy_up_dialog.h"
#include "features/leads/board/wrapping_row.h"
#include "features/leads/data/leads_write.h"
#include "features/leads/lead_page/lead_detail_screen.h"
#include "features/leads/league/league_screen.h"
#include "features/leads/parked/parked_leads_screen.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <memory>

namespace kelvanto {

using namespace velmora;

namespace {

// The tidy-up itself, its counts kept for the words once it is done.
QCoro::Task<void> reconcileMailshot(WriteTicket ticket, QPointer<ApiClient> api,
                                    std::shared_ptr<LeadTidyUpResult> result) {
    // The change holds its own share of the result, so the object that is to take the counts lives
    // as long as the write needs it, even if the page has gone.
    const LeadsChange change = [result](LeadsRepository& repo, WriteTicket sent) {
        return answerKept(repo.reconcileMailshotLeads(sent, false), result);
    };
    co_await sendLeadsChange(ticket, api, change);
}

const QString kLeadsBoardScreenSource = QStringLiteral("Leads");

QToolButton* barButton(const QString& icon, const QString& tip, const char* name, QWidget* parent) {
    auto* b = makeIconButton(icon, tip, 22, parent);
    b->setObjectName(QLatin1String(name));
    return b;
}

}  // namespace

HelpContent LeadsBoardScreen::helpContent() {
    // The text describes this page's icons, filters and tabs by name, so a control that is renamed
    // or removed has to be changed here too.
    return HelpContent{
        QStringLiteral("Leads"),
        {{QStringLiteral("The board"),
          QStringLiteral(
              "Each column is a lead stage and each tile a lead: someone who has shown interest but is "
              "not yet a qualified opportunity. Drag a tile to another stage to move it.")},
         {QStringLiteral("Promote or kill"),
          QStringLiteral(
              "Open a lead to see its detail and activity. Promote turns it into a deal that carries "
              "the lead's history with it; Archive, with a reason, when it is not a fit.")},
         {QStringLiteral("What each card tells you"),
          QStringLiteral(
              "A mailshot card names the campaign last engaged with (\"Clicked: July Newsletter\"). "
              "Repeat engagement is summarised (\"3 interactions · 2 campaigns\"), because further "
              "opens and clicks are added to the existing lead and logged on its timeline. Hover over "
              "a card to see when it was added and last updated.")},
         {QStringLiteral("Search, filter and sort"),
          QStringLiteral(
              "The bar above the columns narrows what is shown without changing anything. Search "
              "covers name, company, email and campaign; filter by origin or to unmatched leads only; "
              "sort every column the same way. The count shows how many are visible, and Clear "
              "resets it all.")},
         {QStringLiteral("Stages"),
          QStringLiteral("The tune icon adds, renames, reorders or hides lead stages. The names are yours to "
                         "choose.")},
         {QStringLiteral("The number on each card"),
          QStringLiteral("The 0–100 engagement score the League tab ranks by. A card without a number has no "
                         "engagement held yet.")},
         {QStringLiteral("Snoozing a lead"),
          QStringLiteral(
              "A lead snoozed from its menu leaves the board and comes back by itself, in the same "
              "stage, when the person next opens or clicks a campaign. The snooze icon in the toolbar "
              "lists everything snoozed. There is no date to set.")},
         {QStringLiteral("League tab"),
          QStringLiteral("The League tab ranks open leads hottest first by mailshot engagement: opens and "
                         "clicks, weighted and faded over time. Click a row to open the lead.")},
         {QStringLiteral("Tidy up mailshot leads (brush icon)"),
          QStringLiteral(
              "Security scanners that open mailshots and follow every link were counted as interest. "
              "The tidy-up removes leads made from such automated activity and adds leads for genuine "
              "engagement that it masked. It always checks first and shows the counts, with examples, "
              "before changing anything. Leads someone has worked (an owner, or notes or calls logged) "
              "are archived rather than removed, promoted leads are never touched, and only mailshot "
              "leads are affected.")}}};
}

QString LeadsBoardScreen::countText(int shown, int total) {
    // With 12 of 12 leads in view the text is the plain count of leads; with 3 of 12 it reads "3
    // of 12 shown".
    if (shown == total) return countOf(total, u"lead", u"leads");
    return QString::number(shown) + QStringLiteral(" of ") + QString::number(total) +
           QStringLiteral(" shown");
}

// The button is made here and passed on because the base class needs it before m_fab can be set:
// bases are initialised before members, and both must get the same button.
LeadsBoardScreen::LeadsBoardScreen(AuthService& auth, ApiClient& api, QWidget* parent)
    : LeadsBoardScreen(auth, api,
                       makeButton(QStringLiteral("New lead"), ButtonKind::filled, QStringLiteral("add")),
                       parent) {}

LeadsBoardScreen::LeadsBoardScreen(AuthService& auth, ApiClient& api, QPushButton* fab, QWidget* parent)
    : AppScaffold(AppDestination::leads, auth, new TopBar(QStringLiteral("Leads")), new QWidget, fab, parent),
      m_api(&api),
      m_fab(fab),
      m_reread(RereadWhenBack::of(this, [this] { return rereadQuietly(); })) {
    setObjectName(QStringLiteral("leadsBoardScreen"));
    TopBar* bar = topBar();
    m_editStages = barButton(QStringLiteral("tune"), QStringLiteral("Edit stages"), "editStagesButton", bar);
    connect(m_editStages, &QToolButton::clicked, this,
            [this] { spawn(openStageAdmin(), kLeadsBoardScreenSource); });
    bar->addAction(m_editStages);
    m_tidy = barButton(QStringLiteral("cleaning_services"), QStringLiteral("Tidy up mailshot leads"),
                       "tidyButton", bar);
    connect(m_tidy, &QToolButton::clicked, this, &LeadsBoardScreen::runTidyUp);
    bar->addAction(m_tidy);
    // The ring stands next to the tidy button, and updateActions() shows one or the other
    // according to m_tidying.
    m_tidyRing = new BusyIndicator(bar, 18);
    m_tidyRing->setObjectName(QStringLiteral("tidyRing"));
    m_tidyRing->setToolTip(QStringLiteral("Tidy up mailshot leads"));
    m_tidyRing->hide();
    bar->addAction(m_tidyRing);
    m_parked = barButton(QStringLiteral("snooze"), QStringLiteral("Snoozed & merged"), "parkedButton", bar);
    connect(m_parked, &QToolButton::clicked, this, [this] { spawn(openParked(), kLeadsBoardScreenSource); });
    bar->addAction(m_parked);
    m_refresh = barButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), "refreshButton", bar);
    connect(m_refresh, &QToolButton::clicked, this, &LeadsBoardScreen::refreshActive);
    bar->addAction(m_refresh);
    bar->addAction(new SuggestButton(bar));
    bar->addAction(new HelpButton(helpContent(), bar));

    auto* col = new QVBoxLayout(body());
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    m_tabs = new QTabBar(body());
    m_tabs->setObjectName(QStringLiteral("leadsTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setDrawBase(false);
    // The order of the tabs matters: showTab(), refreshActive(), updateActions() and
    // rereadQuietly() take index 0 for the board and 1 for the league.
    m_tabs->addTab(icon(QStringLiteral("view_kanban")), QStringLiteral("Board"));
    m_tabs->addTab(icon(QStringLiteral("leaderboard")), QStringLiteral("League"));
    col->addWidget(m_tabs);
    col->addWidget(makeDivider(body()));
    m_pages = new QStackedWidget(body());
    m_view = new StateView(m_pages);
    m_view->setObjectName(QStringLiteral("leadsBoardState"));
    m_pages->addWidget(m_view);
    m_leagueHost = new QWidget(m_pages);
    auto* leagueCol = new QVBoxLayout(m_leagueHost);
    leagueCol->setContentsMargins(0, 0, 0, 0);
    m_pages->addWidget(m_leagueHost);
    col->addWidget(m_pages, 1);
    // Connected only after both pages exist. Adding the first tab already changes the current
    // index, and showTab() works on m_pages and m_leagueHost.
    connect(m_tabs, &QTabBar::currentChanged, this, &LeadsBoardScreen::showTab);

    m_fab->setObjectName(QStringLiteral("newLeadButton"));
    m_fab->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 12px 20px; }"));
    connect(m_fab, &QPushButton::clicked, this, [this] { spawn(newLead(), kLeadsBoardScreenSource); });

    // Comes last, because render() goes through updateActions() and so touches the bar buttons,
    // the ring, the floating button and the state view.
    render();
}

// Null when no column stands for this stage, as before the first board has arrived.
LeadColumn* LeadsBoardScreen::column(qint64 stageId) const {
    for (LeadColumn* c : m_columns)
        if (c->stage().stageId == stageId) return c;
    return nullptr;
}

void LeadsBoardScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    // Only the first show loads. The load waits for the event loop, so the show is over before the
    // page changes, and the timer is dropped if the page is destroyed first.
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &LeadsBoardScreen::reload);
}

void LeadsBoardScreen::resizeEvent(QResizeEvent* event) {
    AppScaffold::resizeEvent(event);
    layoutColumns();
}

bool LeadsBoardScreen::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_columnsScroll && event->type() == QEvent::Resize) layoutColumns();
    return AppScaffold::eventFilter(watched, event);
}

void LeadsBoardScreen::reload() {
    spawn(load(), kLeadsBoardScreenSource);
}

void LeadsBoardScreen::showTab(int index) {
    // Setting the tab bar's index below emits currentChanged, which calls this method again.
    // m_tabIndex is already updated by then, so the inner call returns here and the league is not
    // made twice.
    if (index == m_tabIndex) return;
    m_tabIndex = index;
    if (m_tabs->currentIndex() != index) m_tabs->setCurrentIndex(index);
    if (index == 1) {
        // The league is made afresh each time its tab comes into view, and loads then.
        m_league = new LeagueTab(*m_api, m_leagueHost);
        m_leagueHost->layout()->addWidget(m_league);
        m_pages->setCurrentWidget(m_leagueHost);
    } else {
        // The league goes once control is back in the event loop. The pointer is cleared at once,
        // so a refresh or a quiet read in between does not reach a tab that is on its way out.
        if (m_league) m_league->deleteLater();
        m_league = nullptr;
        m_pages->setCurrentWidget(m_view);
    }
    updateActions();
}

void LeadsBoardScreen::refreshActive() {
    if (m_tabIndex == 1) {
        if (m_league) m_league->load();
    } else {
        reload();
    }
}

void LeadsBoardScreen::runTidyUp() {
    // The flag covers the check and the write, so a second request during either does nothing.
    if (m_tidying) return;
    spawn(tidyUp(), kLeadsBoardScreenSource);
}

QCoro::Task<void> LeadsBoardScreen::load() {
    QPointer<LeadsBoardScreen> self(this);
    // Every load takes the next number and keeps it across the wait. If load 5 is answered after
    // load 6 has begun, 5 differs from m_generation: its board or error is dropped, and load 6
    // clears m_loading.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_api;
    try {
        LeadsRepository repo(*api);
        LeadBoard board = co_await repo.board();
        if (!self) co_return;
        // A newer load or a drop made since wins over this reply.
        if (generation == m_generation) {
            m_board = std::move(board);
            m_loading = false;
            // The truth is on show: a write left unanswered needs no read of its own any more.
            m_reread->cancel();
            render();
        }
    } catch (...) {
        // A failure can also arrive after the page has gone, so the check is needed on this path
        // as well before m_error is set.
        if (!self) co_return;
        if (generation == m_generation) {
            m_error = std::current_exception();
            m_loading = false;
            render();
        }
    }
    // Sent after success, failure and an overtaken reply alike; a listener has to look at the
    // page's state to tell them apart.
    emit loadFinished();
}

// Reads the board without setting m_loading or raising m_generation, so the columns stay in view
// and the page's own loads keep their claim. A failed read changes nothing on show.
QCoro::Task<bool> LeadsBoardScreen::rereadQuietly() {
    QPointer<LeadsBoardScreen> self(this);
    const int generation = m_generation;
    const int moves = m_moves;
    QPointer<ApiClient> api = m_api;
    if (!api) co_return false;
    // Declared outside the try block so that it can be used after it; it stays empty until the
    // answer has come.
    std::optional<LeadBoard> board;
    try {
        LeadsRepository repo(*api);
        board = co_await repo.board();
    } catch (...) {
        co_return false;  // the board as shown stays; the next try follows
    }
    if (!self) co_return false;
    // A load since has its own say; a move since was not in this answer yet.
    if (generation != m_generation) co_return true;
    if (moves != m_moves) co_return false;
    m_board = std::move(*board);
    m_error = nullptr;
    render();
    // The league ranks the same leads: one on show reads them again too.
    if (m_tabIndex == 1 && m_league) m_league->load();
    co_return true;
}

// The lead and the stage are taken by value, because the signal's references need not outlast the
// first wait.
QCoro::Task<void> LeadsBoardScreen::drop(Lead lead, LeadStage stage) {
    // A card let go over its own column ends here, with no write and no moveFinished.
    if (lead.stageId == stage.stageId) co_return;
    QPointer<LeadsBoardScreen> self(this);
    const qint64 leadId = lead.leadId;
    const qint64 from = lead.stageId;
    const qint64 to = stage.stageId;
    // Used in both directions: for a lead dragged from stage 4 to stage 7, show places it in 7 and
    // taking back places it in 4 again. It finds the lead by id, because m_board may have been
    // replaced in between, and a lead no longer there is simply not found.
    const auto placeIn = [this, leadId](qint64 stageId) {
        // Any load already under way is now older than this.
        ++m_generation;
        ++m_moves;
        for (Lead& l : m_board.leads)
            if (l.leadId == leadId) l = l.copyWith(stageId);
        // Only the stage id of a lead has changed, so regrouping the cards is enough and the
        // columns and the view state stay as they are.
        refilter();
    };
    const LeadsChange change = [leadId, to](LeadsRepository& repo, WriteTicket ticket) {
        return repo.moveLead(ticket, leadId, to);
    };
    WriteSteps steps;
    // The card shows in its new column at once.
    steps.show = [placeIn, to] { placeIn(to); };
    // Captures ids and a guarded connection but not the page, so sending does not depend on the
    // page still being there.
    steps.send = [api = QPointer<ApiClient>(m_api), change](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, change);
    };
    steps.takeBack = [placeIn, from] { placeIn(from); };
    // Left unanswered it may have been moved: the card stays in the column it was dropped in until
    // the server answers again and a read shows the truth. A read now would not be answered.
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{QStringLiteral("Couldn’t move the lead"), QStringLiteral("the lead"),
                             QStringLiteral("moved")};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        // A move that went through is followed by a full load, which brings the board as the
        // server holds it. A refused one has been put back by takeBack and loads nothing.
        co_await load();
        if (!self) co_return;
    }
    emit moveFinished();
}

QCoro::Task<void> LeadsBoardScreen::openLead(Lead lead) {
    QPointer<LeadsBoardScreen> self(this);
    Navigator* nav = Navigator::of(this);
    // Without a navigator around the page there is nothing to push onto, so the click has no
    // effect.
    if (!nav) co_return;
    co_await nav->pushAndWait(new LeadDetailScreen(lead));
    // Reloads whatever was done on the lead's page, since this code is not told whether anything
    // changed there.
    if (self) self->reload();
}

QCoro::Task<void> LeadsBoardScreen::newLead() {
    QPointer<LeadsBoardScreen> self(this);
    // Copied before the wait, so the sheet is given one steady list even if a load replaces
    // m_board while it is open.
    const QList<LeadStage> stages = m_board.stages;
    const std::optional<bool> created =
        co_await showCreateLeadSheet(this, QPointer<ApiClient>(m_api), stages);
    // A sheet closed without an answer gives no value and counts as nothing created, which spares
    // the reload.
    if (self && created.value_or(false)) self->reload();
}

QCoro::Task<void> LeadsBoardScreen::openStageAdmin() {
    QPointer<LeadsBoardScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->pushAndWait(new LeadStageAdminScreen(*m_api));
    // The stages may differ after this visit. The load puts them into m_board, and buildBoard()
    // then finds them unlike m_shownStages and makes the columns again.
    if (self) self->reload();
}

QCoro::Task<void> LeadsBoardScreen::openParked() {
    QPointer<LeadsBoardScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav) co_return;
    co_await nav->pushAndWait(new ParkedLeadsScreen(*m_api));
    if (self) self->reload();
}

// Runs in two passes: a check that only counts, then, if there is something to do and the dialog
// is accepted, the write itself. Each way out that still has a page ends with tidyUpFinished.
QCoro::Task<void> LeadsBoardScreen::tidyUp() {
    QPointer<LeadsBoardScreen> self(this);
    QPointer<ApiClient> api = m_api;
    m_tidying = true;
    updateActions();
    LeadTidyUpResult check;
    try {
        LeadsRepository repo(*api);
        check = co_await repo.checkMailshotLeads();
    } catch (...) {
        // The text is taken while the exception is still being handled, as
        // std::current_exception() gives nothing once the catch block has been left.
        const QString text = failureDetail(std::current_exception());
        if (!self) co_return;
        m_tidying = false;
        updateActions();
        showSnack(this, QStringLiteral("Couldn’t check: ") + text + u'.');
        emit tidyUpFinished();
        co_return;
    }
    if (!self) co_return;
    // The ring stops while the dialog is open, since nothing is running then; the write's show
    // step starts it again.
    m_tidying = false;
    updateActions();
    // All three counts must be zero. With nothing to remove or add but two worked leads to
    // archive, the dialog still opens.
    if (check.deleted == 0 && check.created == 0 && check.keptWorked == 0) {
        showSnack(this,
                  QStringLiteral("Nothing to tidy up — the leads already match the verified engagement."));
        emit tidyUpFinished();
        co_return;
    }
    auto* dialog = new TidyUpDialog(check, this);
    // open() returns at once, so the event loop goes on and the answer is awaited on the next line
    // instead of blocking here.
    dialog->open();
    const int answer = co_await dialogResult(dialog);
    // Comes before the dialog is touched: it was given this page as its parent and is destroyed
    // with it.
    if (!self) co_return;
    dialog->deleteLater();
    if (answer != QDialog::Accepted) {
        emit tidyUpFinished();
        co_return;
    }
    // A fresh result for the write, apart from `check`: the words at the end tell what was done,
    // which may differ from what the check counted. The send step is given it to fill and onDone
    // reads it.
    auto result = std::make_shared<LeadTidyUpResult>();
    WriteSteps steps;
    steps.show = [this] {
        m_tidying = true;
        updateActions();
    };
    steps.send = [api, result](WriteTicket ticket) { return reconcileMailshot(ticket, api, result); };
    // It may have been done: the leads are read again once the server answers.
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this, result] {
        // With 3 deleted, 2 created and 1 kept as worked, the text reads "Removed 3, added 2,
        // archived 1 you had worked."; the last part is left out when that count is 0.
        QString text = QStringLiteral("Removed ") + QString::number(result->deleted) +
                       QStringLiteral(", added ") + QString::number(result->created);
        if (result->keptWorked >= 1)
            text += QStringLiteral(", archived ") + QString::number(result->keptWorked) +
                    QStringLiteral(" you had worked");
        showSnack(this, text + QStringLiteral("."));
        refreshActive();
    };
    steps.words =
        WriteWords{QStringLiteral("Couldn’t tidy up"), QStringLiteral("the tidy-up"), QStringLiteral("done")};
    const SayText sayHere = sayOn(this);
    co_await runWrite(this, sayHere, std::move(steps));
    if (!self) co_return;
    // No takeBack step is set, so the ring is stopped here, however the write ended.
    m_tidying = false;
    updateActions();
    emit tidyUpFinished();
}

// Brings the buttons in line with m_tabIndex, m_tidying, m_loading and the stages. It has to be
// called after a change to one of these; render() does so for the last two.
void LeadsBoardScreen::updateActions() {
    const bool board = m_tabIndex == 0;
    // Editing stages, the snoozed list and the new lead button belong to the board tab. The
    // tidy-up and the refresh stay on both tabs.
    m_editStages->setVisible(board);
    m_parked->setVisible(board);
    m_tidy->setVisible(!m_tidying);
    m_tidy->setEnabled(!m_tidying);
    m_tidyRing->setVisible(m_tidying);
    m_refresh->setEnabled(!m_loading);
    m_fab->setVisible(board);
    // A new lead is offered only when the board has stages, as these are what the sheet is given;
    // before the first board arrives the button is therefore disabled.
    m_fab->setEnabled(!m_board.stages.isEmpty());
    // The button floats over the page, so it is lifted above widgets that were added after it.
    if (board) m_fab->raise();
}

void LeadsBoardScreen::render() {
    updateActions();
    // A board is always passed, during a load and after a failure too, with m_loading and m_error
    // beside it. The builder ignores its argument because buildBoard() works on m_board.
    const std::optional<LeadBoard> data = m_board;
    m_view->setState<LeadBoard>(
        m_loading, m_error, data, m_board.stages.isEmpty(), [this](const LeadBoard&) { return buildBoard(); },
        [this] { return buildNoStages(); }, [this] { reload(); });
}

QWidget* LeadsBoardScreen::buildNoStages() {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("noStages"));
    auto* col = new QVBoxLayout(box);
    col->addStretch(1);
    auto* text =
        makeLabel(QStringLiteral("No lead stages yet."), TextStyle::bodyLarge, "onSurfaceVariant", box);
    text->setAlignment(Qt::AlignCenter);
    col->addWidget(text, 0, Qt::AlignHCenter);
    col->addSpacing(12);
    auto* setUp =
        makeButton(QStringLiteral("Set up stages"), ButtonKind::filled, QStringLiteral("tune"), box);
    setUp->setObjectName(QStringLiteral("setUpStagesButton"));
    // Goes the same way as the tune icon in the bar, so the board is loaded again on return and
    // the columns appear once there are stages.
    connect(setUp, &QPushButton::clicked, this, [this] { spawn(openStageAdmin(), kLeadsBoardScreenSource); });
    col->addWidget(setUp, 0, Qt::AlignHCenter);
    col->addStretch(2);
    return box;
}

QWidget* LeadsBoardScreen::buildBoard() {
    // The page is built once and used again at later renders, so the typed search, the chosen
    // filters and the scroll position outlast a reload.
    if (!m_boardPage) {
        m_boardPage = new QWidget();
        m_boardPage->setObjectName(QStringLiteral("leadsBoard"));
        StateView::keepAlive(m_boardPage);
        auto* col = new QVBoxLayout(m_boardPage);
        col->setContentsMargins(0, 0, 0, 0);
        col->setSpacing(0);

        // The filter bar.
        auto* bar = new QWidget(m_boardPage);
        bar->setObjectName(QStringLiteral("leadsFilterBar"));
        auto* row = new WrappingRow(bar, 8);
        row->setContentsMargins(12, 8, 12, 8);
        m_search = new QLineEdit(bar);
        m_search->setObjectName(QStringLiteral("leadSearch"));
        m_search->setPlaceholderText(QStringLiteral("Search name, company, email, campaign"));
        // Wide enough for the whole hint beside the search icon, whatever the theme's font.
        m_search->setFixedWidth(std::clamp(
            m_search->fontMetrics().horizontalAdvance(m_search->placeholderText()) + 64, 260, 400));
        m_search->addAction(icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
        auto* clearSearch = m_search->addAction(icon(QStringLiteral("close")), QLineEdit::TrailingPosition);
        clearSearch->setToolTip(QStringLiteral("Clear search"));
        clearSearch->setObjectName(QStringLiteral("clearSearch"));
        clearSearch->setVisible(false);
        connect(clearSearch, &QAction::triggered, m_search, &QLineEdit::clear);
        // The text is kept in m_searchText, which refilter() reads, and each keystroke filters
        // again in memory without asking the server.
        connect(m_search, &QLineEdit::textChanged, this, [this, clearSearch](const QString& text) {
            m_searchText = text;
            clearSearch->setVisible(!text.isEmpty());
            refilter();
        });
        row->addWidget(m_search);
        m_origin = new QComboBox(bar);
        m_origin->setObjectName(QStringLiteral("originFilter"));
        // The entries are added before the signal is connected, because the first one added
        // changes the current index and would run the handler while the filter bar is half built.
        // The enum value travels as item data, so the handler does not depend on an entry's
        // position.
        for (const LeadOriginFilter f : allLeadOriginFilters()) m_origin->addItem(label(f), int(f));
        connect(m_origin, &QComboBox::currentIndexChanged, this, [this] {
            m_originFilter = LeadOriginFilter(m_origin->currentData().toInt());
            refilter();
        });
        row->addWidget(m_origin);
        m_sort = new QComboBox(bar);
        m_sort->setObjectName(QStringLiteral("leadSort"));
        for (const LeadSort s : allLeadSorts()) m_sort->addItem(QStringLiteral("Sort: ") + label(s), int(s));
        connect(m_sort, &QComboBox::currentIndexChanged, this, [this] {
            m_sortChoice = LeadSort(m_sort->currentData().toInt());
            refilter();
        });
        row->addWidget(m_sort);
        m_unmatched = new Chip(QStringLiteral("Unmatched only"), QStringLiteral("link_off"), true, bar);
        m_unmatched->setObjectName(QStringLiteral("unmatchedOnly"));
        connect(m_unmatched, &QPushButton::toggled, this, [this](bool on) {
            m_unmatchedOnly = on;
            refilter();
        });
        row->addWidget(m_unmatched);
        m_clear =
            makeButton(QStringLiteral("Clear"), ButtonKind::text, QStringLiteral("filter_alt_off"), bar);
        m_clear->setObjectName(QStringLiteral("clearFilters"));
        connect(m_clear, &QPushButton::clicked, this, &LeadsBoardScreen::clearFilters);
        row->addWidget(m_clear);
        m_count = makeLabel(QString(), TextStyle::labelLarge, "onSurfaceVariant", bar);
        m_count->setObjectName(QStringLiteral("leadCount"));
        row->addWidget(m_count);
        col->addWidget(bar);

        // The columns, side by side, scrolling sideways when they do not fit.
        m_columnsScroll = new QScrollArea(m_boardPage);
        m_columnsScroll->setObjectName(QStringLiteral("leadColumns"));
        m_columnsScroll->setFrameShape(QFrame::NoFrame);
        m_columnsScroll->setWidgetResizable(true);
        m_columnsScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_columnsScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_columnsScroll->installEventFilter(this);
        m_columnsRow = new QWidget(m_columnsScroll);
        m_columnsRow->setProperty("velmoraTransparent", true);
        m_columnsLayout = new QHBoxLayout(m_columnsRow);
        m_columnsLayout->setContentsMargins(6, 0, 6, 6);
        m_columnsLayout->setSpacing(12);
        // The stretch stays the last item of the row and takes up the width left over when the
        // columns have reached their widest.
        m_columnsLayout->addStretch(1);
        m_columnsScroll->setWidget(m_columnsRow);
        col->addWidget(m_columnsScroll, 1);
    }
    // Columns are replaced only when the stages differ. Otherwise the same widgets stay and just
    // receive new cards, which spares rebuilding them at each load.
    if (m_shownStages != m_board.stages) rebuildColumns();
    refilter();
    return m_boardPage;
}

void LeadsBoardScreen::rebuildColumns() {
    // Deleting a column also takes it out of the layout, so only the stretch is left there. The
    // list is emptied straight after, as column(), refilter() and layoutColumns() go through its
    // pointers.
    qDeleteAll(m_columns);
    m_columns.clear();
    m_shownStages = m_board.stages;
    for (const LeadStage& stage : m_board.stages) {
        auto* c = new LeadColumn(stage, m_columnsRow);
        connect(c, &LeadColumn::leadDropped, this, [this](const Lead& lead, const LeadStage& s) {
            spawn(drop(lead, s), kLeadsBoardScreenSource);
        });
        connect(c, &LeadColumn::leadActivated, this,
                [this](const Lead& lead) { spawn(openLead(lead), kLeadsBoardScreenSource); });
        // Inserts just before the stretch: with the stretch alone the count is 1 and the first
        // column goes to 0, the next one to 1, which keeps the order of the stages.
        m_columnsLayout->insertWidget(m_columnsLayout->count() - 1, c);
        m_columns.append(c);
    }
    layoutColumns();
}

void LeadsBoardScreen::layoutColumns() {
    // The check for no columns also guards the division by n below.
    if (!m_columnsScroll || m_columns.isEmpty()) return;
    const int available = m_columnsScroll->viewport()->width();
    const int n = int(m_columns.size());
    // Takes off the row's side margins, shares out the rest and leaves a gap of 12 per column. At
    // 1200 wide, 4 columns get 1188 / 4 - 12 = 285 each; 2 columns would get 582 and are held at
    // 400, and 6 would get 186 and are raised to 250.
    const int width = std::clamp((available - 12) / n - 12, 250, 400);
    // "New lead" floats over the columns' lower ends: each list keeps its cards above it.
    const int endRoom = floatingActionClearance();
    for (LeadColumn* c : m_columns) {
        c->setColumnWidth(width);
        c->view()->setEndRoom(endRoom);
    }
    // Past the available width the row scrolls, with its scroll bar always in sight.
    const bool overflow = n * (width + 12) + 6 > available;
    m_columnsScroll->setHorizontalScrollBarPolicy(overflow ? Qt::ScrollBarAlwaysOn : Qt::ScrollBarAsNeeded);
}

void LeadsBoardScreen::refilter() {
    // The count label is made with the filter bar, so until the board page is first built there is
    // nothing to fill.
    if (!m_count) return;
    // Group once, in each stage by its place, then filter and sort per column.
    QHash<qint64, QList<Lead>> byStage;
    for (const Lead& l : m_board.leads) byStage[l.stageId].append(l);
    int shown = 0;
    for (LeadColumn* c : m_columns) {
        // A copy, so sorting it leaves m_board in the order it came; a stage without leads gives
        // an empty list, which clears its column.
        QList<Lead> leads = byStage.value(c->stage().stageId);
        // Leads with an equal sortOrder keep the order they have in m_board, so cards do not swap
        // places from one refilter to the next.
        std::stable_sort(leads.begin(), leads.end(),
                         [](const Lead& a, const Lead& b) { return a.sortOrder < b.sortOrder; });
        QList<Lead> kept =
            applyLeadViewOptions(leads, m_originFilter, m_searchText, m_sortChoice, m_unmatchedOnly);
        shown += int(kept.size());
        c->setLeads(std::move(kept));
    }
    // Counts all leads of the board. One whose stage has no column is part of the total but not of
    // `shown`.
    const int total = int(m_board.leads.size());
    m_count->setText(countText(shown, total));
    // Turns the count to the error colour only when the filters hide every lead; a board that has
    // no leads keeps the normal tone.
    const bool nothing = shown == 0 && total > 0;
    // The colour is written into the style sheet at each refilter, so it is looked up in the theme
    // anew every time.
    m_count->setStyleSheet(
        QStringLiteral("color: %1;")
            .arg(VelmoraThemes::color(nothing ? ColorRole::error : ColorRole::onSurfaceVariant)
                     .name(QColor::HexArgb)));
    m_count->setProperty("errorTone", nothing);
    m_clear->setVisible(!filtersAtDefault());
}

// A changed sort counts as well: it hides no lead, yet it brings up the Clear button, as
// clearFilters() resets it too.
bool LeadsBoardScreen::filtersAtDefault() const {
    return m_searchText.isEmpty() && m_originFilter == LeadOriginFilter::all && !m_unmatchedOnly &&
           m_sortChoice == LeadSort::stageOrder;
}

void LeadsBoardScreen::clearFilters() {
    // The four widgets are silenced until the end of the method. Otherwise each reset would run
    // its handler and filter the whole board again; now there is one refilter() at the end.
    const QSignalBlocker a(m_search), b(m_origin), c(m_sort), d(m_unmatched);
    m_search->clear();
    // The blocked textChanged would have hidden the cross in the search field, so it is hidden by
    // hand. It was a local in buildBoard() and is found again by its object name.
    for (QAction* action : m_search->actions())
        if (action->objectName() == QStringLiteral("clearSearch")) action->setVisible(false);
    // Takes the first entry of each box for the default, so the two option lists must begin with
    // `all` and `stageOrder`, or a box would show something other than the field set below.
    m_origin->setCurrentIndex(0);
    m_sort->setCurrentIndex(0);
    m_unmatched->setChecked(false);
    // The handlers that normally copy the widgets' values into these fields are blocked as well,
    // so the fields are reset directly, before refilter() reads them.
    m_searchText.clear();
    m_originFilter = LeadOriginFilter::all;
    m_sortChoice = LeadSort::stageOrder;
    m_unmatchedOnly = false;
    refilter();
}

}  // namespace kelvanto

#include "moc_leads_board_screen.cpp"
