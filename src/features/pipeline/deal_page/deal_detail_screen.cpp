/*
 * Draws the page of a single deal and keeps its parts in step with the page's state. The
 * constructor builds the fixed widgets and wires their signals to the page's actions, and the
 * first show schedules the load. State then flows one way: handlers change members such as m_deal,
 * m_detail, m_loading or m_selectedTab, and render() or one of its parts redraws from them. Width
 * matters too: from kWideFrom pixels up the facts stand beside the timeline, below that they share
 * its place through a tab and a short header appears.
 */
#include "features/pipeline/deal_page/deal_detail_screen.h"

#include "core/features/beta_features.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/outcome_chip.h"
#include "core/widgets/stage_progress_bar.h"
#include "core/widgets/state_view.h"
#include "features/pipeline/deal_page/deal_sidebar.h"
#include "features/pipeline/deal_page/deal_timeline.h"
#include "velmora_design/chip.h"
#include "velmora_design/two_line_menu_entry.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {
// A tag on the top bar, drawn as a tinted pill in the bar's own foreground so it reads on every
// bar colour. It is a sign, not a control: no frame, no hover, no click.
class TopBarTag : public QWidget {
public:
    TopBarTag(const QString& iconName, const QString& text, QWidget* parent = nullptr) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(8, 3, 10, 3);
        row->setSpacing(5);
        row->addWidget(new IconLabel(iconName, 16, ColorRole::onAppBar, this));
        QLabel* label = makeLabel(text, TextStyle::labelLarge, nullptr, this);
        label->setObjectName(QStringLiteral("tagText"));
        row->addWidget(label);
        // The fixed policy keeps the tag at its size hint in the bar's layout. A stretched tag
        // would paint a pill wider than its text.
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
        // The text sits in a child label, so the tag itself needs a name for screen readers.
        setAccessibleName(text);
    }

protected:
    // Half the height as corner radius gives fully round ends: a tag 24 pixels high gets a radius
    // of 12. The colour is looked up at each paint rather than stored, so a repaint after a theme
    // change uses the new one.
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor tint = VelmoraThemes::color(ColorRole::onAppBar);
        tint.setAlphaF(0.12);
        p.setPen(Qt::NoPen);
        p.setBrush(tint);
        p.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    }
};

// The one place the mapping is kept. A static inside the function is built on first use, so
// installing works whatever the order in which other statics are set up.
DealCompanyMapping& mappingSlot() {
    static DealCompanyMapping mapping;
    return mapping;
}
// The label is also the tab's identity: renderTabs() adds it and renderBody() compares the
// selected text with it. It must differ from the labels of the timeline tabs.
const QString kDetailsTab = QStringLiteral("Details");
}  // namespace

// Replaces the whole mapping, both functions at once. A header already on show keeps its chips
// until it is next rebuilt, because buildHeader() reads the mapping only then.
void DealCompanyMapping::install(DealCompanyMapping mapping) {
    mappingSlot() = std::move(mapping);
}
// Returns the shared slot itself, so a kept reference sees a later install. Before the first
// install both functions are empty, and a caller must test one before calling it.
const DealCompanyMapping& DealCompanyMapping::installed() {
    return mappingSlot();
}

// Pairs of heading and text for the help sheet. It reads no page state, so the wording is the same
// whatever the deal or the user's access.
HelpContent DealDetailScreen::helpContent() {
    return HelpContent{
        QStringLiteral("Deal"),
        {{QStringLiteral("What this is"),
          QStringLiteral(
              "Everything about one deal in your pipeline: its company, value and stage, links to the "
              "company and the primary contact, and the full activity timeline.")},
         {QStringLiteral("Where the deal is, and moving it"),
          QStringLiteral(
              "The bar across the top shows every stage in the pipeline, with the ones up to and "
              "including this deal filled in — so you can see its position at a glance. Tap any stage "
              "to move the deal there. Won and Lost are the buttons in the top bar; they close the deal "
              "by moving it to the Won or Lost stage, and it can be reopened afterwards by choosing a "
              "stage from the bar.")},
         {QStringLiteral("Editing and deleting"),
          QStringLiteral(
              "The ⋮ menu holds Edit deal (title, value, primary contact and expected close — the "
              "company is fixed, since a deal is anchored to it) and Delete deal. Deleting also removes "
              "the deal’s notes, calls and scheduled activities and cannot be undone, so to keep the "
              "record mark the deal Lost instead. Both are hidden if you only have view access.")},
         {QStringLiteral("The details panels"),
          QStringLiteral(
              "The deal’s facts sit in collapsible panels — Details, Source, Person, Participants, "
              "Organisation and History. Tap a heading to fold it away or open it, and the app "
              "remembers which ones you keep open. Person is the contact on the deal; Participants is "
              "everyone else held at that company, with a count beside the heading. Source shows where "
              "the deal came from, including the original pipeline and owner if it was imported. "
              "History counts everything ever recorded against the company and links through to it."
              "\n\nOn a wide window the panels sit beside the timeline; on a narrow one they become a "
              "Details tab, so nothing is lost on a phone.")},
         {QStringLiteral("Timeline"),
          QStringLiteral(
              "The tabs filter the timeline by type — All, Notes, Calls, Meetings, Emails, Tasks and "
              "Docs. Use the add button to log a new activity; a task or meeting can be given a due "
              "date so it shows as scheduled. Tick an activity to mark it done, or delete it from its "
              "row.")},
         {QStringLiteral("Sharing & access"),
          QStringLiteral(
              "Sharing (the person-add icon) is available to the deal’s owner, admins, and anyone "
              "granted manage rights. What you can do here depends on your access: view-only users "
              "don’t get the add button, and the backend enforces the same rules.")},
         {QStringLiteral("Attention"),
          QStringLiteral("If the deal needs attention — for example an overdue scheduled activity — a banner "
                         "appears at the top with the reason; acting on it clears the flag.")},
         {QStringLiteral("Merge"),
          QStringLiteral(
              "When the same opportunity was raised twice, merge the duplicate into the deal you are "
              "really working. Its timeline, sharing permissions and any lead that became it all move "
              "across, and you see exactly what will move before anything happens. Merging needs "
              "manage rights on BOTH deals — being able to edit one is not enough to absorb someone "
              "else’s into it.")},
         {QStringLiteral("Merging does not add the values together"),
          QStringLiteral(
              "Two deals for the same work are a duplicate, not twice the money, so the surviving deal "
              "keeps its own value. The duplicate’s value is shown to you and noted on the timeline — "
              "check the figure afterwards and adjust it by hand if the duplicate was the more accurate "
              "one.")}}};
}

// m_opening and m_deal start as copies of the same deal. m_opening stays the record of how the
// page was opened, which rightsKnown() relies on, while m_deal is what the page draws.
DealDetailScreen::DealDetailScreen(const Deal& deal, DealPageDependencies dependencies, QWidget* parent)
    : QWidget(parent),
      m_opening(deal),
      m_deal(deal),
      m_deps(std::move(dependencies)),
      m_attention(deal.attention) {
    setObjectName(QStringLiteral("dealDetailScreen"));
    // A plain QWidget subclass does not paint a style sheet background unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new TopBar(deal.title, this);
    QToolButton* back = makeBackButton(this);
    m_topBar->setLeading(back);
    m_won = makeButton(QStringLiteral("Won"), ButtonKind::text, QStringLiteral("emoji_events"));
    m_won->setObjectName(QStringLiteral("wonButton"));
    setTone(m_won, "success");
    m_lost = makeButton(QStringLiteral("Lost"), ButtonKind::text, QStringLiteral("cancel"));
    m_lost->setObjectName(QStringLiteral("lostButton"));
    setTone(m_lost, "error");
    m_more = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 22);
    m_more->setObjectName(QStringLiteral("moreButton"));
    m_share = makeIconButton(QStringLiteral("person_add"), QStringLiteral("Share"), 22);
    m_share->setObjectName(QStringLiteral("shareButton"));
    m_help = makeIconButton(QStringLiteral("help_outline"), QStringLiteral("Help"), 22);
    m_help->setObjectName(QStringLiteral("helpButton"));
    // A deal shared for viewing says so where its missing actions would be, and why.
    m_viewOnly = new TopBarTag(QStringLiteral("visibility"), QStringLiteral("View only"));
    m_viewOnly->setObjectName(QStringLiteral("viewOnlySign"));
    m_viewOnly->setToolTip(plainToolTip(viewOnlyReason()));
    m_viewOnly->setAccessibleDescription(viewOnlyReason());
    // The list order is the order in which the actions are added to the bar. The casts give the
    // braced list one element type, without which the loop would not compile.
    for (QWidget* w :
         {static_cast<QWidget*>(m_won), static_cast<QWidget*>(m_lost), static_cast<QWidget*>(m_more),
          static_cast<QWidget*>(m_share), m_viewOnly, static_cast<QWidget*>(m_help)})
        m_topBar->addAction(w);
    connect(m_won, &QPushButton::clicked, this, [this] { closeDeal(true); });
    connect(m_lost, &QPushButton::clicked, this, [this] { closeDeal(false); });
    // The menu is built anew on each click so its entries follow the deal's present status.
    // Deleting it on close stops old menus from piling up as children of the page.
    connect(m_more, &QToolButton::clicked, this, [this] {
        QMenu* menu = buildMoreMenu();
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height())));
    });
    connect(m_share, &QToolButton::clicked, this, &DealDetailScreen::share);
    connect(m_help, &QToolButton::clicked, this, [this] { showHelpSheet(this, helpContent()); });
    column->addWidget(m_topBar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(QStringLiteral("dealTabs"));
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    // An empty tab bar reports index -1, which is no choice by the user. The label is stored
    // instead of the index because indexes shift when the Details tab comes or goes: a timeline
    // tab at 2 on a wide page is at 3 on a narrow one.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (index < 0) return;
        m_selectedTab = m_tabs->tabText(index);
        renderBody();
    });
    column->addWidget(m_tabs);

    // Built once; render() only shows or hides it according to m_attention.
    m_banner = buildBanner();
    column->addWidget(m_banner);
    // The stage bar and the header are replaced when the page is redrawn. A slot layout for each
    // holds its place in the column, so the new widget lands where the old one was.
    m_stageSlot = new QVBoxLayout();
    m_stageSlot->setContentsMargins(12, 8, 12, 8);
    column->addLayout(m_stageSlot);
    m_headerSlot = new QVBoxLayout();
    m_headerSlot->setContentsMargins(0, 0, 0, 0);
    column->addLayout(m_headerSlot);
    m_header = buildHeader();
    m_headerSlot->addWidget(m_header);
    m_headerDivider = makeDivider(this);
    column->addWidget(m_headerDivider);

    m_view = new StateView(this);
    m_view->setNotFoundTexts(
        QStringLiteral("Deal not found"),
        QStringLiteral("This deal isn’t there any more: it may have been deleted, merged "
                       "into another deal or sent back to the leads board."));
    column->addWidget(m_view, 1);
    // Owned by the page until the view first shows it: a page closed before its first load ends
    // takes it along.
    m_content = new QWidget(this);
    m_content->setObjectName(QStringLiteral("dealContent"));
    StateView::keepAlive(m_content);
    m_contentRow = new QHBoxLayout(m_content);
    m_contentRow->setContentsMargins(0, 0, 0, 0);
    m_contentRow->setSpacing(0);
    m_sideDivider = new QFrame(m_content);
    m_sideDivider->setFrameShape(QFrame::VLine);
    m_sideDivider->setObjectName(QStringLiteral("sideDivider"));
    m_timeline = new DealTimelineView(m_content);
    // There is no sidebar at this point, so m_sidebar is null and renderBody() has to test it
    // before use.
    m_contentRow->addWidget(m_sideDivider);
    m_contentRow->addWidget(m_timeline, 1);
    connect(m_timeline, &DealTimelineView::toggleDoneRequested, this, &DealDetailScreen::toggleDone);
    connect(m_timeline, &DealTimelineView::deleteRequested, this, &DealDetailScreen::deleteActivity);

    // This button is in no layout. It floats over the page, and placeAddButton() must be called
    // whenever the size changes or new widgets could cover it.
    m_add = makeButton(QString(), ButtonKind::filled, QStringLiteral("add"), this);
    m_add->setObjectName(QStringLiteral("addActivityButton"));
    m_add->setToolTip(QStringLiteral("Add to timeline"));
    m_add->setFixedSize(56, 56);
    connect(m_add, &QPushButton::clicked, this, &DealDetailScreen::addActivity);

    // m_loading starts out true, so this first pass draws the bar, tabs and header from the
    // opening deal and leaves the body in its loading state.
    render();
}

QString DealDetailScreen::viewOnlyReason() {
    return QStringLiteral(
        "You can see this deal but not change it. Its owner, an administrator or anyone who manages "
        "it can give you edit access.");
}

// An opening deal with a company number is taken as complete enough to state the user's rights.
// One without a number has to wait for a loaded detail. The test uses m_opening, not m_deal, so
// the answer does not depend on later changes to the current deal.
bool DealDetailScreen::rightsKnown() const {
    return m_detailEverLoaded || !m_opening.companyNumber.isEmpty();
}
// While the rights are unknown the answer is no, whatever the deal itself says. Actions therefore
// appear late rather than being offered and then withdrawn.
bool DealDetailScreen::canEdit() const {
    return rightsKnown() && m_deal.canEdit();
}
bool DealDetailScreen::canManage() const {
    return rightsKnown() && m_deal.canManage();
}
// Measures the page, not the window. The limit itself counts as wide: 900 is wide, 899 is narrow.
bool DealDetailScreen::isWide() const {
    return width() >= kWideFrom;
}

// Only the first show starts a load; hiding the page and showing it again keeps what it has.
void DealDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // A zero timer lets the show event finish before the load begins. With the page as context,
    // the call is dropped if the page is destroyed first.
    QTimer::singleShot(0, this, &DealDetailScreen::reload);
}

// A full redraw is needed only when the width crosses the limit. Going from 1000 to 950 pixels
// just moves the add button, while 950 to 850 rebuilds the header and tabs too.
void DealDetailScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (m_lastWide != isWide()) render();
    placeAddButton();
}

// Keeps a 20 pixel margin from the bottom right corner: on a page of 400 by 700 the 56 pixel
// button goes to x 324, y 624. Raising it matters because sibling widgets created later, such as a
// new stage bar, are stacked above older ones.
void DealDetailScreen::placeAddButton() {
    m_add->move(width() - m_add->width() - 20, height() - m_add->height() - 20);
    m_add->raise();
}

// The entries are chosen at the time of the call, so a menu kept open does not follow later
// changes. The method does not check edit rights itself; renderActions() hides the button that
// opens it. The page is the parent and frees the menu at the latest. Each action's data string
// identifies it apart from its wording.
QMenu* DealDetailScreen::buildMoreMenu() {
    auto* menu = new QMenu(this);
    menu->setObjectName(QStringLiteral("dealMoreMenu"));
    QAction* edit = menu->addAction(icon(QStringLiteral("edit")), QStringLiteral("Edit deal"));
    edit->setData(QStringLiteral("edit"));
    connect(edit, &QAction::triggered, this, &DealDetailScreen::editDeal);
    // A deal that carries no permission value still gets the merge entry; one that does must say
    // "manage". The presence test has to come first, since it guards the dereference.
    if (BetaFeatures::on() && (!m_deal.myPermission || *m_deal.myPermission == QLatin1String("manage"))) {
        QAction* merge = menu->addAction(icon(QStringLiteral("merge_type")), QStringLiteral("Merge into…"));
        merge->setData(QStringLiteral("merge"));
        connect(merge, &QAction::triggered, this, &DealDetailScreen::mergeDeal);
    }
    // A won deal gets no such entry; it would have to be reopened first.
    if (m_deal.status == QLatin1String("open") || m_deal.status == QLatin1String("lost")) {
        QAction* demote =
            velmora::addTwoLineMenuEntry(menu, QStringLiteral("undo"), QStringLiteral("Send back to leads"),
                                         QStringLiteral("Promoted too early"));
        demote->setData(QStringLiteral("demote"));
        connect(demote, &QAction::triggered, this, &DealDetailScreen::sendBack);
    }
    menu->addSeparator();
    QAction* del = velmora::addTonedMenuEntry(menu, QStringLiteral("delete_outline"),
                                              QStringLiteral("Delete deal"), ColorRole::error, "error");
    del->setData(QStringLiteral("delete"));
    connect(del, &QAction::triggered, this, &DealDetailScreen::deleteDeal);
    return menu;
}

// The reason is read from the opening deal and is not refreshed by render(). The caller decides
// whether the band is visible.
QWidget* DealDetailScreen::buildBanner() {
    auto* band = new QFrame(this);
    band->setObjectName(QStringLiteral("attentionBanner"));
    QColor tint = VelmoraThemes::color(ColorRole::warning);
    tint.setAlphaF(0.12);
    // The id selector limits the tint to the band. A bare background rule would also apply to the
    // label and the button inside it.
    band->setStyleSheet(QStringLiteral("#attentionBanner { background: %1; }").arg(cssColor(tint, 0.12)));
    auto* row = new QHBoxLayout(band);
    row->setContentsMargins(16, 8, 8, 8);
    row->setSpacing(10);
    row->addWidget(new IconLabel(QStringLiteral("flag"), 18, ColorRole::warning, band));
    // A missing reason and an empty one both fall back to the general text, so the banner never
    // shows without words.
    const QString reason = m_opening.attentionReason && !m_opening.attentionReason->isEmpty()
                               ? *m_opening.attentionReason
                               : QStringLiteral("Flagged for attention");
    QLabel* text = makeLabel(reason, TextStyle::labelLarge, "warning", band);
    text->setObjectName(QStringLiteral("attentionReason"));
    text->setWordWrap(true);
    row->addWidget(text, 1);
    QPushButton* clear = makeButton(QStringLiteral("Clear"), ButtonKind::text, {}, band);
    clear->setObjectName(QStringLiteral("clearAttentionButton"));
    connect(clear, &QPushButton::clicked, this, &DealDetailScreen::clearAttention);
    row->addWidget(clear);
    return band;
}

// The narrow layout's header, from the current deal.
QWidget* DealDetailScreen::buildHeader() {
    auto* box = new QWidget(this);
    box->setObjectName(QStringLiteral("dealHeader"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(16, 8, 16, 8);
    col->setSpacing(6);
    auto* line = new QHBoxLayout();
    line->setSpacing(8);
    auto* company = new ElidedLabel(m_deal.companyDisplay(), box);
    company->setObjectName(QStringLiteral("headerCompany"));
    setTextStyle(company, TextStyle::titleSmall);
    line->addWidget(company, 1);
    const DealCompanyMapping& mapping = DealCompanyMapping::installed();
    // The order of the tests matters: a deal whose rights are unknown may have no number to check,
    // and calling an empty std::function throws.
    if (rightsKnown() && mapping.isUnmapped && mapping.isUnmapped(m_deal.companyNumber)) {
        auto* chip = new Chip(QStringLiteral("Not matched"), QStringLiteral("link_off"), false, box);
        chip->setObjectName(QStringLiteral("notMatchedChip"));
        chip->setToolTip(QStringLiteral("No Companies House record — find the real company"));
        connect(chip, &QPushButton::clicked, this, &DealDetailScreen::mapCompany);
        line->addWidget(chip);
    }
    if (const std::optional<QString> value = m_deal.valueLabel()) {
        QLabel* v = makeLabel(*value, TextStyle::titleSmall, "primary", box);
        v->setObjectName(QStringLiteral("headerValue"));
        line->addWidget(v);
    }
    col->addLayout(line);
    if (rightsKnown()) {
        auto* chips = new QWidget(box);
        auto* flow = new ChipFlowLayout(chips, 6, 6);
        flow->setContentsMargins(0, 0, 0, 0);
        auto* companyChip = new Chip(QStringLiteral("Company"), QStringLiteral("business"), false, chips);
        companyChip->setObjectName(QStringLiteral("companyChip"));
        // The number is copied into the handler, so the chip opens the company it was built for
        // even if m_deal changes before the header is rebuilt.
        const QString number = m_deal.companyNumber;
        connect(companyChip, &QPushButton::clicked, this, [this, number] { openCompany(this, number); });
        flow->addWidget(companyChip);
        // An absent address and one of blanks only both end up empty here, and then no contact
        // chip is added.
        const QString email = m_deal.primaryEmail.value_or(QString()).trimmed();
        if (!email.isEmpty()) {
            auto* person = new Chip(email, QStringLiteral("person"), false, chips);
            person->setObjectName(QStringLiteral("contactChip"));
            connect(person, &QPushButton::clicked, this, [this, email] { openContact(this, email); });
            flow->addWidget(person);
        }
        col->addWidget(chips);
    }
    return box;
}

// The order counts. renderTabs() may change the selected tab, which renderBody() reads, and the
// add button is placed last so that it is raised above the stage bar and header just created.
void DealDetailScreen::render() {
    m_lastWide = isWide();
    m_topBar->setTitle(m_deal.title);
    m_banner->setVisible(m_attention);
    renderActions();
    renderStageBar();
    renderHeader();
    renderTabs();
    renderBody();
    placeAddButton();
}

// An open deal offers both outcomes, a won one only Lost and a lost one only Won. While the rights
// are unknown neither the actions nor the view-only sign show, so the page does not claim a limit
// it cannot yet confirm.
void DealDetailScreen::renderActions() {
    const bool edit = canEdit();
    m_won->setVisible(edit && m_deal.status != QLatin1String("won"));
    m_lost->setVisible(edit && m_deal.status != QLatin1String("lost"));
    m_more->setVisible(edit);
    m_share->setVisible(canManage());
    m_viewOnly->setVisible(rightsKnown() && !edit);
    m_add->setVisible(edit);
}

// Builds a new bar on each call and then swaps it for the old one. Until a stage list has loaded
// the bar gets no steps.
void DealDetailScreen::renderStageBar() {
    QList<StageStep> steps;
    for (const PipelineStage& s : m_stages.value_or(QList<PipelineStage>()))
        steps.append(StageStep{int(s.stageId), s.name, s.isWon || s.isLost});
    QWidget* banner = nullptr;
    const bool closed = m_deal.status == QLatin1String("won") || m_deal.status == QLatin1String("lost");
    if (closed) {
        banner = new QWidget();
        banner->setObjectName(QStringLiteral("closedHeader"));
        auto* row = new QHBoxLayout(banner);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(8);
        row->addWidget(new OutcomeChip(m_deal.status, std::nullopt, false, false, banner));
        QString summary = closedSummary(m_deal).value_or(QString());
        // The chip already names the outcome, so the leading word is cut from the summary: "Lost
        // to a rival" becomes "to a rival", and a bare "Won" becomes empty and is left out. Being
        // static, the pattern is compiled once.
        static const QRegularExpression lead(QStringLiteral("^(Won|Lost) ?"));
        summary.remove(lead);
        QStringList parts;
        if (!summary.isEmpty()) parts << summary;
        if (canEdit()) parts << QStringLiteral("reopen by choosing a stage below");
        QLabel* text =
            makeLabel(parts.join(QStringLiteral(" — ")), TextStyle::bodySmall, "onSurfaceVariant", banner);
        text->setObjectName(QStringLiteral("closedText"));
        text->setWordWrap(true);
        // Caps the text at two lines plus 4 pixels of slack, so a long reason cannot push the
        // stages down. With a line spacing of 16 the limit is 36.
        text->setMaximumHeight(text->fontMetrics().lineSpacing() * 2 + 4);
        row->addWidget(text, 1);
    }
    // The function stays empty for a user who may not edit, so no tap on the bar can reach
    // moveToStage().
    std::function<void(const StageStep&)> onSelect;
    if (canEdit()) onSelect = [this](const StageStep& step) { moveToStage(step.id); };
    auto* bar = new StageProgressBar(steps, int(m_deal.stageId), onSelect, banner, this);
    bar->setObjectName(QStringLiteral("dealStageBar"));
    // The old bar is hidden at once so that two never show together, but deleted later: a redraw
    // reached from the bar's own tap handler would otherwise destroy it while its code is still
    // running.
    if (m_stageBar) {
        m_stageSlot->removeWidget(m_stageBar);
        m_stageBar->hide();
        m_stageBar->deleteLater();
    }
    m_stageBar = bar;
    m_stageSlot->addWidget(bar);
}

// A wide page has no header, so m_header is null there and header() returns null.
void DealDetailScreen::renderHeader() {
    const bool narrow = !isWide();
    if (m_header) {
        m_headerSlot->removeWidget(m_header);
        m_header->hide();
        m_header->deleteLater();
        m_header = nullptr;
    }
    if (narrow) {
        m_header = buildHeader();
        m_headerSlot->addWidget(m_header);
    }
    m_headerDivider->setVisible(narrow);
}

// Rebuilds the tabs only when the wanted labels differ from those shown, and keeps the selection
// by label. With Details selected, widening the page from 800 to 1000 pixels removes that tab and
// the selection falls back to All, where it stays when the page narrows again. The fallback needs
// a timeline tab labelled All.
void DealDetailScreen::renderTabs() {
    QStringList labels;
    if (!isWide() && m_detail) labels << kDetailsTab;
    for (const TimelineTab& t : timelineTabs()) labels << t.label;
    QStringList shown;
    for (int i = 0; i < m_tabs->count(); ++i) shown << m_tabs->tabText(i);
    const QString keep = labels.contains(m_selectedTab) ? m_selectedTab : QStringLiteral("All");
    if (shown != labels) {
        // Removing and adding tabs changes the current index. Unblocked, each change would store a
        // passing label in m_selectedTab and redraw the body in the middle of the rebuild.
        const QSignalBlocker block(m_tabs);
        while (m_tabs->count() > 0) m_tabs->removeTab(0);
        for (const QString& l : labels) m_tabs->addTab(l);
    }
    // The first blocker ended with its block, and setting the index signals as well. The body is
    // left to render(), which draws it right after this.
    const QSignalBlocker block(m_tabs);
    m_tabs->setCurrentIndex(int(labels.indexOf(keep)));
    m_selectedTab = keep;
}

// Details matches no timeline tab and so yields no filter, which does no harm because the timeline
// is hidden while that tab is selected.
std::optional<ActivityType> DealDetailScreen::selectedFilter() const {
    for (const TimelineTab& t : timelineTabs())
        if (t.label == m_selectedTab) return t.type;
    return std::nullopt;
}

void DealDetailScreen::renderBody() {
    // Rights and filter go to the model before the early returns below, so the timeline is up to
    // date even when the layout is left alone.
    m_timeline->model()->setCanEdit(canEdit());
    m_timeline->model()->setFilter(selectedFilter());
    // A reload keeps the deal on show, with a note while it waits or once it failed; a first read
    // (or a deal gone) has nothing to keep.
    if (m_loading)
        m_view->showReloading();
    else if (m_error)
        m_view->showReloadFailed(m_error, [this] { reload(); });
    // Asked only after the view has been told of the load or failure, so it reflects what the view
    // shows now. If the content is not on show there is nothing to arrange, and the method ends
    // here until a load succeeds.
    const bool kept = m_view->currentWidget() == m_content;
    if ((m_loading || m_error) && !kept) return;
    const bool wide = isWide();
    const bool details = !wide && m_selectedTab == kDetailsTab;
    if (m_sidebar) {
        // A wide page shows the sidebar beside the timeline; a narrow one shows it only on the
        // Details tab. Either way a loaded detail is needed.
        m_sidebar->setVisible(m_detail && (wide || details));
        if (wide) {
            m_sidebar->setFixedWidth(360);
        } else {
            // setFixedWidth() sets both the minimum and the maximum, so both are undone here.
            // Otherwise the panel would stay 360 pixels wide on a narrow page instead of filling
            // it.
            m_sidebar->setMinimumWidth(0);
            m_sidebar->setMaximumWidth(QWIDGETSIZE_MAX);
        }
    }
    m_sideDivider->setVisible(wide && m_sidebar && m_detail);
    // On a narrow page the timeline gives way to the sidebar on the Details tab.
    m_timeline->setVisible(!details);
    // During a reload or after a failed one, the kept content has now been arranged for the
    // current width and tab, but the note about it must remain, so the method stops before
    // clearing it.
    if (m_loading || m_error) return;
    if (kept)
        m_view->clearNote();
    else
        m_view->showContent(m_content);
}

}  // namespace kelvanto

#include "moc_deal_detail_screen.cpp"
