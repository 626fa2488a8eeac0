/*
 * Shows the e-mail statistics as a page of cards and runs the actions of its top bar. When the
 * controller emits changed(), render() sets the bar and the state view, and updateContent()
 * rebuilds the parts whose revision key differs from the one last shown. User choices go to the
 * controller, whose next changed() redraws the page. Work that waits for a reply or a dialog runs
 * as a spawned coroutine, which must check its guarded pointers before it touches the screen
 * again, as the user may have left meanwhile.
 */
#include "features/sendgrid/email_stats_screen.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/key_labels.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/engagement/campaign_events_import.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/top_contacts_screen.h"
#include "features/sendgrid/email_stats_controller.h"
#include "features/sendgrid/widgets/campaign_recipients_sheet.h"
#include "features/sendgrid/widgets/email_stats_cards.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_themes.h"

#include <QComboBox>
#include <QLabel>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto {

using namespace Qt::StringLiterals;
using velmora::TextStyle;
namespace cards = email_stats_cards;

namespace {
const QString kEmailStatsScreenSource = u"Email Stats"_s;

// A free coroutine with its own copies of the pointers, so it depends neither on the lambda that
// starts it nor on the screen. The count goes out through the shared number because the task
// itself returns no value.
QCoro::Task<void> recomputeInto(WriteTicket ticket, QPointer<EmailStatsController> controller,
                                std::shared_ptr<qint64> updated) {
    if (!controller) throw ApiException(0, u"The statistics are no longer open."_s);
    *updated = co_await controller->recompute(ticket);
}

// The figures read again; true when the server answered.
QCoro::Task<bool> reloadStats(QPointer<EmailStatsController> controller) {
    if (!controller) co_return false;
    co_await controller->load();
    // load() keeps a failed request in error() and does not throw it, so success is read from
    // there. The pointer is tested again because the controller may have gone during the await.
    co_return controller && !controller->error();
}
}  // namespace

// The example in the text is 320 clicks over 59 delivered e-mails, about 5.4 each or 542%. The 7
// days named here, in the picker's first item and in the recipients title must stay equal to
// EmailStatsController::kAllEmailDays.
HelpContent EmailStatsScreen::helpContent() {
    return HelpContent{
        u"Email Stats"_s,
        {
            {u"What this is"_s,
             u"A summary of your email activity: how many were requested, delivered, opened, clicked, "
             u"bounced and "
             u"reported as spam, plus your sender reputation."_s},
            {u"Verified vs SendGrid"_s,
             u"Opened and Clicked show VERIFIED activity — real people — with SendGrid’s own figure beside "
             u"it in "
             u"brackets, and as a faint outline behind each funnel bar. The gap between them is automated "
             u"traffic: "
             u"corporate security scanners open the email and fetch EVERY link in it before the recipient "
             u"ever sees "
             u"it, and SendGrid counts each of those as engagement. On one recent send that meant 320 "
             u"“clicks” from "
             u"59 delivered emails — over 500% — when the genuine figure was a small fraction of it. The "
             u"Breakdown "
             u"table shows both columns side by side. Metrics that are delivery facts rather than engagement "
             u"(bounces, blocks, spam reports) show “—” in the verified column, because there is nothing to "
             u"second-guess. If the numbers look stale after a change, use the recalculate button in the toolbar."_s},
            {u"Global vs a campaign"_s,
             u"By default it shows all email over the last 7 days. Pick a campaign (Single Send) from the "
             u"dropdown "
             u"to see that send’s numbers."_s},
            {u"Drill down"_s,
             u"With a campaign selected, tap the Opened / Clicked / Bounced / Delivered cards to see exactly "
             u"which "
             u"contacts they were — with their company and lead score. The funnel graph toggles between "
             u"counts (№) "
             u"and percentages (%). Links clicked, the top contacts leaderboard and the "
             u"opens/clicks-over-time chart "
             u"are all from your own event log."_s},
            {u"Reputation"_s,
             u"Your sender reputation (0–100%) is SendGrid’s health score for your account — keep it high by "
             u"sending to engaged, valid addresses and avoiding bounces and spam reports."_s},
        }};
}

// Shown before anything is sent; recomputeScores() goes on only if the user confirms.
QString EmailStatsScreen::recomputeQuestion() {
    return u"Recalculates every contact's scores and re-checks which opens and clicks were genuine rather "
           u"than "
           u"automated (security scanners often fetch every link in a mailshot).\n\nCounts may go DOWN — "
           u"that is "
           u"the automated activity being removed. This can take a minute or two."_s;
}

EmailStatsScreen::EmailStatsScreen(AuthService* auth, ApiClient& api, std::optional<QString> campaignId,
                                   QWidget* parent)
    : QWidget(parent), m_api(&api) {
    setObjectName(u"emailStatsScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    // A child of the screen and destroyed with it, which is why the coroutines and delayed calls
    // hold it through a QPointer.
    m_controller = new EmailStatsController(m_api, std::move(campaignId), this);

    m_bar = new TopBar(u"Email Stats"_s);
    // The tool tip is left empty because render() sets one that depends on the chosen campaign.
    m_import = velmora::makeIconButton(u"upload"_s, QString(), 22);
    m_import->setObjectName(u"importEvents"_s);
    connect(m_import, &QToolButton::clicked, this,
            [this] { spawn(importForCampaign(), kEmailStatsScreenSource); });
    m_recompute =
        velmora::makeIconButton(u"calculate"_s, u"Recompute scores & filter automated opens/clicks"_s, 22);
    m_recompute->setObjectName(u"recomputeScores"_s);
    connect(m_recompute, &QToolButton::clicked, this,
            [this] { spawn(recomputeScores(), kEmailStatsScreenSource); });
    // Takes turns with the recompute button: render() shows one and hides the other.
    m_recomputeSpinner = new velmora::BusyIndicator(nullptr, 20);
    m_recomputeSpinner->setObjectName(u"recomputeSpinner"_s);
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22);
    m_refresh->setObjectName(u"refreshEmailStats"_s);
    connect(m_refresh, &QToolButton::clicked, this, &EmailStatsScreen::load);
    m_bar->addAction(m_import);
    m_bar->addAction(m_recompute);
    m_bar->addAction(m_recomputeSpinner);
    m_bar->addAction(m_refresh);
    m_bar->addAction(new SuggestButton(m_bar));
    m_bar->addAction(new HelpButton(helpContent(), m_bar));

    m_view = new StateView;
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(u"emailStatsScroll"_s);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_content = new QWidget;
    m_content->setObjectName(u"emailStatsContent"_s);
    auto* column = new QVBoxLayout(m_content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(14);
    // The slots are laid out up front in the order of m_parts. Cards can then arrive in any order
    // and still land in their place, and a hidden slot takes up neither room nor spacing.
    for (ShownPart& part : m_parts) {
        part.slot = new QWidget(m_content);
        auto* holder = new QVBoxLayout(part.slot);
        holder->setContentsMargins(0, 0, 0, 0);
        part.slot->hide();
        column->addWidget(part.slot);
    }
    column->addStretch(1);
    m_scroll->setWidget(m_content);
    // render() hands this same scroll area to the state view again and again, so it must survive
    // while the view shows something else.
    StateView::keepAlive(m_scroll);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    // With an AuthService the screen sits inside the app's scaffold. Without one it stands alone
    // with a back button, and the bar and the view, made without a parent, are given this widget
    // as theirs.
    if (auth) {
        m_scaffold = new AppScaffold(AppDestination::emailStats, *auth, m_bar, m_view, nullptr, this);
        outer->addWidget(m_scaffold);
    } else {
        QToolButton* back = makeBackButton(this);
        m_bar->setLeading(back);
        m_bar->setParent(this);
        m_view->setParent(this);
        outer->addWidget(m_bar);
        outer->addWidget(m_view, 1);
    }
    connect(m_controller, &EmailStatsController::changed, this, &EmailStatsScreen::render);
    // The controller starts out as loading, so this first call shows that state before a request
    // is sent.
    render();
}

void EmailStatsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Only the first showing loads; later ones keep what is there. The zero timer lets the show
    // event finish first, and with this widget as its context the call is dropped if the screen is
    // destroyed before then.
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, &EmailStatsScreen::load);
}

void EmailStatsScreen::load() {
    spawn(m_controller->load(), kEmailStatsScreenSource);
}

// Runs on each changed(), so several times during one load. It sets plain properties itself and
// leaves the cards to updateContent(), which skips those with nothing new.
void EmailStatsScreen::render() {
    const EmailStatsController& c = *m_controller;
    const std::optional<QString> name = c.selectedCampaignName();
    // Goes by the name, so the import is also disabled when an id is selected that the list does
    // not hold.
    m_import->setEnabled(name.has_value());
    m_import->setToolTip(velmora::plainToolTip(name ? u"Import events for “"_s + *name + u"”"_s
                                                    : u"Select a campaign to import events"_s));
    m_recompute->setVisible(!c.recomputing());
    m_recompute->setEnabled(!c.recomputing());
    m_recomputeSpinner->setVisible(c.recomputing());
    m_refresh->setEnabled(!c.loading());
    m_view->setState<SendgridStats>(
        c.loading(), c.error(), c.stats(), false,
        [this](const SendgridStats&) -> QWidget* {
            updateContent();
            return m_scroll;
        },
        {}, [this] { load(); });
}

// Needs stats() to hold a value; render() calls this from the builder that is given the figures. A
// part's key must name the revision count of whatever its card shows and of whatever its click
// handlers have copied. If one were left out, an outdated card would stay on the page.
void EmailStatsScreen::updateContent() {
    const EmailStatsController& c = *m_controller;
    const EmailStatsController::Revisions& r = c.revisions();
    const SendgridStats& stats = *c.stats();
    const std::optional<QString> name = c.selectedCampaignName();
    updatePart(reputationPart, {r.account}, [&] { return cards::reputationCard(c.reputation()); });
    updatePicker();
    updatePart(headlinesPart, {r.figures, r.truth, r.campaigns, r.selection},
               [&] { return buildHeadlines(); });
    QPointer<EmailStatsController> controller = m_controller;
    updatePart(funnelPart, {r.figures, r.truth, r.percent}, [&] {
        return cards::funnelCard(stats, c.truth(), c.showPercent(), [controller](bool percent) {
            // Changing the mode emits changed(), which replaces this very card. The zero timer
            // puts that off until the card's own handler has returned, and the controller as
            // context cancels the call if it is destroyed first.
            if (controller)
                QTimer::singleShot(0, controller,
                                   [controller, percent] { controller->setShowPercent(percent); });
        });
    });
    // The campaigns and selection counts belong to the key because the tap handler keeps a copy of
    // the name, which is looked up from those two.
    updatePart(linksPart, {r.links, r.campaigns, r.selection}, [&]() -> QWidget* {
        if (c.links().isEmpty()) return nullptr;
        std::function<void()> onTap;
        if (name) onTap = [this, name] { showRecipients(name, u"click"_s, u"Clicked a link"_s); };
        return cards::linksCard(c.links(), onTap);
    });
    updatePart(breakdownPart, {r.figures, r.truth, r.campaigns, r.selection}, [&] {
        return cards::breakdownCard(stats, c.truth(), [this, name](QString type, QString label) {
            showRecipients(name, type, label);
        });
    });
    updatePart(topContactsPart, {r.topContacts, r.campaigns, r.selection}, [&]() -> QWidget* {
        if (c.topContacts().isEmpty()) return nullptr;
        return cards::topContactsCard(
            c.topContacts(), name.has_value(),
            [this, name] {
                if (Navigator* nav = Navigator::of(this); nav && m_api)
                    nav->push(new TopContactsScreen(name, nullptr, *m_api));
            },
            [this](QString email) { openContact(this, email, u"email"_s); });
    });
    updatePart(timelinePart, {r.links}, [&]() -> QWidget* {
        return c.timelinePoints().isEmpty() ? nullptr : cards::timelineCard(c.timelinePoints());
    });
}

// make runs only when the key differs, and a part without a key is built at its first call. The
// key is kept even when make returns null, so an empty part is not tried again until its data
// changes. Switching to percent, for example, raises the percent count alone: the funnel is
// rebuilt, and the cards without that count in their key stay as they are.
void EmailStatsScreen::updatePart(Part part, std::vector<int> key, const std::function<QWidget*()>& make) {
    ShownPart& shown = m_parts[part];
    if (shown.key == key) return;
    shown.key = std::move(key);
    putCard(part, make());
}

void EmailStatsScreen::putCard(Part part, QWidget* card) {
    ShownPart& shown = m_parts[part];
    if (shown.card) {
        // Out of the page at once, deleted later: the click that led here may still be running
        // inside the old card.
        shown.card->hide();
        shown.card->setParent(nullptr);
        shown.card->deleteLater();
    }
    shown.card = card;
    // Adding the card to the slot's layout makes the slot its parent, so it is deleted with the
    // page unless it is replaced earlier.
    if (card) shown.slot->layout()->addWidget(card);
    shown.slot->setVisible(card != nullptr);
}

// The picker does not go through updatePart() because its widget outlives changes to its data: it
// is built once and refilled in place. Its key therefore stands for the items in it, not for the
// widget.
void EmailStatsScreen::updatePicker() {
    const EmailStatsController& c = *m_controller;
    ShownPart& shown = m_parts[pickerPart];
    if (c.campaigns().isEmpty()) {
        // The combo box goes away with its card, so the pointer must not outlive it. The key is
        // reset as well, so that a picker made later is certain to be filled.
        m_picker = nullptr;
        shown.key.reset();
        putCard(pickerPart, nullptr);
        return;
    }
    if (!shown.card) {
        auto* field = new QWidget;
        auto* fieldCol = new QVBoxLayout(field);
        fieldCol->setContentsMargins(0, 0, 0, 0);
        fieldCol->setSpacing(2);
        fieldCol->addWidget(
            velmora::makeLabel(u"Campaign"_s, TextStyle::labelSmall, "onSurfaceVariant", field));
        m_picker = new QComboBox(field);
        m_picker->setObjectName(u"campaignPicker"_s);
        m_picker->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
        m_picker->setMinimumContentsLength(12);
        m_picker->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        // activated is sent for the user's pick and not for setCurrentIndex(), so refilling the
        // box starts no load. An item with an invalid QVariant stands for all e-mail. Picking the
        // current entry again does nothing.
        connect(m_picker, &QComboBox::activated, this, [this](int index) {
            const QVariant id = m_picker->itemData(index);
            std::optional<QString> chosen;
            if (id.isValid()) chosen = id.toString();
            if (chosen == m_controller->selectedId()) return;
            spawn(m_controller->selectCampaign(chosen), kEmailStatsScreenSource);
        });
        fieldCol->addWidget(m_picker);
        putCard(pickerPart, field);
    }
    // Its items are put in again only when the list or the choice changed, so a list the user
    // has open stays open while the follow-up replies arrive.
    const std::vector<int> key{c.revisions().campaigns, c.revisions().selection};
    if (shown.key != key) {
        shown.key = key;
        // Clearing and filling move the current index about; while blocked, none of that reaches a
        // listener.
        const QSignalBlocker quiet(m_picker);
        m_picker->clear();
        m_picker->addItem(u"All email (last 7 days)"_s, QVariant());
        // -1 means not found yet. With the second single send chosen, all e-mail is item 0, the
        // first send 1 and the second 2, so count() - 1 gives 2 at the match. An id missing from
        // the list leaves -1, and the box shows no choice. If an id occurs twice, the first one
        // wins.
        int current = c.selectedId() ? -1 : 0;
        for (const SendgridCampaign& sc : c.campaigns()) {
            m_picker->addItem(sc.status.isEmpty() ? sc.name : sc.name + u" · "_s + campaignStatusLabel(sc.status), sc.id);
            if (c.selectedId() && sc.id == *c.selectedId() && current < 0) current = m_picker->count() - 1;
        }
        m_picker->setCurrentIndex(current);
    }
    // Outside the key check, since loading starts and ends without either count having to change.
    // While it is disabled, the user cannot pick again during a load.
    m_picker->setEnabled(!c.loading());
}

QWidget* EmailStatsScreen::buildHeadlines() {
    const EmailStatsController& c = *m_controller;
    const std::optional<QString> name = c.selectedCampaignName();
    auto* box = new QWidget;
    box->setObjectName(u"headlineCards"_s);
    auto* flow = new ChipFlowLayout(box, 10, 10);
    flow->setContentsMargins(0, 0, 0, 0);
    const auto& s = velmora::VelmoraThemes::current().scheme;
    // Paired with the headlines by position, so a change to their order or number needs the same
    // change here.
    const QList<QColor> colors{s.onSurface, s.success, s.primary, s.soft(), s.error, s.error};
    const QList<email_stats::Headline> heads = email_stats::headlines(*c.stats(), c.truth());
    for (int i = 0; i < heads.size(); ++i) {
        const email_stats::Headline h = heads[i];
        // The name and the headline are captured by copy, as these locals are gone by the time a
        // card is tapped.
        flow->addWidget(cards::headlineCard(h, colors[i],
                                            [this, name, h] { showRecipients(name, h.drillType, h.label); }));
    }
    if (const std::optional<QString> note = email_stats::automatedNote(c.truth()))
        flow->addWidget(cards::automatedNoteTile(*note));
    return box;
}

void EmailStatsScreen::showRecipients(const std::optional<QString>& campaign, const QString& type,
                                      const QString& title) {
    // The references may point into a card's click handler, and that card can be replaced while
    // the sheet is open. recipients() takes its parameters by value and so keeps its own copies.
    spawn(recipients(campaign, type, title), kEmailStatsScreenSource);
}

QCoro::Task<void> EmailStatsScreen::recipients(std::optional<QString> campaign, QString type, QString title) {
    if (!m_api) co_return;
    // Owned by the screen, so it is destroyed with it if the screen closes under the sheet; the
    // QPointer is then null and the deletion below is skipped. Otherwise it is deleted once the
    // sheet is done, so that repositories do not pile up on the screen.
    QPointer<EngagementRepository> repo = new EngagementRepository(*m_api, this);
    std::optional<int> days;
    if (!campaign) {
        // Without a campaign the list is limited to the same days as the figures, and the title
        // says so: "Opened" becomes "Opened · last 7 days".
        days = EmailStatsController::kAllEmailDays;
        title += u" · last 7 days"_s;
    }
    co_await showCampaignRecipientsSheet(this, campaign, days, repo, title, type);
    if (repo) repo->deleteLater();
}

// Asks, writes and then reloads. The recomputing state is set after the confirmation, so
// cancelling leaves the button as it was. It is taken back after the reload has been awaited, so
// the spinner also covers the time in which the old figures are still being replaced.
QCoro::Task<void> EmailStatsScreen::recomputeScores() {
    QPointer<EmailStatsScreen> self(this);
    velmora::ConfirmRequest ask(u"Recompute engagement?"_s, recomputeQuestion());
    ask.confirmLabel = u"Recompute"_s;
    ask.cancelLabel = u"Cancel"_s;
    const bool yes = co_await velmora::confirm(this, ask);
    if (!self || !yes) co_return;
    QPointer<EmailStatsController> controller = m_controller;
    controller->setRecomputing(true);
    // Filled by the send step and read for the message below. It is shared because the step is
    // moved into runWrite() and keeps its own hold on the number.
    auto updated = std::make_shared<qint64>(0);
    WriteSteps steps;
    steps.send = [controller, updated](WriteTicket ticket) {
        return recomputeInto(ticket, controller, updated);
    };
    // Once the server answers after no answer came: the figures as it holds them.
    steps.reread = [controller] { return reloadStats(controller); };
    steps.words = WriteWords{u"Couldn’t recompute"_s, u"the scores"_s, u"recomputed"_s, false, QString()};
    const SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    // Another outcome shows no count and starts no reload here, but the recomputing state is still
    // taken back below.
    if (outcome == WriteOutcome::done) {
        velmora::showSnack(this, u"Recomputed "_s + countOf(*updated, u"contact", u"contacts") + u"."_s);
        if (controller) co_await controller->load();
    }
    // Both are tested again because the screen may have closed during the reload, taking the
    // controller with it.
    if (self && controller) controller->setRecomputing(false);
}

QCoro::Task<void> EmailStatsScreen::importForCampaign() {
    QPointer<EmailStatsScreen> self(this);
    const std::optional<QString> name = m_controller->selectedCampaignName();
    // The name is copied before the import flow opens, so the flow keeps the campaign it began
    // with.
    if (!name || !m_api) co_return;
    QPointer<EngagementRepository> repo = new EngagementRepository(*m_api, this);
    const std::optional<RecordEventsResult> result =
        co_await importCampaignEventsFlow(this, *name, repo, m_controller->selectedCampaignSendAt());
    if (repo) repo->deleteLater();
    // Without a result the reload is skipped and the page stays as it is.
    if (!self || !result) co_return;
    // A full load also starts the follow-ups again, which read the links, the timeline and the top
    // contacts afresh.
    co_await m_controller->load();
}

}  // namespace kelvanto

#include "moc_email_stats_screen.cpp"
