/*
 * Loads the pipeline report and shows it, for everyone or for one owner. The first show, the
 * refresh button, the retry actions and a choice in the owner menu all go through reload(), which
 * starts the coroutine load(). load() changes the loading flag, the error and the report, and
 * calls render() after each change; render() alone decides from those three what the view shows.
 * Loads may overlap, so each takes a number from m_generation and only the newest may change the
 * state.
 */
#include "features/pipeline/reports/reports_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/pipeline/reports/report_cards.h"
#include "features/pipeline/reports/report_format.h"
#include "velmora_design/input_guards.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;
using namespace Qt::StringLiterals;

namespace {
const QString kReportsScreenSource = u"Reports"_s;
}

HelpContent ReportsScreen::helpContent() {
    return HelpContent{
        u"Reports"_s,
        {{u"A live snapshot"_s,
          u"These figures show where the pipeline is right now — they refresh each time you open or reload "
          u"the "
          u"page. Use the person icon to filter to one owner or see everyone."_s},
         {u"Tiles"_s,
          u"Open pipeline is the value of all open deals (excluding Won/Lost). Won and Lost are lifetime "
          u"totals. "
          u"The win rate is Won ÷ (Won + Lost) over all time — not a period, because the pipeline doesn’t "
          u"yet "
          u"record when deals were won or lost."_s},
         {u"Pipeline by stage & forecast"_s,
          u"The funnel shows value and deal count in each open stage. The forecast buckets open deals by the "
          u"month "
          u"of their expected close date; deals with no close date are shown as “Unscheduled”."_s},
         {u"Longest since update"_s,
          u"The open deals that have gone quiet, by how long since anything changed on them. Once activities "
          u"are "
          u"in wider use this will track the last activity date. Give a stale deal a next step from its page."_s}}};
}

ReportsScreen::ReportsScreen(AuthService& auth, PipelineQueueServices services, QWidget* parent)
    : AppScaffold(AppDestination::reports, auth, new TopBar(u"Reports"_s), new QWidget, nullptr, parent),
      m_services(std::move(services)),
      m_now([] { return QDateTime::currentDateTime(); }) {
    setObjectName(u"reportsScreen"_s);
    m_ownerButton = makeIconButton(u"person_outline"_s, u"Filter by owner"_s, 22, topBar());
    m_ownerButton->setObjectName(u"ownerFilterButton"_s);
    m_ownerButton->setPopupMode(QToolButton::InstantPopup);
    m_ownerMenu = new QMenu(m_ownerButton);
    m_ownerMenu->setObjectName(u"ownerMenu"_s);
    m_ownerButton->setMenu(m_ownerMenu);
    // Stays hidden until a report has named the owners; fillOwnerMenu() then decides.
    m_ownerButton->setVisible(false);
    topBar()->addAction(m_ownerButton);
    m_refresh = makeIconButton(u"refresh"_s, u"Refresh"_s, 22, topBar());
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &ReportsScreen::reload);
    topBar()->addAction(m_refresh);
    topBar()->addAction(new SuggestButton(topBar()));
    topBar()->addAction(new HelpButton(helpContent()));

    auto* column = new QVBoxLayout(body());
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_view = new StateView(body());
    column->addWidget(m_view, 1);
    // Must come last: render() uses the refresh button, the owner button, its menu and the view,
    // and those pointers have no value before the lines above set them.
    render();
}

void ReportsScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    // Only the first show starts a load. Hiding the screen and showing it again keeps the report
    // it has.
    if (m_started) return;
    m_started = true;
    // The zero timer lets the show event finish first, and with this screen as its context the
    // call is dropped if the screen is destroyed before then.
    QTimer::singleShot(0, this, &ReportsScreen::reload);
}

void ReportsScreen::reload() {
    spawn(load(), kReportsScreenSource);
}

void ReportsScreen::setOwner(std::optional<QString> ownerUid) {
    // Set before reload(), because load() copies the filter as it starts.
    m_owner = std::move(ownerUid);
    reload();
}

QCoro::Task<void> ReportsScreen::load() {
    // The screen can be destroyed while the request is awaited, so after the wait this pointer is
    // checked before any member is touched.
    QPointer<ReportsScreen> self(this);
    // If load 1 is still waiting when an owner is picked, load 2 raises m_generation to 2. The
    // late answer of load 1 then finds 1 against 2 and is dropped, and the view goes on loading
    // until load 2 ends.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    QPointer<ApiClient> api = m_services.api;
    // Keeps the filter this request was made with, since m_owner may change during the wait. The
    // test for updating m_owners below depends on it.
    const std::optional<QString> owner = m_owner;
    try {
        // Thrown inside the try so that a missing client takes the same path as a failed request
        // and ends as an error with a retry.
        if (!api) throw std::runtime_error("No connection to the server");
        PipelineRepository repo(*api);
        const PipelineReport report = co_await repo.reportSummary(owner);
        if (!self) co_return;
        if (generation == m_generation) {
            m_report = report;
            // The menu offers the owners of the last report for everyone.
            if (!owner && !report.byOwner.isEmpty()) m_owners = report.byOwner;
            m_loading = false;
            render();
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        if (generation == m_generation) {
            // m_report is left as it was, which lets render() keep an earlier report on show
            // beside the error.
            m_error = failure;
            m_loading = false;
            render();
        }
    }
    // Sent for an overtaken load too, so isLoading() can still be true when it arrives.
    emit loadFinished();
}

void ReportsScreen::fillOwnerMenu() {
    // Rebuilt on each render, so the check marks, icon and tooltip follow m_owner and m_owners
    // without being updated one by one.
    m_ownerMenu->clear();
    QAction* everyone = m_ownerMenu->addAction(u"Everyone"_s);
    everyone->setObjectName(u"ownerEveryone"_s);
    everyone->setCheckable(true);
    everyone->setChecked(!m_owner);
    connect(everyone, &QAction::triggered, this, [this] { setOwner(std::nullopt); });
    QString chosen;
    for (const ReportOwner& o : m_owners) {
        // An entry without a uid gives setOwner() nothing to filter by, so it gets no menu item.
        if (!o.ownerUid) continue;
        QAction* a =
            m_ownerMenu->addAction(velmora::literalText(o.displayName()));  // a name as typed, "&" included
        a->setData(*o.ownerUid);
        a->setCheckable(true);
        a->setChecked(m_owner == o.ownerUid);
        if (m_owner == o.ownerUid) chosen = o.displayName();
        // The handler holds its own copy of the uid, because a later load may replace m_owners.
        connect(a, &QAction::triggered, this, [this, uid = *o.ownerUid] { setOwner(uid); });
    }
    // The button says whose deals are shown: filled and in the accent colour while filtered.
    const bool filtered = m_owner.has_value();
    m_ownerButton->setIcon(velmora::icon(filtered ? u"person"_s : u"person_outline"_s,
                                         filtered ? ColorRole::primary : ColorRole::onSurfaceVariant));
    // The name stays empty when the filtered owner is not in m_owners; the tooltip then says "one
    // owner".
    m_ownerButton->setToolTip(filtered ? u"Showing "_s + (chosen.isEmpty() ? u"one owner"_s : chosen) +
                                             u"’s deals — filter by owner"_s
                                       : u"Filter by owner"_s);
    // m_owners changes only with a report for everyone, so the button does not vanish when a
    // filtered report lists a single owner.
    m_ownerButton->setVisible(m_owners.size() >= 2);
}

void ReportsScreen::render() {
    m_refresh->setEnabled(!m_loading);
    fillOwnerMenu();
    // A reload keeps the report on show, through its failure too (the note above it says so).
    if (m_loading) return m_report ? m_view->showReloading() : m_view->showLoading();
    // Errors are tested before the report, since after a failed reload both are set and the old
    // report must not pass for a fresh one.
    if (m_error && m_report) return m_view->showReloadFailed(m_error, [this] { reload(); });
    if (m_error) return m_view->showError(m_error, [this] { reload(); });
    if (!m_report) return m_view->showLoading();
    if (m_report->byStage.isEmpty()) {
        QLabel* empty =
            makeLabel(u"No pipeline data to report yet."_s, TextStyle::bodyMedium, "onSurfaceVariant");
        empty->setObjectName(u"reportEmpty"_s);
        empty->setAlignment(Qt::AlignCenter);
        return m_view->showEmpty(empty);
    }
    m_view->showContent(buildReport(*m_report));
}

QWidget* ReportsScreen::buildReport(const PipelineReport& r) {
    auto* scroll = new QScrollArea;
    scroll->setObjectName(u"reportScroll"_s);
    // Makes the page follow the width of the scroll area instead of keeping its own size.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(16, 16, 16, 24);
    auto* host = new QWidget(page);
    // In a wide window the cards stop growing at 900 and stay in the middle.
    host->setMaximumWidth(900);
    outer->addWidget(host, 1);
    auto* col = new QVBoxLayout(host);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(14);
    col->addWidget(makeReportTiles(r, host));
    col->addWidget(makeReportCard(u"Pipeline by stage"_s, makeStageFunnel(r, nullptr), host));
    col->addWidget(makeReportCard(u"Forecast by close month"_s, makeForecast(r, nullptr), host));
    // m_owner matches this report here: setOwner() starts a load at once, and content is not built
    // while one runs or after it fails. With one owner chosen, or fewer than two entries, there is
    // nothing to compare.
    if (!m_owner && r.byOwner.size() >= 2)
        col->addWidget(makeReportCard(u"By owner"_s, makeOwnerTable(r, nullptr), host));
    // The clock is read once per build, so the ages stand still until the report is built again.
    col->addWidget(makeReportCard(u"Longest since update"_s, makeStalest(r, m_now(), nullptr), host));
    if (r.generatedAt) {
        QLabel* snapshot = makeLabel(u"Snapshot at "_s + report::stamp(*r.generatedAt), TextStyle::bodySmall,
                                     "onSurfaceVariant", host);
        snapshot->setObjectName(u"snapshotLine"_s);
        col->addWidget(snapshot);
    }
    col->addStretch(1);
    // Called once the page has its layout, as QScrollArea requires; the scroll area then owns the
    // page.
    scroll->setWidget(page);
    return scroll;
}

}  // namespace kelvanto

#include "moc_reports_screen.cpp"
