/*
 * Shows the members of one contact list grouped by company, and lets the user filter, select,
 * remove, move or copy them. load() and rereadQuietly() fill m_members; render() chooses between
 * the loading, error, empty and content states, and renderGroups() derives m_groups from the
 * members and the filter and feeds them to the model. Closed groups are painted rows; card widgets
 * are made for open groups as they come into view. Writes go through runWrite, which is given the
 * steps to show, send, take back and reread a change. The page can close during a wait, so its
 * coroutines hold a QPointer to it and test that before going on.
 */
#include "features/contacts_lists/list_detail/contact_list_detail_screen.h"

#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/settings/app_settings_service.h"
#include "core/util/plural.h"
#include "core/widgets/contact_group_card.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/import_contacts/import_contacts_screen.h"
#include "features/contacts_lists/list_detail/list_member_row.h"
#include "features/contacts_lists/widgets/company_cards_model.h"
#include "features/contacts_lists/widgets/opened_group_card.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <stdexcept>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::ColorRole;

const QString kSource = u"Contact list"_s;

// Takes `members` out of the list: one at a time by its own request, or all in one.
QCoro::Task<void> removeMembers(WriteTicket ticket, QPointer<ContactListsRepository> repo, qint64 listId,
                                QList<ContactListMember> members, bool bulk) {
    // Throwing makes the write fail visibly to whoever awaits it; a plain return would pass for a
    // finished removal.
    if (!repo) throw std::runtime_error("The contact lists are not available.");
    if (bulk) {
        co_await repo->bulkRemoveMembers(ticket, listId, members);
        co_return;
    }
    // Each request waits for the one before it. The first that throws ends the loop, and the
    // removals already made are not undone here.
    for (const ContactListMember& m : members) {
        const QString number = m.companyNumber;
        const QString email = m.email;
        co_await repo->removeMember(ticket, listId, number, email);
    }
}
// The height an open group is given before its card is made (a heading and one line per member).
constexpr int kHeadingEstimate = 72;
constexpr int kMemberEstimate = 34;

}  // namespace

// The text depends on no state of the page, so saved lists and the all-contacts view get the same
// help; that is why it has to say where segments are not offered.
HelpContent ContactListDetailScreen::helpContent() {
    return HelpContent{
        u"Contact list"_s,
        {{u"What this shows"_s,
          u"Everyone in the list, grouped by company. Each company is a header with its name and number, "
          u"with its people under it in Name · Email · Role columns; a company with more than one contact "
          u"collapses into an entry you can open."_s},
         {u"Find & copy"_s,
          u"The filter box narrows the list by company or contact as you type. The small copy icons copy a "
          u"name or e-mail address to the clipboard."_s},
         {u"Select & bulk actions"_s,
          u"The checklist icon enters select mode. Ticked contacts can be moved or copied to another list, "
          u"or removed from this one. Removing takes a contact out of this list only: they stay with their "
          u"company and in any other list."_s},
         {u"Segments"_s,
          u"The funnel icon opens the rule-based segments of this list: saved sub-views plus the automatic "
          u"Bounced, Unsubscribed and Suppressed segments. Segments are not offered on the virtual "
          u"all-contacts view, which is not a saved list."_s},
         {u"Unsubscribe group"_s,
          u"The unsubscribe icon binds the list to one SendGrid unsubscribe group: the group recipients see "
          u"when they opt out of this list's mailshots. Anyone who has left that group is kept out of the "
          u"list automatically, while still receiving other campaigns; an unbound list is filtered only by "
          u"the global rules (hard bounces, unsubscribe-from-everything and spam complaints). Groups are "
          u"managed in SendGrid and listed under Admin → Unsubscribe groups."_s}}};
}

// Makes one lowercased key per member, at the member's own index in m_members; grouped() relies on
// that pairing. Lowercasing here once spares doing it for the whole list at each keystroke. Code
// that replaces m_members must also clear the keys: the size test used elsewhere would not notice
// a new list of the same length.
void ContactListDetailScreen::indexMembers() {
    m_filterKeys.clear();
    if (!m_members) return;
    m_filterKeys.reserve(m_members->size());
    for (const ContactListMember& m : std::as_const(*m_members))
        m_filterKeys.append({m.companyDisplay().toLower(), m.companyNumber.toLower(), m.email.toLower(),
                             m.displayName().toLower(), m.position.value_or(QString()).toLower()});
}

// Builds the groups in one pass over the members. A group stands where the first of its members to
// pass the filter stood, and its members keep their order: company numbers 7, 3, 7 give group 7
// with two members, then group 3 with one.
QList<ContactListDetailScreen::Group> ContactListDetailScreen::grouped() {
    // Trimming makes a filter of spaces alone count as no filter.
    const QString q = m_filterText.trimmed().toLower();
    QList<Group> groups;
    if (!m_members) return groups;
    const QList<ContactListMember>& members = *m_members;
    if (!q.isEmpty() && m_filterKeys.size() != members.size())
        indexMembers();  // once per load, at the first filter
    QHash<QString, qsizetype> at;
    for (qsizetype i = 0; i < members.size(); ++i) {
        const ContactListMember& m = members[i];
        if (!q.isEmpty()) {
            const FilterKey& k = m_filterKeys[i];
            // The test is made for each member, not for each company: a query that matches one
            // person's e-mail shows the company with that person alone, while one that matches the
            // company name keeps everybody who carries it.
            if (!k.company.contains(q) && !k.number.contains(q) && !k.email.contains(q) &&
                !k.name.contains(q) && !k.position.contains(q))
                continue;
        }
        // The number decides the group, not the name, so two companies of the same name stay
        // apart.
        const auto found = at.constFind(m.companyNumber);
        if (found == at.constEnd()) {
            // An index is stored and not a reference, because a later append may move the groups
            // in memory.
            at.insert(m.companyNumber, groups.size());
            groups.append(Group{m.companyNumber, {m}});
        } else {
            groups[*found].members.append(m);
        }
    }
    return groups;
}

QString ContactListDetailScreen::countLine(qsizetype contacts, qsizetype companies) {
    return countOf(contacts, u"contact", u"contacts") + u" in "_s +
           countOf(companies, u"company", u"companies");
}

// m_given supplies the id and title throughout, while m_list is the working copy whose unsubscribe
// group changes. Members are initialised in the order the class declares them, so m_given must be
// declared before m_list: it copies what m_list then moves from. Nothing is requested here; the
// first load waits for showEvent().
ContactListDetailScreen::ContactListDetailScreen(ContactList list, ContactListsRepository& repository,
                                                 QPointer<AppSettingsService> settings, QWidget* parent)
    : QWidget(parent),
      m_given(list),
      m_list(std::move(list)),
      m_repo(&repository),
      m_settings(std::move(settings)),
      m_view(new StateView) {
    setObjectName(u"contactListDetailScreen"_s);
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(m_given.name, this);
    QToolButton* back = makeBackButton(this);
    bar->setLeading(back);
    if (!isSystemList()) {
        m_segments = velmora::makeIconButton(u"filter_alt"_s, u"Segments"_s, 22, bar);
        m_segments->setObjectName(u"segmentsButton"_s);
        connect(m_segments, &QToolButton::clicked, this,
                [this] { openListSegments(this, m_given.listId, m_given.name); });
        bar->addAction(m_segments);
    }
    m_selectToggle = velmora::makeIconButton(u"checklist"_s, u"Select contacts"_s, 22, bar);
    m_selectToggle->setObjectName(u"selectToggle"_s);
    connect(m_selectToggle, &QToolButton::clicked, this, [this] { setSelecting(!m_selecting); });
    bar->addAction(m_selectToggle);
    // A system list has no group to bind, so m_unsub stays null and render() tests it before use.
    if (!isSystemList()) {
        m_unsub = velmora::makeIconButton(u"unsubscribe"_s, QString(), 22, bar);
        m_unsub->setObjectName(u"unsubGroupButton"_s);
        connect(m_unsub, &QToolButton::clicked, this, [this] { spawn(pickUnsubGroup(), kSource); });
        bar->addAction(m_unsub);
    }
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22, bar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &ContactListDetailScreen::reload);
    bar->addAction(m_refresh);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);
    col->addWidget(m_view, 1);
    // F5 does nothing during a load, in step with the refresh button, which render() disables for
    // the same time.
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    connect(f5, &QShortcut::activated, this, [this] {
        if (!m_loading) reload();
    });
    // render() sets the bar's icons again from their colour roles, so they follow a change of
    // theme mode.
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            [this] { render(); });
    // Brings the bar and the view into their first state; the unsubscribe button, made without a
    // tooltip, gets its text here.
    render();
}

// Starts the first load when the page is first shown. Qt sends a show event again after each hide,
// so without m_started coming back from another page would reload the list.
void ContactListDetailScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    reload();
}

void ContactListDetailScreen::reload() {
    spawn(load(), kSource);
}

// Each call takes a new number from m_generation and shows its result only if no later call has
// taken one since. With loads 4 and 5 under way, the answer to 5 is shown even if the answer to 4
// arrives last, and 4 leaves m_loading alone because 5 owns it by then. A failed load sets m_error
// and keeps the members it had.
QCoro::Task<void> ContactListDetailScreen::load() {
    const QPointer<ContactListDetailScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const qint64 listId = m_given.listId;
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();
    // The exception is held until after the try block, so success and failure pass the same test:
    // the page must still exist and this load must still be the latest.
    std::exception_ptr failure;
    QList<ContactListMember> members;
    try {
        if (!repo) throw std::runtime_error("The contact lists are not available.");
        members = co_await repo->members(listId);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || generation != m_generation) co_return;  // only the latest load is shown
    m_loading = false;
    if (failure)
        m_error = failure;
    else
        m_members = members;
    // Must come before render(), which may filter at once and would match the new members against
    // the old keys if both lists had the same length.
    m_filterKeys.clear();
    render();
    // The filter's keys are made once the page is shown, so neither the first paint nor the first
    // keystroke waits for them (a filter before then makes them itself).
    QTimer::singleShot(0, this, [this, generation] {
        // The generation test drops the timer of an overtaken load, and the size test skips the
        // work if a filter has made the keys in the meantime. With the page as its context object,
        // the timer does not fire once the page is gone.
        if (generation == m_generation && m_members && m_filterKeys.size() != m_members->size())
            indexMembers();
    });
    // An overtaken load returns before this point, so a listener hears from the latest one only.
    emit loadFinished();
}

// After a write left unanswered: the members as the server holds them, shown only when it answers
// (a read that fails too leaves the page as it is).
QCoro::Task<bool> ContactListDetailScreen::rereadQuietly() {
    // The result says whether the server answered, not whether the page changed: false after a
    // failed read, true even when a newer load has made this answer out of date.
    const QPointer<ContactListDetailScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const qint64 listId = m_given.listId;
    // The generation is read but not raised, so this read cannot overtake a load; a load begun
    // during the wait wins.
    const int generation = m_generation;
    if (!repo) co_return false;
    QList<ContactListMember> members;
    try {
        members = co_await repo->members(listId);
    } catch (...) {
        co_return false;
    }
    if (!self) co_return false;
    if (generation != m_generation) co_return true;  // a load since has its own say
    m_error = nullptr;
    m_members = members;
    m_filterKeys.clear();
    render();
    co_return true;
}

// ---- Drawing ----

void ContactListDetailScreen::render() {
    m_refresh->setEnabled(!m_loading);
    if (m_unsub) {
        const bool bound = m_list.unsubGroupId.has_value();
        m_unsub->setProperty("bound", bound);
        m_unsub->setIcon(
            velmora::icon(u"unsubscribe"_s, bound ? ColorRole::appBarAccent : ColorRole::onAppBar));
        // A group without a name is shown by its id: bound to group 12, the tooltip ends in “12”.
        // value_or() works out its fallback even when there is a name, so the id is read either
        // way; the test of bound keeps that from reading an empty optional.
        m_unsub->setToolTip(velmora::plainToolTip(
            !bound ? u"Unsubscribe group: not set"_s
                   : u"Unsubscribe group: "_s +
                         m_list.unsubGroupName.value_or(QString::number(*m_list.unsubGroupId))));
    }
    m_selectToggle->setIcon(m_selecting ? velmora::icon(u"close"_s, ColorRole::appBarAccent)
                                        : velmora::icon(u"checklist"_s, ColorRole::onAppBar));
    m_selectToggle->setToolTip(m_selecting ? u"Cancel selection"_s : u"Select contacts"_s);
    // The fourth argument marks the page as empty, and is also true while no members have been
    // loaded at all.
    m_view->setState<QList<ContactListMember>>(
        m_loading, m_error, m_members, !m_members || m_members->isEmpty(),
        [this](const QList<ContactListMember>&) {
            // The content is built at first need and handed back from then on. m_filter, m_count,
            // m_model and m_groupsView point into it, so it has to outlive a switch to another
            // state and back.
            if (!m_content) {
                m_content = buildContent();
                StateView::keepAlive(m_content);
            }
            return m_content;
        },
        [this] {
            // The import the list's tile offers under its ⋮, here where it is needed: this page
            // has no such menu.
            std::optional<QString> label;
            // For a system list both stay empty, which leaves the message without an import
            // action.
            std::function<void()> onImport;
            if (!isSystemList()) {
                label = u"Import contacts"_s;
                onImport = [this] { spawn(importContacts(), kSource); };
            }
            return new EmptyState(u"person_off"_s, u"No contacts in this list"_s,
                                  u"Add contacts from Company Contacts (“Add to Mail Group”), or import them "
                                  u"from a spreadsheet."_s,
                                  {}, label, onImport);
        },
        [this] { reload(); });
    // Groups are drawn only when the content is what the view shows; during a load or after an
    // error they stay as last drawn.
    if (m_content && m_members && !m_members->isEmpty() && !m_loading && !m_error) renderGroups();
}

// Runs once, from render(). It only creates and connects the widgets; what they show is set later
// by renderGroups() and renderBar(), which can rely on all of them existing once m_content is set.
QWidget* ContactListDetailScreen::buildContent() {
    auto* content = new QWidget;
    content->setObjectName(u"listContent"_s);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(16, 12, 16, 0);
    col->setSpacing(6);
    m_filter = new QLineEdit(content);
    m_filter->setObjectName(u"memberFilter"_s);
    m_filter->setPlaceholderText(u"Filter by company or contact"_s);
    m_filter->addAction(velmora::icon(u"search"_s), QLineEdit::LeadingPosition);
    // The text goes in before the signal is connected, so filling the field does not count as
    // typing. m_filterText is the value grouped() reads; the field only edits it.
    m_filter->setText(m_filterText);
    connect(m_filter, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_filterText = text;
        renderGroups();
    });
    col->addWidget(m_filter);
    m_count = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", content);
    m_count->setObjectName(u"memberCount"_s);
    m_count->setContentsMargins(12, 0, 0, 0);
    col->addWidget(m_count);

    m_selectionBar = new QWidget(content);
    m_selectionBar->setObjectName(u"selectionBar"_s);
    auto* bar = new QHBoxLayout(m_selectionBar);
    bar->setContentsMargins(0, 0, 0, 0);
    m_allNone = velmora::makeButton(u"All"_s, velmora::ButtonKind::text, u"select_all"_s, m_selectionBar);
    m_allNone->setObjectName(u"allNoneButton"_s);
    // Acts on the members the filter leaves, so those ticked under another filter keep their
    // ticks. A partial selection is nullopt, which differs from true, so the click then selects
    // the rest; only a full selection is cleared.
    connect(m_allNone, &QPushButton::clicked, this, [this] {
        QList<ContactListMember> shown;
        for (const Group& g : std::as_const(m_groups)) shown.append(g.members);
        setSelected(shown, shownSelection() != true);
    });
    bar->addWidget(m_allNone);
    m_selected = velmora::makeLabel(QString(), velmora::TextStyle::labelLarge, "onSurface", m_selectionBar);
    m_selected->setObjectName(u"selectedCount"_s);
    bar->addWidget(m_selected);
    bar->addStretch(1);
    m_moveCopy = velmora::makeIconButton(u"drive_file_move"_s, u"Move / copy to group"_s, 22, m_selectionBar);
    m_moveCopy->setObjectName(u"moveCopyButton"_s);
    connect(m_moveCopy, &QToolButton::clicked, this, [this] { spawn(moveOrCopySelected(), kSource); });
    bar->addWidget(m_moveCopy);
    // Nothing can be taken out of a system list, so m_removeSelected stays null there and
    // renderBar() tests it.
    if (!isSystemList()) {
        m_removeSelected =
            velmora::makeButton(u"Remove"_s, velmora::ButtonKind::filled, u"delete"_s, m_selectionBar);
        m_removeSelected->setObjectName(u"removeSelected"_s);
        connect(m_removeSelected, &QPushButton::clicked, this, [this] { spawn(removeSelected(), kSource); });
        bar->addWidget(m_removeSelected);
    }
    col->addWidget(m_selectionBar);

    m_model = new CompanyCardsModel(content);
    m_groupsView = new QListView(content);
    m_groupsView->setObjectName(u"groupCards"_s);
    m_groupsView->setModel(m_model);
    // The delegate asks the page how much room a row's card needs; openHeight() answers 0 for a
    // closed group.
    m_groupsView->setItemDelegate(new HeldCompanyCardDelegate(
        [this](const QModelIndex& index) {
            return openHeight(index.data(CompanyCardsModel::CompanyNumberRole).toString());
        },
        m_groupsView));
    m_groupsView->setFrameShape(QFrame::NoFrame);
    // Selection is kept per member in m_selection, which a row of the view, being a whole company,
    // could not express.
    m_groupsView->setSelectionMode(QAbstractItemView::NoSelection);
    m_groupsView->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_groupsView->setResizeMode(QListView::Adjust);
    // Open and closed rows differ in height, so the view must ask for each one and not reuse the
    // first.
    m_groupsView->setUniformItemSizes(false);
    // Painted rows have no widgets to click, so eventFilter() turns mouse releases on the viewport
    // into actions.
    m_groupsView->viewport()->installEventFilter(this);
    relayoutWhenRowWidgetsGrow(m_groupsView);
    m_groupsView->setProperty("velmoraTransparent", true);
    // Scrolling can bring open groups into view that have no card yet.
    connect(m_groupsView->verticalScrollBar(), &QScrollBar::valueChanged, this,
            [this] { buildCardsInView(); });
    col->addWidget(m_groupsView, 1);
    return content;
}

void ContactListDetailScreen::renderBar() {
    // Before buildContent() has run there is no bar to update.
    if (!m_selectionBar) return;
    m_selectionBar->setVisible(m_selecting);
    if (!m_selecting) return;  // the bar is hidden: nothing on it needs counting
    const bool all = shownSelection() == true;
    m_allNone->setText(all ? u"None"_s : u"All"_s);
    m_allNone->setIcon(velmora::icon(all ? u"deselect"_s : u"select_all"_s, ColorRole::primary));
    m_allNone->setEnabled(!m_groups.isEmpty());
    // This counts the whole selection, while All/None looks only at what is shown: with five
    // members ticked and a filter that leaves two of them, the bar reads “5 selected” and the
    // button “None”.
    m_selected->setText(QString::number(m_selection.size()) + u" selected"_s);
    m_moveCopy->setEnabled(!m_selection.isEmpty());
    if (m_removeSelected) m_removeSelected->setEnabled(!m_selection.isEmpty());
}

// Derives groups, rows and cards afresh from the members, the filter and the selection. The order
// matters: m_groups and m_groupAt must be up to date before setCompanies(), because openHeight()
// and the selection function look companies up through them.
void ContactListDetailScreen::renderGroups() {
    if (!m_content) return;
    m_groups = grouped();
    // The comparison stops a loop: setText() emits textChanged, which calls this method again, and
    // that inner call finds the texts equal.
    if (m_filter->text() != m_filterText) m_filter->setText(m_filterText);
    qsizetype shown = 0;
    QList<CompanyWithContacts> rows;
    rows.reserve(m_groups.size());
    for (const Group& g : std::as_const(m_groups)) {
        shown += g.members.size();
        CompanyWithContacts row;
        row.companyNumber = g.companyNumber;
        // grouped() creates a group together with its first member, so first() has something to
        // return.
        row.companyName = g.members.first().companyName;
        row.contacts.resize(g.members.size());  // only the count is painted
        rows.append(row);
    }
    m_count->setText(countLine(shown, m_groups.size()));
    renderBar();
    CompanyCardsModel::SelectionOf selection;
    m_groupAt.clear();
    for (qsizetype i = 0; i < m_groups.size(); ++i) m_groupAt.insert(m_groups[i].companyNumber, i);
    // The function reads m_groupAt and m_groups when it is called and holds no copy; a number not
    // found there counts as not selected.
    if (m_selecting)
        selection = [this](const CompanyWithContacts& c) -> std::optional<bool> {
            const qsizetype at = m_groupAt.value(c.companyNumber, -1);
            return at < 0 ? std::optional<bool>(false) : selectionOf(m_groups[at].members);
        };
    // A card still listed here would make buildCardsInView() pass over its group, although the row
    // it sat on is gone.
    m_cards.clear();
    m_model->setCompanies(rows, selection);  // drops the cards of the old rows
    buildCardsInView();
}

// A group of one counts as open without being in m_opened. The count is of the members the filter
// leaves, so a closed company of five opens by itself when the filter leaves one of them.
bool ContactListDetailScreen::isOpen(const Group& group) const {
    return group.members.size() == 1 || m_opened.contains(group.companyNumber);
}

// Makes the cards of the open groups now in view; the others stay painted estimates.
void ContactListDetailScreen::buildCardsInView() {
    if (!m_groupsView || m_groups.isEmpty()) return;
    // Lays the rows out now, since indexAt() and visualRect() below need their current positions.
    m_groupsView->doItemsLayout();
    const QRect area = m_groupsView->viewport()->rect();
    // Looks for the first visible row one pixel below the middle of the top edge. If no row lies
    // there, the search starts from row 0, which costs time but misses nothing.
    QModelIndex index = m_groupsView->indexAt(area.topLeft() + QPoint(area.width() / 2, 1));
    if (!index.isValid()) index = m_model->index(0);
    bool made = false;
    for (int row = index.row(); row < m_groups.size(); ++row) {
        const QRect r = m_groupsView->visualRect(m_model->index(row));
        // Rows follow each other downwards, so the first one that starts below the visible area
        // ends the search.
        if (r.top() > area.bottom()) break;
        const Group& g = m_groups[row];
        if (!isOpen(g) || m_cards.value(g.companyNumber)) continue;
        // The view takes ownership of the widget and deletes it when the row goes, so m_cards only
        // observes the card.
        m_groupsView->setIndexWidget(m_model->index(row), buildCard(g));
        made = true;
    }
    // A finished card may be taller or shorter than its estimate, so the rows are placed once
    // more, and only if a card was made.
    if (made) m_groupsView->doItemsLayout();
}

// Makes the widget for one open group, with a row for each member. Select mode and ticks are read
// once, while it is built; a later change appears because renderGroups() drops the card and has it
// built again.
QWidget* ContactListDetailScreen::buildCard(const Group& group) {
    const QString number = group.companyNumber;
    QList<QWidget*> rows;
    for (const ContactListMember& m : group.members) {
        ListMemberRow::Options o;
        o.selecting = m_selecting;
        o.selected = m_selection.contains(keyOf(m));
        // The callbacks copy the member, because group refers into m_groups, which the next
        // renderGroups() replaces while a callback may still be held.
        o.onSelected = [this, m](bool on) { setSelected({m}, on); };
        o.onOpen = [this, email = m.email] { openContact(this, email); };
        if (!isSystemList()) o.onRemove = [this, m] { spawn(removeOne(m), kSource); };
        o.settings = m_settings;
        rows.append(new ListMemberRow(m, o));
    }
    ContactGroupCard::Options o;
    o.title = group.members.first().companyDisplay();
    o.subtitle = u"No. "_s + number;
    o.count = int(group.members.size());
    // Cards are made for open groups only, so they start expanded. The limit of 1 agrees with
    // isOpen(), where a single member leaves nothing to collapse.
    o.initiallyExpanded = true;
    o.collapseAbove = 1;
    o.onTap = [this, number] { openCompany(this, number); };
    if (m_selecting) {
        o.selected = selectionOf(group.members);
        o.onSelected = [this, members = group.members](bool on) { setSelected(members, on); };
    }
    auto* card = new ContactGroupCard(o, rows);
    QWidget* holder = holdOpenedCard(card, u"openedGroup"_s, this, [this, number] { closeGroup(number); });
    m_cards.insert(number, card);
    return holder;
}

// A placed card gives its real height; otherwise an open group gets the estimate, and a closed or
// unknown one gets 0. An open company with three members is held at 72 + 34 × 3 = 174 pixels until
// its card is made.
int ContactListDetailScreen::openHeight(const QString& companyNumber) const {
    if (const int placed = openedCardHeight(m_cards.value(companyNumber).data(), m_groupsView)) return placed;
    const qsizetype at = m_groupAt.value(companyNumber, -1);
    if (at < 0) return 0;
    const Group& g = m_groups[at];
    return isOpen(g) ? kHeadingEstimate + kMemberEstimate * int(g.members.size()) : 0;
}

// Redraws at once, unlike closeGroup(), because the click comes from a painted row and not from a
// card about to be dropped. companyNumber may refer into m_groups, which renderGroups() replaces,
// so it must not be read after that call.
void ContactListDetailScreen::openGroup(const QString& companyNumber) {
    m_opened.insert(companyNumber);
    renderGroups();
}

void ContactListDetailScreen::closeGroup(const QString& companyNumber) {
    // For a number not in the set, such as a one-member group that is open by itself, there is
    // nothing to close and no redraw.
    if (!m_opened.remove(companyNumber)) return;
    // After the click that asked for it: the chevron belongs to the card being dropped.
    QMetaObject::invokeMethod(
        this, [this] { renderGroups(); }, Qt::QueuedConnection);
}

// Null while the group has no card: it is closed, filtered out, or open but not yet scrolled into
// view.
ContactGroupCard* ContactListDetailScreen::groupCard(const QString& companyNumber) const {
    return m_cards.value(companyNumber).data();
}

bool ContactListDetailScreen::eventFilter(QObject* watched, QEvent* event) {
    if (m_groupsView && watched == m_groupsView->viewport()) {
        if (event->type() == QEvent::Resize) {
            // Queued because a filter runs before the view has handled the event itself; called
            // directly, it would measure the rows against the old layout.
            QMetaObject::invokeMethod(
                this, [this] { buildCardsInView(); }, Qt::QueuedConnection);
        } else if (event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            const QPoint pos = e->position().toPoint();
            const QModelIndex index = m_groupsView->indexAt(pos);
            // The row is checked against m_groups too, since the group is looked up there by the
            // same number.
            if (e->button() == Qt::LeftButton && index.isValid() && index.row() < m_groups.size()) {
                QStyleOptionViewItem option;
                // partAt() needs the rectangle the row is painted in to tell which part of it lies
                // under the pointer.
                option.rect = m_groupsView->visualRect(index);
                const Group& g = m_groups[index.row()];
                switch (HeldCompanyCardDelegate::partAt(option, index, pos)) {
                    case HeldCompanyCardDelegate::Part::selectBox:
                        // A partly ticked group gives nullopt, so the first click ticks the rest
                        // and the next clears them all. Returning true then keeps the release from
                        // the view.
                        setSelected(g.members, selectionOf(g.members) != true);
                        return true;
                    case HeldCompanyCardDelegate::Part::title:
                        // The group's title opens its company, in select mode too.
                        openCompany(this, g.companyNumber);
                        return true;
                    case HeldCompanyCardDelegate::Part::openCompany:
                    case HeldCompanyCardDelegate::Part::card:
                        openGroup(g.companyNumber);
                        return true;
                    case HeldCompanyCardDelegate::Part::none:
                        break;
                }
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

// ---- Selection ----

std::optional<bool> ContactListDetailScreen::shownSelection() const {
    // Answers false for none selected, true for all and nullopt for some: of ten members shown, 0
    // give false, 10 give true and 4 give nullopt. The test for 0 must come first, because with
    // nothing shown both counts are 0 and the second test would report everything selected.
    qsizetype shown = 0;
    qsizetype n = 0;
    for (const Group& g : m_groups) {
        shown += g.members.size();
        if (!m_selection.isEmpty())
            for (const ContactListMember& m : g.members) n += m_selection.contains(keyOf(m)) ? 1 : 0;
    }
    if (n == 0) return false;
    if (n == shown) return true;
    return std::nullopt;
}

std::optional<bool> ContactListDetailScreen::selectionOf(const QList<ContactListMember>& members) const {
    // Gives the same three answers as shownSelection(), for the members passed in. With nothing
    // selected it returns before making any keys, which spares work on each redraw.
    if (m_selection.isEmpty()) return false;
    qsizetype n = 0;
    for (const ContactListMember& m : members) n += m_selection.contains(keyOf(m)) ? 1 : 0;
    if (n == 0) return false;
    if (n == members.size()) return true;
    return std::nullopt;
}

// The selection changes at once, and the boxes and count follow with the queued redraw. members
// may refer into m_groups, as it does when eventFilter() passes a group's own list, so m_groups
// must not be replaced before the loop ends.
void ContactListDetailScreen::setSelected(const QList<ContactListMember>& members, bool on) {
    for (const ContactListMember& m : members) {
        if (on)
            m_selection.insert(keyOf(m));
        else
            m_selection.remove(keyOf(m));
    }
    // After the click: the box that asked may belong to a card that is rebuilt.
    QMetaObject::invokeMethod(
        this, [this] { renderGroups(); }, Qt::QueuedConnection);
}

// Entering and leaving both clear the selection, so ticks from an earlier round do not come back.
void ContactListDetailScreen::setSelecting(bool on) {
    m_selecting = on;
    m_selection.clear();
    render();
}

// Goes through m_members and not m_groups, so ticked members hidden by the filter are included,
// and a key whose member has since left the list is passed over. With no members loaded the result
// is empty.
QList<ContactListMember> ContactListDetailScreen::selectedMembers() const {
    QList<ContactListMember> out;
    for (const ContactListMember& m : m_members.value_or(QList<ContactListMember>{}))
        if (m_selection.contains(keyOf(m))) out.append(m);
    return out;
}

// ---- Removing ----

// Members leave the page at once; refused, they come back where they were.
void ContactListDetailScreen::showWithout(const QList<ContactListMember>& gone) {
    if (!m_members) return;
    // The keys are gathered into a set first, so a bulk removal costs one look-up per member and
    // not a search through all those going.
    QSet<QString> keys;
    for (const ContactListMember& m : gone) keys.insert(keyOf(m));
    QList<ContactListMember> left;
    for (const ContactListMember& m : *m_members)
        if (!keys.contains(keyOf(m))) left.append(m);
    m_members = left;
    m_filterKeys.clear();
    render();
}

// Puts back the whole list as it was before the write, which restores the order as well as the
// members.
void ContactListDetailScreen::showAgain(const QList<ContactListMember>& before) {
    m_members = before;
    m_filterKeys.clear();
    render();
}

// The member is taken by value because the row that asked, and the callback holding its copy, can
// be deleted by the redraw in steps.show while this coroutine is still waiting.
QCoro::Task<void> ContactListDetailScreen::removeOne(ContactListMember member) {
    const QPointer<ContactListDetailScreen> self(this);
    const QPointer<ContactListsRepository> repo = m_repo;
    const qint64 listId = m_given.listId;
    if (!repo || !m_members) co_return;
    // Taken before steps.show shortens the list. QList shares its data until one side changes, so
    // this copy is cheap.
    const QList<ContactListMember> before = *m_members;
    WriteSteps steps;
    steps.show = [this, member] { showWithout({member}); };
    steps.send = [repo, listId, member](WriteTicket ticket) {
        return removeMembers(ticket, repo, listId, {member}, false);
    };
    steps.takeBack = [this, before] { showAgain(before); };
    steps.reread = [this] { return rereadQuietly(); };
    // Reads the list again after a success, so the page ends with the members the server holds.
    steps.onDone = [this] { reload(); };
    steps.words = WriteWords{u"Couldn’t remove"_s, u"the contact"_s, u"removed"_s, false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (self) emit actionFinished();
}

QCoro::Task<void> ContactListDetailScreen::removeSelected() {
    const QPointer<ContactListDetailScreen> self(this);
    // Fixed before the question is asked, so the number in the dialog is the number of members
    // sent, whatever changes while it is open.
    const QList<ContactListMember> targets = selectedMembers();
    if (targets.isEmpty()) co_return;
    velmora::ConfirmRequest request(
        u"Remove from list?"_s, u"Remove "_s + countOf(targets.size(), u"contact", u"contacts") +
                                    u" from “"_s + m_given.name +
                                    u"”? The contacts themselves are kept — only their list membership is "
                                    u"removed."_s);
    request.confirmLabel = u"Remove"_s;
    const bool yes = co_await velmora::confirm(this, request);
    if (!self || !yes) co_return;
    // The repository and the members are read only after the answer: while the dialog stood open
    // the one may have gone and the other been reloaded.
    const QPointer<ContactListsRepository> repo = m_repo;
    if (!repo || !m_members) co_return;
    const qint64 listId = m_given.listId;
    const QList<ContactListMember> before = *m_members;
    WriteSteps steps;
    // showWithout() leaves m_selection alone, which is why the ticks are still there if the
    // members come back.
    steps.show = [this, targets] { showWithout(targets); };
    steps.send = [repo, listId, targets](WriteTicket ticket) {
        return removeMembers(ticket, repo, listId, targets, true);
    };
    // Refused: the members come back and the selection stays for another try.
    steps.takeBack = [this, before] { showAgain(before); };
    steps.reread = [this] { return rereadQuietly(); };
    steps.words = WriteWords{u"Couldn’t remove"_s, u"the contacts"_s, u"removed"_s, false, QString()};
    const SayText say = sayOn(this);
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::done) {
        setSelecting(false);
        // Awaited and not spawned, so that actionFinished comes after the fresh list. The page may
        // close during this wait too, hence the second test of self.
        co_await load();
    }
    if (self) emit self->actionFinished();
}

QCoro::Task<void> ContactListDetailScreen::importContacts() {
    const QPointer<ContactListDetailScreen> self(this);
    Navigator* nav = Navigator::of(this);
    if (!nav || !m_repo) co_return;
    auto* importer = new ImportContactsScreen(*m_repo, m_list);
    co_await nav->pushAndWait(importer);
    // The importer hands back no result, so the list is read again whether or not anything was
    // imported.
    if (self) self->reload();
}

}  // namespace kelvanto

#include "moc_contact_list_detail_screen.cpp"
