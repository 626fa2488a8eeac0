/*
 * Runs the suggestions board: it fetches the list and counts, draws them as chips and cards, and
 * carries out adding and moving. User actions spawn coroutines, which check a QPointer to the
 * screen after waiting and before they touch its members, since the screen may have closed
 * meanwhile. The coroutines store results in members, and render() redraws the page from those. A
 * generation number lets the newest load win, and a kept draft with its "maybe sent" flag links
 * add(), load() and rereadQuietly(), so a send without an answer is looked for before it is
 * repeated.
 */
#include "features/suggestions/suggestions_screen.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/suggestions/data/suggestions_repository.h"
#include "features/suggestions/suggestion_card.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/sideways_wheel.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QCoro/QCoroSignal>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace kelvanto {

using namespace velmora;

namespace {

const QString kSource = QStringLiteral("Suggestions");

// Makes empty and absent text the same thing, both for sending and for comparing. It does not
// trim, so callers do that first.
std::optional<QString> noneWhenEmpty(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

// Whether `list` holds the suggestion `draft` sends (its title, detail and area as sent).
bool listsDraft(const QList<Suggestion>& list, const SuggestionDraft& draft) {
    // Prepared the way add() prepares a draft for sending, because the stored suggestion holds the
    // trimmed text. A detail of "  " becomes no value and matches a suggestion whose detail is
    // absent or empty.
    const QString title = draft.title.trimmed();
    const std::optional<QString> detail = noneWhenEmpty(draft.detail.trimmed());
    const std::optional<QString> area = noneWhenEmpty(draft.area.trimmed());
    for (const Suggestion& s : list) {
        // Title, detail and area must all be equal: the same title under another area is a
        // different suggestion.
        if (s.title == title && noneWhenEmpty(s.detail.value_or(QString())) == detail &&
            noneWhenEmpty(s.area.value_or(QString())) == area)
            return true;
    }
    return false;
}

// Reads every suggestion afresh and looks for `draft` among them.
QCoro::Task<bool> draftListed(ApiClient* api, SuggestionDraft draft) {
    SuggestionsRepository repo(*api);
    // Left empty to ask for every state, so the search does not depend on the chip selected on the
    // board. `draft` is a by-value parameter and so lives in the coroutine's frame while the list
    // is awaited.
    const std::optional<SuggestionStatus> any;
    const QList<Suggestion> list = co_await repo.list(any);
    co_return listsDraft(list, draft);
}

const QString kArrived = QStringLiteral("Your suggestion did arrive: it is on the list.");

// The arguments are taken by value because a coroutine keeps its parameters across a wait, whereas
// a reference could outlive what it refers to.
QCoro::Task<void> sendSuggestion(WriteTicket ticket, QPointer<ApiClient> api, QString title,
                                 std::optional<QString> detail, std::optional<QString> area) {
    // Thrown, not returned: a plain co_return would look to the caller like a suggestion that was
    // sent.
    if (!api) throw ApiException(0, QStringLiteral("The program is closing."));
    SuggestionsRepository repo(*api);
    (void)co_await repo.create(ticket, title, detail, area);
}

// The counterpart of sendSuggestion() for a change of state, with the same handling of parameters
// and of a vanished client. A missing note, release or link is passed on as no value.
QCoro::Task<void> sendStatus(WriteTicket ticket, QPointer<ApiClient> api, qint64 suggestionId,
                             SuggestionStatus target, std::optional<QString> note,
                             std::optional<QString> release, std::optional<QString> link) {
    if (!api) throw ApiException(0, QStringLiteral("The program is closing."));
    SuggestionsRepository repo(*api);
    (void)co_await repo.setStatus(ticket, suggestionId, target, note, release, link);
}

}  // namespace

// Fixed text that spells out rules kept elsewhere, such as the reason move() demands for a
// rejection and the counts on the chips, so a change to those has to be repeated here.
HelpContent SuggestionsScreen::helpContent() {
    return HelpContent{
        QStringLiteral("Suggestions"),
        {{QStringLiteral("What this is"),
          QStringLiteral(
              "Anything that would make this app better. Say what you were trying to do and what got in "
              "the way — that is usually more useful than a proposed solution, because it leaves room "
              "for a better one.")},
         {QStringLiteral("What happens to it"),
          QStringLiteral(
              "Every suggestion carries its state, so you can see what became of yours: Suggested "
              "(waiting to be looked at), Accepted (a good idea, not scheduled yet), Scheduled (lined "
              "up), Developed (built, waiting for a release), Released (out — with the release it went "
              "into), or Rejected. A rejection always carries a reason.")},
         {QStringLiteral("Who can change one"),
          QStringLiteral(
              "Anyone can raise a suggestion and read the whole list. Moving one along is limited to "
              "administrators, because \"released\" is a claim about work actually happening.")},
         {QStringLiteral("Filtering"),
          QStringLiteral("The chips along the top filter by state and show how many are in each. Start with "
                         "Suggested to see what has not been looked at yet.")}}};
}

// Builds the lasting frame of the page once; later updates change the chips' and buttons' looks
// and what m_view shows. Nothing is fetched here, as the first load waits for showEvent().
SuggestionsScreen::SuggestionsScreen(ApiClient& api, std::optional<QString> area, MayMoveCheck mayMove,
                                     QWidget* parent)
    : QWidget(parent), m_api(&api), m_area(std::move(area)), m_mayMoveCheck(std::move(mayMove)) {
    setObjectName(QStringLiteral("suggestionsScreen"));
    setAttribute(Qt::WA_StyledBackground, true);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Top bar: back, title, refresh and help.
    m_topBar = new TopBar(QStringLiteral("Suggestions"), this);
    QToolButton* back = makeBackButton(this);
    m_topBar->setLeading(back);
    m_refresh = makeIconButton(QStringLiteral("refresh"), QStringLiteral("Refresh"), 22, m_topBar);
    m_refresh->setObjectName(QStringLiteral("refreshButton"));
    connect(m_refresh, &QToolButton::clicked, this, &SuggestionsScreen::reload);
    m_topBar->addAction(m_refresh);
    m_topBar->addAction(new HelpButton(helpContent(), m_topBar));
    column->addWidget(m_topBar);

    // Filter bar: "All" then one chip per state, scrolling sideways when the window is narrow.
    auto* filterScroll = new QScrollArea(this);
    filterScroll->setObjectName(QStringLiteral("suggestionFilters"));
    filterScroll->setFrameShape(QFrame::NoFrame);
    filterScroll->setWidgetResizable(true);
    filterScroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    filterScroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    velmora::scrollSidewaysWithWheel(filterScroll);
    auto* chipRow = new QWidget(filterScroll);
    chipRow->setProperty("velmoraTransparent", true);
    auto* chips = new QHBoxLayout(chipRow);
    chips->setContentsMargins(12, 8, 12, 8);
    chips->setSpacing(6);
    auto* all = new Chip(QStringLiteral("All (0)"), {}, true, chipRow);
    all->setObjectName(QStringLiteral("filterAll"));
    connect(all, &QPushButton::clicked, this, [this] { setFilter(std::nullopt); });
    // "All" takes index 0 and the states follow in the order of SuggestionStatusX::all(), so state
    // i has its chip at i + 1. renderChips() relies on this order.
    m_chips.append(all);
    chips->addWidget(all);
    for (const SuggestionStatus s : SuggestionStatusX::all()) {
        auto* chip = new Chip(SuggestionStatusX::label(s), {}, true, chipRow);
        chip->setObjectName(QStringLiteral("filter_") + SuggestionStatusX::wire(s));
        chip->setIconSize(QSize(16, 16));
        connect(chip, &QPushButton::clicked, this, [this, s] { setFilter(s); });
        m_chips.append(chip);
        chips->addWidget(chip);
    }
    chips->addStretch(1);
    filterScroll->setWidget(chipRow);
    // Pinned to the chip row's height plus 10, so the scroll area does not claim a share of the
    // page's free height.
    filterScroll->setFixedHeight(chipRow->sizeHint().height() + 10);
    column->addWidget(filterScroll);
    column->addWidget(makeDivider(this));

    m_view = new StateView(this);
    column->addWidget(m_view, 1);

    // The floating "Suggest" button, bottom right above the list.
    m_fab = makeButton(QStringLiteral("Suggest"), ButtonKind::filled, QStringLiteral("add"), this);
    m_fab->setObjectName(QStringLiteral("suggestFab"));
    m_fab->setStyleSheet(QStringLiteral("QPushButton { border-radius: 16px; padding: 12px 20px; }"));
    auto* shadow = new QGraphicsDropShadowEffect(m_fab);
    shadow->setBlurRadius(12);
    shadow->setOffset(0, 3);
    shadow->setColor(QColor(0, 0, 0, 90));
    m_fab->setGraphicsEffect(shadow);
    connect(m_fab, &QPushButton::clicked, this, &SuggestionsScreen::openAddDialog);

    // Card colours are worked out from the theme, so a theme switch rebuilds them.
    connect(&VelmoraThemeService::instance(), &VelmoraThemeService::modeChanged, this, [this] { render(); });

    // Comes last because render() uses the refresh button, the chips and the view, which must
    // exist by then.
    render();
}

void SuggestionsScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    placeFab();
    // A widget can be shown many times, for instance after being hidden; the flag ties the
    // automatic load to the first time.
    if (m_started) return;
    m_started = true;
    // The first load starts once the page has been drawn.
    QTimer::singleShot(0, this, &SuggestionsScreen::reload);
}

void SuggestionsScreen::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    placeFab();
}

// Places the button 16 from the right and bottom edges at its hinted size; on an 800x600 page a
// button of 120x44 goes to (664, 540). It has to run again whenever the page's size or the
// button's text changes. raise() keeps the button above its sibling widgets.
void SuggestionsScreen::placeFab() {
    const QSize s = m_fab->sizeHint();
    m_fab->setGeometry(width() - s.width() - 16, height() - s.height() - 16, s.width(), s.height());
    m_fab->raise();
}

// Starts a load without waiting for it. Calling it during another load is allowed, and the newer
// one takes over.
void SuggestionsScreen::reload() {
    spawn(load(), kSource);
}

// The list is fetched for a filter, not narrowed on the page, so a change needs a reload.
// Redrawing the chips also puts the checked marks back in line with m_filter when the current chip
// is clicked again.
void SuggestionsScreen::setFilter(std::optional<SuggestionStatus> filter) {
    m_filter = filter;
    renderChips();
    reload();
}

void SuggestionsScreen::openAddDialog() {
    spawn(add(), kSource);
}

// move() takes its suggestion by value, so the coroutine keeps a copy even if a reload removes the
// card that asked.
void SuggestionsScreen::openMoveDialog(const Suggestion& suggestion, SuggestionStatus target) {
    spawn(move(suggestion, target), kSource);
}

// Fetches the list, then the counts, then the right to move, and stores them together once all are
// known, so a new list is not shown with old counts. A load that has been overtaken stops at its
// next check, without rendering or emitting loadFinished.
QCoro::Task<void> SuggestionsScreen::load() {
    QPointer<SuggestionsScreen> self(this);
    // A newer load (another filter, a second Refresh) wins over an older one still under way.
    const int generation = ++m_generation;
    m_loading = true;
    m_error = nullptr;
    render();

    ApiClient* api = m_api;
    // Copied before the first wait, since m_filter may change meanwhile and the test on `filter`
    // further down must match the list that was requested.
    const std::optional<SuggestionStatus> filter = m_filter;
    const MayMoveCheck check = m_mayMoveCheck;
    try {
        SuggestionsRepository repo(*api);
        QList<Suggestion> list = co_await repo.list(filter);
        // `self` has to be tested first: once the screen is gone there is no m_generation to
        // compare with.
        if (!self || generation != self->m_generation) co_return;
        QMap<SuggestionStatus, int> counts = co_await repo.counts();
        if (!self || generation != self->m_generation) co_return;
        bool mayMove = false;
        if (check) {
            // Has its own try block so a failing check costs just the menu; in the outer handler
            // it would replace a good list with the error face.
            try {
                mayMove = co_await check();
            } catch (...) {
                mayMove = false;  // no answer: no menu
            }
        }
        if (!self || generation != self->m_generation) co_return;
        // A filtered list may lack the draft merely because of its state, so the search is made in
        // an unfiltered one.
        if (!filter && forgetDraftIfListed(list)) showSnack(this, kArrived);
        m_suggestions = std::move(list);
        m_counts = std::move(counts);
        m_mayMove = mayMove;
        m_loading = false;
    } catch (...) {
        // A late failure is checked too, otherwise an overtaken load could put its error over a
        // newer result.
        if (!self || generation != self->m_generation) co_return;
        // The previous suggestions stay, hidden behind the error face; their counts are no longer
        // known, so the chips show none rather than stale ones.
        m_error = std::current_exception();
        m_counts.clear();
        m_loading = false;
    }
    // Reached after success and failure alike, so both end with m_loading false and one
    // loadFinished.
    render();
    emit loadFinished();
}

// Drops the kept draft if it may have been sent and the list holds it. A draft that was refused or
// lacked a title stays, even when an equal suggestion exists, because the user has not sent that
// one. True means it was dropped, and the callers then tell the user.
bool SuggestionsScreen::forgetDraftIfListed(const QList<Suggestion>& list) {
    if (!m_draft || !m_draftMaybeSent || !listsDraft(list, *m_draft)) return false;
    m_draft.reset();
    m_draftMaybeSent = false;
    return true;
}

// A disabled button keeps a second add() from being started by a click during a send. The two
// texts differ in width, so the button is placed again.
void SuggestionsScreen::showSending(bool sending) {
    m_fab->setEnabled(!sending);
    m_fab->setText(sending ? QStringLiteral("Sending…") : QStringLiteral("Suggest"));
    placeFab();
}

// Goes through three stages: settle an earlier send that got no answer, ask for the text, then
// write it. m_draft outlives the call and fills the next dialog, while m_draftMaybeSent says
// whether the draft must be looked for before that dialog opens.
QCoro::Task<void> SuggestionsScreen::add() {
    QPointer<SuggestionsScreen> self(this);
    if (m_draft && m_draftMaybeSent) {
        // A send that went unanswered may have arrived: it is looked for before it is offered again.
        showSending(true);
        ApiClient* lookApi = m_api;
        // A copy, because a load finishing during the search may find the draft as well and reset
        // m_draft.
        const SuggestionDraft sent = *m_draft;
        std::function<QCoro::Task<bool>()> find = [lookApi, sent] { return draftListed(lookApi, sent); };
        // Arrived: the draft is dropped and the list reloaded. Unknown: the draft and its flag
        // both stay, so the next click looks again. Otherwise the code goes on to the dialog with
        // the draft filled in.
        const ArrivalCheck arrival = co_await lookWhetherArrived(std::move(find));
        if (!self) co_return;
        showSending(false);
        if (arrival == ArrivalCheck::arrived) {
            m_draft.reset();
            m_draftMaybeSent = false;
            showSnack(this, kArrived);
            emit actionFinished();
            reload();
            co_return;
        }
        if (arrival == ArrivalCheck::unknown) {
            showSnack(this, QStringLiteral("Still no answer from the server, so whether your suggestion arrived is "
                                           "not known. What you typed is kept."));
            emit actionFinished();
            co_return;
        }
        m_draftMaybeSent = false;  // not there: it is offered to send again
    }
    // A kept draft takes precedence over the preset area, so an area the user cleared or changed
    // before a refused send is not filled in again.
    const SuggestionDraft start = m_draft.value_or(SuggestionDraft{{}, {}, m_area.value_or(QString())});
    // The dialog is a child of this screen and can be destroyed while its result is awaited, hence
    // the QPointer and the check after the wait.
    QPointer<AddSuggestionDialog> dialog = new AddSuggestionDialog(start, this);
    dialog->open();
    const int result = co_await velmora::dialogResult(dialog.data());
    if (!self) co_return;
    if (!dialog) co_return;
    const SuggestionDraft draft = dialog->draft();
    dialog->deleteLater();
    // Cancelling leaves m_draft untouched: text kept from an earlier attempt comes back next time,
    // without the edits made in this dialog.
    if (result != QDialog::Accepted) {
        emit actionFinished();
        co_return;
    }

    const QString title = draft.title.trimmed();
    // Tested after trimming, so a title of spaces is refused as well. The untrimmed draft is what
    // gets kept.
    if (title.isEmpty()) {
        // Nothing is sent; what was typed waits for the next "Suggest".
        m_draft = draft;
        showSnack(this, QStringLiteral("A suggestion needs a title."));
        emit actionFinished();
        co_return;
    }
    const QPointer<ApiClient> api = m_api;
    const std::optional<QString> detail = noneWhenEmpty(draft.detail.trimmed());
    const std::optional<QString> area = noneWhenEmpty(draft.area.trimmed());
    WriteSteps steps;
    // Kept as possibly sent from the moment it goes: unanswered, the server may have it, and a
    // second send would make two, so the next "Suggest" looks for it first.
    steps.show = [this, draft] {
        showSending(true);
        m_draft = draft;
        m_draftMaybeSent = true;
    };
    // Captures values and a guarded client but not the screen, so the request itself does not
    // depend on the page still being open.
    steps.send = [api, title, detail, area](WriteTicket ticket) {
        return sendSuggestion(ticket, api, title, detail, area);
    };
    // Refused: what was typed waits for the next "Suggest", and goes again without a look.
    steps.takeBack = [this] {
        showSending(false);
        m_draftMaybeSent = false;
    };
    // Reading the list again can settle the matter at once: if no filter is set and the suggestion
    // is there, rereadQuietly() drops the draft.
    steps.reread = [this] { return rereadQuietly(); };
    // The draft is forgotten before the reload; otherwise load() would find it on the list and
    // announce its arrival on top of the thanks.
    steps.onDone = [this] {
        m_draft.reset();
        m_draftMaybeSent = false;
        reload();
    };
    steps.words = WriteWords{QStringLiteral("Could not send that"), QStringLiteral("your suggestion"),
                             QStringLiteral("sent"), true, QStringLiteral("Thanks — added to the list.")};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (!self) co_return;
    // Gives the button back however the write ended; after takeBack this repeats it without
    // effect. The flag is not touched here, so a send still unanswered stays marked as possibly
    // sent.
    showSending(false);
    emit actionFinished();
}

// Asks for a note and release details, then sends the change. There is no `show` step: the card
// keeps its old state until fresh data has been read, so nothing has to be undone after a refusal.
QCoro::Task<void> SuggestionsScreen::move(Suggestion suggestion, SuggestionStatus target) {
    QPointer<SuggestionsScreen> self(this);
    QPointer<MoveSuggestionDialog> dialog = new MoveSuggestionDialog(suggestion, target, this);
    dialog->open();
    const int result = co_await velmora::dialogResult(dialog.data());
    if (!self) co_return;
    if (!dialog) co_return;
    // Trimmed before the test for a rejection, so a note of spaces does not count as a reason.
    const QString note = dialog->note().trimmed();
    const QString release = dialog->release().trimmed();
    const QString link = dialog->releaseLink().trimmed();
    dialog->deleteLater();
    if (result != QDialog::Accepted) {
        emit actionFinished();
        co_return;
    }
    // The dialog closes on confirmation even with an empty note, so this is where the rule is
    // enforced, before a request is made.
    if (target == SuggestionStatus::rejected && note.isEmpty()) {
        showSnack(this,
                  QStringLiteral("Say why — a rejection with no reason reads as nobody having read it."));
        emit actionFinished();
        co_return;
    }
    const QPointer<ApiClient> api = m_api;
    const qint64 id = suggestion.suggestionId;
    WriteSteps steps;
    // The backend decides who may move one; a refusal is said as any other.
    steps.send = [api, id, target, note, release, link](WriteTicket ticket) {
        // The release goes along even when its field was hidden: a suggestion scheduled for "v1.4"
        // and then rejected is sent with "v1.4". Empty texts are sent as no value.
        return sendStatus(ticket, api, id, target, noneWhenEmpty(note), noneWhenEmpty(release),
                          noneWhenEmpty(link));
    };
    steps.reread = [this] { return rereadQuietly(); };
    steps.onDone = [this] { reload(); };
    steps.words = WriteWords{QStringLiteral("Could not update that"), QStringLiteral("the change"),
                             QStringLiteral("saved"), false, QString()};
    const SayText say = sayOn(this);
    co_await runWrite(this, say, std::move(steps));
    if (self) emit actionFinished();
}

// After a write left unanswered: the suggestions and their counts as the server holds them, shown
// only when it answers (a read that fails too leaves what is shown as it is).
QCoro::Task<bool> SuggestionsScreen::rereadQuietly() {
    QPointer<SuggestionsScreen> self(this);
    const QPointer<ApiClient> api = m_api;
    // Read but not raised: this quiet read does not displace a load, and gives way itself to one
    // that starts while it is waiting.
    const int generation = m_generation;
    const std::optional<SuggestionStatus> filter = m_filter;
    if (!api) co_return false;
    // Collected in locals first, so a failure while reading the counts leaves the list and the
    // counts on the page as they were.
    QList<Suggestion> list;
    QMap<SuggestionStatus, int> counts;
    try {
        SuggestionsRepository repo(*api);
        list = co_await repo.list(filter);
        counts = co_await repo.counts();
    } catch (...) {
        co_return false;
    }
    if (!self) co_return false;
    // The result is true although this answer is not shown, because the server did respond.
    if (generation != m_generation) co_return true;  // a load since has its own say
    if (!filter && forgetDraftIfListed(list)) showSnack(this, kArrived);
    m_suggestions = std::move(list);
    m_counts = std::move(counts);
    // A fresh list is at hand, so an error left by an earlier load no longer applies. The right to
    // move is not asked again and keeps its last value.
    m_error = nullptr;
    render();
    co_return true;
}

// Brings the page in line with the members and has to be called after they change. The view gets
// the loading flag, the error and the list, with callbacks that build the list, build the empty
// page or start a reload.
void SuggestionsScreen::render() {
    m_refresh->setEnabled(!m_loading);
    renderChips();
    m_view->setState<QList<Suggestion>>(
        m_loading, m_error, std::optional<QList<Suggestion>>(m_suggestions), m_suggestions.isEmpty(),
        [this](const QList<Suggestion>& list) { return buildList(list); }, [this] { return buildEmpty(); },
        [this] { reload(); });
}

void SuggestionsScreen::renderChips() {
    // Follows the error and not an empty map: after a failed load the counts are cleared, and
    // "(0)" on a chip would claim something that is not known.
    const bool countsKnown = !m_error;
    const auto withCount = [countsKnown](const QString& label, int n) {
        return countsKnown ? label + QStringLiteral(" (") + QString::number(n) + QStringLiteral(")") : label;
    };
    // The counts are fetched without a filter, so the sum covers all states whichever chip is
    // selected: 3 suggested and 2 released give "All (5)".
    int total = 0;
    for (const int n : m_counts) total += n;
    m_chips[0]->setText(withCount(QStringLiteral("All"), total));
    m_chips[0]->setChecked(!m_filter);
    const QList<SuggestionStatus> states = SuggestionStatusX::all();
    for (int i = 0; i < states.size(); ++i) {
        const SuggestionStatus s = states[i];
        Chip* chip = m_chips[i + 1];
        // A state missing from the map counts as 0.
        chip->setText(withCount(SuggestionStatusX::label(s), m_counts.value(s, 0)));
        // Made anew on each call because the tint comes from the current theme.
        chip->setIcon(velmora::icon(SuggestionStatusX::iconName(s), suggestionStatusColor(s)));
        chip->setChecked(m_filter == s);
    }
}

// Creates a new scroll area without a parent on each call. The page and the cards hang from it, so
// deleting it deletes them too. The right to move is fixed into the cards here, so a change in
// m_mayMove shows after the next render().
QWidget* SuggestionsScreen::buildList(const QList<Suggestion>& suggestions) {
    auto* scroll = new QScrollArea();
    scroll->setObjectName(QStringLiteral("suggestionsList"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* page = new QWidget(scroll);
    page->setProperty("velmoraTransparent", true);
    auto* col = new QVBoxLayout(page);
    // Room at the bottom so the floating button never hides the last card.
    col->setContentsMargins(12, 4, 12, 80);
    col->setSpacing(8);
    for (const Suggestion& s : suggestions) {
        auto* card = new SuggestionCard(s, m_mayMove, page);
        // The lambda holds its own copy of the suggestion, as m_suggestions may be replaced while
        // the card is still on screen.
        connect(card, &SuggestionCard::moveRequested, this,
                [this, s](SuggestionStatus target) { openMoveDialog(s, target); });
        col->addWidget(card);
    }
    // Takes the spare height, so a few cards keep their natural size at the top instead of
    // spreading over the page.
    col->addStretch(1);
    scroll->setWidget(page);
    return scroll;
}

QWidget* SuggestionsScreen::buildEmpty() {
    auto* box = new QWidget();
    box->setObjectName(QStringLiteral("suggestionsEmpty"));
    auto* col = new QVBoxLayout(box);
    col->setContentsMargins(32, 32, 32, 32);
    col->addStretch(1);
    // A filter whose label is "Scheduled" gives "Nothing scheduled."; without one, the text
    // invites a first suggestion.
    const QString text = m_filter ? QStringLiteral("Nothing ") +
                                        SuggestionStatusX::label(*m_filter).toLower() + QStringLiteral(".")
                                  : QStringLiteral(
                                        "Nothing suggested yet. If something about this app annoys you, "
                                        "say so — that is what this is for.");
    auto* label = makeLabel(text, TextStyle::bodyMedium, "onSurfaceVariant", box);
    label->setObjectName(QStringLiteral("suggestionsEmptyText"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(true);
    label->setMaximumWidth(480);
    col->addWidget(label, 0, Qt::AlignHCenter);
    // Twice the stretch above, so a third of the spare height lies over the text and it sits above
    // the middle.
    col->addStretch(2);
    return box;
}

}  // namespace kelvanto

#include "moc_suggestions_screen.cpp"
