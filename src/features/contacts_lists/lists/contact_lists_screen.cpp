/*
 * Shows the contact lists and a search across lists, companies and contacts, and carries out
 * creating, renaming and deleting a list. Replies from the repository land in m_lists and
 * m_overview, and the render methods draw from those alone, so a change to m_lists must be
 * followed by renderLists() and renderBody(). One stack switches between the lists and search
 * results that are rebuilt on each change of the query. Rename and delete alter m_lists before the
 * server answers and undo it on refusal. Coroutines hold a guarded pointer to the screen and check
 * it after a wait before touching members.
 */
#include "features/contacts_lists/lists/contact_lists_screen.h"

#include "core/api/outcome_unknown.h"
#include "core/company_status_info.h"
#include "core/diagnostics/failure_detail.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/settings/app_settings_service.h"
#include "core/util/plural.h"
#include "core/widgets/create_write.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/import_contacts/import_contacts_screen.h"
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"
#include "features/contacts_lists/lists/search_hits_model.h"
#include "features/contacts_lists/widgets/list_tiles.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/clear_action.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QScrollArea>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;
using velmora::TextStyle;
using velmora::VelmoraThemes;

const QString kContactListsScreenSource = u"Contact Lists"_s;

QString quoted(const QString& name) {
    return u"“"_s + name + u"”"_s;
}

// A scrolling column, for the lists body and the search results.
QScrollArea* scrollingColumn(QWidget* content) {
    // Made without a parent; the stack or view that receives it takes it over.
    auto* area = new QScrollArea;
    area->setFrameShape(QFrame::NoFrame);
    area->setWidgetResizable(true);
    area->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    area->setProperty("velmoraTransparent", true);
    content->setProperty("velmoraTransparent", true);
    area->setWidget(content);
    return area;
}

// The co_return after the throw is what makes this a coroutine. Without it the exception would
// leave the call itself, instead of reaching whoever awaits the task like a failed request does.
QCoro::Task<void> listsGone() {
    throw std::runtime_error("The contact lists are not available.");
    co_return;
}

// The count is passed in and not taken from the rows, since the search may show fewer rows than it
// found. "Lists" with 12 reads "LISTS · 12".
QLabel* sectionHeader(const QString& name, qsizetype count) {
    auto* l = velmora::makeLabel(name.toUpper() + u" · "_s + QString::number(count), TextStyle::labelLarge,
                                 "onSurfaceVariant");
    l->setObjectName(u"sectionHeader"_s);
    l->setContentsMargins(4, 12, 4, 4);
    return l;
}

}  // namespace

HelpContent ContactListsScreen::helpContent() {
    return HelpContent{
        u"Contact Lists"_s,
        {{u"What this is"_s,
          u"A contact list is a named group of contacts — people and their e-mail addresses — to work with "
          u"together, like a mailing group: for example “In discussions” or “QDRX Contacts”. The number on "
          u"each list is how many contacts it holds."_s},
         {u"Create & manage"_s,
          u"The plus button creates a list. A list’s ⋮ menu renames or deletes it; deleting a list keeps "
          u"the contacts and only removes the grouping."_s},
         {u"Adding contacts"_s,
          u"Put contacts into a list from Company Contacts with “Add to Mail Group” on a contact, or from a "
          u"company’s page. Tap a list here to see and manage everyone in it."_s}}};
}

// Builds the widgets but fetches nothing; the first load waits for showEvent().
ContactListsScreen::ContactListsScreen(AuthService& auth, ContactListsRepository& repository,
                                       QPointer<AppSettingsService> settings, QWidget* parent)
    : AppScaffold(AppDestination::contactLists, auth, new TopBar(u"Contact Lists"_s), new QWidget, nullptr,
                  parent),
      m_repo(&repository),
      m_settings(std::move(settings)) {
    setObjectName(u"contactListsScreen"_s);
    TopBar* bar = topBar();
    m_newList = velmora::makeIconButton(u"add"_s, u"New list"_s, 22, bar);
    m_newList->setObjectName(u"newListButton"_s);
    connect(m_newList, &QToolButton::clicked, this,
            [this] { spawn(createList(), kContactListsScreenSource); });
    bar->addAction(m_newList);
    bar->addAction(new SuggestButton(bar));
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22, bar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &ContactListsScreen::reload);
    bar->addAction(m_refresh);
    bar->addAction(new HelpButton(helpContent(), bar));
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The Refresh button is disabled during a load, but the shortcut is not, so it checks for
    // itself.
    connect(f5, &QShortcut::activated, this, [this] {
        if (!m_loading) reload();
    });

    QWidget* content = body();
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(8);
    m_search = new QLineEdit(content);
    m_search->setObjectName(u"contactListsSearch"_s);
    m_search->setPlaceholderText(u"Search contacts, companies or lists"_s);
    m_search->addAction(velmora::icon(u"search"_s), QLineEdit::LeadingPosition);
    m_clear = velmora::addClearAction(m_search, u"Clear"_s);
    connect(m_search, &QLineEdit::textChanged, this, &ContactListsScreen::setQuery);
    col->addWidget(m_search);

    m_stack = new QStackedWidget(content);
    m_view = new StateView(m_stack);
    m_view->setObjectName(u"contactListsState"_s);
    // The first widget added to a stack becomes the current one, so the lists are on show until a
    // search begins.
    m_stack->addWidget(m_view);
    m_resultsArea = scrollingColumn(new QWidget);
    m_resultsArea->setObjectName(u"searchResultsArea"_s);
    m_stack->addWidget(m_resultsArea);
    col->addWidget(m_stack, 1);

    // Some colours are read while the rows are being built, such as the error colour in
    // companyHit(), so a change of mode needs both views built again.
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            [this] {
                renderLists();
                renderBody();
            });
    renderLists();
}

// Show events come again whenever the screen reappears, for example after being covered; m_started
// limits this automatic load to the first.
void ContactListsScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    if (m_started) return;
    m_started = true;
    reload();
}

void ContactListsScreen::reload() {
    spawn(load(), kContactListsScreenSource);
}

// ---- Loading ----

QCoro::Task<void> ContactListsScreen::load() {
    // Each load takes the next number and compares it after the wait. If load 5 starts while load
    // 4 is waiting, the reply to 4 finds 5 in m_generation and leaves without touching m_loading,
    // which now belongs to load 5.
    const QPointer<ContactListsScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const int generation = ++m_generation;
    if (!m_lists && repo && repo->heldLists()) {
        // Opened afresh: the lists read last this session show at once, not a spinner, while the
        // server is asked again (the note says so once the answer is slow).
        m_lists = repo->heldLists();
        // Drawn once as finished content, so the state view has received the held lists before it
        // is told of a load in progress.
        m_loading = false;
        m_error = nullptr;
        renderLists();
    }
    m_loading = true;
    m_error = nullptr;
    renderLists();
    std::exception_ptr failure;
    QList<ContactList> lists;
    try {
        if (!repo) throw std::runtime_error("The contact lists are not available.");
        lists = co_await repo->all();
    } catch (...) {
        failure = std::current_exception();
    }
    // Only the latest load speaks: an older reply arriving late is dropped.
    if (!self || generation != m_generation) co_return;
    m_loading = false;
    if (failure) {
        // m_lists is left as it was, so the state view gets both the error and the lists read
        // earlier, if there are any.
        m_error = failure;
    } else {
        m_lists = lists;
        // Kept in the repository so that a screen opened later can start from them.
        if (repo) repo->holdLists(lists);
    }
    renderLists();
    // List hits in a running search come from m_lists, so the results need redrawing too.
    renderBody();
    // Emitted for the latest load whether it worked or failed; a superseded load emits nothing.
    emit loadFinished();
}

// After a write left unanswered: the lists as the server holds them, shown only when it answers (a
// read that fails too leaves what is shown as it is).
QCoro::Task<bool> ContactListsScreen::rereadQuietly() {
    const QPointer<ContactListsScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    // The number is read but not raised, so this read does not displace a load already under way,
    // while a load started during the wait displaces this one. The result tells the write steps
    // whether the server answered.
    const int generation = m_generation;
    if (!repo) co_return false;
    QList<ContactList> lists;
    try {
        lists = co_await repo->all();
    } catch (...) {
        co_return false;
    }
    if (!self) co_return false;
    if (generation != m_generation) co_return true;  // a load since has its own say
    m_error = nullptr;
    m_lists = lists;
    if (repo) repo->holdLists(lists);
    renderLists();
    renderBody();
    co_return true;
}

// Called on every change to a non-blank query, so it must be cheap to repeat. A held overview, a
// running fetch or an earlier failure each stop it; the failure counts too, so that typing does
// not repeat a failing request. The Retry button clears it.
void ContactListsScreen::ensureCompaniesLoaded() {
    if (m_overview || m_overviewLoading || m_overviewError) return;
    spawn(fetchOverview(), kContactListsScreenSource);
}

QCoro::Task<void> ContactListsScreen::fetchOverview() {
    const QPointer<ContactListsScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    // Raised before the first wait, so further typing cannot start a second fetch. With one fetch
    // at a time, no generation number is needed here.
    m_overviewLoading = true;
    m_overviewError = nullptr;
    // Draws the spinner while the request is out.
    renderBody();
    std::exception_ptr failure;
    QList<CompanyWithContacts> overview;
    try {
        if (!repo) throw std::runtime_error("The contact lists are not available.");
        overview = co_await repo->companiesWithContacts();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    m_overviewLoading = false;
    if (failure)
        m_overviewError = failure;
    else
        m_overview = overview;
    // The keys hold positions in m_overview, so they are rebuilt before the results are drawn from
    // them.
    indexOverview();
    renderBody();
    emit overviewFinished();
}

// Lower-cases the searchable texts once, so each keystroke costs only substring checks. Run it
// again whenever m_overview is replaced, or the stored positions would point at the wrong rows or
// past the end.
void ContactListsScreen::indexOverview() {
    m_companyKeys.clear();
    m_contactKeys.clear();
    if (!m_overview) return;
    const QList<CompanyWithContacts>& overview = *m_overview;
    m_companyKeys.reserve(overview.size());
    for (qsizetype i = 0; i < overview.size(); ++i) {
        const CompanyWithContacts& co = overview[i];
        // A company key has no contact, marked by -1 in the last place.
        m_companyKeys.append({co.displayName().toLower(), co.companyNumber.toLower(), {}, int(i), -1});
        for (qsizetype k = 0; k < co.contacts.size(); ++k) {
            const CompanyContactRow& c = co.contacts[k];
            // Both positions are stored: the first contact of the third company gets 2 and 0. A
            // missing job position becomes an empty text, which no query can match because blank
            // queries are never searched.
            m_contactKeys.append({c.displayName().toLower(), c.email.toLower(),
                                  c.position.value_or(QString()).toLower(), int(i), int(k)});
        }
    }
}

// ---- Drawing ----

void ContactListsScreen::setQuery(const QString& text) {
    // Kept as typed, for the "No matches" text; the users of m_query trim it themselves. Blanks
    // alone count as no search and start no fetch.
    m_query = text;
    if (!text.trimmed().isEmpty()) ensureCompaniesLoaded();
    renderBody();
}

void ContactListsScreen::renderLists() {
    m_refresh->setEnabled(!m_loading);
    // The empty flag is also true when no lists have been read yet, so it does not by itself mean
    // the server has none; the loading and error values are passed along to tell these cases
    // apart.
    m_view->setState<QList<ContactList>>(
        m_loading, m_error, m_lists, !m_lists || m_lists->isEmpty(),
        [this](const QList<ContactList>& lists) { return buildListsBody(lists); },
        [this] {
            return new EmptyState(u"list"_s, u"No contact lists yet"_s,
                                  u"Create a list to group contacts you want to work with together — e.g. "
                                  u"“In discussions” or “QDRX Contacts”."_s,
                                  {}, u"New list"_s,
                                  [this] { spawn(createList(), kContactListsScreenSource); });
        },
        [this] { reload(); });
}

void ContactListsScreen::renderBody() {
    if (m_query.trimmed().isEmpty()) {
        m_stack->setCurrentWidget(m_view);
        // Leaving a search frees its rows. The pointers are cleared first, since putting a new
        // widget in the area deletes the old one and the hit views inside it.
        if (m_results) {
            m_results = nullptr;
            m_companyHits = nullptr;
            m_contactHits = nullptr;
            m_resultsArea->setWidget(new QWidget);
        }
        return;
    }
    m_results = buildResults();
    m_resultsArea->setWidget(m_results);  // deletes the previous results
    m_stack->setCurrentWidget(m_resultsArea);
}

QWidget* ContactListsScreen::buildListsBody(const QList<ContactList>& lists) {
    auto* content = new QWidget;
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 4, 0, 16);
    col->setSpacing(6);
    for (const ContactList& l : lists) col->addWidget(tile(l));
    // The stretch takes the spare height, so a few tiles stay together at the top.
    col->addStretch(1);
    QScrollArea* area = scrollingColumn(content);
    area->setObjectName(u"listsBody"_s);
    return area;
}

// Makes the tile for both the lists body and the search results. The callbacks hold a copy of the
// list, so an action uses the values the tile was drawn with, and they keep working after m_lists
// is replaced.
QWidget* ContactListsScreen::tile(const ContactList& list) {
    return new ContactListTile(
        list, [this, list] { spawn(openList(list), kContactListsScreenSource); },
        [this, list](ListTileAction action) {
            switch (action) {
                case ListTileAction::import:
                    spawn(importToList(list), kContactListsScreenSource);
                    break;
                case ListTileAction::rename:
                    spawn(renameList(list), kContactListsScreenSource);
                    break;
                case ListTileAction::remove:
                    spawn(deleteList(list), kContactListsScreenSource);
                    break;
            }
        });
}

QWidget* ContactListsScreen::buildResults() {
    // Matching is by substring, ignoring case and outer blanks: " Disc " finds "In discussions".
    const QString q = m_query.trimmed().toLower();
    QList<ContactList> listHits;
    // Before the first load there are no lists, which here simply means no list hits.
    for (const ContactList& l : m_lists.value_or(QList<ContactList>{}))
        if (l.name.toLower().contains(q) || l.description.value_or(QString()).toLower().contains(q))
            listHits.append(l);

    // Every hit is counted; only the rows shown are made.
    qsizetype companyCount = 0;
    qsizetype contactCount = 0;
    QList<SearchHit> companyRows;
    QList<SearchHit> contactRows;
    if (m_overview) {
        const QList<CompanyWithContacts>& overview = *m_overview;
        // The counter goes up for every match, while a row is made only below the limit. Were the
        // limit 3, five matches would give three rows and a count of 5.
        for (const SearchKey& k : m_companyKeys)
            if (k.name.contains(q) || k.second.contains(q))
                if (companyCount++ < kMaxCompanyRows) companyRows.append(companyHit(overview[k.company]));
        for (const SearchKey& k : m_contactKeys)
            if (k.name.contains(q) || k.second.contains(q) || k.third.contains(q))
                if (contactCount++ < kMaxContactRows) {
                    // The company is needed as well, since its name goes into the contact's
                    // subtitle.
                    const CompanyWithContacts& co = overview[k.company];
                    contactRows.append(contactHit(co.contacts[k.contact], co));
                }
    }
    const bool overviewLoading = m_overviewLoading && !m_overview;
    // These pointed into the previous results, which renderBody() deletes after this returns. A
    // search without such hits makes no new view, so they must not keep the old address.
    m_companyHits = nullptr;
    m_contactHits = nullptr;

    auto* content = new QWidget;
    content->setObjectName(u"searchResults"_s);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 0, 0, 16);
    col->setSpacing(6);
    // "No matches" is said only when the companies are neither still loading nor failed, as either
    // would leave the search incomplete.
    if (listHits.isEmpty() && companyCount == 0 && contactCount == 0 && !overviewLoading &&
        !m_overviewError) {
        auto* none = velmora::makeLabel(u"No matches for "_s + quoted(m_query) + u"."_s,
                                        TextStyle::bodyMedium, "onSurfaceVariant");
        none->setObjectName(u"noMatches"_s);
        none->setAlignment(Qt::AlignCenter);
        none->setWordWrap(true);
        col->addSpacing(32);
        col->addWidget(none);
    }
    if (!listHits.isEmpty()) {
        col->addWidget(sectionHeader(u"Lists"_s, listHits.size()));
        for (const ContactList& l : listHits) col->addWidget(tile(l));
    }
    if (m_overviewError) {
        // A failed fetch is said, never passed off as "no matches".
        auto* row = new QWidget;
        row->setObjectName(u"overviewError"_s);
        auto* rl = new QHBoxLayout(row);
        rl->setContentsMargins(4, 12, 4, 4);
        auto* text =
            velmora::makeLabel(u"Couldn’t load companies and contacts: "_s + failureDetail(m_overviewError) + u'.',
                               TextStyle::bodyMedium, "error");
        text->setWordWrap(true);
        rl->addWidget(text, 1);
        auto* retry = velmora::makeButton(u"Retry"_s, velmora::ButtonKind::text, u"refresh"_s);
        retry->setObjectName(u"overviewRetry"_s);
        // The stored error has to go first, because ensureCompaniesLoaded() does nothing while one
        // is set.
        connect(retry, &QPushButton::clicked, this, [this] {
            m_overviewError = nullptr;
            ensureCompaniesLoaded();
        });
        rl->addWidget(retry);
        col->addWidget(row);
    }
    if (companyCount > 0) {
        // The heading gives the full count, which may exceed the rows below it.
        col->addWidget(sectionHeader(u"Companies"_s, companyCount));
        m_companyHits = new SearchHitsView(1);
        m_companyHits->setObjectName(u"companyResults"_s);
        m_companyHits->setHits(std::move(companyRows));
        // The click hands over the key of the hit, which companyHit() set to the company number;
        // for contacts it is the e-mail address.
        connect(m_companyHits, &SearchHitsView::hitClicked, this,
                [this](const QString& number) { openCompany(this, number); });
        col->addWidget(m_companyHits);
    }
    // This holds only while no overview is held, when both counts are 0, so the spinner never
    // appears along with company or contact rows.
    if (overviewLoading) {
        auto* spinner = new velmora::BusyIndicator(content);
        spinner->setObjectName(u"overviewSpinner"_s);
        col->addWidget(spinner, 0, Qt::AlignHCenter);
    }
    if (contactCount > 0) {
        col->addWidget(sectionHeader(u"Contacts"_s, contactCount));
        m_contactHits = new SearchHitsView(2);
        m_contactHits->setObjectName(u"contactResults"_s);
        m_contactHits->setHits(std::move(contactRows));
        connect(m_contactHits, &SearchHitsView::hitClicked, this,
                [this](const QString& email) { openContact(this, email); });
        col->addWidget(m_contactHits);
    }
    col->addStretch(1);
    return content;
}

SearchHit ContactListsScreen::companyHit(const CompanyWithContacts& company) {
    SearchHit hit;
    hit.title = company.displayName();
    hit.key = company.companyNumber;
    const CompanyStatusInfo status = CompanyStatusInfo::of(company.companyStatus);
    // Without a tint from the status, the hit keeps its default colour.
    if (const std::optional<QColor> tint = status.tint(VelmoraThemes::color(ColorRole::error)))
        hit.tint = *tint;
    hit.subtitle = u"No. "_s + company.companyNumber + u" · "_s;
    // A flagged status takes the place of the contact count, so the subtitle shows one or the
    // other after the company number.
    if (status.flagged())
        hit.subtitle += status.label().value_or(QString());
    else
        hit.subtitle += countOf(company.contacts.size(), u"contact", u"contacts");
    return hit;
}

SearchHit ContactListsScreen::contactHit(const CompanyContactRow& contact,
                                         const CompanyWithContacts& company) {
    SearchHit hit;
    hit.title = contact.displayName();
    hit.key = contact.email;
    // The badge is the first letter in upper case, so "anna" gives "A"; a contact with no display
    // name gets "?".
    hit.badge = hit.title.isEmpty() ? u"?"_s : hit.title.left(1).toUpper();
    QStringList parts;
    // An empty position is left out before joining, otherwise the subtitle would begin with a
    // stray separator.
    if (contact.position && !contact.position->isEmpty()) parts.append(*contact.position);
    parts.append(company.displayName());
    parts.append(contact.email);
    hit.subtitle = parts.join(u" · "_s);
    return hit;
}

// ---- Actions ----

QCoro::Task<std::optional<QString>> ContactListsScreen::promptName(QString title, QString initial) {
    NameEntryTexts texts;
    texts.title = title;
    texts.fieldLabel = u"List name"_s;
    texts.hint = u"e.g. In discussions"_s;
    texts.confirmLabel = u"Save"_s;
    texts.dialogName = u"listNameDialog"_s;
    texts.fieldName = u"listNameField"_s;
    texts.cancelName = u"listNameCancel"_s;
    texts.confirmName = u"listNameSave"_s;
    texts.startText = initial;
    // "Save" stays off until there is a name: an empty one closed the dialog without a word.
    texts.requireName = true;
    co_return co_await askName(this, texts);
}

QCoro::Task<void> ContactListsScreen::createList() {
    const QPointer<ContactListsScreen> self(this);
    // A name whose create went unanswered is offered again; sent again, it is looked for first.
    const QString start = m_unansweredList.waiting();
    const std::optional<QString> name = co_await promptName(u"New contact list"_s, start);
    if (!self || !name || name->trimmed().isEmpty()) co_return;
    const QString trimmed = name->trimmed();
    // Asked before the steps run, because the show step records this same name as possibly sent,
    // and the answer must describe earlier attempts only.
    const bool look = m_unansweredList.wentOut(trimmed);
    const QPointer<ContactListsRepository> repo = m_repo;
    if (!repo) co_return;
    // Looks for a list of exactly this name, case included. A coroutine lambda reads its captures
    // from the function object and not from its own frame, so the object must outlive the task; it
    // is therefore moved into the send step along with the write.
    std::function<QCoro::Task<bool>()> find = [repo, trimmed]() -> QCoro::Task<bool> {
        if (!repo) throw std::runtime_error("The program is closing.");
        const QList<ContactList> lists = co_await repo->all();
        co_return std::any_of(lists.cbegin(), lists.cend(), [&](const ContactList& l) { return l.name == trimmed; });
    };
    std::function<QCoro::Task<void>(WriteTicket)> write = [repo,
                                                           trimmed](WriteTicket ticket) -> QCoro::Task<void> {
        if (!repo) throw std::runtime_error("The program is closing.");
        (void)co_await repo->create(ticket, trimmed);
    };
    // Shared between the send step and onDone, so that onDone settles the name with the outcome
    // held at that moment.
    auto outcome = std::make_shared<CreateOutcome>(CreateOutcome::made);
    WriteSteps steps;
    // Remembered as sent until it is known to be done.
    steps.show = [this, trimmed] { (void)m_unansweredList.settle(trimmed, CreateOutcome::maybeSent); };
    steps.send = createThroughRunner(look, std::move(find), std::move(write), outcome);
    steps.takeBack = [this] { m_unansweredList.forget(); };
    steps.reread = [this] { return rereadQuietly(); };
    // No row is added to m_lists by hand, as the new list's id is not known here; the reload
    // brings it in.
    steps.onDone = [this, trimmed, outcome] {
        const QString said = m_unansweredList.settle(trimmed, *outcome);
        if (!said.isEmpty()) velmora::showSnack(this, said);
        reload();
    };
    steps.words = WriteWords{u"Couldn’t create the list"_s, u"the list"_s, u"sent"_s, true, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
}

// The list is taken by value: the coroutine outlives the click that started it, and the tile
// holding the original may be deleted by a redraw meanwhile.
QCoro::Task<void> ContactListsScreen::renameList(ContactList list) {
    const QPointer<ContactListsScreen> self(this);
    const std::optional<QString> name = co_await promptName(u"Rename list"_s, list.name);
    if (!self || !name) co_return;
    const QString trimmed = name->trimmed();
    // Compared after trimming, so adding only outer blanks sends nothing.
    if (trimmed.isEmpty() || trimmed == list.name) co_return;
    const QPointer<ContactListsRepository> repo = m_repo;
    if (!repo) co_return;
    const qint64 listId = list.listId;
    const QString before = list.name;
    WriteSteps steps;
    // The new name shows at once; refused, the old one comes back.
    steps.show = [this, listId, trimmed] { showListName(listId, trimmed); };
    // The repository is checked again when the step runs, since it may have gone in the meantime.
    // Both branches return a task, so its absence is reported in the same way as a failed request.
    steps.send = [repo, listId, trimmed](WriteTicket ticket) {
        return repo ? repo->rename(ticket, listId, trimmed) : listsGone();
    };
    steps.takeBack = [this, listId, before] { showListName(listId, before); };
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this] { reload(); };
    steps.words = WriteWords{u"Couldn’t rename the list"_s, u"the list"_s, u"renamed"_s, false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
}

QCoro::Task<void> ContactListsScreen::deleteList(ContactList list) {
    const QPointer<ContactListsScreen> self(this);
    velmora::ConfirmRequest request(u"Delete list?"_s,
                                    u"Delete "_s + quoted(list.name) +
                                        u"? The contacts themselves are kept — only the list and its "
                                        u"membership are removed."_s);
    request.confirmLabel = u"Delete"_s;
    // Nothing is changed or sent until the question has been answered with yes.
    const bool yes = co_await velmora::confirm(this, request);
    if (!self || !yes) co_return;
    const QPointer<ContactListsRepository> repo = m_repo;
    if (!repo) co_return;
    const qint64 listId = list.listId;
    // Where it stood, to put it back there when the delete is refused.
    auto at = std::make_shared<qsizetype>(-1);
    WriteSteps steps;
    // Takes the row out at once and notes its index. If the lists are not loaded or no longer hold
    // this id, the index stays -1 and takeBack has nothing to restore.
    steps.show = [this, listId, at] {
        if (!m_lists) return;
        for (qsizetype i = 0; i < m_lists->size(); ++i)
            if (m_lists->at(i).listId == listId) {
                *at = i;
                m_lists->removeAt(i);
                renderLists();
                renderBody();
                // Leaves right after the removal, as the later rows have moved up and ids are
                // treated as unique.
                return;
            }
    };
    steps.send = [repo, listId](WriteTicket ticket) {
        return repo ? repo->deleteList(ticket, listId) : listsGone();
    };
    steps.takeBack = [this, list, at] {
        if (!m_lists || *at < 0) return;
        // The lists may have become shorter since the removal, so the index is capped: a row taken
        // from index 4 goes in at index 2, the end, if only two rows remain.
        m_lists->insert(std::min(*at, m_lists->size()), list);
        renderLists();
        renderBody();
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this] { reload(); };
    steps.words = WriteWords{u"Couldn’t delete the list"_s, u"the list"_s, u"deleted"_s, false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
}

// Used both to show a new name and to bring the old one back. It finds the row by id, so it still
// works if a reload changed the order, and an id no longer present changes nothing.
void ContactListsScreen::showListName(qint64 listId, const QString& name) {
    if (!m_lists) return;
    for (ContactList& l : *m_lists)
        if (l.listId == listId) l.name = name;
    renderLists();
    renderBody();
}

// Waits until the detail screen has been left and then reloads, since the list may have been
// changed there. This screen can be gone by then, hence the check.
QCoro::Task<void> ContactListsScreen::openList(ContactList list) {
    const QPointer<ContactListsScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_repo) co_return;
    co_await nav->pushAndWait(new ContactListDetailScreen(list, *m_repo, m_settings));
    if (self) self->reload();
}

// Follows the same course as openList(): an import can change how many contacts the list holds, so
// the lists are read again afterwards.
QCoro::Task<void> ContactListsScreen::importToList(ContactList list) {
    const QPointer<ContactListsScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_repo) co_return;
    co_await nav->pushAndWait(new ImportContactsScreen(*m_repo, list));
    if (self) self->reload();
}

}  // namespace kelvanto

#include "moc_contact_lists_screen.cpp"
