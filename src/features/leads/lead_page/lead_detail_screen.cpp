/*
 * Shows one lead and keeps the page in step with the server. The constructor builds the widgets
 * and draws the lead it was given; the first show starts load(), and read() replaces lead,
 * timeline and stages together, calls render() and starts loadCompany(). User actions run as
 * coroutines that send through runWrite or open a sheet, and reload after a change where the page
 * needs it. m_generation and m_companyGeneration mark answers that come too late, and m_acting
 * holds back the top-bar actions while one runs. Coroutines keep a QPointer to the page and check
 * it after an await before using members.
 */
#include "features/leads/lead_page/lead_detail_screen.h"

#include "core/api/api_client.h"
#include "core/diagnostics/spawn.h"
#include "core/features/beta_features.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/register_texts.h"
#include "core/widgets/stage_progress_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/unverified_company.h"
#include "features/leads/data/leads_repository.h"
#include "features/leads/data/leads_write.h"
#include "features/leads/lead_page/add_lead_activity_sheet.h"
#include "features/leads/lead_page/lead_header.h"
#include "features/leads/lead_page/lead_page_text.h"
#include "features/leads/lead_page/lead_timeline.h"
#include "features/leads/lead_page/match_company_sheet.h"
#include "features/pipeline/data/pipeline_write.h"
#include "velmora_design/clamped_label.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/fixed_colors.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/two_line_menu_entry.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace kelvanto {

using namespace velmora;

namespace {

const QString kLeadDetailScreenSource = u"Lead page"_s;

// Builds the line that says what became of the lead. It has no parent yet: renderStageBar passes
// it on to the new StageProgressBar.
QWidget* statusBannerWidget(const LeadStatusBanner& b) {
    auto* w = new QWidget;
    w->setObjectName(u"statusBanner"_s);
    auto* row = new QHBoxLayout(w);
    row->setContentsMargins(0, 0, 0, 4);
    QColor colour;
    switch (b.tone) {
        case LeadStatusBanner::Tone::success:
            colour = velmora::fixedColor(velmora::FixedColor::successGreen);
            break;
        case LeadStatusBanner::Tone::muted:
            colour = VelmoraThemes::color(ColorRole::onSurfaceVariant);
            break;
        case LeadStatusBanner::Tone::primary:
            colour = VelmoraThemes::color(ColorRole::primary);
            break;
    }
    auto* icon = new IconLabel(b.icon, 18, ColorRole::primary, w);
    // Replaces the role given to the constructor, since the success tone is a fixed colour and not
    // a theme role.
    icon->setColor(colour);
    row->addWidget(icon, 0, Qt::AlignTop);
    // Bold in the icon's colour, on at most two lines cut with an ellipsis (an archive reason can
    // be long). The theme's sheet sets text weights: only the label's own sheet overrides them.
    auto* text = new ClampedLabel(b.text, 2, w);
    setTextStyle(text, TextStyle::bodyMedium);
    text->setObjectName(u"statusBannerText"_s);
    text->setStyleSheet(u"color: %1; font-weight: 700;"_s.arg(colour.name()));
    row->addWidget(text, 1);
    return w;
}

}  // namespace

// Fixed text, the same for each lead: nothing here reads m_lead. Changes to what the actions do
// need a matching change here.
HelpContent LeadDetailScreen::helpContent() {
    return HelpContent{
        u"Lead"_s,
        {{u"What this is"_s,
          u"A single lead before it reaches the pipeline: who the contact is, where the lead came from and "
          "its timeline. When a company is matched, its status, type, incorporation date and registered "
          "office load underneath."_s},
         {u"Promote"_s,
          u"Promoting makes a deal on the pipeline. A deal needs a company, so the lead is matched first — "
          "either with \"Match company\" next to the warning, or by pressing Promote, which opens the "
          "company search seeded from the organisation or the e-mail domain."_s},
         {u"Matching vs promoting"_s,
          u"Matching only links the company; it does not watch it. Promoting adds the company to the "
          "watch list and files it under \"Deals\". A won deal moves it to \"Customers\" and a lost one to "
          "\"Lost\"; a company is only ever in one of the three."_s},
         {u"Where it is"_s,
          u"The stage bar shows every stage, with those reached filled in. Tap a stage to move the lead "
          "there, as dragging does on the board."_s},
         {u"Archive"_s,
          u"Archive (kill) takes a dead or duplicate lead off the active list. It is marked killed, not "
          "deleted."_s},
         {u"Snooze until they engage again"_s,
          u"A lead that is real but early leaves the board and returns by itself, in the same stage, at "
          "the next open or click. No date is needed, and it can be put back by hand from the same "
          "menu."_s},
         {u"Merge"_s,
          u"A duplicate merges into another lead or an existing deal, after a preview of what moves: "
          "timeline entries, and missing contact details filled in. Details on the record that remains "
          "are never overwritten."_s},
         {u"After a merge"_s,
          u"The merged lead remains as a short record of where it went. Delete it once the result is "
          "right."_s},
         {u"Delete"_s,
          u"Deletes the lead and its timeline for good, but not what is logged against the company. A "
          "lead that became a deal cannot be deleted; Archive is usually the better choice."_s},
         {u"Timeline"_s,
          u"The add button logs calls, notes and follow-ups, which carry over on promotion. Tap a long "
          "entry, such as an enquiry's first e-mail, to read it in full and copy it."_s},
         {u"Leads from mailshots"_s,
          u"Opens and clicks on campaigns create leads automatically, and the timeline records the "
          "campaign, the open or click, its time and the link. A click counts for more than an open."_s},
         {u"Forwarded enquiries"_s,
          u"An enquiry forwarded by a colleague makes the lead for the prospect, with the colleague's "
          "address noted on the timeline. Such leads carry a review flag, because their details are read "
          "from the e-mail."_s}}};
}

// Takes the installed services and leaves the building to the constructor below, which accepts any
// set of them.
LeadDetailScreen::LeadDetailScreen(Lead lead, QWidget* parent)
    : LeadDetailScreen(std::move(lead), LeadPageServices::installed(), parent) {}

// Builds the widgets once and connects them; later changes go through render(). No request is sent
// from here, as the first read waits for showEvent.
LeadDetailScreen::LeadDetailScreen(Lead lead, LeadPageServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_lead(std::move(lead)) {
    setObjectName(u"leadDetailScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Uses m_lead, because the parameter was moved from in the initialiser list.
    m_bar = new TopBar(m_lead.title, this);
    // The title gives way to the actions on a narrow window and is cut with an ellipsis.
    if (auto* title = m_bar->findChild<QLabel*>(u"topBarTitle"_s)) {
        // With an Ignored width the label may become narrower than its text, down to 40 pixels;
        // the event filter then cuts the text to the new width.
        title->setMinimumWidth(40);
        title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        title->installEventFilter(this);
    }
    auto* back = makeIconButton(u"arrow_back"_s, u"Back"_s, 24);
    back->setObjectName(u"backButton"_s);
    connect(back, &QToolButton::clicked, this, &LeadDetailScreen::closePage);
    m_bar->setLeading(back);
    auto* help = makeIconButton(u"help_outline"_s, u"Help"_s, 22, m_bar);
    help->setObjectName(u"helpButton"_s);
    connect(help, &QToolButton::clicked, this, [this] { showHelpSheet(this, helpContent()); });
    m_bar->addAction(help);
    m_archive = makeButton(u"Archive"_s, ButtonKind::text, u"archive"_s, m_bar);
    m_archive->setObjectName(u"archiveButton"_s);
    connect(m_archive, &QPushButton::clicked, this, &LeadDetailScreen::archive);
    m_bar->addAction(m_archive);
    m_promote = makeButton(u"Promote"_s, ButtonKind::filled, u"trending_up"_s, m_bar);
    m_promote->setObjectName(u"promoteButton"_s);
    connect(m_promote, &QPushButton::clicked, this, &LeadDetailScreen::promote);
    m_bar->addAction(m_promote);
    m_more = makeIconButton(u"more_vert"_s, u"More"_s, 22, m_bar);
    m_more->setObjectName(u"moreButton"_s);
    connect(m_more, &QToolButton::clicked, this, &LeadDetailScreen::showMenu);
    m_bar->addAction(m_more);
    outer->addWidget(m_bar);

    auto* body = new QWidget(this);
    m_column = new QVBoxLayout(body);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_banner = new LeadAttentionBanner(body);
    connect(m_banner, &LeadAttentionBanner::clearRequested, this, &LeadDetailScreen::clearAttention);
    m_column->addWidget(m_banner);
    // Holds the stage bar, which renderStageBar replaces on each call, so that the bar keeps its
    // place in the column.
    m_stageHost = new QWidget(body);
    m_stageHost->setObjectName(u"stageHost"_s);
    auto* stageCol = new QVBoxLayout(m_stageHost);
    stageCol->setContentsMargins(16, 10, 16, 4);
    m_column->addWidget(m_stageHost);
    m_header = new LeadHeader(body);
    connect(m_header, &LeadHeader::contactRequested, this,
            [this](const QString& email) { openContact(this, email); });
    connect(m_header, &LeadHeader::openCompanyRequested, this,
            [this] { openCompany(this, m_lead.companyNumber.value_or(QString())); });
    connect(m_header, &LeadHeader::matchCompanyRequested, this, &LeadDetailScreen::matchCompany);
    connect(m_header, &LeadHeader::findRealCompanyRequested, this, &LeadDetailScreen::mapCompany);
    m_column->addWidget(m_header);
    m_card = new LeadCompanyCard(body);
    m_column->addWidget(m_card);
    m_column->addWidget(makeDivider(body));
    m_timelineState = new StateView(body);
    m_timelineState->setObjectName(u"timelineState"_s);
    m_timelineState->setNotFoundTexts(u"Lead not found"_s,
                                      u"This lead isn’t there any more: it may have been deleted, merged "
                                      u"into another lead or made a deal."_s);
    // Owned by the page until its view first shows it (a page closed while loading takes it).
    m_timeline = new LeadTimelineView(this);
    // Keeps the view for reuse while another face of the timeline is shown; the destructor deals
    // with it if it has no parent then.
    StateView::keepAlive(m_timeline);
    connect(m_timeline, &LeadTimelineView::deleteRequested, this,
            [this](qint64 id) { spawn(runDeleteActivity(id), kLeadDetailScreenSource); });
    // Opens the full text of an entry in a sheet of its own; nothing is awaited, as reading
    // changes nothing on the page.
    connect(m_timeline, &LeadTimelineView::readRequested, this, [this](const LeadActivity& a) {
        auto* sheet = new ActivityBodySheet(this, a);
        sheet->open();
    });
    // Made without a parent, so until the timeline area first shows it only the destructor would
    // free it.
    m_emptyTimeline =
        makeLabel(u"No activity yet. Log a call, note or task."_s, TextStyle::bodyMedium, "onSurfaceVariant");
    m_emptyTimeline->setObjectName(u"emptyTimeline"_s);
    static_cast<QLabel*>(m_emptyTimeline)->setAlignment(Qt::AlignCenter);
    StateView::keepAlive(m_emptyTimeline);
    m_column->addWidget(m_timelineState, 1);
    outer->addWidget(body, 1);

    // A child of the page outside any layout: showEvent and resizeEvent have to place it by hand.
    m_fab = makeButton(u"Add to timeline"_s, ButtonKind::filled, u"add"_s, this);
    m_fab->setObjectName(u"addToTimelineButton"_s);
    m_fab->setToolTip(u"Add to timeline"_s);
    m_fab->setStyleSheet(u"QPushButton { border-radius: 16px; padding: 12px 20px; }"_s);
    connect(m_fab, &QPushButton::clicked, this, &LeadDetailScreen::addToTimeline);

    auto* refresh = new QShortcut(QKeySequence::Refresh, this);
    connect(refresh, &QShortcut::activated, this, &LeadDetailScreen::reload);

    // Draws the lead that was passed in, so the page is filled before the first answer arrives.
    render();
}

LeadDetailScreen::~LeadDetailScreen() {
    // The kept-alive timeline faces are not children of the view while hidden.
    if (!m_timeline->parent()) delete m_timeline;
    // A label that has a parent is left to it; one without would leak.
    if (!m_emptyTimeline->parent()) delete m_emptyTimeline;
}

// m_attentionCleared outranks the lead: after a clear that was not refused, the banner stays
// hidden even if a read still brings attention as true.
bool LeadDetailScreen::attentionShown() const {
    return !m_attentionCleared && m_lead.attention;
}

QStringList LeadDetailScreen::menuValues() const {
    return leadMenuValues(m_lead, BetaFeatures::on());
}

void LeadDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Puts the button 24 pixels from the right and bottom edges: a page 400 wide and a button 150
    // wide give x = 226.
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 24, height() - m_fab->height() - 24);
    m_fab->raise();
    // The page can be shown more than once, for example after another page covered it; only the
    // first time starts a read.
    if (m_started) return;
    m_started = true;
    // A zero timer lets the show finish before the read starts, and the call is dropped if the
    // page is destroyed first.
    QTimer::singleShot(0, this, &LeadDetailScreen::reload);
}

// Repeats the placing from showEvent, because no layout moves the button when the page changes
// size.
void LeadDetailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_fab->adjustSize();
    m_fab->move(width() - m_fab->width() - 24, height() - m_fab->height() - 24);
    m_fab->raise();
}

void LeadDetailScreen::reload() {
    spawn(load(), kLeadDetailScreenSource);
}

void LeadDetailScreen::message(const QString& text) {
    showSnack(this, text);
}

void LeadDetailScreen::closePage() {
    // Only the current page may pop: with another page on top, or after a second click, pop()
    // would take away the wrong one.
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

// The visible read. Its result can be dropped, because read(false) puts a failure on the page
// itself.
QCoro::Task<void> LeadDetailScreen::load() {
    co_await read(false);
}

namespace {
// A read for a page that has gone: nothing to show, nothing to wait for.
QCoro::Task<bool> noReread() {
    co_return true;
}
}  // namespace

// Made for sheets, which may call it after the page has gone; it therefore holds a guarded pointer
// and falls back to noReread().
PageReread LeadDetailScreen::pageReread() {
    QPointer<LeadDetailScreen> self(this);
    return [self] { return self ? self->rereadQuietly() : noReread(); };
}

// Reads without the loading note. True tells the caller that the server has answered; false, also
// when the page went away meanwhile, that it has not.
QCoro::Task<bool> LeadDetailScreen::rereadQuietly() {
    QPointer<LeadDetailScreen> self(this);
    const bool answered = co_await read(true);
    co_return self&& answered;
}

// Reads lead, timeline and stages and applies them together or not at all. Quiet is for the read
// after an unanswered write: it shows no loading note and leaves the page alone on failure. The
// result is false when some part was not answered, and true when it was or when a newer read has
// taken over.
QCoro::Task<bool> LeadDetailScreen::read(bool quiet) {
    QPointer<LeadDetailScreen> self(this);
    // Each read takes a new number. If read 4 is answered after read 5 began, it finds 5 in
    // m_generation and drops its data.
    const int generation = ++m_generation;
    if (!quiet) {
        m_loading = true;
        m_error = nullptr;
        renderTimeline();
    }
    QPointer<ApiClient> api = m_services.api;
    const qint64 id = m_lead.leadId;
    std::exception_ptr firstError;
    // Kept apart from firstError: only a "not found" for the lead itself means that the lead is
    // gone, not one for the timeline or the stages.
    std::exception_ptr leadError;
    std::optional<Lead> lead;
    std::optional<QList<LeadActivity>> activities;
    std::optional<QList<LeadStage>> stages;
    if (api) {
        LeadsRepository repo(*api);
        // All three go out before any is awaited.
        QCoro::Task<Lead> leadTask = repo.leadDetail(id);
        // The requests run side by side, so awaiting them in turn takes about as long as the
        // slowest one, not the sum.
        QCoro::Task<QList<LeadActivity>> activitiesTask = repo.activities(id);
        QCoro::Task<QList<LeadStage>> stagesTask = repo.stages(false);
        // Each await has its own try, so one failure does not keep the other answers from being
        // collected.
        try {
            lead = co_await std::move(leadTask);
        } catch (...) {
            leadError = firstError = std::current_exception();
        }
        try {
            activities = co_await std::move(activitiesTask);
        } catch (...) {
            // Keeps the earliest error, in the order lead, activities, stages; that is the one the
            // page shows.
            if (!firstError) firstError = std::current_exception();
        }
        try {
            stages = co_await std::move(stagesTask);
        } catch (...) {
            if (!firstError) firstError = std::current_exception();
        }
    } else {
        // A missing client is treated as a failed read and takes the same way through the code
        // below.
        firstError = std::make_exception_ptr(std::runtime_error("The connection has closed."));
    }
    // Has to come before m_generation is read, as that is a member of a page that may be gone.
    if (!self) co_return false;
    if (generation != m_generation) {
        // Sent for an outdated read too, so whoever waits for its end is not left waiting.
        emit loadFinished();
        co_return true;  // a newer read has its own say
    }
    if (quiet && firstError) {
        // A read after a write the server left unanswered: a lead the server no longer holds
        // (deleted, merged away) closes the page; anything short of a full answer leaves what is
        // shown as it is, for the next try.
        if (answeredNotFound(leadError)) {
            message(u"This lead is no longer on the board."_s);
            closePage();
            co_return true;
        }
        // Nothing was changed or drawn up to here, so the page still shows what it had before the
        // quiet read.
        co_return false;
    }
    if (firstError) {
        // Only the error is stored; lead, activities and stages keep their last good values.
        m_error = firstError;
        m_loading = false;
        render();
    } else {
        // A card belongs to one company number: another number drops the held profile.
        if (m_profile && lead->companyNumber.value_or(QString()) != m_profile->companyNumber)
            m_profile.reset();
        // Without a firstError all three optionals hold a value, which makes these dereferences
        // valid.
        m_lead = std::move(*lead);
        m_activities = std::move(*activities);
        m_stages = std::move(*stages);
        m_loading = false;
        m_error = nullptr;
        render();
        // Started only now because it needs the lead's company number, and not awaited, so the
        // lead is on show before the profile arrives.
        spawn(loadCompany(), kLeadDetailScreenSource);
    }
    emit loadFinished();
    co_return !firstError;
}

// Fetches the profile for the company card. It returns at once when there is no number, when a
// profile is already held or when a load is running; read() drops a profile that no longer fits,
// which lets the next call fetch again.
QCoro::Task<void> LeadDetailScreen::loadCompany() {
    const QString number = m_lead.companyNumber.value_or(QString());
    if (number.isEmpty() || m_profile || m_companyLoading) {
        // Also sent when nothing had to be loaded, so each call ends with this signal while the
        // page lives.
        emit companyLoadFinished();
        co_return;
    }
    QPointer<LeadDetailScreen> self(this);
    QPointer<BackendCompanyRepository> companies = m_services.companies;
    const int generation = ++m_companyGeneration;
    m_companyLoading = true;
    render();
    std::optional<CompanyProfile> profile;
    // A failed profile is no failure of the page: the optional stays empty and the card is drawn
    // without it.
    try {
        if (companies) profile = co_await companies->profile(number);
    } catch (...) {
    }
    if (!self) co_return;
    if (generation == m_companyGeneration) {
        m_companyLoading = false;
        // Held only while the lead still points at that company.
        if (profile && m_lead.companyNumber.value_or(QString()) == number) {
            // Stores the number that was asked for. read() compares it with the lead's number, and
            // a different spelling in the answer would make it drop the profile at each reload.
            profile->companyNumber = number;
            m_profile = std::move(profile);
        }
        render();
    }
    emit companyLoadFinished();
    // The lead may have moved to another company while this one loaded.
    if (!m_profile && !m_lead.companyNumber.value_or(QString()).isEmpty() &&
        m_lead.companyNumber.value_or(QString()) != number)
        spawn(loadCompany(), kLeadDetailScreenSource);
}

bool LeadDetailScreen::eventFilter(QObject* watched, QEvent* event) {
    // The width of the title is known only once the layout has set it, so the text is cut on each
    // resize. The event itself is passed on.
    if (event->type() == QEvent::Resize && watched->objectName() == u"topBarTitle"_s) fitTitle();
    return QWidget::eventFilter(watched, event);
}

// Cuts the full title from m_lead, not the text on show, so a wider window brings the missing part
// back.
void LeadDetailScreen::fitTitle() {
    auto* title = m_bar->findChild<QLabel*>(u"topBarTitle"_s);
    if (!title) return;
    const QString shown = title->fontMetrics().elidedText(m_lead.title, Qt::ElideRight, title->width());
    // Sets the text only when it differs, which avoids new layout work, and with it more resize
    // events, for the same text.
    if (title->text() != shown) title->setText(shown);
    // The tooltip carries the whole title only while the label shows a shortened one.
    title->setToolTip(shown == m_lead.title ? QString() : plainToolTip(m_lead.title));
}

// Draws the whole page from the members. It sends nothing, so it can be called after any change of
// state.
void LeadDetailScreen::render() {
    fitTitle();
    m_banner->setVisible(attentionShown());
    m_banner->setReason(m_lead.attentionReason);
    renderStageBar();
    m_header->setLead(m_lead);
    m_card->showState(m_companyLoading, m_profile, m_lead.companyNumber.value_or(QString()));
    // Comes after showState, so that a lead without a company number has no card whatever
    // showState did.
    if (!leadHasCompanyNumber(m_lead)) m_card->setVisible(false);
    renderTimeline();
    renderActions();
}

// Builds a new bar each time from the stages, the lead's current stage and the status banner,
// instead of updating the old one.
void LeadDetailScreen::renderStageBar() {
    QList<StageStep> steps;
    for (const LeadStage& s : m_stages) steps << StageStep{int(s.stageId), s.name, false};
    QWidget* banner = nullptr;
    if (const auto b = leadStatusBanner(m_lead)) banner = statusBannerWidget(*b);
    std::function<void(const StageStep&)> onSelect;
    // A lead that is not live gets an empty callback, so its bar offers no move.
    if (isLiveLead(m_lead)) onSelect = [this](const StageStep& step) { moveTo(step.id); };
    if (m_stageBar) {
        // Hidden at once so that two bars are never seen together, and deleted later because this
        // can run from a click on the old bar, whose code is then still on the stack.
        m_stageBar->hide();
        m_stageBar->deleteLater();
    }
    m_stageBar = new StageProgressBar(steps, int(m_lead.stageId), onSelect, banner, m_stageHost);
    m_stageBar->setObjectName(u"stageBar"_s);
    m_stageHost->layout()->addWidget(m_stageBar);
}

// Picks one face for the timeline. Loading comes before an error, an error before empty and empty
// before content, so an empty list from a failed read is not shown as "No activity yet".
void LeadDetailScreen::renderTimeline() {
    // A reload keeps the timeline on show, with a note while it waits or once it failed.
    if (m_loading) {
        m_timelineState->showReloading();
    } else if (m_error) {
        m_timelineState->showReloadFailed(m_error, [this] { reload(); });
    } else if (m_activities.isEmpty()) {
        m_timelineState->showEmpty(m_emptyTimeline);
    } else {
        // An unchanged list is not set again, so a reload with nothing new leaves the model as it
        // is.
        if (m_timeline->timelineModel()->activities() != m_activities)
            m_timeline->timelineModel()->setActivities(m_activities);
        m_timelineState->showContent(m_timeline);
    }
}

// What is visible depends on the lead, what is enabled on m_acting. Both are set here, so each
// change of either has to be followed by a call.
void LeadDetailScreen::renderActions() {
    const bool live = isLiveLead(m_lead);
    m_archive->setVisible(live);
    m_promote->setVisible(live);
    m_archive->setEnabled(!m_acting);
    m_promote->setEnabled(!m_acting);
    // A menu with nothing in it is not offered at all (a merged lead outside the beta).
    m_more->setVisible(!menuValues().isEmpty());
    m_more->setEnabled(!m_acting);
    // A merged lead is only a record of where it went: nothing more is logged against it.
    m_fab->setVisible(m_lead.status != u"merged"_s);
    // The button overlaps the page's content and has to stay on top of it.
    m_fab->raise();
}

// Claims the page for one action. False means another one is running and nothing was changed;
// after true, the caller has to see that endAction() is reached.
bool LeadDetailScreen::beginAction() {
    if (m_acting) return false;
    m_acting = true;
    renderActions();
    return true;
}

void LeadDetailScreen::endAction() {
    m_acting = false;
    renderActions();
}

// Builds the menu afresh on each click, since its entries depend on the lead's status at that
// moment.
void LeadDetailScreen::showMenu() {
    const QStringList values = menuValues();
    if (values.isEmpty() || m_acting) return;
    auto* menu = new QMenu(this);
    menu->setObjectName(u"leadMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // Captures by reference, which is fine because it is used only within this call; the
    // connection inside copies `value`, as it fires later.
    const auto add = [&](const QString& value, const QString& iconName, const QString& text, bool danger) {
        // A destructive entry reads in the error colour, its text as well as its icon.
        QAction* a = danger ? addTonedMenuEntry(menu, iconName, text, ColorRole::error, "error")
                            : menu->addAction(icon(iconName), text);
        a->setData(value);
        a->setObjectName(u"menu_"_s + value);
        connect(a, &QAction::triggered, this, [this, value] { runMenuAction(value); });
    };
    for (const QString& v : values) {
        if (v == u"snooze"_s) add(v, u"snooze"_s, u"Snooze until they engage"_s, false);
        if (v == u"unsnooze"_s) add(v, u"alarm"_s, u"Put back on the board"_s, false);
        if (v == u"merge"_s) add(v, u"merge"_s, u"Merge into…"_s, false);
        if (v == u"delete"_s) {
            // The line sets deletion apart from other entries; when it is the only entry there is
            // nothing to separate.
            if (values.size() > 1) menu->addSeparator();
            add(v, u"delete"_s, u"Delete lead"_s, true);
        }
    }
    m_menu = menu;
    // Opens at the lower left corner of the button, and returns without waiting for a choice.
    menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
}

// Maps an entry's value to its action; an unknown value does nothing. The actions test the status
// again, because the lead may have changed while the menu was open.
void LeadDetailScreen::runMenuAction(const QString& value) {
    if (value == u"snooze"_s)
        snooze();
    else if (value == u"unsnooze"_s)
        unsnooze();
    else if (value == u"merge"_s)
        merge();
    else if (value == u"delete"_s)
        deleteLead();
}

// ---- Stage, flag, company, timeline ----

void LeadDetailScreen::moveTo(qint64 stageId) {
    if (!isLiveLead(m_lead)) return;
    spawn(runMove(stageId), kLeadDetailScreenSource);
}

// Shows the new stage before the server has answered. Moving from stage 2 to 5 draws 5 at once; a
// refusal draws 2 again, and a finished move is followed by a full read.
QCoro::Task<void> LeadDetailScreen::runMove(qint64 stageId) {
    QPointer<LeadDetailScreen> self(this);
    const qint64 leadId = m_lead.leadId;
    // Remembered before the show step overwrites the stage in m_lead.
    const qint64 from = m_lead.stageId;
    const auto showStage = [this](qint64 id) {
        // A load already under way is older than this move.
        ++m_generation;
        // Changes only the page's copy of the lead, and only the stage bar is redrawn for it.
        m_lead = m_lead.copyWith(id);
        renderStageBar();
    };
    const LeadsChange change = [leadId, stageId](LeadsRepository& repo, WriteTicket ticket) {
        return repo.moveLead(ticket, leadId, stageId);
    };
    WriteSteps steps;
    steps.show = [showStage, stageId] { showStage(stageId); };
    steps.send = [api = m_services.api, change](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, change);
    };
    // Only a refusal takes the move back; left unanswered it stays shown until a read.
    steps.takeBack = [showStage, from] { showStage(from); };
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{u"Couldn’t move the lead"_s, u"the lead"_s, u"moved"_s};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    // Reads again after success, because a move can add more than a stage number to what the
    // server holds.
    if (self && outcome == WriteOutcome::done) co_await load();
    if (self) emit actionFinished();
}

void LeadDetailScreen::clearAttention() {
    spawn(runClearAttention(), kLeadDetailScreenSource);
}

// Hides the banner at once and brings it back on refusal. No load follows a finished clear:
// m_attentionCleared keeps the banner hidden although m_lead still holds the old flag.
QCoro::Task<void> LeadDetailScreen::runClearAttention() {
    QPointer<LeadDetailScreen> self(this);
    const qint64 leadId = m_lead.leadId;
    const LeadsChange change = [leadId](LeadsRepository& repo, WriteTicket ticket) {
        return repo.clearLeadAttention(ticket, leadId);
    };
    WriteSteps steps;
    steps.show = [this] {
        m_attentionCleared = true;
        m_banner->setVisible(false);
    };
    steps.send = [api = m_services.api, change](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, change);
    };
    steps.takeBack = [this] {
        m_attentionCleared = false;
        // Goes through attentionShown() instead of plain true, so the banner stays hidden if a
        // read has meanwhile brought a lead without the flag.
        m_banner->setVisible(attentionShown());
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{u"Couldn’t clear the flag"_s, u"the flag"_s, u"cleared"_s};
    const SayText sayHere = sayOn(this);
    co_await runWrite(this, sayHere, std::move(steps));
    if (self) emit actionFinished();
}

void LeadDetailScreen::matchCompany() {
    spawn(runMatch(), kLeadDetailScreenSource);
}

// Lets the user pick a company and reads the lead again before it reports, because the message
// uses the name from the new m_lead. A closed sheet changes nothing.
QCoro::Task<void> LeadDetailScreen::runMatch() {
    QPointer<LeadDetailScreen> self(this);
    const PageReread readAgain = pageReread();
    const std::optional<QString> chosen = co_await showMatchCompanySheet(
        this, m_services.api, m_services.companies, m_lead, MatchCompanySheet::kTypingPause, readAgain);
    if (!self) co_return;
    if (chosen) {
        co_await load();
        if (!self) co_return;
        // The company by the name the page now shows, not by its register number.
        const QString name = m_lead.companyName.value_or(QString()).trimmed();
        // Without a name the number from the sheet is used: a chosen "123" gives "Matched to
        // company 123."
        message(u"Matched to "_s + (name.isEmpty() ? u"company "_s + *chosen : readableCompanyName(name)) +
                u"."_s);
    }
    emit actionFinished();
}

void LeadDetailScreen::mapCompany() {
    spawn(runMap(), kLeadDetailScreenSource);
}

// Opens the search for the registered company behind the one named on the lead; a match is
// followed by a read before the message appears.
QCoro::Task<void> LeadDetailScreen::runMap() {
    QPointer<LeadDetailScreen> self(this);
    QString name = m_lead.companyName.value_or(QString());
    // The organisation stands in as search text when the lead has no company name; both can be
    // empty.
    if (name.isEmpty()) name = m_lead.organisation.value_or(QString());
    const QString number = m_lead.companyNumber.value_or(QString());
    CompanySheetDependencies dependencies;
    dependencies.companies = m_services.companies;
    const std::optional<QString> mapped = co_await showMapCompanySheet(this, name, number, dependencies);
    if (!self) co_return;
    if (mapped) {
        co_await load();
        if (!self) co_return;
        message(u"Matched to Companies House."_s);
    }
    emit actionFinished();
}

void LeadDetailScreen::addToTimeline() {
    spawn(runAdd(), kLeadDetailScreenSource);
}

// Opens the sheet for a new entry. The entry is not put into m_activities here: the read after a
// saved one brings it with the id the server gave it.
QCoro::Task<void> LeadDetailScreen::runAdd() {
    QPointer<LeadDetailScreen> self(this);
    const PageReread reread = pageReread();
    const bool added = co_await showAddLeadActivitySheet(this, m_services.api, m_lead.leadId, reread);
    if (!self) co_return;
    if (added) co_await load();
    if (self) emit actionFinished();
}

// Asks, then takes the entry off the list before the server has answered; a refusal puts the
// earlier list back.
QCoro::Task<void> LeadDetailScreen::runDeleteActivity(qint64 activityId) {
    QPointer<LeadDetailScreen> self(this);
    // A deleted entry cannot be brought back: the bin asks first, naming the entry.
    velmora::ConfirmRequest question(u"Delete this entry?"_s,
                                     u"It comes off the lead’s timeline for good."_s);
    // Looks up the entry to name it in the question; if a reload has removed it, the question is
    // asked without a name.
    for (const LeadActivity& a : m_activities)
        if (a.activityId == activityId) question.emphasis = activityTitle(a);
    question.confirmLabel = u"Delete"_s;
    question.destructive = true;
    const bool sure = co_await velmora::confirm(this, question);
    if (!self) co_return;
    if (!sure) {
        emit actionFinished();
        co_return;
    }
    // Taken before the show step removes the entry. QList shares its data until one side changes,
    // so this copy costs little.
    const QList<LeadActivity> before = m_activities;
    const LeadsChange change = [activityId](LeadsRepository& repo, WriteTicket ticket) {
        return repo.deleteActivity(ticket, activityId);
    };
    WriteSteps steps;
    steps.show = [this, activityId] {
        // Removes by id and not by position, as the list may have been read again while the
        // question was open.
        m_activities.removeIf([activityId](const LeadActivity& a) { return a.activityId == activityId; });
        renderTimeline();
    };
    steps.send = [api = m_services.api, change](WriteTicket ticket) {
        return sendLeadsChange(ticket, api, change);
    };
    steps.takeBack = [this, before] {
        m_activities = before;
        renderTimeline();
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{u"Couldn’t delete the entry"_s, u"the entry"_s, u"deleted"_s};
    const SayText sayHere = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, sayHere, std::move(steps));
    // Done: the timeline as the server holds it.
    if (self && outcome == WriteOutcome::done) co_await load();
    // Sent after a refusal too, so the signal marks the end of the action and not its success.
    if (self) emit actionFinished();
}

}  // namespace kelvanto

#include "moc_lead_detail_screen.cpp"
