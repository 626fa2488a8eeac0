/*
 * Shows the companies with contacts as a filterable list of cards and passes the user's actions to
 * the controller, which holds the data, the filter and the selection. A controller change queues
 * one render(), while a filter change or the panel button renders at once. render() updates the
 * top bar and gives the state view what it needs to choose a page, then renderContent() copies the
 * controller's state into the widgets. The content is built once, when first needed, and kept, so
 * its widget pointers are null until then. Loading starts when the screen is first shown.
 */
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/contacts_lists/import_contacts/import_contacts_screen.h"
#include "features/contacts_lists/widgets/company_cards_model.h"
#include "features/contacts_lists/widgets/opened_group_card.h"
#include "velmora_design/chip.h"
#include "velmora_design/clear_action.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_design/velmora_themes.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using velmora::Chip;
using velmora::ColorRole;
using velmora::VelmoraThemes;

// Goes to spawn() with every coroutine started in this file.
const QString kScreenSource = u"Company Contacts"_s;

// A tri-state flag chip of the panel: its own label, "yes" with a check, "no" with its negative
// label and a block mark.
void showFlagState(Chip* chip, FlagFilter state, const QString& label, const QString& negative,
                   const QString& iconName) {
    // The colours are read at each call, so a render after a theme change picks up the new ones.
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    switch (state) {
        case FlagFilter::any:
            chip->setText(label);
            chip->setIcon(velmora::icon(iconName, ColorRole::onSurfaceVariant));
            // A checkable button flips itself when clicked, which cannot follow three states, so
            // each case sets the mark outright.
            chip->setChecked(false);
            // The same chip passes through all the states; without this the colours of "yes" or
            // "no" would stay on it.
            chip->setStyleSheet(QString());
            break;
        case FlagFilter::yes:
            chip->setText(label);
            chip->setIcon(velmora::icon(u"check"_s, s.primary));
            chip->setChecked(true);
            chip->setStyleSheet(u"QPushButton { background: %1; color: %2; }"_s.arg(
                velmora::cssColor(s.secondaryContainer), velmora::cssColor(s.onSecondaryContainer)));
            break;
        case FlagFilter::no:
            chip->setText(negative);
            chip->setIcon(velmora::icon(u"block"_s, s.error));
            // "No" is checked as well, because it filters just as "yes" does. The label, icon and
            // colours tell the two apart.
            chip->setChecked(true);
            chip->setStyleSheet(u"QPushButton { background: %1; color: %2; }"_s.arg(
                velmora::cssColor(s.errorContainer), velmora::cssColor(s.onErrorContainer)));
            break;
    }
}

QString statusLabel(CompanyStatusFilter s) {
    switch (s) {
        case CompanyStatusFilter::any:
            return u"Any status"_s;
        case CompanyStatusFilter::active:
            return u"Active only"_s;
        case CompanyStatusFilter::notActive:
            return u"Dissolved etc."_s;
    }
    // Reached only by a value outside the three cases above, and gives an empty label.
    return {};
}

}  // namespace

HelpContent CompanyContactsScreen::helpContent() {
    return HelpContent{
        u"Company Contacts"_s,
        {{u"What this shows"_s,
          u"Every company that has contacts, grouped as a concertina: open a company to see its people. "
          "Contacts come from a company's page or from an import."_s},
         {u"Filtering"_s,
          u"The search matches a company's name or number, or a person's name, e-mail or job title: a "
          u"company "
          "match shows all its people, a person match only them. The Filters button opens the chips, and its "
          "badge counts the filters that are on; chips cycle when tapped. \"In no mail group\" finds people "
          "never mailed, and each mail group has its own chip. \"Active only\" hides dissolved companies; a "
          "company whose status we have not fetched yet is left out of both status filters rather than "
          "guessed at. A count and \"Clear all\" show whenever anything filters."_s},
         {u"Validated & Target Prospect"_s,
          u"The two shared toggles of each contact: validated means someone has checked this contact, target "
          "prospect that you want to pursue them. The whole team sees the same flags."_s},
         {u"Add to Mail Group"_s,
          u"The list icon on a contact adds them to mail groups or to a new one; their groups show as chips "
          "beneath them. Select contacts to add many at once or to set their flags together."_s}}};
}

// The StateView passed to the base comes back through body(), which is what makes the static_cast
// valid. The controller is a child of the screen and has to exist before the render() at the end.
// Only the top bar is filled here; the search field, chips and list wait for buildContent().
CompanyContactsScreen::CompanyContactsScreen(AuthService& auth, ContactListsRepository& repository,
                                             QWidget* parent)
    : AppScaffold(AppDestination::companyContacts, auth, new TopBar(u"Company Contacts"_s), new StateView,
                  nullptr, parent),
      m_controller(new CompanyContactsController(repository, this)),
      m_repository(&repository),
      m_view(static_cast<StateView*>(body())) {
    setObjectName(u"companyContactsScreen"_s);
    TopBar* bar = topBar();
    m_import = velmora::makeIconButton(u"person_add"_s, u"Import contacts"_s, 22, bar);
    m_import->setObjectName(u"importContacts"_s);
    connect(m_import, &QToolButton::clicked, this, [this] { spawn(openImport(), kScreenSource); });
    bar->addAction(m_import);
    m_selectToggle = velmora::makeIconButton(u"checklist"_s, u"Select contacts"_s, 22, bar);
    m_selectToggle->setObjectName(u"selectionToggle"_s);
    connect(m_selectToggle, &QToolButton::clicked, this, [this] { m_controller->toggleSelecting(); });
    bar->addAction(m_selectToggle);
    bar->addAction(new SuggestButton(bar));
    m_refresh = velmora::makeIconButton(u"refresh"_s, u"Refresh"_s, 22, bar);
    m_refresh->setObjectName(u"refreshButton"_s);
    connect(m_refresh, &QToolButton::clicked, this, &CompanyContactsScreen::reload);
    bar->addAction(m_refresh);
    bar->addAction(new HelpButton(helpContent(), bar));
    auto* f5 = new QShortcut(QKeySequence(Qt::Key_F5), this);
    // The shortcut does not go through the refresh button, so that button being disabled during a
    // load does not stop it. It needs its own test.
    connect(f5, &QShortcut::activated, this, [this] {
        if (!m_controller->isLoading()) reload();
    });

    connect(m_controller, &CompanyContactsController::changed, this, &CompanyContactsScreen::scheduleRender);
    connect(m_controller, &CompanyContactsController::message, this,
            [this](const QString& text) { velmora::showSnack(this, text); });
    // A theme change alters nothing in the controller, so no changed signal follows and the render
    // is requested here. Opened cards record the number: one built at 0 fails shows() against a
    // description made at 1.
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            [this] {
                ++m_theme;
                scheduleRender();
            });
    // Hidden, so that cards parked in it do not appear, and a child of the screen, so that they
    // are still destroyed with it.
    m_stash = new QWidget(this);
    m_stash->setObjectName(u"openedCardStash"_s);
    m_stash->hide();
    // Puts the buttons and the state view in step with the controller before the first show; the
    // load itself waits for showEvent().
    render();
}

void CompanyContactsScreen::showEvent(QShowEvent* event) {
    AppScaffold::showEvent(event);
    // Only the first show loads. Coming back to the screen shows what is already there, until
    // something calls reload().
    if (m_started) return;
    m_started = true;
    reload();
}

void CompanyContactsScreen::reload() {
    // Does not wait for the load to finish, so a caller must not expect new data when reload()
    // returns.
    spawn(m_controller->load(), kScreenSource);
}

QCoro::Task<void> CompanyContactsScreen::openImport() {
    const QPointer<CompanyContactsScreen> self(this);
    Navigator* nav = Navigator::of(this);
    // Needs a navigator for this screen and a living repository. m_repository is a QPointer and
    // turns null if the repository is destroyed.
    if (!nav || !m_repository) co_return;
    co_await nav->pushAndWait(new ImportContactsScreen(*m_repository));
    // Loads again however the import screen was left, since its outcome is not looked at. This
    // screen may have been destroyed meanwhile, which self tells.
    if (self) self->reload();
}

// ---- Drawing ----

void CompanyContactsScreen::scheduleRender() {
    // Coalesced and after the current event: a click's own widget may be rebuilt by it.
    if (m_renderQueued) return;
    // The first of several changes within one event queues the render and the others return above,
    // so ten changes cost one drawing.
    m_renderQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            // A direct render() in the meantime, such as the one in setFilter(), has cleared the
            // flag and shown the latest state, so the queued call then does nothing. With the
            // screen as its context, the call is dropped if the screen is destroyed first.
            if (m_renderQueued) render();
        },
        Qt::QueuedConnection);
}

// Draws the controller's state as it is now and can be called at any time after the constructor
// has made the bar's buttons. Clearing the flag first lets a change that arrives during the
// drawing queue another one.
void CompanyContactsScreen::render() {
    m_renderQueued = false;
    const CompanyContactsController& c = *m_controller;
    m_refresh->setEnabled(!c.isLoading());
    m_selectToggle->setToolTip(c.isSelecting() ? u"Cancel selection"_s : u"Select contacts"_s);
    m_selectToggle->setIcon(c.isSelecting() ? velmora::icon(u"close"_s, ColorRole::appBarAccent)
                                            : velmora::icon(u"checklist"_s, ColorRole::onAppBar));
    // Looks at all loaded companies, not the filtered ones. A filter that matches nothing
    // therefore keeps the content page, with the search field and chips needed to undo it.
    const bool empty = !c.companies() || c.companies()->isEmpty();
    m_view->setState<QList<CompanyWithContacts>>(
        c.isLoading(), c.error(), c.companies(), empty,
        [this](const QList<CompanyWithContacts>&) {
            // The same widget is handed out each time. Building a new one would lose the cursor in
            // the search field and the scroll position, and would leave the member pointers aimed
            // at old widgets.
            if (!m_content) {
                m_content = buildContent();
                StateView::keepAlive(m_content);
            }
            return m_content;
        },
        [] {
            return new EmptyState(
                u"contacts"_s, u"No contacts yet"_s,
                u"Companies with contacts will appear here. Find contacts for a company from its "
                "detail page, or import them from the Contact Lists screen."_s);
        },
        [this] { reload(); });
    // The content may exist while the view shows another page, such as an error. Its widgets are
    // then left as they are and catch up in the render that brings the page back.
    if (m_content && m_view->currentWidget() == m_content) renderContent();
    // Emitted after every render, also when the content page is not the one showing.
    emit rendered();
}

// Makes the widgets and their connections, and leaves changing texts, visibility and check marks
// to renderContent(). It must run only once per screen, as it overwrites the member pointers.
// Everything made here hangs below the returned widget.
QWidget* CompanyContactsScreen::buildContent() {
    auto* content = new QWidget;
    content->setObjectName(u"companyContactsContent"_s);
    auto* col = new QVBoxLayout(content);
    col->setContentsMargins(0, 8, 0, 0);
    col->setSpacing(6);

    // Search and filter bar.
    auto* searchRow = new QHBoxLayout();
    searchRow->setContentsMargins(12, 0, 12, 0);
    searchRow->setSpacing(8);
    m_search = new QLineEdit(content);
    m_search->setObjectName(u"contactSearch"_s);
    m_search->setPlaceholderText(u"Search company or contact"_s);
    m_search->addAction(velmora::icon(u"search"_s), QLineEdit::LeadingPosition);
    m_clearSearch = velmora::addClearAction(m_search);
    // The field follows typing only (textEdited): emptied by its "×", the filter is told here.
    connect(m_clearSearch, &QAction::triggered, this,
            [this] { setFilter(m_controller->filter().withQuery(QString())); });
    // setText() does not emit textEdited, so renderContent() can write the query into the field
    // without setting the filter again.
    connect(m_search, &QLineEdit::textEdited, this,
            [this](const QString& text) { setFilter(m_controller->filter().withQuery(text)); });
    searchRow->addWidget(m_search, 1);
    m_filterButton = velmora::makeIconButton(u"filter_list"_s, u"Filters"_s, 22, content);
    m_filterButton->setObjectName(u"filterButton"_s);
    m_filterButton->setProperty("velmoraTonal", true);
    connect(m_filterButton, &QToolButton::clicked, this, [this] {
        // Whether the panel is open is the screen's own state. The controller knows nothing of it
        // and sends no signal, so the render is called here.
        m_panelOpen = !m_panelOpen;
        render();
    });
    m_badge = new QLabel(m_filterButton);
    m_badge->setObjectName(u"filterBadge"_s);
    m_badge->setAlignment(Qt::AlignCenter);
    // The badge lies over the button without a layout, so its size and place are set by hand. The
    // 8px radius given in renderContent() is half of these 16 and makes it round.
    m_badge->setFixedSize(16, 16);
    m_badge->move(20, 0);
    searchRow->addWidget(m_filterButton);
    col->addLayout(searchRow);

    // The chip panel.
    m_panel = new QWidget(content);
    m_panel->setObjectName(u"filterPanel"_s);
    auto* flow = new ChipFlowLayout(m_panel, 6, 6);
    flow->setContentsMargins(12, 0, 12, 0);
    m_validatedChip = new Chip(u"Validated"_s, {}, true, m_panel);
    m_validatedChip->setObjectName(u"validatedFilter"_s);
    connect(m_validatedChip, &QPushButton::clicked, this, [this] {
        // The filter is read at the click, not when the chip is made, so each step starts from the
        // criteria then in force. The change goes into a new filter, which setFilter() hands over
        // whole.
        const CompanyContactsFilter& f = m_controller->filter();
        setFilter(f.withValidated(nextFlagFilter(f.validated)));
    });
    m_targetChip = new Chip(u"Target prospect"_s, {}, true, m_panel);
    m_targetChip->setObjectName(u"targetFilter"_s);
    connect(m_targetChip, &QPushButton::clicked, this, [this] {
        const CompanyContactsFilter& f = m_controller->filter();
        setFilter(f.withTargetProspect(nextFlagFilter(f.targetProspect)));
    });
    m_statusChip = new Chip(u"Any status"_s, {}, true, m_panel);
    m_statusChip->setObjectName(u"statusFilter"_s);
    connect(m_statusChip, &QPushButton::clicked, this, [this] {
        const CompanyContactsFilter& f = m_controller->filter();
        setFilter(f.withStatus(nextStatusFilter(f.status)));
    });
    m_noListChip = new Chip(u"In no mail group"_s, {}, true, m_panel);
    m_noListChip->setObjectName(u"noListFilter"_s);
    connect(m_noListChip, &QPushButton::clicked, this, [this] {
        const CompanyContactsFilter& f = m_controller->filter();
        // Two states only, on and off, unlike the two flag chips above, which have a "no" as well.
        setFilter(f.withNoList(!f.noList));
    });
    // These are added first, so the list chips that renderChips() appends to the same layout come
    // after them.
    for (Chip* chip : {m_validatedChip, m_targetChip, m_statusChip, m_noListChip}) {
        chip->setIconSize(QSize(16, 16));
        flow->addWidget(chip);
    }
    col->addWidget(m_panel);

    // The count line.
    m_countLine = new QWidget(content);
    m_countLine->setObjectName(u"countLine"_s);
    auto* countRow = new QHBoxLayout(m_countLine);
    countRow->setContentsMargins(16, 0, 12, 0);
    m_countLabel =
        velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", m_countLine);
    m_countLabel->setObjectName(u"countLabel"_s);
    countRow->addWidget(m_countLabel, 1);
    m_clearAll = velmora::makeButton(u"Clear all"_s, velmora::ButtonKind::text, u"clear_all"_s, m_countLine);
    m_clearAll->setObjectName(u"clearAll"_s);
    connect(m_clearAll, &QPushButton::clicked, this, [this] {
        // clear() does not emit textEdited, so the filter is changed only by the next line, in one
        // step and with one render.
        m_search->clear();
        setFilter(CompanyContactsFilter());
    });
    countRow->addWidget(m_clearAll);
    col->addWidget(m_countLine);

    // The selection bar.
    m_selectionBar = new QWidget(content);
    m_selectionBar->setObjectName(u"selectionBar"_s);
    auto* selRow = new QHBoxLayout(m_selectionBar);
    selRow->setContentsMargins(16, 0, 12, 0);
    m_selectionCount =
        velmora::makeLabel(QString(), velmora::TextStyle::labelLarge, "onSurface", m_selectionBar);
    m_selectionCount->setObjectName(u"selectionCount"_s);
    selRow->addWidget(m_selectionCount, 1);
    m_addToList =
        velmora::makeButton(u"Add to list"_s, velmora::ButtonKind::text, u"playlist_add"_s, m_selectionBar);
    m_addToList->setObjectName(u"addToList"_s);
    // The handler only starts the coroutine; the sheet and the additions go on after the click has
    // returned.
    connect(m_addToList, &QPushButton::clicked, this, [this] { spawn(addSelectionToList(), kScreenSource); });
    selRow->addWidget(m_addToList);
    m_setFlags = velmora::makeIconButton(u"flag"_s, u"Set flags"_s, 20, m_selectionBar);
    m_setFlags->setObjectName(u"setFlags"_s);
    m_setFlags->setText(u"Set flags"_s);
    m_setFlags->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // The button has no action of its own: pressing it opens the menu at once.
    m_setFlags->setPopupMode(QToolButton::InstantPopup);
    auto* flagsMenu = new QMenu(m_setFlags);
    flagsMenu->setObjectName(u"setFlagsMenu"_s);
    // The handler made inside outlives this local helper, so it captures only the screen and its
    // own copy of the flag.
    auto addFlagAction = [this, flagsMenu](const QString& text, BulkFlag flag) {
        QAction* a = flagsMenu->addAction(text);
        connect(a, &QAction::triggered, this,
                [this, flag] { spawn(m_controller->bulkSetFlags(flag), kScreenSource); });
    };
    addFlagAction(u"Mark Validated"_s, BulkFlag::markValidated);
    addFlagAction(u"Clear Validated"_s, BulkFlag::clearValidated);
    flagsMenu->addSeparator();
    addFlagAction(u"Mark Target prospect"_s, BulkFlag::markTarget);
    addFlagAction(u"Clear Target prospect"_s, BulkFlag::clearTarget);
    m_setFlags->setMenu(flagsMenu);
    selRow->addWidget(m_setFlags);
    col->addWidget(m_selectionBar);

    // The companies.
    m_model = new CompanyCardsModel(content);
    m_list = new QListView(content);
    m_list->setObjectName(u"companyCards"_s);
    m_list->setModel(m_model);
    // The delegate learns an opened row's height through this callback. It is asked for by company
    // number, because a row's index shifts when the filter changes while the number stays the
    // same.
    m_list->setItemDelegate(new HeldCompanyCardDelegate(
        [this](const QModelIndex& index) {
            return openHeight(index.data(CompanyCardsModel::CompanyNumberRole).toString());
        },
        m_list));
    m_list->setFrameShape(QFrame::NoFrame);
    // Selecting is done per person through the controller; the view's own row selection would be a
    // second, unrelated one.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // An opened card can be taller than the view. Scrolling by whole items would jump past the
    // people in its middle.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // The cards take the view's width; a sideways bar would only ever scroll by the width of the
    // upright one.
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setMouseTracking(true);
    m_list->setAttribute(Qt::WA_Hover, true);
    // Mouse events of an item view are delivered to its viewport, not to the view itself, so
    // eventFilter() has to watch the viewport.
    m_list->viewport()->installEventFilter(this);
    relayoutWhenRowWidgetsGrow(m_list);
    m_list->setProperty("velmoraTransparent", true);
    col->addWidget(m_list, 1);
    return content;
}

// Sets every chip from the filter, also while the panel is hidden, so it is right as soon as it
// opens.
void CompanyContactsScreen::renderChips() {
    const CompanyContactsFilter& f = m_controller->filter();
    showFlagState(m_validatedChip, f.validated, u"Validated"_s, u"Not validated"_s, u"verified"_s);
    showFlagState(m_targetChip, f.targetProspect, u"Target prospect"_s, u"Not a target"_s, u"star"_s);
    m_statusChip->setText(statusLabel(f.status));
    m_statusChip->setIcon(velmora::icon(u"business"_s));
    m_statusChip->setChecked(f.status != CompanyStatusFilter::any);
    m_noListChip->setIcon(velmora::icon(u"mark_email_unread"_s));
    m_noListChip->setChecked(f.noList);

    // One chip per loaded list, rebuilt only when the lists change.
    QList<std::pair<qint64, QString>> lists;
    for (const ContactList& l : m_controller->lists()) lists.append({l.listId, l.name});
    // Ids, names and order are compared, so a renamed or moved list rebuilds the chips too. A
    // change in a list's contact count alone does not.
    if (lists != m_shownLists) {
        qDeleteAll(m_listChips);
        m_listChips.clear();
        for (const auto& [id, name] : lists) {
            auto* chip = new Chip(name, {}, true, m_panel);
            chip->setObjectName(u"listFilter"_s);
            chip->setProperty("listId", id);
            chip->setIcon(velmora::icon(u"group"_s));
            chip->setIconSize(QSize(16, 16));
            connect(chip, &QPushButton::clicked, this, [this, listId = id] {
                const CompanyContactsFilter& cur = m_controller->filter();
                // Tapping the chip in force clears the list filter, and tapping another moves it
                // there. With list 7 on, 7 gives nullopt and 9 gives 9, so one list at most is
                // filtered on.
                setFilter(cur.withList(cur.listId == listId ? std::nullopt : std::optional<qint64>(listId)));
            });
            m_panel->layout()->addWidget(chip);
            m_listChips.append(chip);
        }
        m_shownLists = lists;
    }
    // Done at every render, since a click has flipped only the tapped chip and the one chosen
    // before must lose its mark. An empty listId equals no id, so all the chips are then
    // unchecked.
    for (Chip* chip : m_listChips) chip->setChecked(f.listId == chip->property("listId").toLongLong());
}

// Needs the widgets from buildContent(); render() calls it only when the content exists and is the
// current page.
void CompanyContactsScreen::renderContent() {
    const CompanyContactsController& c = *m_controller;
    const CompanyContactsFilter& f = c.filter();
    // Written only when different, because setText() moves the cursor to the end, which would
    // disturb typing in the middle of a word.
    if (m_search->text() != f.query) m_search->setText(f.query);
    m_filterButton->setToolTip(m_panelOpen ? u"Hide filters"_s : u"Filters"_s);
    m_filterButton->setIcon(velmora::icon(m_panelOpen ? u"filter_list_off"_s : u"filter_list"_s));
    const int active = f.activeCount();
    m_badge->setText(QString::number(active));
    m_badge->setVisible(active > 0);
    const velmora::VelmoraColorScheme& s = VelmoraThemes::current().scheme;
    m_badge->setStyleSheet(
        u"QLabel { background: %1; color: %2; border-radius: 8px; font-size: 10px; }"_s.arg(
            velmora::cssColor(s.error), velmora::cssColor(s.onError)));
    // Hiding the panel does not switch its filters off. The badge and the count line stay visible
    // to tell that something is still filtered.
    m_panel->setVisible(m_panelOpen);
    renderChips();

    const QList<CompanyWithContacts>& shown = c.filtered();
    m_countLine->setVisible(f.isActive());
    m_countLabel->setText(countOf(shown.size(), u"company", u"companies") + u" · "_s +
                          countOf(c.visibleContacts(), u"contact", u"contacts"));

    m_selectionBar->setVisible(c.isSelecting());
    m_selectionCount->setText(QString::number(c.selection().size()) + u" selected"_s);
    // The bar is shown for the whole selection mode, also at "0 selected". Its two actions wait
    // until someone is selected.
    m_addToList->setEnabled(!c.selection().isEmpty());
    m_setFlags->setEnabled(!c.selection().isEmpty());

    renderCards(shown);
}

void CompanyContactsScreen::setFilter(const CompanyContactsFilter& filter) {
    // A changed signal sent by this call queues a render, which the direct one below makes
    // needless by clearing m_renderQueued, so the page is drawn once.
    m_controller->setFilter(filter);
    render();  // at once: typing must redraw before the next key
}

}  // namespace kelvanto

#include "moc_company_contacts_screen.cpp"
