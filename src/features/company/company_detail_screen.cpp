/*
 * Shows one company as a top bar above a scrolling column of cards and carries out what the user
 * does there. CompanyPageController holds the data: a change of load state goes through render,
 * which may build the column anew, while changes to the watched record, contacts, summary or lists
 * are handed to the cards already standing. Cards that save or look something up are given the
 * page itself and call its operations, which pass the work to the controller. Menu and button
 * actions run as coroutines started with spawn; the page may close while they wait, so they test a
 * QPointer to it before using it again.
 */
#include "features/company/company_detail_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/link_launcher.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/accounts_summary_card.h"
#include "features/company/widgets/company_timeline_card.h"
#include "features/company/widgets/contacts_card.h"
#include "features/company/widgets/filing_history_list.h"
#include "features/company/widgets/notes_card.h"
#include "features/company/widgets/officers_list.h"
#include "features/company/widgets/profile_card.h"
#include "features/company/widgets/validated_card.h"
#include "features/company/widgets/vat_check_card.h"
#include "features/company/widgets/web_socials_card.h"
#include "features/documents/documents_screen.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/groups/group_assignment_sheet.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/pipeline/widgets/company_deals_card.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "velmora_design/card.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/two_line_menu_entry.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidgetAction>
#include <algorithm>
#include <cmath>

namespace kelvanto {

using namespace velmora;

namespace {

// Gives no value both when there is no contacts record and when the record has no domain.
std::optional<QString> contactsDomain(const std::optional<CompanyContacts>& record) {
    return record ? record->domain : std::nullopt;
}

// Passed to spawn with the tasks this page starts.
const QString kScreenSource = QStringLiteral("Company page");

// The register's check of a typed domain, for the website card; none once the repository is gone.
QCoro::Task<std::optional<DomainCheck>> checkDomainWith(QPointer<PersonImportRepository> repository,
                                                        QString domain) {
    if (!repository) co_return std::nullopt;
    co_return co_await repository->checkDomain(std::move(domain));
}

// The relative luminance of a colour, for choosing a readable link colour on the bar.
double luminance(const QColor& c) {
    // Each sRGB channel, from 0 to 1, is first turned into linear light, as the weights below hold
    // only for linear values. White gives 0.2126 + 0.7152 + 0.0722 = 1 and black gives 0.
    const auto channel = [](double v) {
        return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) + 0.0722 * channel(c.blueF());
}

// Compares the accent with the bar by contrast ratio, which runs from 1 for equal luminance to
// 1.05 / 0.05 = 21 for black and white. The lighter one goes on top, so it does not matter which
// of the two that is. An accent of 0.10 on a bar of 0.02 gives 0.15 / 0.07, about 2.1, which is
// under 3 and selects the bar's foreground.
QColor barLinkColour() {
    const QColor accent = VelmoraThemes::color(ColorRole::primary);
    const QColor bar = VelmoraThemes::color(ColorRole::appBar);
    const double a = luminance(accent), b = luminance(bar);
    const double contrast = (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
    // On the navy and black bars the accent would vanish: the bar's own foreground reads there.
    return contrast >= 3.0 ? accent : VelmoraThemes::color(ColorRole::onAppBar);
}

}  // namespace

// The order matters: the controller comes first because buildTopBar asks it about the company, and
// the bar and the state view must exist before render updates them. No load starts here; showEvent
// sees to that, after the signals are connected.
CompanyDetailScreen::CompanyDetailScreen(CompanyPageDependencies dependencies, QString companyNumber,
                                         bool scrollToHistory, QWidget* parent)
    : QWidget(parent),
      m_controller(new CompanyPageController(std::move(dependencies), std::move(companyNumber), this)),
      m_scrollToHistory(scrollToHistory) {
    setObjectName(QStringLiteral("companyDetailScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    buildTopBar();
    column->addWidget(m_topBar);
    m_view = new StateView(this);
    column->addWidget(m_view, 1);

    connect(m_controller, &CompanyPageController::loadStateChanged, this, &CompanyDetailScreen::render);
    // The scroll is only queued by this call, so loadFinished goes out before the column starts to
    // move.
    connect(m_controller, &CompanyPageController::loadFinished, this, [this] {
        maybeScrollToHistory();
        emit loadFinished();
    });
    connect(m_controller, &CompanyPageController::watchedChanged, this, &CompanyDetailScreen::applyWatched);
    connect(m_controller, &CompanyPageController::waitingChanged, this, &CompanyDetailScreen::refreshTitle);
    connect(m_controller, &CompanyPageController::contactsChanged, this, &CompanyDetailScreen::applyContacts);
    connect(m_controller, &CompanyPageController::summaryChanged, this, &CompanyDetailScreen::applySummary);
    connect(m_controller, &CompanyPageController::listsByEmailChanged, this,
            &CompanyDetailScreen::applyListsByEmail);
    connect(m_controller, &CompanyPageController::message, this,
            [this](const QString& text) { showSnack(this, text); });
    // refreshTitle writes theme colours into style sheets as fixed values, so they have to be
    // written again when the mode changes.
    connect(&VelmoraThemeService::instance(), &VelmoraThemeService::modeChanged, this,
            [this] { refreshTitle(); });
    render();
}

// A widget gets a show event each time it becomes visible, for instance on return from a page
// above it; m_started limits the automatic load to the first one.
void CompanyDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // The first load starts once the page has been drawn.
    QTimer::singleShot(0, this, &CompanyDetailScreen::reload);
}

// Shared by the first showing, the refresh button, the retry action and a saved edit. It returns
// while the load is still running; loadFinished reports the end.
void CompanyDetailScreen::reload() {
    spawn(m_controller->load(), kScreenSource);
}

// ---- Top bar ----

void CompanyDetailScreen::buildTopBar() {
    // The bar's own title is hidden and a leading widget takes its place, because the name needs
    // room beneath it for the website link, the fetch button and the waiting note.
    m_topBar = new TopBar(QString(), this);
    if (auto* plainTitle = m_topBar->findChild<QLabel*>(QStringLiteral("topBarTitle"))) plainTitle->hide();

    auto* leading = new QWidget(m_topBar);
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* line = new QHBoxLayout(leading);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QToolButton* back = makeBackButton(this, leading);
    line->addWidget(back);

    auto* titles = new QVBoxLayout();
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(0);
    m_title = new ElidedLabel(QString(), leading);
    m_title->setObjectName(QStringLiteral("companyTitle"));
    setTextStyle(m_title, TextStyle::titleMedium);
    titles->addWidget(m_title);

    m_websiteLink = new QPushButton(leading);
    m_websiteLink->setObjectName(QStringLiteral("websiteLink"));
    m_websiteLink->setCursor(Qt::PointingHandCursor);
    m_websiteLink->setFlat(true);
    // The domain is read at the moment of the click, so the handler needs no update when the
    // domain changes. openWebsite returns a text only when opening failed.
    connect(m_websiteLink, &QPushButton::clicked, this, [this] {
        if (const std::optional<QString> domain = m_controller->websiteDomain())
            if (const std::optional<QString> failure = openWebsite(*domain)) showSnack(this, *failure);
    });
    titles->addWidget(m_websiteLink, 0, Qt::AlignLeft);

    // Shares its place with the website link: refreshTitle shows at most one of the two.
    m_fetchDomain = new QPushButton(QStringLiteral("Fetch domain"), leading);
    m_fetchDomain->setObjectName(QStringLiteral("fetchDomainButton"));
    m_fetchDomain->setCursor(Qt::PointingHandCursor);
    m_fetchDomain->setFlat(true);
    m_fetchDomain->setIconSize(QSize(13, 13));
    connect(m_fetchDomain, &QPushButton::clicked, this, [this] { spawn(runFetchDomain(), kScreenSource); });
    titles->addWidget(m_fetchDomain, 0, Qt::AlignLeft);

    m_waitingNote = new QLabel(QStringLiteral("Changes waiting to be sent"), leading);
    m_waitingNote->setObjectName(QStringLiteral("waitingToSend"));
    m_waitingNote->setTextFormat(Qt::PlainText);
    titles->addWidget(m_waitingNote, 0, Qt::AlignLeft);
    line->addLayout(titles, 1);
    m_topBar->setLeading(leading);

    m_refresh = makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, m_topBar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refresh, &QToolButton::clicked, this, &CompanyDetailScreen::reload);
    m_topBar->addAction(m_refresh);

    m_documents = makeIconButton(QStringLiteral("folder_open"),
                                 QStringLiteral("Accounts documents & parse figures"), 22, m_topBar);
    m_documents->setObjectName(QStringLiteral("documentsButton"));
    connect(m_documents, &QToolButton::clicked, this, &CompanyDetailScreen::openDocuments);
    m_topBar->addAction(m_documents);
    m_topBar->addAction(new HelpButton(helpContent(), m_topBar));

    m_more = makeIconButton(QStringLiteral("more_vert"), QStringLiteral("More"), 22, m_topBar);
    m_more->setObjectName(QStringLiteral("moreButton"));
    m_menu = new QMenu(m_more);
    m_menu->setObjectName(QStringLiteral("companyMenu"));
    // The value is stored in the action and read when it is triggered, not captured here. That
    // lets refreshWatchEntry turn the same action from "unwatch" into "watch" without connecting
    // it again.
    const auto addEntry = [this](const QString& value, const QString& iconName, const QString& label) {
        QAction* action = m_menu->addAction(velmora::icon(iconName), label);
        action->setData(value);
        action->setObjectName(QStringLiteral("menu_") + value);
        connect(action, &QAction::triggered, this, [this, action] { runMenuAction(action->data().toString()); });
        return action;
    };
    addEntry(QStringLiteral("group"), QStringLiteral("folder"), QStringLiteral("Add to group…"));
    // Asked once, while the bar is being built; the two entries are not added or removed
    // afterwards.
    if (m_controller->isUnverified()) {
        // Two lines: what it does, and where the match comes from.
        QWidgetAction* map =
            addTwoLineMenuEntry(m_menu, QStringLiteral("link"), QStringLiteral("Find the real company…"),
                                QStringLiteral("Match to Companies House"));
        map->setData(QStringLiteral("map"));
        map->setObjectName(QStringLiteral("menu_map"));
        map->defaultWidget()->setObjectName(QStringLiteral("mapEntry"));
        // This entry does not come from addEntry, so it needs its own connection to runMenuAction.
        connect(map, &QAction::triggered, this, [this] { runMenuAction(QStringLiteral("map")); });
        addEntry(QStringLiteral("edit"), QStringLiteral("edit"), QStringLiteral("Edit company details…"));
    }
    // Watching or stopping, whichever the watch list's mirror says applies now.
    m_watchEntry = addEntry(QStringLiteral("unwatch"), QStringLiteral("visibility_off"), QStringLiteral("Stop watching"));
    // Besides following watchedChanged, the entry is brought up to date each time the menu opens,
    // so that it fits the watch list at that moment.
    connect(m_menu, &QMenu::aboutToShow, this, &CompanyDetailScreen::refreshWatchEntry);
    refreshWatchEntry();
    m_more->setMenu(m_menu);
    // The menu opens on the press itself; the button has no click action of its own.
    m_more->setPopupMode(QToolButton::InstantPopup);
    m_topBar->addAction(m_more);
    // Has to follow the creation of the title, link, fetch button and waiting note, as it sets all
    // four.
    refreshTitle();
}

// Data, name, text and icon change together. The data decides what a click does, so changing only
// the text would leave "Watch" running the action that stops watching.
void CompanyDetailScreen::refreshWatchEntry() {
    if (!m_watchEntry) return;
    const bool watching = m_controller->isOnWatchList();
    const QString value = watching ? QStringLiteral("unwatch") : QStringLiteral("watch");
    m_watchEntry->setData(value);
    m_watchEntry->setObjectName(QStringLiteral("menu_") + value);
    m_watchEntry->setText(watching ? QStringLiteral("Stop watching") : QStringLiteral("Watch"));
    m_watchEntry->setIcon(
        velmora::icon(watching ? QStringLiteral("visibility_off") : QStringLiteral("visibility")));
}

// Returns the whole name, also while the label shows it shortened.
QString CompanyDetailScreen::titleText() const {
    return m_title->fullText();
}

// Sets the whole title area from the controller's current state, so it can be called after any
// change, in any order. A known domain shows the link; no domain but a loaded profile shows the
// fetch button; with neither, both stay hidden.
void CompanyDetailScreen::refreshTitle() {
    m_title->setFullText(m_controller->displayName());
    const std::optional<QString> domain = m_controller->websiteDomain();
    const QString link = cssColor(barLinkColour());
    m_websiteLink->setVisible(domain.has_value());
    if (domain) {
        m_websiteLink->setText(*domain);
        m_websiteLink->setToolTip(plainToolTip(*domain));
    }
    // Written on every call, as the colour depends on the theme at that moment.
    m_websiteLink->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; margin: 0; color: %1; "
                       "font-size: 12px; text-decoration: underline; text-align: left; }")
            .arg(link));
    m_fetchDomain->setVisible(!domain && m_controller->profile().has_value());
    // The note needs a watched record as well as a waiting change, so it stays hidden for a
    // company that is not watched.
    m_waitingNote->setVisible(m_controller->watched().has_value() && m_controller->isWaiting());
    m_waitingNote->setStyleSheet(QStringLiteral("QLabel { font-size: 12px; font-style: italic; color: %1; }")
                                     .arg(cssColor(VelmoraThemes::color(ColorRole::onAppBar))));
    m_fetchDomain->setIcon(velmora::icon(QStringLiteral("travel_explore"), barLinkColour()));
    m_fetchDomain->setStyleSheet(
        QStringLiteral("QPushButton { border: none; padding: 0; margin: 0; color: %1; "
                       "font-size: 12px; text-align: left; }")
            .arg(link));
}

// ---- Body ----

void CompanyDetailScreen::render() {
    refreshTitle();
    m_refresh->setEnabled(!m_controller->isLoading());
    // The bool only says that a profile is there; buildColumn reads the data itself from the
    // controller. As the flag for an empty result is always false, no builder for an empty page is
    // given.
    const std::optional<bool> loaded =
        m_controller->profile() ? std::optional<bool>(true) : std::optional<bool>();
    m_view->setState<bool>(
        m_controller->isLoading(), m_controller->error(), loaded, false,
        [this](const bool&) { return buildColumn(); }, {}, [this] { reload(); });
}

// Needs a loaded profile, which it dereferences without a test; render offers content only when
// there is one. Each call makes a new set of cards and points the members at them, so the apply
// methods reach the latest column.
QWidget* CompanyDetailScreen::buildColumn() {
    const CompanyPageController& c = *m_controller;
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("companyCards"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setProperty("velmoraTransparent", true);
    auto* col = new QVBoxLayout(page);
    col->setContentsMargins(12, 12, 12, 32);
    col->setSpacing(12);
    m_scroll = scroll;
    m_column = col;

    const CompanyProfile& profile = *c.profile();
    const std::optional<WatchedCompany>& watched = c.watched();
    // Remembered so that applyWatched can tell whether the profile card still shows the current
    // technology.
    m_shownTechnology = watched ? watched->technology : std::nullopt;
    if (c.isShowingSavedCopy()) {
        // Said plainly, so a page read while the server was out of reach is not taken for today's.
        QLabel* saved = velmora::makeLabel(QStringLiteral("Saved copy: the server did not answer, so this is the "
                                                          "page as this device last read it. It updates by "
                                                          "itself when the server is back."),
                                           velmora::TextStyle::bodySmall, "onSurfaceVariant", page);
        saved->setObjectName(QStringLiteral("savedCopyNote"));
        saved->setWordWrap(true);
        col->addWidget(saved);
    }
    m_profileCard = new ProfileCard(profile, m_shownTechnology, page);
    // Under the name the title bar and the watch list show, not the register's capitals.
    m_profileCard->setShownName(c.nameOr(profile.companyName));
    col->addWidget(m_profileCard);
    // Built for an unwatched company too, from an empty record and hidden. When watching starts,
    // applyWatched only has to fill and show it, with no need to insert a card in the right place.
    m_validatedCard = new ValidatedCard(watched.value_or(WatchedCompany{}), this, page);
    m_validatedCard->setVisible(watched.has_value());
    col->addWidget(m_validatedCard);
    // Not kept in a member, as none of the apply methods updates this card.
    col->addWidget(new VatCheckCard(c.dependencies().companies, profile.companyName, page));
    m_notesCard = new NotesCard(watched, this, page);
    col->addWidget(m_notesCard);
    m_accountsCard = new AccountsSummaryCard(
        c.summaryOrEmpty(), [this] { openDocuments(); }, page);
    col->addWidget(m_accountsCard);
    m_officers = new OfficersList(c.officersOrEmpty(), c.contactListOrEmpty(), page);
    col->addWidget(m_officers);
    m_contactsCard = new ContactsCard(c.contacts(), profile.companyName, this, page);
    m_contactsCard->setAppSettings(c.dependencies().appSettings);
    m_contactsCard->setListsByEmail(c.listsByEmail());
    col->addWidget(m_contactsCard);
    const CompanyPageDependencies& d = c.dependencies();
    // The companies repository may be null; the deals card then gets a null API pointer, as taking
    // the address through it would not be valid.
    m_deals = new CompanyDealsCard(
        c.companyNumber(), profile.companyName,
        CompanyDealsDependencies{DealPageDependencies{d.companies ? &d.companies->api() : nullptr, d.groups},
                                 d.contactLists},
        page);
    col->addWidget(m_deals);
    m_historyCard = new CompanyTimelineCard(c.dependencies().companies, c.companyNumber(), page);
    col->addWidget(m_historyCard);
    m_webCard = new WebSocialsCard(watched, contactsDomain(c.contacts()), profile.companyName,
                                   c.companyNumber(), this, page);
    // Captures the repository and not the page, so a check under way does not depend on the page.
    m_webCard->setDomainChecker([repository = c.dependencies().personImport](QString domain) {
        return checkDomainWith(repository, std::move(domain));
    });
    col->addWidget(m_webCard);
    col->addWidget(
        new FilingHistoryList(c.dependencies().documents, c.companyNumber(), c.filingsOrEmpty(), page));
    // Takes up the spare height when the cards are shorter than the window, which keeps them
    // together at the top.
    col->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

// Searches only the direct children of the column's page, so a widget of the same name inside a
// card is not taken for the card. Returns null when there is no column or no match.
QWidget* CompanyDetailScreen::card(const QString& objectName) const {
    if (!m_scroll) return nullptr;
    return m_scroll->widget()->findChild<QWidget*>(objectName, Qt::FindDirectChildrenOnly);
}

// Can run before there is a column: the title and the menu are then updated alone, and the cards
// get the record when buildColumn makes them.
void CompanyDetailScreen::applyWatched() {
    refreshTitle();
    refreshWatchEntry();
    if (!m_column) return;
    const std::optional<WatchedCompany>& watched = m_controller->watched();
    if (m_validatedCard) {
        m_validatedCard->setVisible(watched.has_value());
        if (watched) m_validatedCard->setWatched(*watched);
    }
    if (m_notesCard) m_notesCard->setWatched(watched);
    if (m_webCard) m_webCard->setWatched(watched);
    // The profile shows the watched record's technology: a change rebuilds it in its place.
    const std::optional<QString> technology = watched ? watched->technology : std::nullopt;
    // The technology goes in through the card's constructor, so a change needs a new card. The
    // optionals are compared whole: going from no technology to some, or back, counts as a change.
    if (m_profileCard && technology != m_shownTechnology && m_controller->profile()) {
        m_shownTechnology = technology;
        // Read before the card is removed, since the layout no longer knows its position
        // afterwards.
        const int at = m_column->indexOf(m_profileCard);
        auto* fresh = new ProfileCard(*m_controller->profile(), technology, m_profileCard->parentWidget());
        m_column->removeWidget(m_profileCard);
        // Out of the layout the old card is still a child of the page and would stay visible over
        // the others until deleteLater takes effect in the event loop.
        m_profileCard->hide();
        m_profileCard->deleteLater();
        m_column->insertWidget(at, fresh);
        m_profileCard = fresh;
    }
    // Done on each call, as the name may have changed, and after a rebuild because the new card
    // does not have the shown name yet.
    if (m_profileCard && m_controller->profile())
        m_profileCard->setShownName(m_controller->nameOr(m_controller->profile()->companyName));
}

// Passes one change to everything that uses it: the title bar, the officers, the contacts card
// and, with the domain alone, the website card. Cards that do not exist are passed over.
void CompanyDetailScreen::applyContacts() {
    refreshTitle();
    if (m_officers) m_officers->setContacts(m_controller->contactListOrEmpty());
    if (m_contactsCard) m_contactsCard->setRecord(m_controller->contacts());
    if (m_webCard) m_webCard->setContactsDomain(contactsDomain(m_controller->contacts()));
}

void CompanyDetailScreen::applySummary() {
    if (m_accountsCard) m_accountsCard->setSummary(m_controller->summaryOrEmpty());
}

void CompanyDetailScreen::applyListsByEmail() {
    if (m_contactsCard) m_contactsCard->setListsByEmail(m_controller->listsByEmail());
}

// ---- Scrolling to the history ----

void CompanyDetailScreen::maybeScrollToHistory() {
    // The page scrolls at most once in its life. The flag is set only after a load that gave a
    // profile and no error, so a failed first load leaves the scroll for a later successful one,
    // and a refresh after that does not move the page again.
    if (!m_scrollToHistory || m_scrolledToHistory || !m_controller->profile() || m_controller->error())
        return;
    m_scrolledToHistory = true;
    QPointer<CompanyDetailScreen> self(this);
    // After the next frame, when the column has its geometry.
    QTimer::singleShot(0, this, [self] {
        // The card is looked up when the timer fires, as the column may have been rebuilt since
        // the call was queued.
        if (!self || !self->m_historyCard) return;
        self->scrollToCard(self->m_historyCard);
    });
}

void CompanyDetailScreen::scrollToCard(QWidget* target) {
    if (!m_scroll) return;
    QScrollBar* bar = m_scroll->verticalScrollBar();
    QPointer<QWidget> card(target);
    // Works out the bar position that puts the card's top 5% of the visible height below the upper
    // edge. With the card at 1200 and a viewport 800 high this is 1200 - 40 = 1160; if the bar
    // ends at 1000, the result is 1000. Activating the layout first applies pending size changes,
    // so that the position is current.
    auto wanted = [this, bar, card] {
        m_scroll->widget()->layout()->activate();
        const int top = card ? card->mapTo(m_scroll->widget(), QPoint(0, 0)).y() : bar->value();
        return std::clamp(top - int(0.05 * m_scroll->viewport()->height()), bar->minimum(), bar->maximum());
    };
    // The bar is both target and parent, so the animation does not outlive the bar it moves.
    auto* animation = new QPropertyAnimation(bar, "value", bar);
    animation->setDuration(400);
    animation->setEasingCurve(QEasingCurve::OutCubic);
    animation->setStartValue(bar->value());
    animation->setEndValue(wanted());
    // Cards above may change height while it scrolls (their parts still loading): it ends where
    // the card is then.
    connect(animation, &QPropertyAnimation::finished, this, [this, bar, wanted] {
        bar->setValue(wanted());
        emit scrolledToHistory();
    });
    // The animation deletes itself when it ends, so its pointer must not be kept.
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

// ---- Operations for the cards ----

QCoro::Task<void> CompanyDetailScreen::saveWatched(WatchedCompany updated) {
    const WriteWords words = CompanyPageController::savedWords();
    (void)co_await m_controller->saveWatched(std::move(updated), words);
}

// Differs from saveWatched in two ways: the messages speak of the note, and the card gets the
// outcome back.
QCoro::Task<WriteOutcome> CompanyDetailScreen::saveNote(WatchedCompany updated) {
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t save the note");
    words.what = QStringLiteral("the note");
    words.done = QStringLiteral("saved");
    co_return co_await m_controller->saveWatched(std::move(updated), words);
}

// Hands on the controller's task without being a coroutine itself. Nothing of the page is used
// after a wait, so no QPointer is needed; the other contact operations, toggleValidatedDetail and
// linkPreview work the same way.
QCoro::Task<std::optional<CompanyContacts>> CompanyDetailScreen::findContacts(std::optional<QString> domain) {
    return m_controller->findContacts(std::move(domain));
}

QCoro::Task<std::optional<CompanyContacts>> CompanyDetailScreen::addManualEmail(
    QString email, std::optional<QString> name, std::optional<QString> position) {
    return m_controller->addManualEmail(std::move(email), std::move(name), std::move(position));
}

QCoro::Task<std::optional<CompanyContacts>> CompanyDetailScreen::deleteContact(QString email) {
    return m_controller->deleteContact(std::move(email));
}

QCoro::Task<std::optional<CompanyContacts>> CompanyDetailScreen::clearContacts(bool keepManual) {
    return m_controller->clearContacts(keepManual);
}

void CompanyDetailScreen::openDocuments() {
    spawn(runDocuments(), kScreenSource);
}

QCoro::Task<void> CompanyDetailScreen::toggleValidatedDetail(bool validated) {
    return m_controller->toggleValidatedDetail(validated);
}

QCoro::Task<LinkPreview> CompanyDetailScreen::linkPreview(QString url) {
    return m_controller->linkPreview(std::move(url));
}

// ---- Top-bar and menu actions ----

void CompanyDetailScreen::runMenuAction(const QString& value) {
    // The values are those that buildTopBar and refreshWatchEntry store in the menu's actions. An
    // unknown value does nothing, so a new entry needs a branch here.
    if (value == QStringLiteral("group"))
        spawn(runAssignGroups(), kScreenSource);
    else if (value == QStringLiteral("map"))
        spawn(runMapCompany(), kScreenSource);
    else if (value == QStringLiteral("edit"))
        spawn(runEditCompany(), kScreenSource);
    else if (value == QStringLiteral("unwatch"))
        spawn(runStopWatching(), kScreenSource);
    else if (value == QStringLiteral("watch"))
        spawn(runStartWatching(), kScreenSource);
}

// Like the other actions, it emits actionFinished to say that it has ended, not that it succeeded.
QCoro::Task<void> CompanyDetailScreen::runFetchDomain() {
    QPointer<CompanyDetailScreen> self(this);
    co_await m_controller->fetchDomain();
    if (self) emit actionFinished();
}

QCoro::Task<void> CompanyDetailScreen::runDocuments() {
    QPointer<CompanyDetailScreen> self(this);
    // A copy, because the controller is a child of the page and may be deleted with it while the
    // documents screen is open.
    const CompanyPageDependencies deps = m_controller->dependencies();
    const std::optional<AccountsSummary> parsed =
        co_await openDocumentsScreen(this, deps.documents, deps.companies, companyNumber());
    if (!self) co_return;
    // Without newly parsed figures, the summary on the page is left as it is.
    if (parsed) m_controller->mergeParsedAccounts(*parsed);
    emit actionFinished();
}

// Starts without a question, whereas runStopWatching asks first.
QCoro::Task<void> CompanyDetailScreen::runStartWatching() {
    QPointer<CompanyDetailScreen> self(this);
    co_await m_controller->startWatching();
    if (self) emit actionFinished();
}

// Lets the user choose groups and afterwards tells them if that also put the company on the watch
// list. Without a group repository it only reports that it has ended.
QCoro::Task<void> CompanyDetailScreen::runAssignGroups() {
    QPointer<CompanyDetailScreen> self(this);
    const CompanyPageDependencies deps = m_controller->dependencies();
    if (deps.groups) {
        const QString name = m_controller->displayName();
        // Has to be read before the sheet opens: afterwards there is no telling a company that was
        // already watched from one that the assignment added.
        const bool watchedBefore = m_controller->isOnWatchList();
        const bool changed =
            co_await assignCompanyToGroups(this, deps.groups, deps.watchlist, companyNumber(), name);
        if (!self) co_return;
        // A company in a group is kept on the watch list: the user is told it is watched now.
        if (changed && !watchedBefore && m_controller->isOnWatchList())
            showSnack(this, QStringLiteral("Now watching ") + name +
                                QStringLiteral(" — companies in groups are on your watch list"));
    }
    if (self) emit actionFinished();
}

// Called for its effect on the local copy; the list that comes back is not used. It touches no
// member after the wait, so it does not check the page, but its callers must do so once it
// returns.
QCoro::Task<void> CompanyDetailScreen::rereadWatchlist() {
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_controller->dependencies().watchlist;
    if (!watchlist) co_return;
    try {
        co_await watchlist->all();
    } catch (...) {
        // Unreachable or refused: the page shows what is held, as after any failed load.
    }
}

// After a match the order is fixed: read the watch list again, check the page, then replace it.
// The new page gets the same dependencies and the registered number, and starts at the top. This
// path ends without actionFinished, as the page is giving way; a cancelled sheet does emit it.
QCoro::Task<void> CompanyDetailScreen::runMapCompany() {
    QPointer<CompanyDetailScreen> self(this);
    const CompanySheetDependencies sheetDeps{m_controller->dependencies().companies};
    const std::optional<QString> mapped =
        co_await showMapCompanySheet(this, m_controller->nameOr(QString()), companyNumber(), sheetDeps);
    if (!self) co_return;
    if (mapped) {
        // The merge moved the watch list entry on the backend; the local copy still holds it under
        // the retired number, so it is read again before the registered company's page reads it.
        co_await rereadWatchlist();
        if (!self) co_return;
        // The registered company takes this page's place: going back leaves the page that opened it.
        if (Navigator* nav = Navigator::of(this))
            nav->replace(new CompanyDetailScreen(m_controller->dependencies(), *mapped, false));
        co_return;
    }
    emit actionFinished();
}

// Opens the edit sheet and, only when it reports a save, reads the watch list again, confirms to
// the user and reloads. A cancelled sheet goes straight to actionFinished.
QCoro::Task<void> CompanyDetailScreen::runEditCompany() {
    QPointer<CompanyDetailScreen> self(this);
    const CompanySheetDependencies sheetDeps{m_controller->dependencies().companies};
    const bool saved = co_await showEditUnverifiedCompanySheet(this, m_controller->nameOr(QString()),
                                                               companyNumber(), sheetDeps);
    if (!self) co_return;
    if (saved) {
        // The details went to the backend's watch list entry: the local copy is read again so the
        // page shows the new name and website at once.
        co_await rereadWatchlist();
        if (!self) co_return;
        showSnack(this, QStringLiteral("Company details saved"));
        // Only starts the load, so actionFinished may be emitted before the new data is shown.
        reload();
    }
    emit actionFinished();
}

// Asks first, then writes, and closes the page only when the write is done. A refusal, a missing
// answer or a "no" to the question leaves the page open and still emits actionFinished.
QCoro::Task<void> CompanyDetailScreen::runStopWatching() {
    QPointer<CompanyDetailScreen> self(this);
    // Taken before the write, because the closing message needs the name when the page and its
    // controller may be gone. If no name is held, the question reads "Remove this company from
    // your watch list?".
    const QString name = m_controller->nameOr(QStringLiteral("this company"));
    ConfirmRequest request(QStringLiteral("Stop watching?"),
                           QStringLiteral("Remove ") + name + QStringLiteral(" from your watch list?"));
    request.confirmLabel = QStringLiteral("Stop watching");
    request.cancelLabel = QStringLiteral("Cancel");
    const bool yes = co_await confirm(this, request);
    if (!self) co_return;
    if (!yes) {
        emit actionFinished();
        co_return;
    }
    const WriteOutcome outcome = co_await m_controller->stopWatching();
    if (!self) co_return;
    // Refused, the page stays watched; unanswered, it stays too, shown unwatched, with the words
    // that say it may have been done.
    if (outcome != WriteOutcome::done) {
        emit actionFinished();
        co_return;
    }
    // The message belongs to the screen beneath, which stays once this page has gone.
    QPointer<Navigator> nav = Navigator::of(this);
    // Held along with the navigator before the pop, which may delete this page. From there on only
    // local variables are used.
    QPointer<QWidget> window = this->window();
    // Comes before the pop, while there is still a page to send the signal.
    emit actionFinished();
    // Pops only if this page is still on top, as a handler of the signal may have moved on
    // already.
    if (nav && nav->current() == this) nav->pop();
    // Shown on the navigator if it still exists, otherwise on the window; with both gone, nothing
    // is shown.
    const QString text = QStringLiteral("Stopped watching ") + name;
    if (nav)
        showSnack(nav, text);
    else if (window)
        showSnack(window, text);
}

}  // namespace kelvanto

#include "moc_company_detail_screen.cpp"
