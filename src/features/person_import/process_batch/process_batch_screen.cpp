/*
 * Draws a four-step wizard from a controller it owns and turns clicks into calls on that
 * controller. Nothing is read back from a click: the controller changes its state, emits changed,
 * and refresh() redraws the current page and the footer from its getters. The pages differ in how
 * they redraw: step 1 is rebuilt each time, step 2 keeps one card per domain, step 3 keeps its
 * choices while the lists are equal, and step 4 is built once. The first read starts when the
 * screen is first shown, not in the constructor. openProcessBatch() pushes the screen and turns
 * its finished signal into a bool.
 */
#include "features/person_import/process_batch/process_batch_screen.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/name_entry_dialog.h"
#include "core/widgets/state_view.h"
#include "features/person_import/widgets/batch_step_header.h"
#include "features/person_import/widgets/person_import_dialogs.h"
#include "velmora_design/bottom_bar.h"
#include "velmora_design/busy_indicator.h"
#include "velmora_design/card.h"
#include "velmora_design/input_guards.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QButtonGroup>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// Handed to spawn with every coroutine this screen starts, so they all run under the same source
// name.
const QString kBatchSource = u"Process contacts"_s;

// Built on the first call and kept for the life of the program, which is why a reference can be
// returned.
const HelpContent& processBatchHelp() {
    static const HelpContent content{
        u"Process contacts"_s,
        {{u"What this does"_s,
          u"Turns a batch of staged people into real contacts attached to the right company, and optionally "
          u"a contact list, in four steps. The arrows move back and forth. The contacts themselves are "
          u"written only by the final Process step; matching a domain in Step 2 takes effect at once (see "
          u"below)."_s},
         {u"Step 1 · Companies"_s,
          u"The batch is rolled up to a unique list of companies and e-mail domains. Domains that already "
          u"match a company you hold are shown as matched; the rest need resolving in Step 2."_s},
         {u"Step 2 · Match domains"_s,
          u"For each unmatched domain, confirm its company: edit the search term and pick a Companies House "
          u"candidate, or let Auto-match propose one from the website. Accepting stores the domain as that "
          u"company’s website and adds the company to your watch list straight away, so it matches "
          u"automatically next time. Undo reverses exactly what an accept did. Domains that cannot be placed "
          u"can be marked “company not found” and skipped."_s},
         {u"Step 3 · Choose a list"_s,
          u"Pick an existing contact list to import into, create a new one, or choose “just attach to "
          u"companies” to link the people without adding them to any list."_s},
         {u"Step 4 · Process"_s,
          u"Every contact is attached to its company and the chosen list, and a report shows how many "
          u"succeeded and which failed and why. Contacts whose domain was left unresolved are skipped, not "
          u"attached."_s}}};
    return content;
}

// Shared by the rows of step 1 and the list choices of step 3, so a count of contacts reads the
// same in both.
QString contactCount(qint64 n) {
    return countOf(n, u"contact", u"contacts");
}

// The scroll area takes ownership of inner and comes back without a parent, so the caller must put
// it in a stack or a layout. Inner follows the width of the area and there is no horizontal bar,
// so text inside has to wrap or elide or it is cut off.
QWidget* scrolled(QWidget* inner) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setWidget(inner);
    return scroll;
}

// The card's actions are plain lambdas that start these (a capturing lambda must not be a
// coroutine itself).
QCoro::Task<QList<ChCandidate>> searchRegister(QPointer<PersonImportRepository> repo, QString term) {
    // Thrown inside a coroutine body, so the exception is kept in the task and reaches whoever
    // awaits it, not the code that called the lambda. The term is taken by value because it must
    // outlive the caller while the search is suspended.
    if (!repo) throw ApiException(0, u"The person import service is not available."_s);
    co_return co_await repo->chSearch(term);
}
// The three functions that follow take a guarded pointer, since a card's action can be started
// when the controller is already gone; the action then ends without a word. The pointer is not
// used again after the await, so it needs no second check.
QCoro::Task<void> acceptVia(QPointer<ProcessBatchController> c, QString domain, ChCandidate candidate) {
    if (!c) co_return;
    co_await c->acceptCandidate(domain, candidate);
}
QCoro::Task<void> markVia(QPointer<ProcessBatchController> c, QString domain) {
    if (!c) co_return;
    co_await c->markNotFound(domain);
}
QCoro::Task<void> undoVia(QPointer<ProcessBatchController> c, QString domain) {
    if (!c) co_return;
    co_await c->undo(domain);
}

}  // namespace

// The controller is a child of the screen and is destroyed with it. The repositories are only
// borrowed: the controller gets their addresses as guarded pointers.
ProcessBatchScreen::ProcessBatchScreen(QList<qint64> ids, PersonImportRepository& repository,
                                       ContactListsRepository& lists, QWidget* parent)
    : QWidget(parent), m_controller(new ProcessBatchController(ids, &repository, &lists, this)) {
    setObjectName(u"processBatchScreen"_s);
    QPointer<ProcessBatchScreen> self(this);
    m_controller->setUndoAsk([self](QString domain, QString name, bool watchAdded) {
        // Both paths must return a task, so without a screen to ask on, a small coroutine is run
        // on the spot and yields none, which the undo takes as cancelled. That inner lambda
        // captures nothing, so it may be a coroutine although it is a temporary.
        if (!self) return []() -> QCoro::Task<std::optional<bool>> { co_return std::nullopt; }();
        return askUndoMatch(self, domain, name, watchAdded);
    });
    m_controller->setNameAsk([self]() {
        NameEntryTexts texts;
        texts.title = u"New contact list"_s;
        texts.fieldLabel = u"List name"_s;
        texts.confirmLabel = u"Create"_s;
        texts.dialogName = u"newListDialog"_s;
        texts.fieldName = u"newListName"_s;
        texts.cancelName = u"newListCancel"_s;
        texts.confirmName = u"newListCreate"_s;
        return askName(self, texts);
    });
    // refresh() touches the header, the pages and the footer, none of which exist yet at this
    // point. Nothing may therefore make the controller emit changed before the constructor has
    // finished.
    connect(m_controller, &ProcessBatchController::changed, this, &ProcessBatchScreen::refresh);
    connect(m_controller, &ProcessBatchController::message, this,
            [this](const QString& text) { velmora::showSnack(this, text); });

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const qsizetype n = ids.size();
    auto* bar = new TopBar(u"Process "_s + countOf(n, u"contact", u"contacts"), this);
    auto* leave = velmora::makeIconButton(u"arrow_back"_s, u"Back"_s, 24);
    leave->setObjectName(u"leaveButton"_s);
    connect(leave, &QToolButton::clicked, this, [this] { close(false); });
    bar->setLeading(leave);
    bar->addAction(new HelpButton(processBatchHelp()));
    column->addWidget(bar);

    m_header = new BatchStepHeader(this);
    column->addWidget(m_header);
    column->addWidget(velmora::makeDivider(this));

    // The pages must be added in the order of the controller's Step values, because refresh() uses
    // the step as the page index: companies 0, validate 1, list 2, done 3. A page put in between
    // would shift the ones after it.
    m_pages = new QStackedWidget(this);
    column->addWidget(m_pages, 1);

    m_companies = new StateView;
    m_pages->addWidget(m_companies);

    m_validate = new QWidget;
    auto* validateColumn = new QVBoxLayout(m_validate);
    validateColumn->setContentsMargins(12, 8, 12, 8);
    validateColumn->setSpacing(8);
    m_banner = new QWidget;
    m_banner->setObjectName(u"autoMatchBanner"_s);
    validateColumn->addWidget(m_banner);
    auto* cards = new QWidget;
    m_cardColumn = new QVBoxLayout(cards);
    m_cardColumn->setContentsMargins(0, 0, 0, 0);
    m_cardColumn->setSpacing(8);
    // The stretch stays the last item and keeps the cards at the top. refreshValidate() inserts
    // each card at an index counted from 0, so it lands before the stretch.
    m_cardColumn->addStretch();
    validateColumn->addWidget(cards, 1);
    m_pages->addWidget(scrolled(m_validate));

    // A stack of its own inside the list step: one face for loading and errors, and the page of
    // choices, which refreshLists() adds once there are lists to show.
    m_listPage = new QStackedWidget;
    m_listsState = new StateView;
    m_listsState->setObjectName(u"listsLoading"_s);
    m_listsState->showLoading();
    m_listPage->addWidget(m_listsState);
    m_pages->addWidget(m_listPage);

    m_done = new QWidget;
    m_done->setObjectName(u"donePage"_s);
    // Installs an empty layout on the page, which owns it from here on. refreshDone() fetches it
    // through layout() and fills it when the result is there.
    new QVBoxLayout(m_done);
    m_pages->addWidget(m_done);

    m_footer = new QWidget(this);
    m_footer->setObjectName(u"wizardFooter"_s);
    velmora::markBottomBar(m_footer);
    auto* footer = new QHBoxLayout(m_footer);
    footer->setContentsMargins(16, 8, 16, 12);
    m_back = velmora::makeButton(u"Back"_s, velmora::ButtonKind::outlined);
    m_back->setObjectName(u"stepBack"_s);
    connect(m_back, &QPushButton::clicked, m_controller, &ProcessBatchController::back);
    m_primarySpin = new velmora::BusyIndicator(m_footer, 18);
    m_primarySpin->hide();
    m_primary = velmora::makeButton({}, velmora::ButtonKind::filled, u"arrow_forward"_s);
    m_primary->setObjectName(u"stepForward"_s);
    m_primary->setLayoutDirection(Qt::RightToLeft);  // the arrow after the text
    // One button serves steps 1 to 3, so the step is read at the click and not fixed here. On the
    // list step it starts the processing; before that it moves the wizard on.
    connect(m_primary, &QPushButton::clicked, this, [this] {
        if (m_controller->step() == ProcessBatchController::listStep)
            spawn(m_controller->process(), kBatchSource);
        else
            m_controller->forward();
    });
    footer->addWidget(m_back);
    footer->addStretch();
    footer->addWidget(m_primarySpin);
    footer->addWidget(m_primary);
    column->addWidget(m_footer);
    // Gives the screen its first face before any data is read: the controller starts out as
    // loading, so step 1 appears busy with the forward button disabled.
    refresh();
}

void ProcessBatchScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A widget gets a show event each time it becomes visible again, for instance on return from
    // another screen. The flag keeps the first load from being repeated then.
    if (m_started) return;
    m_started = true;
    // Queued so that the read begins after the show event has been dealt with. With this as the
    // context object, the call is dropped if the screen is destroyed first.
    QTimer::singleShot(0, this, [this] { spawn(m_controller->loadAggregate(), kBatchSource); });
}

void ProcessBatchScreen::close(bool done) {
    // The signal must go out before the pop: openProcessBatch() reads the flag set by it as soon
    // as its wait ends. Leaving without Done emits nothing and the flag stays false.
    if (done) emit finished(true);
    // Pops only when this screen is the one on top; otherwise the call would take away somebody
    // else's screen.
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

// Runs on every changed signal and must bear being called when nothing on the page differs. Only
// the current page is brought up to date; the others catch up when their step is entered and
// refresh() runs again.
void ProcessBatchScreen::refresh() {
    const int step = m_controller->step();
    m_header->setStep(step);
    m_pages->setCurrentIndex(step);
    switch (step) {
        case ProcessBatchController::companiesStep:
            refreshCompanies();
            break;
        case ProcessBatchController::validateStep:
            refreshValidate();
            break;
        case ProcessBatchController::listStep:
            refreshLists();
            break;
        default:
            refreshDone();
            break;
    }
    refreshFooter();
}

// Runs after the page for every step. The default branch of the switch also covers the last step,
// where its values do not show because the whole footer is hidden.
void ProcessBatchScreen::refreshFooter() {
    const ProcessBatchController* c = m_controller;
    const int step = c->step();
    m_footer->setVisible(step != ProcessBatchController::doneStep);
    m_back->setVisible(step != ProcessBatchController::companiesStep);
    bool busy = false;
    bool enabled = true;
    QString text;
    switch (step) {
        case ProcessBatchController::companiesStep:
            busy = c->isLoading();
            // Going on needs a roll-up that was read without error, since the later steps work
            // from it. While none has been read, hasUnmatched() is false and the disabled button
            // says "Choose list".
            enabled = !busy && !c->error() && c->aggregate();
            text = c->hasUnmatched() ? u"Validate domains"_s : u"Choose list"_s;
            break;
        case ProcessBatchController::validateStep:
            text = u"Choose list"_s;
            break;
        default:
            busy = c->isProcessing();
            enabled = !busy;
            text = busy ? u"Processing…"_s : u"Process batch"_s;
            break;
    }
    m_primary->setText(text);
    // While busy the arrow gives way to the spinner beside the button, so the two are not shown
    // together.
    m_primary->setIcon(busy ? QIcon() : velmora::icon(u"arrow_forward"_s, velmora::ColorRole::onPrimary));
    m_primary->setEnabled(enabled);
    m_primarySpin->setVisible(busy);
}

// ---- Step 1 ----

void ProcessBatchScreen::refreshCompanies() {
    const ProcessBatchController* c = m_controller;
    if (c->isLoading()) {
        // The companies already shown stay through a read again; a first read shows the spinner.
        m_companies->showReloading();
    } else if (c->error()) {
        // Loading is tested before the error and the error before the roll-up, so a failed read is
        // reported even when an older roll-up is still held. Retry runs the same load as the first
        // showing.
        m_companies->showReloadFailed(c->error(),
                                      [this] { spawn(m_controller->loadAggregate(), kBatchSource); });
    } else if (c->aggregate()) {
        // The content is built anew on each refresh of this step, so the icons of accepted domains
        // are right when the user comes back from step 2.
        m_companies->showContent(buildCompanies(*c->aggregate()));
    }
}

QWidget* ProcessBatchScreen::buildCompanies(const BatchAggregate& a) {
    auto* inner = new QWidget;
    inner->setObjectName(u"companiesStep"_s);
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);

    auto* summaryCard = new velmora::Card(inner, velmora::CardKind::tonal);
    QVBoxLayout* summaryColumn = summaryCard->body();
    auto* summary = velmora::makeLabel(m_controller->summaryText(), velmora::TextStyle::bodyLarge);
    summary->setObjectName(u"batchSummary"_s);
    summary->setWordWrap(true);
    summaryColumn->addWidget(summary);
    column->addWidget(summaryCard);

    // Adds one line to the column: icon, two elided texts, and a trailing widget that may be null.
    // The texts take all spare width, which pushes the trailing widget to the right edge. The icon
    // and texts have no parent until addLayout() joins the line to the column, whose widget then
    // adopts them.
    auto row = [&](QWidget* icon, const QString& title, const QString& detail, QWidget* trailing) {
        auto* line = new QHBoxLayout;
        line->setContentsMargins(4, 4, 4, 4);
        line->addWidget(icon, 0, Qt::AlignTop);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        texts->addWidget(new velmora::ElidedLabel(title));
        auto* second = new velmora::ElidedLabel(detail);
        velmora::setTextStyle(second, velmora::TextStyle::bodySmall);
        velmora::setTone(second, "onSurfaceVariant");
        texts->addWidget(second);
        line->addLayout(texts, 1);
        if (trailing) line->addWidget(trailing);
        column->addLayout(line);
    };

    if (!a.matched.isEmpty()) {
        column->addSpacing(8);
        auto* heading = velmora::makeLabel(u"Matched companies"_s, velmora::TextStyle::titleSmall);
        heading->setObjectName(u"matchedHeading"_s);
        column->addWidget(heading);
        for (const DomainMatch& m : a.matched) {
            QWidget* chip = nullptr;
            if (m.watched) {
                chip = velmora::makeLabel(u"Watching"_s, velmora::TextStyle::labelSmall, "primary");
                chip->setObjectName(u"watchingChip"_s);
            }
            row(new velmora::IconLabel(u"check_circle"_s, 20, velmora::ColorRole::primary),
                m.companyDisplay(), m.domain + u" · "_s + contactCount(m.contactCount), chip);
        }
    }
    if (!a.unmatched.isEmpty()) {
        column->addSpacing(8);
        // The number counts domains, not contacts: two unmatched domains with five contacts each
        // give 2 here, and each row below shows its own 5.
        auto* heading =
            velmora::makeLabel(u"Need Companies House (%1)"_s.arg(formatCount(double(a.unmatched.size()))),
                               velmora::TextStyle::titleSmall);
        heading->setObjectName(u"unmatchedHeading"_s);
        column->addWidget(heading);
        auto* hint =
            velmora::makeLabel(u"Resolve these on the next step — or skip and import the matched ones now."_s,
                               velmora::TextStyle::bodySmall, "onSurfaceVariant");
        hint->setWordWrap(true);
        column->addWidget(hint);
        for (const DomainUnmatched& u : a.unmatched) {
            // A domain accepted in step 2 may still stand among the unmatched ones of the roll-up
            // already read. It keeps its row under this heading and gets a tick in place of the
            // question mark.
            const bool accepted = m_controller->accepted().contains(u.domain);
            row(new velmora::IconLabel(accepted ? u"check_circle"_s : u"help_outline"_s, 20,
                                       accepted ? velmora::ColorRole::primary : velmora::ColorRole::outline),
                u.domain, contactCount(u.contactCount), nullptr);
        }
    }
    column->addStretch();
    return scrolled(inner);
}

// ---- Step 2 ----

DomainValidatorInput ProcessBatchScreen::inputFor(const DomainUnmatched& u) const {
    const ProcessBatchController* c = m_controller;
    DomainValidatorInput in;
    in.domain = u;
    in.accepted = c->accepted().contains(u.domain);
    in.notFound = c->notFound().contains(u.domain);
    in.autoMatched = c->autoMatched().contains(u.domain);
    // The hint and the accepted name stay none unless there is something to show. A match stored
    // with an empty company name counts as having no name.
    if (c->hints().contains(u.domain)) in.hint = c->hints().value(u.domain);
    if (const auto it = c->matches().constFind(u.domain);
        it != c->matches().constEnd() && !it->companyName.isEmpty())
        in.acceptedName = it->companyName;
    // The actions hold guarded pointers and their own copy of the domain, because u refers into
    // the roll-up and may not last as long as the card. Searching goes straight to the repository;
    // accepting, marking and undoing go through the controller, which keeps the state.
    QPointer<PersonImportRepository> repo = c->repository();
    QPointer<ProcessBatchController> controller(m_controller);
    const QString domain = u.domain;
    in.search = [repo](QString term) { return searchRegister(repo, term); };
    in.accept = [controller, domain](ChCandidate candidate) {
        return acceptVia(controller, domain, candidate);
    };
    in.markNotFound = [controller, domain] { return markVia(controller, domain); };
    in.undo = [controller, domain] { return undoVia(controller, domain); };
    return in;
}

void ProcessBatchScreen::refreshValidate() {
    const ProcessBatchController* c = m_controller;
    // The banner: running, or the last attempt's message with Retry.
    delete m_banner->layout();
    // Deleting a layout leaves its widgets in place, so they are removed separately. Only direct
    // children are collected: deeper ones go with their parents and would otherwise be deleted
    // twice. The old layout had to go first because a widget accepts no second one.
    qDeleteAll(m_banner->findChildren<QWidget*>(Qt::FindDirectChildrenOnly));
    auto* banner = new QHBoxLayout(m_banner);
    banner->setContentsMargins(0, 0, 0, 0);
    if (c->autoMatchRunning()) {
        banner->addWidget(new velmora::BusyIndicator(m_banner, 16));
        auto* text = velmora::makeLabel(u"Auto-matching domains to Companies House…"_s,
                                        velmora::TextStyle::bodyMedium, nullptr, m_banner);
        text->setObjectName(u"autoMatchText"_s);
        banner->addWidget(text, 1);
    } else if (c->autoMatchAttempted() && c->autoMatchMessage()) {
        banner->addWidget(
            new velmora::IconLabel(u"auto_awesome"_s, 18, velmora::ColorRole::primary, m_banner));
        auto* text =
            velmora::makeLabel(*c->autoMatchMessage(), velmora::TextStyle::bodyMedium, nullptr, m_banner);
        text->setObjectName(u"autoMatchText"_s);
        text->setWordWrap(true);
        banner->addWidget(text, 1);
        auto* retry = velmora::makeButton(u"Retry"_s, velmora::ButtonKind::text, {}, m_banner);
        retry->setObjectName(u"autoMatchRetry"_s);
        connect(retry, &QPushButton::clicked, this,
                [this] { spawn(m_controller->retryAutoMatch(), kBatchSource); });
        banner->addWidget(retry);
    }
    // With no attempt running and no message to tell, the layout is empty and the banner is
    // hidden, so it takes no room above the cards.
    m_banner->setVisible(banner->count() > 0);

    if (!c->aggregate()) return;
    // The position of the current domain's card, advanced for kept cards too, so a new one falls
    // into the order of the roll-up. With cards for domains 1 and 3 shown and domain 2 new, the
    // counter is 1 at its turn and the card goes between them.
    int at = 0;
    for (const DomainUnmatched& u : c->aggregate()->unmatched) {
        DomainValidatorInput in = inputFor(u);
        // A fingerprint of what the card shows. Accepted, no hint and the name "Mill" give
        // "1|0|0|\x1f|Mill"; the control character stands for none, so none differs from an empty
        // text. The two texts go in by one call, so a "%5" inside the hint is not taken for a
        // placeholder. A new input value that should update a shown card must be added here. It is
        // taken before the input is moved away below.
        const QString state = u"%1|%2|%3|%4|%5"_s.arg(in.accepted)
                                  .arg(in.notFound)
                                  .arg(in.autoMatched)
                                  .arg(in.hint.value_or(u"\x1f"_s), in.acceptedName.value_or(u"\x1f"_s));
        DomainValidator* card = m_cards.value(u.domain);
        if (!card) {
            card = new DomainValidator(std::move(in));
            card->setProperty("kelvantoCard", true);
            auto* frame = new velmora::Card(nullptr, velmora::CardKind::outlined);
            frame->body()->setContentsMargins(0, 0, 0, 0);
            frame->body()->addWidget(card);
            m_cardColumn->insertWidget(at, frame);
            // The map holds the validator itself, not the frame around it, because later refreshes
            // call setInput() on it.
            m_cards.insert(u.domain, card);
        } else if (m_cardState.value(u.domain) != state) {
            // Reached only when the fingerprint differs from the last one, so a changed signal
            // about one domain leaves the other cards alone.
            card->setInput(std::move(in));
        }
        m_cardState.insert(u.domain, state);
        ++at;
    }
}

// ---- Step 3 ----

void ProcessBatchScreen::refreshLists() {
    const ProcessBatchController* c = m_controller;
    if (!c->lists()) {
        // The lists are read on entering the step; a read that failed offers Retry here.
        if (c->listsError() && !c->listsLoading())
            m_listsState->showError(c->listsError(),
                                    [this] { spawn(m_controller->loadLists(), kBatchSource); });
        else if (m_listsState->face() != StateFace::loading)
            m_listsState->showLoading();
        m_listPage->setCurrentWidget(m_listsState);
        return;
    }
    // Equal lists keep the page as it is, with its radio buttons and scroll position. Other
    // contents, such as a newly created list, build it again from the start.
    if (!m_listChoices || m_shownLists != c->lists()) {
        m_shownLists = c->lists();
        if (m_listChoices) {
            m_listPage->removeWidget(m_listChoices);
            // removeWidget() only takes the page out of the stack. Its deletion waits for the
            // event loop, so a button on it is not destroyed while its own click is still being
            // handled.
            m_listChoices->deleteLater();
        }
        auto* inner = new QWidget;
        inner->setObjectName(u"listStep"_s);
        auto* column = new QVBoxLayout(inner);
        column->setContentsMargins(16, 12, 16, 12);
        column->addWidget(
            velmora::makeLabel(u"Import the batch into a contact list"_s, velmora::TextStyle::titleMedium));
        auto* line =
            velmora::makeLabel(u"Matched contacts are attached to their company and added to this list."_s,
                               velmora::TextStyle::bodyMedium, "onSurfaceVariant");
        line->setWordWrap(true);
        column->addWidget(line);
        // Owned by the page it serves, so it goes with the old radio buttons when the page is
        // replaced.
        m_listGroup = new QButtonGroup(inner);
        m_listGroup->setExclusive(true);
        // A negative id stands for "no list": -1 gives the name "listNone" and chooses none, while
        // 7 gives "list_7" and chooses 7. The selection code below finds the buttons by these
        // names, so both places must change together.
        auto addChoice = [&](const QString& text, qint64 id) {
            auto* radio = new QRadioButton;
            velmora::setLiteralText(radio, text);  // a list's name is shown as typed, "&" included
            radio->setObjectName(id < 0 ? u"listNone"_s : u"list_%1"_s.arg(id));
            m_listGroup->addButton(radio);
            column->addWidget(radio);
            // toggled also fires for the button that loses the mark, so only the one switched on
            // reports a choice. The id is captured by value, as the connection outlives this call.
            connect(radio, &QRadioButton::toggled, this, [this, id](bool on) {
                if (on) m_controller->chooseList(id < 0 ? std::nullopt : std::optional<qint64>(id));
            });
        };
        addChoice(u"No list — just attach to companies"_s, -1);
        for (const ContactList& l : *c->lists())
            addChoice(l.name + u" · "_s + contactCount(l.count), l.listId);
        column->addWidget(velmora::makeDivider());
        auto* create = velmora::makeButton(u"New list…"_s, velmora::ButtonKind::text, u"add"_s);
        create->setObjectName(u"newListButton"_s);
        connect(create, &QPushButton::clicked, this,
                [this] { spawn(m_controller->createList(), kBatchSource); });
        auto* createRow = new QHBoxLayout;
        createRow->addWidget(create);
        createRow->addStretch();
        column->addLayout(createRow);
        column->addStretch();
        m_listChoices = scrolled(inner);
        m_listPage->addWidget(m_listChoices);
    }
    // The controller decides which button is marked, so a choice it made itself shows as well. If
    // the chosen list is not among those shown, no button is found and the marks stay as they are.
    const std::optional<qint64> chosen = c->chosenList();
    const QString name = chosen ? u"list_%1"_s.arg(*chosen) : u"listNone"_s;
    if (auto* radio = m_listChoices->findChild<QRadioButton*>(name); radio && !radio->isChecked()) {
        // Without the block, marking the button from here would call chooseList() again as if the
        // user had clicked. The button that loses its mark still signals, but its handler ignores
        // being switched off.
        const QSignalBlocker block(radio);
        radio->setChecked(true);
    }
    m_listPage->setCurrentWidget(m_listChoices);
}

// ---- Step 4 ----

void ProcessBatchScreen::refreshDone() {
    // Waits until there is a result, then builds the page once. Without the mark, every further
    // changed signal would add the same widgets to the layout again.
    if (m_done->property("built").toBool() || !m_controller->result()) return;
    m_done->setProperty("built", true);
    const PersonProcessResult& r = *m_controller->result();
    auto* column = qobject_cast<QVBoxLayout*>(m_done->layout());
    column->setContentsMargins(24, 24, 24, 24);
    column->addStretch();
    // One failed contact is enough for the warning icon; the title stays the same either way.
    const bool failed = r.failed != 0;
    auto* icon = new velmora::IconLabel(failed ? u"warning_amber"_s : u"check_circle"_s, 64,
                                        failed ? velmora::ColorRole::error : velmora::ColorRole::primary);
    icon->setObjectName(u"resultIcon"_s);
    column->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = velmora::makeLabel(u"Batch processed"_s, velmora::TextStyle::titleLarge);
    column->addWidget(title, 0, Qt::AlignHCenter);
    auto* line =
        velmora::makeLabel(m_controller->resultLine(), velmora::TextStyle::bodyMedium, "onSurfaceVariant");
    line->setObjectName(u"resultLine"_s);
    line->setWordWrap(true);
    line->setAlignment(Qt::AlignHCenter);
    column->addWidget(line);
    // Depends on the error text alone, not on the number of failures, so the box and the warning
    // icon can each appear without the other.
    if (r.error && !r.error->isEmpty()) {
        auto* box = new velmora::Card(m_done, velmora::CardKind::outlined);
        box->setObjectName(u"resultError"_s);
        QVBoxLayout* boxColumn = box->body();
        boxColumn->addWidget(velmora::makeLabel(u"Error"_s, velmora::TextStyle::titleSmall, "error"));
        auto* text = velmora::makeLabel(*r.error, velmora::TextStyle::bodySmall);
        text->setObjectName(u"resultErrorText"_s);
        text->setWordWrap(true);
        // Lets the user mark and copy the error text by mouse or keyboard.
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        boxColumn->addWidget(text);
        column->addWidget(box);
    }
    column->addSpacing(12);
    auto* finish = velmora::makeButton(u"Done"_s, velmora::ButtonKind::filled);
    finish->setObjectName(u"doneButton"_s);
    connect(finish, &QPushButton::clicked, this, [this] { close(true); });
    column->addWidget(finish, 0, Qt::AlignHCenter);
    column->addStretch();
}

// Ends with true only when the user left by the Done button; the back arrow gives false, and so
// does a widget with no navigator, in which case no screen is made.
QCoro::Task<bool> openProcessBatch(QWidget* from, PersonImportRepository& repository,
                                   ContactListsRepository& lists, QList<qint64> ids) {
    Navigator* nav = Navigator::of(from);
    if (!nav) co_return false;
    auto* screen = new ProcessBatchScreen(ids, repository, lists);
    // Shared between this coroutine and the connection, so the answer can still be read after the
    // wait without touching the screen, which may be gone by then. It starts as false, the answer
    // for every way out that does not emit finished.
    auto done = std::make_shared<bool>(false);
    QObject::connect(screen, &ProcessBatchScreen::finished, screen, [done](bool ok) { *done = ok; });
    co_await nav->pushAndWait(screen);
    co_return *done;
}

}  // namespace kelvanto

#include "moc_process_batch_screen.cpp"
