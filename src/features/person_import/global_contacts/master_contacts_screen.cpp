/*
 * Shows the staging list of imported people and turns clicks into calls on a
 * MasterContactsController, which holds the state. A click or keystroke goes to the controller,
 * the controller emits changed(), and refresh() reads its state back into the top bar, the view's
 * face, the chips, the selection bar and the rows. Long actions are coroutines started with
 * spawn(), and the questions they put to the user come back through dialog callbacks set in the
 * constructor. The content widgets are built once and kept, so they outlast loading and error
 * faces. They must exist before the first refresh(), and the controller is started once, on the
 * first show.
 */
#include "features/person_import/global_contacts/master_contacts_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/help/suggest_button.h"
#include "core/nav/app_scaffold.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/screen_openers.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/global_contacts/master_contacts_help.h"
#include "features/person_import/process_batch/process_batch_screen.h"
#include "features/person_import/quick_import/quick_import_all_screen.h"
#include "features/person_import/widgets/auto_map_panel.h"
#include "features/person_import/widgets/letter_rail.h"
#include "features/person_import/widgets/person_import_dialogs.h"
#include "features/person_import/widgets/staged_people_model.h"
#include "features/person_import/widgets/staged_person_delegate.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/sideways_wheel.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QClipboard>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>

namespace kelvanto {

using namespace Qt::StringLiterals;
using staged::PremapFilter;

namespace {

// The label handed to spawn() with the coroutines this screen starts.
const QString kMasterContactsScreenSource = u"Global Contact List"_s;
// A chip carries one int, which is either a PersonImportStatus or one of these three markers. The
// markers must stay outside the range of the enum's values: a status equal to 100, say, would be
// taken for the review chip both on a click and in refreshChips().
constexpr int kAllChip = -1;
constexpr int kReviewChip = 100;
constexpr int kLinkedChip = 101;

// The openers live in function-local statics, so they are created on first use and shared by every
// instance of the screen. An opener that was never set tests false, which is how the callers know
// to open the real screen.
MasterContactsScreen::BatchOpener& batchOpener() {
    static MasterContactsScreen::BatchOpener opener;
    return opener;
}
MasterContactsScreen::QuickAllOpener& quickAllOpener() {
    static MasterContactsScreen::QuickAllOpener opener;
    return opener;
}

}  // namespace

// Takes effect for screens already open too, since the opener is looked up at the moment of
// processing and not kept by the screen. Setting an empty one brings the real batch wizard back.
void MasterContactsScreen::setBatchOpener(BatchOpener opener) {
    batchOpener() = std::move(opener);
}
void MasterContactsScreen::setQuickAllOpener(QuickAllOpener opener) {
    quickAllOpener() = std::move(opener);
}

// With an AuthService the screen becomes a main destination inside the app scaffold; the overload
// without one passes null and gets a plain bar with a back button instead.
MasterContactsScreen::MasterContactsScreen(AuthService& auth, PersonImportRepository& repository,
                                           ContactListsRepository& lists, QWidget* parent)
    : MasterContactsScreen(&auth, repository, lists, parent) {}

MasterContactsScreen::MasterContactsScreen(PersonImportRepository& repository, ContactListsRepository& lists,
                                           QWidget* parent)
    : MasterContactsScreen(nullptr, repository, lists, parent) {}

// Does the work for both public constructors; `auth` may be null. The controller is a child of the
// screen and so goes away with it.
MasterContactsScreen::MasterContactsScreen(AuthService* auth, PersonImportRepository& repository,
                                           ContactListsRepository& lists, QWidget* parent)
    : QWidget(parent), m_controller(new MasterContactsController(&repository, &lists, this)) {
    setObjectName(u"masterContactsScreen"_s);
    // The callbacks below are stored in the controller and called later from its coroutines, so
    // they hold a guarded pointer, not a bare `this`.
    QPointer<MasterContactsScreen> self(this);
    // This lambda is not a coroutine itself, it only returns a task. That matters because a
    // coroutine lambda reads its captures from the closure object, which may be gone when it
    // resumes. The inner lambda that answers "cancelled" is a coroutine, but it captures nothing,
    // so its closure may vanish at the end of the statement.
    m_controller->setSuppressAsk([self](QString title) -> QCoro::Task<std::optional<QString>> {
        if (!self) return []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }();
        return askSuppressReason(self, title);
    });
    // A screen that is gone answers false, so a delete is never taken as confirmed without someone
    // having seen the question.
    m_controller->setDeleteAsk([self](int n) -> QCoro::Task<bool> {
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        // The noun and the pronoun are both chosen by n, so that the question and the sentence
        // after it agree: "removes it" for one record, "removes them" for several.
        velmora::ConfirmRequest request(
            u"Delete from staging?"_s,
            u"Permanently delete "_s + countOf(n, u"staged record", u"staged records") +
                pluralWord(n, u"? This removes it", u"? This removes them") +
                u" from the master list (contacts already processed into the app are kept)."_s);
        request.confirmLabel = u"Delete"_s;
        request.destructive = true;
        return velmora::confirm(self, request);
    });
    // The `lists` captured here is a new QPointer that hides the constructor's reference parameter
    // of the same name; capturing the reference would leave the callback holding it long after the
    // constructor has returned.
    m_controller->setListPick([self, lists = QPointer<ContactListsRepository>(&lists)](
                                  qint64 matched) -> QCoro::Task<std::optional<QuickImportListChoice>> {
        return pickQuickImportList(self, lists, matched);
    });

    // Created without a parent: the bar is adopted further down, by the scaffold or by the screen
    // itself, depending on `auth`.
    auto* bar = new TopBar(u"Global Contact List"_s);
    // Each of these calls also fills the two member pointers passed to it, the button and its
    // spinner. The connect() calls that use the buttons therefore have to come after them.
    bar->addAction(buildTopBarButton(m_upload, m_uploadSpin, u"upload_file"_s, u"Upload spreadsheet"_s,
                                     u"uploadButton"_s));
    bar->addAction(buildTopBarButton(m_sync, m_syncSpin, u"sync"_s,
                                     u"Sync with company contacts (pull in Hunter/other contacts)"_s,
                                     u"syncButton"_s));
    bar->addAction(buildTopBarButton(m_premap, m_premapSpin, u"auto_awesome"_s,
                                     u"Auto-map domains to Companies House (review before import)"_s,
                                     u"premapButton"_s));
    bar->addAction(buildTopBarButton(m_quick, m_quickSpin, u"bolt"_s,
                                     u"Quick import (auto-process domain matches)"_s,
                                     u"quickImportButton"_s));
    bar->addAction(buildTopBarButton(m_quickAll, m_quickAllSpin, u"playlist_add_check"_s,
                                     u"Quick import to All Contacts (review domain + name matches)"_s,
                                     u"quickImportAllButton"_s));
    bar->addAction(
        buildTopBarButton(m_select, m_selectSpin, u"checklist"_s, u"Select to process"_s, u"selectButton"_s));
    // Its spinner is the mark of a reload: the list stays on show until the new one is ready.
    bar->addAction(
        buildTopBarButton(m_reload, m_reloadSpin, u"refresh"_s, u"Refresh"_s, u"refreshButton"_s, 22));
    // Loads with resetFilters left at false, so refreshing keeps the filter the user is working
    // with.
    connect(m_reload, &QToolButton::clicked, this,
            [this] { spawn(m_controller->load(), kMasterContactsScreenSource); });
    bar->addAction(new SuggestButton);
    bar->addAction(new HelpButton(masterContactsHelp()));

    connect(m_upload, &QToolButton::clicked, this,
            [this] { spawn(m_controller->upload(), kMasterContactsScreenSource); });
    connect(m_sync, &QToolButton::clicked, this,
            [this] { spawn(m_controller->reconcile(false), kMasterContactsScreenSource); });
    connect(m_premap, &QToolButton::clicked, this,
            [this] { spawn(m_controller->startPremap(), kMasterContactsScreenSource); });
    connect(m_quick, &QToolButton::clicked, this,
            [this] { spawn(m_controller->quickImport(), kMasterContactsScreenSource); });
    connect(m_quickAll, &QToolButton::clicked, this,
            [this] { spawn(openQuickAll(), kMasterContactsScreenSource); });
    // Connected straight to the controller, without spawn(), because switching the mode is a plain
    // call and not a coroutine.
    connect(m_select, &QToolButton::clicked, m_controller, &MasterContactsController::toggleSelectionMode);

    auto* body = new QWidget;
    auto* bodyLayout = new QVBoxLayout(body);
    bodyLayout->setContentsMargins(0, 0, 0, 0);
    // Above every face of the view, so the first upload into an empty list shows its progress too.
    m_uploadStrip = new QWidget(body);
    m_uploadStrip->setObjectName(u"uploadStrip"_s);
    auto* strip = new QVBoxLayout(m_uploadStrip);
    strip->setContentsMargins(16, 4, 16, 2);
    strip->setSpacing(3);
    m_uploadText =
        velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", m_uploadStrip);
    m_uploadText->setObjectName(u"uploadProgressText"_s);
    m_uploadText->setTextFormat(Qt::PlainText);
    strip->addWidget(m_uploadText);
    m_uploadBar = new velmora::LinearProgress(m_uploadStrip);
    m_uploadBar->setObjectName(u"uploadProgress"_s);
    // A range of 0 to 0 makes the bar show movement without a position, which suits the time
    // before the number of people is known.
    m_uploadBar->setRange(0, 0);
    m_uploadBar->setFixedHeight(3);
    strip->addWidget(m_uploadBar);
    m_uploadStrip->hide();
    bodyLayout->addWidget(m_uploadStrip);
    m_view = new StateView(body);
    bodyLayout->addWidget(m_view);
    // Must come before the refresh() that ends the constructor, since that reads m_content and,
    // once there are rows, the widgets created in here.
    m_content = buildContent();
    // The same content widget is shown again after a loading, error or empty face has taken its
    // place. The members pointing into it, such as m_list and m_search, would dangle if the view
    // deleted it on a change of face.
    StateView::keepAlive(m_content);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // Both branches give the bar and the body an owner and a place in the layout. Without `auth`
    // there is no scaffold to navigate with, so the bar gets a back button and the body takes the
    // stretch, leaving the bar at its own height.
    if (auth) {
        m_scaffold = new AppScaffold(AppDestination::masterContacts, *auth, bar, body, nullptr, this);
        layout->addWidget(m_scaffold);
    } else {
        QToolButton* back = makeBackButton(this);
        bar->setLeading(back);
        bar->setParent(this);
        body->setParent(this);
        layout->addWidget(bar);
        layout->addWidget(body, 1);
    }

    connect(m_controller, &MasterContactsController::message, this,
            [this](const QString& text) { velmora::showSnack(this, text); });
    // At once: the model must never hold rows of groups the controller no longer has.
    connect(m_controller, &MasterContactsController::changed, this, &MasterContactsScreen::refresh);
    // Some colours are worked out in refresh() and not by the style, such as the selection icon
    // and the selection bar's background, so a change of theme has to run it again.
    connect(&velmora::VelmoraThemeService::instance(), &velmora::VelmoraThemeService::modeChanged, this,
            [this] { refresh(); });
    // The controller begins in its loading state with no listing, so this first call puts up the
    // loading face and returns before it touches the chips or the rows.
    refresh();
}

MasterContactsScreen::~MasterContactsScreen() = default;

// Puts a button and its spinner side by side in one holder, with the spinner hidden; refresh()
// later shows one or the other. The pointers are handed back through the two reference parameters,
// and the holder is returned without a parent for the bar to adopt.
QWidget* MasterContactsScreen::buildTopBarButton(QToolButton*& button, velmora::BusyIndicator*& spinner,
                                                 const QString& icon, const QString& tip, const QString& name,
                                                 int iconSize) {
    auto* holder = new QWidget;
    auto* row = new QHBoxLayout(holder);
    row->setContentsMargins(0, 0, 0, 0);
    button = velmora::makeIconButton(icon, tip, iconSize);
    button->setObjectName(name);
    spinner = new velmora::BusyIndicator(holder, 18);
    spinner->hide();
    row->addWidget(button);
    row->addWidget(spinner);
    return holder;
}

// Qt sends a show event whenever the widget is shown again, for instance after returning to it, so
// m_started keeps the controller from being started twice.
void MasterContactsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    // A zero timer fires once control is back in the event loop, so showing the window does not
    // wait for the first load. With `this` as its context the call is dropped if the screen is
    // destroyed first.
    QTimer::singleShot(0, this, [this] { m_controller->start(); });
}

QWidget* MasterContactsScreen::buildContent() {
    // Owned by the screen until the view first shows it: a screen closed before its first load
    // ends takes it along.
    auto* content = new QWidget(this);
    content->setObjectName(u"masterContactsContent"_s);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(8, 4, 8, 0);
    column->setSpacing(6);

    // The panel, the model and the delegate are given the same controller as the screen, so they
    // read one shared state and need no copies kept in step.
    m_panel = new AutoMapPanel(m_controller, content);
    column->addWidget(m_panel);

    auto* chipScroll = new QScrollArea(content);
    chipScroll->setFrameShape(QFrame::NoFrame);
    chipScroll->setWidgetResizable(true);
    chipScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    velmora::scrollSidewaysWithWheel(chipScroll);
    chipScroll->setFixedHeight(44);
    auto* chipRow = new QWidget;
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(0, 0, 0, 0);
    // The order here is the order on screen. Statuses are stored as their enum value and the other
    // three as the marker constants, so one int is enough to tell on a click what was chosen.
    const QList<std::pair<int, QString>> defs{{kAllChip, u"All"_s},
                                              {int(PersonImportStatus::staged), u"Staged"_s},
                                              {kReviewChip, u"To review"_s},
                                              {kLinkedChip, u"Auto-linked"_s},
                                              {int(PersonImportStatus::processed), u"Processed"_s},
                                              {int(PersonImportStatus::excluded), u"Do not process"_s},
                                              {int(PersonImportStatus::notfound), u"Company not found"_s},
                                              {int(PersonImportStatus::suppressed), u"Do not email"_s},
                                              {int(PersonImportStatus::skipped), u"Skipped"_s},
                                              {int(PersonImportStatus::failed), u"Failed"_s}};
    for (const auto& [value, label] : defs) {
        const QString icon = value == kReviewChip   ? u"rule"_s
                             : value == kLinkedChip ? u"auto_awesome"_s
                                                    : QString();
        auto* chip = new velmora::Chip(label, icon, true);
        chip->setObjectName(u"chip_"_s + label);
        // The bare label is kept as a property because refreshChips() overwrites the chip's text
        // with label and count; appending to the current text would add another count on each
        // refresh.
        chip->setProperty("label", label);
        chips->addWidget(chip);
        m_chips.append({chip, value});
        // The markers are tested before the value is turned into a PersonImportStatus, because 100
        // and 101 are not statuses. The value -1 becomes "no status", and anything else is cast
        // back to the enum it was made from.
        connect(chip, &QPushButton::clicked, this, [this, value] {
            if (value == kReviewChip)
                m_controller->chooseAutoMap(PremapFilter::toReview);
            else if (value == kLinkedChip)
                m_controller->chooseAutoMap(PremapFilter::autoLinked);
            else
                m_controller->chooseStatus(
                    value == kAllChip ? std::nullopt
                                      : std::optional<PersonImportStatus>(PersonImportStatus(value)));
        });
    }
    chips->addStretch();
    chipScroll->setWidget(chipRow);
    column->addWidget(chipScroll);

    m_search = new QLineEdit(content);
    m_search->setObjectName(u"searchField"_s);
    m_search->setPlaceholderText(u"Filter by organisation, name or email"_s);
    m_search->addAction(velmora::icon(u"search"_s), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    // Each keystroke goes to the controller. refresh() also writes to this field and blocks its
    // signals while doing so, otherwise the write would come back here as if typed.
    connect(m_search, &QLineEdit::textChanged, m_controller, &MasterContactsController::setSearch);
    column->addWidget(m_search);

    m_selectionBar = new QWidget(content);
    m_selectionBar->setObjectName(u"selectionBar"_s);
    m_selectionBar->setAutoFillBackground(true);
    auto* sel = new QHBoxLayout(m_selectionBar);
    sel->setContentsMargins(12, 4, 8, 4);
    m_selectedCount = velmora::makeLabel({}, velmora::TextStyle::labelLarge);
    m_selectedCount->setObjectName(u"selectedCount"_s);
    auto* shown = velmora::makeButton(u"Select shown"_s, velmora::ButtonKind::text);
    shown->setObjectName(u"selectShown"_s);
    m_more = velmora::makeIconButton(u"more_vert"_s, u"More actions"_s);
    m_more->setObjectName(u"moreActions"_s);
    m_process = velmora::makeButton(u"Process"_s, velmora::ButtonKind::filled, u"play_arrow"_s);
    m_process->setObjectName(u"processButton"_s);
    sel->addWidget(m_selectedCount, 1);
    sel->addWidget(shown);
    sel->addWidget(m_more);
    sel->addWidget(m_process);
    column->addWidget(m_selectionBar);
    connect(shown, &QPushButton::clicked, m_controller, &MasterContactsController::selectShown);
    // Owned by the button it opens from, so it lives as long as the content does and is built only
    // once.
    auto* menu = new QMenu(m_more);
    menu->setObjectName(u"moreMenu"_s);
    connect(menu->addAction(u"Mark “do not process”"_s), &QAction::triggered, this, [this] {
        spawn(m_controller->setSelectedStatus(PersonImportStatus::excluded), kMasterContactsScreenSource);
    });
    connect(menu->addAction(u"Restore to staged"_s), &QAction::triggered, this, [this] {
        spawn(m_controller->setSelectedStatus(PersonImportStatus::staged), kMasterContactsScreenSource);
    });
    menu->addSeparator();
    connect(menu->addAction(u"Never email (suppress)…"_s), &QAction::triggered, this,
            [this] { spawn(m_controller->suppressSelected(), kMasterContactsScreenSource); });
    menu->addSeparator();
    connect(menu->addAction(u"Delete from staging"_s), &QAction::triggered, this,
            [this] { spawn(m_controller->deleteSelected(), kMasterContactsScreenSource); });
    // The point (0, height) is the button's lower left corner, so the menu opens just beneath it.
    // popup() returns at once, where exec() would run an event loop of its own inside the click.
    connect(m_more, &QToolButton::clicked, this,
            [this, menu] { menu->popup(m_more->mapToGlobal(QPoint(0, m_more->height()))); });
    connect(m_process, &QPushButton::clicked, this,
            [this] { spawn(processSelected(), kMasterContactsScreenSource); });

    auto* listRow = new QHBoxLayout;
    listRow->setSpacing(0);
    m_list = new QListView(content);
    m_list->setObjectName(u"stagedList"_s);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    // Rows differ in height, so scrolling by whole rows would jump unevenly; by pixel it stays
    // smooth.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    // Ticks come from the controller's own selection, kept by person id, so the view's selection
    // by row is switched off. Ids stay valid when a filter rearranges the rows.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->setUniformItemSizes(false);
    // Rows are laid out 200 at a time with events handled in between, so that a long listing does
    // not hold the window while it is measured.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_model = new StagedPeopleModel(m_controller, this);
    m_delegate = new StagedPersonDelegate(m_controller, this);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    // The action travels as an int and is cast back to the delegate's enum in onRowAction().
    connect(m_delegate, &StagedPersonDelegate::activated, this,
            [this](int row, StagedPersonDelegate::Action a) { onRowAction(row, int(a)); });
    // A child of the list's viewport and in no layout, so it lies over the area where rows would
    // be; refresh() gives it its position and text.
    m_emptyLine =
        velmora::makeLabel({}, velmora::TextStyle::bodyMedium, "onSurfaceVariant", m_list->viewport());
    m_emptyLine->setObjectName(u"emptyListLine"_s);
    m_emptyLine->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_rail = new LetterRail(content);
    connect(m_rail, &LetterRail::chosen, this, &MasterContactsScreen::chooseLetter);
    listRow->addWidget(m_list, 1);
    listRow->addWidget(m_rail);
    column->addLayout(listRow, 1);
    return content;
}

// Makes a new widget on each call and gives it to the view. During an upload the label and action
// stay unset, so a second upload is not offered while the first one runs.
QWidget* MasterContactsScreen::buildEmpty() {
    std::optional<QString> label;
    std::function<void()> action;
    if (!m_controller->isUploading()) {
        label = u"Upload spreadsheet"_s;
        action = [this] { spawn(m_controller->upload(), kMasterContactsScreenSource); };
    }
    auto* empty = new EmptyState(
        u"groups"_s, u"No contacts staged yet"_s,
        u"Upload a people spreadsheet (Organisation, Name, Position, phone and email columns). Rows are deduped by email; you then select a batch and process them into the app."_s,
        {}, label, action);
    empty->setObjectName(u"stagedEmpty"_s);
    return empty;
}

void MasterContactsScreen::chooseLetter(const std::optional<QString>& letter) {
    m_controller->chooseLetter(letter);
}

// The progress text decides whether the strip is there at all: no text, no strip. It is called
// before refresh() may return early, so it works while the list is still empty.
void MasterContactsScreen::refreshUpload() {
    const std::optional<QString>& text = m_controller->uploadProgress();
    m_uploadStrip->setVisible(text.has_value());
    if (!text) return;
    m_uploadText->setText(*text);
    m_uploadBar->setAccessibleName(*text);
    m_uploadBar->setToolTip(*text);
    // A moving line while the file is read and the first people go; then how far it has come.
    const std::optional<std::pair<qint64, qint64>>& counts = m_controller->uploadCounts();
    // The total is checked first because it is the divisor. The count is scaled to thousandths
    // since the bar works in int and the counts are 64-bit: 2,500 of 10,000 people gives 2,500 *
    // 1000 / 10,000 = 250. Multiplying before dividing matters, as 2,500 / 10,000 in whole numbers
    // would be 0.
    if (counts && counts->second > 0) {
        m_uploadBar->setRange(0, 1000);
        m_uploadBar->setValue(int(counts->first * 1000 / counts->second));
    } else {
        m_uploadBar->setRange(0, 0);
    }
}

// Brings the widgets into line with the controller's present state, whatever changed, so callers
// need not say what did. The order counts: the top bar and upload strip first, as they apply to
// every face, then the choice of face, and the content's own widgets only if the content is what
// is showing.
void MasterContactsScreen::refresh() {
    MasterContactsController* c = m_controller;
    const bool uploading = c->isUploading();
    // Spinning and enabled are separate because a button can be unavailable without being busy
    // itself: during an upload, auto-map and quick import stay visible but disabled, with no
    // spinner of their own.
    auto busy = [](QToolButton* b, velmora::BusyIndicator* s, bool spinning, bool enabled) {
        b->setVisible(!spinning);
        s->setVisible(spinning);
        b->setEnabled(enabled);
    };
    busy(m_upload, m_uploadSpin, uploading, !uploading);
    busy(m_sync, m_syncSpin, c->isSyncing(), !c->isSyncing());
    busy(m_premap, m_premapSpin, c->premapBusy(), !c->premapBusy() && !uploading);
    busy(m_quick, m_quickSpin, c->quickImportBusy(), !c->quickImportBusy() && !uploading);
    // Its work happens on a screen of its own, so there is no busy state to show here and the
    // spinner stays hidden.
    busy(m_quickAll, m_quickAllSpin, false, !uploading);
    // It sits on the top bar: the bar's own foreground, which stays readable on the navy and black
    // bars of the classic and high-contrast themes.
    m_select->setIcon(
        velmora::icon(c->selectionMode() ? u"close"_s : u"checklist"_s, velmora::ColorRole::onAppBar));
    m_select->setToolTip(c->selectionMode() ? u"Cancel selection"_s : u"Select to process"_s);

    refreshUpload();

    // The view: loading, error, the list or the empty face. A reload keeps the list on show (with
    // its filter and scroll) and swaps the new rows in when they are grouped; only a load with no
    // list shown yet shows the loading face.
    // A reload that fails keeps the list too, the note above it saying why.
    const bool hasRows = c->hasRows();
    // Having rows is not enough: when the first load has just ended there are rows but the loading
    // face is still up. Looking at the widget actually shown tells a reload over a visible list
    // from that first appearance.
    const bool listShown = hasRows && m_view->currentWidget() == m_content;
    const bool reloading = c->isLoading() && listShown;
    const bool failedReload = !c->isLoading() && c->error() && listShown;
    const auto retry = [this] { spawn(m_controller->load(), kMasterContactsScreenSource); };
    busy(m_reload, m_reloadSpin, reloading, !reloading);
    // Loading is tested before the error, so a retry after a failure shows as loading and not as
    // the old error. Example: with no list on show, a failed load leads to showError(); pressing
    // retry makes isLoading() true and the first branch wins. The empty face comes after both,
    // because no rows means "nothing staged" only when a load has ended without an error.
    if (c->isLoading() && !reloading) {
        m_view->showLoading();
    } else if (reloading) {
        m_view->showReloading();
    } else if (failedReload) {
        m_view->showReloadFailed(c->error(), retry);
    } else if (c->error()) {
        m_view->showError(c->error(), retry);
    } else if (!hasRows) {
        m_view->showEmpty(buildEmpty());
    } else {
        m_view->showContent(m_content);
    }
    // Past this point a listing with rows is certain, which refreshChips() relies on when it
    // dereferences listing(). A failed reload still gets through as long as the view's face is the
    // content.
    if (!hasRows || (c->isLoading() && !reloading) || (c->error() && m_view->face() != StateFace::content))
        return;

    m_panel->refresh();
    refreshChips();
    // The field is written only when the filter was changed by something other than typing in it.
    // Writing it regardless would send the cursor to the end of the text on each refresh, and
    // without the blocker the write would reach setSearch() and start another round of filtering.
    if (m_search->text() != c->filter().search) {
        const QSignalBlocker block(m_search);
        m_search->setText(c->filter().search);
    }
    refreshSelectionBar();
    // The rows are made again only when the groups were; a change of selection, progress or the
    // auto-map panel just repaints them.
    if (m_shownGroups != c->groupsVersion()) {
        m_shownGroups = c->groupsVersion();
        // Renewing the model's rows can send the list back to the top, so the position is read
        // before and put back after. If the new list is shorter, the scroll bar limits the value
        // to its own range.
        const int scroll = m_list->verticalScrollBar()->value();
        m_model->refresh();
        m_list->verticalScrollBar()->setValue(scroll);
    } else if (m_shownSelecting != c->selectionMode()) {
        // A person's card loses or regains its suggestion line with the mode: measure the rows again.
        m_list->doItemsLayout();
    } else {
        m_list->viewport()->update();
    }
    // Recorded only after the comparison above, whichever branch ran, so that the next refresh
    // sees a difference only if the mode has changed again.
    m_shownSelecting = c->selectionMode();
    const bool none = c->groups().isEmpty();
    m_emptyLine->setVisible(none);
    if (none) {
        m_emptyLine->setText(c->emptyListText());
        // Placed by hand, 80 pixels below the top and as wide as the viewport, so the centred text
        // sits in the middle of the list.
        m_emptyLine->setGeometry(0, 80, m_list->viewport()->width(), 24);
    }
    m_rail->setState(c->enabledLetters(), c->letter());
}

// Sets count, visibility and checked state of the chips from the listing and the filter. It needs
// a loaded listing; refresh() returns earlier when there is none.
void MasterContactsScreen::refreshChips() {
    const MasterContactsController* c = m_controller;
    const PersonImportCounts counts = c->listing()->counts;
    for (const auto& [chip, value] : m_chips) {
        qint64 count = 0;
        bool visible = true;
        bool chosen = false;
        if (value == kAllChip) {
            count = counts.sum();
            chosen = !c->filter().status;
        } else if (value == kReviewChip) {
            count = c->suggestedCount();
            visible = count > 0;
            chosen = c->filter().premap == PremapFilter::toReview;
        } else if (value == kLinkedChip) {
            count = c->autoLinkedCount();
            visible = count > 0;
            chosen = c->filter().premap == PremapFilter::autoLinked;
        } else {
            const auto status = PersonImportStatus(value);
            count = counts.of(status);
            // Staged and processed stay in the row even at zero, while the other statuses appear
            // only when somebody has them: with no failed and no staged people, "Failed" is hidden
            // but "Staged" remains with a count of 0.
            const bool always =
                status == PersonImportStatus::staged || status == PersonImportStatus::processed;
            visible = always || count > 0;
            // Comparing an empty optional with a status gives false, so no status chip is checked
            // while no status filter is set.
            chosen = c->filter().status == status;
        }
        chip->setText(chip->property("label").toString() + u" ("_s + formatCount(double(count)) + u")"_s);
        chip->setVisible(visible);
        chip->setChecked(chosen);
    }
}

// Shown only in selection mode. With nothing selected the menu and the process button are
// disabled, in keeping with processSelected(), which does nothing for an empty selection.
void MasterContactsScreen::refreshSelectionBar() {
    const bool on = m_controller->selectionMode();
    m_selectionBar->setVisible(on);
    if (!on) return;
    // The bar fills its background from the palette's Window colour. It is looked up on each
    // refresh and not once at the start, so that it follows a change of theme.
    QPalette pal = m_selectionBar->palette();
    pal.setColor(QPalette::Window, velmora::VelmoraThemes::color(velmora::ColorRole::secondaryContainer));
    m_selectionBar->setPalette(pal);
    const qsizetype n = m_controller->selectedIds().size();
    m_selectedCount->setText(formatCount(double(n)) + u" selected"_s);
    m_more->setEnabled(n > 0);
    m_process->setEnabled(n > 0);
}

// Handles a click the delegate reports, for a group's header row or for a person's row. The row
// number is checked against the model first, since the code below uses it to index the
// controller's groups and rows.
void MasterContactsScreen::onRowAction(int row, int action) {
    if (!m_controller->listing() || row < 0 || row >= m_model->rowCount()) return;
    using A = StagedPersonDelegate::Action;
    const auto a = A(action);
    if (m_model->kindAt(row) == StagedPeopleModel::Kind::header) {
        // A copy, so that the group stays intact if the selection call below makes the controller
        // announce a change and the screen refresh in the middle of this method.
        const staged::Group g = m_controller->groups()[m_model->groupAt(row)];
        if (a == A::tickGroup) {
            int selected = 0;
            for (int i : g.rows)
                selected += m_controller->isSelected(m_controller->listing()->rows[i].id) ? 1 : 0;
            // The tick selects the whole group unless it is fully selected already. In a group of
            // three with two selected, 2 != 3 gives true and the third joins them; with three
            // selected the result is false and the group is cleared.
            m_controller->setGroupSelected(g, selected != g.rows.size());
        } else if (g.rows.size() > 1) {
            // Anything but the tick opens or closes the group, and only when it holds more than
            // one person. The group is named by its key, not by its row, because row numbers shift
            // when groups open.
            m_model->toggleOpen(g.key);
        }
        return;
    }
    // Copied out of the listing, since the actions below can change or replace the rows while
    // their coroutines are still running.
    const StagedPerson p = m_controller->listing()->rows[m_model->personAt(row)];
    switch (a) {
        case A::tickPerson:
            m_controller->setSelected(p.id, !m_controller->isSelected(p.id));
            break;
        case A::openPerson:
            // A contact is opened by its e-mail key and not by the staging row's id, which is used
            // for selection here.
            openContact(this, p.emailKey);
            break;
        case A::accept:
            spawn(m_controller->acceptSuggestion(p), kMasterContactsScreenSource);
            break;
        case A::reject:
            spawn(m_controller->rejectSuggestion(p), kMasterContactsScreenSource);
            break;
        case A::undo:
            spawn(m_controller->undoAutoLink(p), kMasterContactsScreenSource);
            break;
        case A::restore:
            spawn(m_controller->restoreOne(p), kMasterContactsScreenSource);
            break;
        case A::copyName:
            QApplication::clipboard()->setText(p.displayName());
            velmora::showSnack(this, u"Copied name"_s);
            break;
        case A::copyEmail:
            QApplication::clipboard()->setText(p.email());
            velmora::showSnack(this, u"Copied email"_s);
            break;
        default:
            break;
    }
}

// Opens the batch wizard for the selected people and reports back to the controller only if it
// ended with true, so a cancelled wizard leaves the selection alone.
QCoro::Task<void> MasterContactsScreen::processSelected() {
    // Taken as a copy before the first suspension: the wizard works on the people chosen when it
    // was opened, even if the selection changes meanwhile.
    const QList<qint64> ids = m_controller->selectedIds();
    QPointer<PersonImportRepository> repo = m_controller->repository();
    QPointer<ContactListsRepository> lists = m_controller->lists();
    if (ids.isEmpty() || !repo || !lists) co_return;
    // The screen can be closed while the wizard is awaited. The guard has to be made before the
    // suspension, as `this` can no longer be relied on afterwards.
    QPointer<MasterContactsScreen> self(this);
    bool done = false;
    if (batchOpener())
        done = co_await batchOpener()(this, ids);
    else
        done = co_await openProcessBatch(this, *repo, *lists, ids);
    // `self` is tested first because m_controller is a member: reading it on a destroyed screen
    // would be invalid.
    if (self && done) m_controller->batchProcessed();
}

// Unlike processSelected() it takes no ids, so it works without selection mode and needs only the
// import repository.
QCoro::Task<void> MasterContactsScreen::openQuickAll() {
    QPointer<MasterContactsScreen> self(this);
    QPointer<PersonImportRepository> repo = m_controller->repository();
    if (!repo) co_return;
    bool imported = false;
    if (quickAllOpener())
        imported = co_await quickAllOpener()(this);
    else
        imported = co_await openQuickImportAll(this, *repo);
    // After an import the listing is read again with the filters reset, so the view starts from
    // the whole list. The guard is checked before m_controller is touched, as the screen may have
    // closed during the wait; without an import nothing is reloaded.
    if (self && imported) co_await m_controller->load(true);
}

}  // namespace kelvanto

#include "moc_master_contacts_screen.cpp"
