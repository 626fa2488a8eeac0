/*
 * Shows one person's dossier beneath a top bar and a row of tabs, and runs the actions offered
 * there. The first show queues reload(), which spawns load(); render() then hands the loading
 * flag, error and dossier to the state view, with buildTabs() as the maker of the pages. The
 * coroutines are static and hold the page through a QPointer, so after a wait they check closed()
 * before they touch it again. m_generation numbers the loads, so an answer overtaken by a newer
 * load is dropped. An add left unanswered is remembered in m_unansweredAddress, which outlives
 * reloads and shapes the next attempt.
 */
#include "features/contacts/contact_detail_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/widgets/create_write.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/contacts/contact_page_parts.h"
#include "features/contacts/contact_tabs.h"
#include "features/contacts/data/person_repository.h"
#include "features/contacts/widgets/add_address_dialog.h"
#include "features/pipeline/activities/schedule_activity_sheet.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QLabel>
#include <QShortcut>
#include <QStackedWidget>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

const QString kSource = u"Contact page"_s;

}  // namespace

// Builds the parts that stay for the life of the page; the tab pages come later from buildTabs().
// render() has to be the last step, because it uses the top bar, the refresh button and the state
// view without null checks. The `email` parameter has been moved from, so the body reads m_email.
ContactDetailScreen::ContactDetailScreen(ContactPageDependencies dependencies, QString email, ContactTab tab,
                                         QWidget* parent)
    : QWidget(parent), m_deps(std::move(dependencies)), m_email(std::move(email)) {
    setObjectName(u"contactPage"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_topBar = new TopBar(QString(), this);
    if (auto* plainTitle = m_topBar->findChild<QLabel*>(u"topBarTitle"_s)) plainTitle->hide();
    auto* leading = new QWidget(m_topBar);
    leading->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    auto* line = new QHBoxLayout(leading);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(8);
    QToolButton* back = makeBackButton(this, leading);
    line->addWidget(back);
    auto* title = new velmora::ElidedLabel(m_email, leading);
    title->setObjectName(u"contactTitle"_s);
    velmora::setTextStyle(title, velmora::TextStyle::titleLarge);
    line->addWidget(title, 1);
    m_topBar->setLeading(leading);

    m_copy = velmora::makeIconButton(u"content_copy"_s, u"Copy email"_s, 22, m_topBar);
    m_copy->setObjectName(u"copyEmailButton"_s);
    // The address is chosen at the click, not here: the dossier's own once one is held, until then
    // the one the page was opened with.
    connect(m_copy, &QToolButton::clicked, this,
            [this] { copy(m_dossier ? m_dossier->email : m_email, u"Email address"_s); });
    m_topBar->addAction(m_copy);
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22, m_topBar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &ContactDetailScreen::reload);
    m_topBar->addAction(m_refresh);
    m_topBar->addAction(new HelpButton(helpContent(), m_topBar));
    velmora::placeOnAppBar(m_topBar);
    column->addWidget(m_topBar);

    m_tabs = new QTabBar(this);
    m_tabs->setObjectName(u"contactTabs"_s);
    m_tabs->setExpanding(false);
    m_tabs->setUsesScrollButtons(true);
    m_tabs->setDrawBase(false);
    // The order must match the values of ContactTab, which are cast straight to tab indexes, and
    // the order in which buildTabs() adds its pages. Moving an entry in one place alone would show
    // the wrong page under a tab.
    const std::pair<QString, QString> tabs[] = {{u"Overview"_s, u"person"_s},
                                                {u"Email"_s, u"mail"_s},
                                                {u"Pipeline"_s, u"view_kanban"_s},
                                                {u"Lists"_s, u"list"_s},
                                                {u"Data"_s, u"storage"_s}};
    for (const auto& [label, icon] : tabs) m_tabs->addTab(velmora::icon(icon), label);
    m_tabs->setCurrentIndex(int(tab));
    // While no pages exist the choice simply stays in the tab bar, and buildTabs() picks it up
    // from there.
    connect(m_tabs, &QTabBar::currentChanged, this, [this](int index) {
        if (m_pages) m_pages->setCurrentIndex(index);
    });
    auto* tabRow = new QHBoxLayout();
    tabRow->setContentsMargins(8, 0, 8, 0);
    tabRow->addWidget(m_tabs);
    tabRow->addStretch(1);
    column->addLayout(tabRow);
    column->addWidget(velmora::makeDivider(this));

    m_view = new StateView(this);
    column->addWidget(m_view, 1);

    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // Limits F5 to when the focus is in this page or one of its children, so that other pages in
    // the same window keep their own F5.
    f5->setContext(Qt::WidgetWithChildrenShortcut);
    // The same guard as the disabled refresh button. m_loading starts out true, so F5 does nothing
    // before the first load has ended.
    connect(f5, &QShortcut::activated, this, [this] {
        if (!m_loading) reload();
    });
    render();
}

HelpContent ContactDetailScreen::helpContent() {
    return contactHelpContent();
}

// A QPointer backs m_pages, so this turns null by itself when the stack is destroyed.
QWidget* ContactDetailScreen::tabPage(ContactTab tab) const {
    return m_pages ? m_pages->widget(int(tab)) : nullptr;
}

void ContactDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Qt sends a show event each time the page reappears, for instance when a page above it
    // closes; the flag keeps the connection and the first load to one time.
    if (m_started) return;
    m_started = true;
    if (Navigator* nav = Navigator::of(this))
        connect(nav, &Navigator::routeRemoved, this, [this](QWidget* route) {
            // The signal names the route that went, so the removal of another page is ignored
            // here.
            if (route == this) m_closed = true;
        });
    // The first load starts once the page has been drawn.
    QTimer::singleShot(0, this, &ContactDetailScreen::reload);
}

// Does not test m_loading: a second call while one is under way is allowed, and the generation
// count lets the later one win.
void ContactDetailScreen::reload() {
    spawn(load(this), kSource);
}

// Everything up to the co_await uses `self` unchecked, so the caller must pass a live page, as
// reload() does.
QCoro::Task<void> ContactDetailScreen::load(QPointer<ContactDetailScreen> self) {
    self->m_loading = true;
    self->m_error = nullptr;
    // If a refresh starts while load 1 is waiting, the counter becomes 2; load 1 then finds 1 != 2
    // and stops, leaving the loading state for load 2 to end.
    const quint64 generation = ++self->m_generation;
    self->render();
    PersonRepository repo(self->m_deps.api);
    // A copy in the coroutine's own frame, so the argument stays valid even if the page is deleted
    // during the call.
    const QString email = self->m_email;
    std::optional<PersonDossier> dossier;
    std::exception_ptr error;
    // A failure is kept as a value rather than let out, since the lines below must still run to
    // clear m_loading and show the error.
    try {
        dossier = co_await repo.dossier(email);
    } catch (...) {
        error = std::current_exception();
    }
    // An overtaken load leaves without emitting loadFinished(); the newer one emits it.
    if (closed(self) || generation != self->m_generation) co_return;
    // After a failed read the earlier dossier stays in place, and the error is handed to the state
    // view along with it.
    if (dossier) self->m_dossier = std::move(dossier);
    self->m_error = error;
    self->m_loading = false;
    self->render();
    emit self->loadFinished();
}

// Brings the title, the refresh button and the state view in line with the members. Call it after
// each change to m_loading, m_error or m_dossier, since nothing else does so.
void ContactDetailScreen::render() {
    const QString title = m_dossier ? m_dossier->name() : m_email;
    m_topBar->setTitle(title);  // the bar's own label stays hidden; the elided one shows it
    if (auto* label = m_topBar->findChild<velmora::ElidedLabel*>(u"contactTitle"_s))
        label->setFullText(title);
    m_refresh->setEnabled(!m_loading);
    m_view->setState<PersonDossier>(
        m_loading, m_error, m_dossier, false, [this](const PersonDossier& d) { return buildTabs(d); }, {},
        [this] { reload(); });
}

// Makes a fresh stack of pages for each dossier the state view asks to have built. The click
// handlers read m_dossier when they run instead of keeping `d`, which is only a reference.
QWidget* ContactDetailScreen::buildTabs(const PersonDossier& d) {
    auto* pages = new QStackedWidget();
    pages->setObjectName(u"contactTabPages"_s);
    OverviewActions actions;
    actions.openCompany = [this](const QString& number) { openCompanyPage(number); };
    actions.copy = [this](const QString& value, const QString& label) { copy(value, label); };
    actions.addAddress = [this] {
        // The coroutine gets its own copy of the dossier, because a reload may replace m_dossier
        // while the dialog is open.
        if (m_dossier) spawn(addAddress(this, *m_dossier), kSource);
    };
    actions.settings = m_deps.settings;
    pages->addWidget(buildOverviewTab(d, actions));
    pages->addWidget(buildEmailTab(d));
    pages->addWidget(buildPipelineTab(d, [this] {
        if (m_dossier) spawn(schedule(this, *m_dossier), kSource);
    }));
    pages->addWidget(buildListsTab(d));
    pages->addWidget(buildDataTab(d));
    // A new stack starts on its first page; this returns it to the tab that was selected before
    // the reload.
    pages->setCurrentIndex(m_tabs->currentIndex());
    m_pages = pages;
    return pages;
}

// The label opens the message, so "Email address" reads "Email address copied".
void ContactDetailScreen::copy(const QString& value, const QString& label) {
    QGuiApplication::clipboard()->setText(value);
    velmora::showSnack(this, label + u" copied"_s);
}

void ContactDetailScreen::openCompanyPage(const QString& companyNumber) {
    if (companyNumber.isEmpty()) return;
    openCompany(this, companyNumber);
}

// Asks for an address, then sends it through the write runner in steps. Which steps run and what
// is said at the end depend on whether an earlier try with this address went unanswered, and on
// how this one ends.
QCoro::Task<void> ContactDetailScreen::addAddress(QPointer<ContactDetailScreen> self, PersonDossier dossier) {
    if (!dossier.personId) co_return;
    const QString name = dossier.name();
    // An address whose add went unanswered is offered again; sent again, it is looked for first.
    const QString start = self->m_unansweredAddress.waiting();
    const std::optional<QString> typed = co_await askNewAddress(self, name, start);
    // No value and an empty text both end here, before anything is recorded as sent.
    if (closed(self) || !typed || typed->isEmpty()) co_return;
    const QString address = *typed;
    const bool look = self->m_unansweredAddress.wentOut(address);
    // The two server calls below capture the client and plain values, not the page, so neither
    // needs the page to be alive.
    const QPointer<ApiClient> api = self->m_deps.api;
    // Shared because the write fills it and onDone reads it later, from separate closures.
    auto result = std::make_shared<AddEmailResult>();
    std::function<QCoro::Task<bool>()> find = [api, email = dossier.email, address]() -> QCoro::Task<bool> {
        PersonRepository repo(api);
        const PersonDossier fresh = co_await repo.dossier(email);
        // Case is ignored, so an address typed as "Ann@…" counts as already there when the server
        // holds "ann@…".
        co_return std::any_of(fresh.emails.cbegin(), fresh.emails.cend(), [&](const QString& e) {
            return e.compare(address, Qt::CaseInsensitive) == 0;
        });
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [api, personId = *dossier.personId, address,
                                                           result](WriteTicket ticket) -> QCoro::Task<void> {
        PersonRepository repo(api);
        *result = co_await repo.addEmail(ticket, personId, address);
    };
    auto outcome = std::make_shared<CreateOutcome>(CreateOutcome::made);
    ContactDetailScreen* screen = self.data();
    WriteSteps steps;
    // Remembered as sent until it is known to be done: the next "Add email" starts with it, and
    // sending it again looks for it first.
    steps.show = [screen, address] {
        (void)screen->m_unansweredAddress.settle(address, CreateOutcome::maybeSent);
    };
    steps.send = createThroughRunner(look, std::move(find), std::move(write), outcome);
    steps.takeBack = [screen] { screen->m_unansweredAddress.forget(); };
    steps.reread = [screen] { return rereadQuietly(screen); };
    // Has three endings: added, answered but refused, and not known to be made. The first and last
    // reload the page, as the person may now have another address; a refusal changes nothing, so
    // the page is left alone.
    steps.onDone = [screen, address, name, outcome, result] {
        if (closed(QPointer<ContactDetailScreen>(screen))) return;
        // Settled before the branches so that the remembered address is brought up to date in all
        // three; the returned text is used only in the last.
        const QString said = screen->m_unansweredAddress.settle(address, *outcome);
        if (*outcome == CreateOutcome::made && result->added) {
            velmora::showSnack(screen, address + u" added to "_s + name);
            screen->reload();
        } else if (*outcome == CreateOutcome::made) {
            // The server answered, and said why it did not add it.
            const QString reason = result->reason.value_or(QString());
            velmora::showSnack(screen, reason.isEmpty() ? u"Could not add that address"_s : reason);
        } else {
            velmora::showSnack(screen, said);
            screen->reload();
        }
    };
    steps.words = WriteWords{u"Could not add"_s, u"the address"_s, u"sent"_s, true, QString()};
    const SayText say = sayOn(screen);
    co_await runWrite(screen, say, std::move(steps));
}

// After an add left unanswered: the person as the server holds them, shown only when it answers
// (a read that fails too leaves the page as it is).
QCoro::Task<bool> ContactDetailScreen::rereadQuietly(QPointer<ContactDetailScreen> self) {
    if (closed(self)) co_return false;
    PersonRepository repo(self->m_deps.api);
    const QString email = self->m_email;
    // The counter is read but not raised, so this quiet read never cancels a load. If it reads 3
    // and a refresh makes it 4, the answer is dropped, yet the result is true because the server
    // did answer.
    const quint64 generation = self->m_generation;
    std::optional<PersonDossier> dossier;
    try {
        dossier = co_await repo.dossier(email);
    } catch (...) {
        co_return false;
    }
    if (closed(self)) co_return false;
    if (generation != self->m_generation) co_return true;  // a load since has its own say
    self->m_dossier = std::move(dossier);
    // An error from an earlier load no longer describes what is shown, so it goes along with the
    // old dossier.
    self->m_error = nullptr;
    self->render();
    co_return true;
}

// Opens the scheduling sheet for the person and confirms only a saved activity. The dossier is
// passed by value, so a reload while the sheet is open does not alter what it was given.
QCoro::Task<void> ContactDetailScreen::schedule(QPointer<ContactDetailScreen> self, PersonDossier dossier) {
    const ScheduleSheet sheet =
        self->m_deps.scheduleSheet ? self->m_deps.scheduleSheet : ScheduleSheet(&showScheduleActivitySheet);
    std::optional<QString> companyNumber;
    // With several companies the first in the dossier's order is taken; with none the sheet is
    // given no number.
    if (!dossier.companies.isEmpty()) companyNumber = dossier.companies.first().companyNumber;
    const bool saved = co_await sheet(self, dossier.name(), companyNumber, dossier.email);
    if (closed(self) || !saved) co_return;
    velmora::showSnack(self, u"Scheduled — it is on your Activities"_s);
}

}  // namespace kelvanto

#include "moc_contact_detail_screen.cpp"
