/*
 * Shows the suggested duplicate pairs with their search, filters and sort, and carries out the
 * choosing of a target and the merge. The widgets are built once and hold little state: input goes
 * to the controller, whose changed signal comes back through showState() to the view, the list
 * model and the bar. Clicks on a card arrive from the delegate with the duplicate's number, by
 * which the pair is looked up. Choosing and merging are coroutines that check after each wait
 * whether the screen still exists. A merge marks its duplicate busy from before the dry run until
 * the write is over.
 */
#include "features/admin/duplicates/duplicate_companies_screen.h"

#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/top_bar.h"
#include "core/util/plural.h"
#include "core/widgets/chip_flow_layout.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/admin/admin_services.h"
#include "features/admin/duplicates/duplicate_pair_delegate.h"
#include "features/admin/duplicates/merge_confirm_dialog.h"
#include "features/admin/duplicates/pick_merge_target_sheet.h"
#include "features/admin/widgets/admin_page.h"
#include "velmora_design/chip.h"
#include "velmora_design/dialog_wait.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPointer>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kelvanto {

namespace {

// The merge itself, its report kept for the message.
QCoro::Task<void> sendMerge(WriteTicket ticket, QPointer<ApiClient> api, QString fromNumber, QString winner,
                            std::shared_ptr<std::optional<CompanyMergeResult>> merged) {
    // Tested when the merge is sent and not when it was prepared, as the client may have gone in
    // between. The arguments are taken by value so that they live in the coroutine for as long as
    // the request does.
    if (!api) throw std::runtime_error("The program is closing.");
    CompanyMergeRepository merges(*api);
    *merged = co_await merges.merge(ticket, fromNumber, winner, false);
}

const QString kDuplicateCompaniesScreenSource = QStringLiteral("Duplicate companies");

// The pairs' list: rows are laid out for the viewport's width, so a change of width lays them out
// again.
class PairListView : public QListView {
public:
    // The delegate is not owned here; buildBody() gives it the screen as parent.
    PairListView(DuplicatePairDelegate* delegate, QWidget* parent)
        : QListView(parent), m_delegate(delegate) {}

protected:
    void resizeEvent(QResizeEvent* event) override {
        const int width = viewport()->width();
        // A change of height alone needs no new layout. On a change of width the delegate must
        // learn the new one before the rows are laid out again; that layout is scheduled, not run
        // inside the resize.
        if (width != m_delegate->width()) {
            m_delegate->setWidth(width);
            scheduleDelayedItemsLayout();
        }
        QListView::resizeEvent(event);
    }

private:
    DuplicatePairDelegate* m_delegate;
};

// Any value other than "high" or "medium" is labelled Low, so a band added to the controller's
// bands() needs its own line here.
QString bandLabel(const QString& band) {
    if (band == QLatin1String("high")) return QStringLiteral("High confidence");
    if (band == QLatin1String("medium")) return QStringLiteral("Medium");
    return QStringLiteral("Low");
}

}  // namespace

// The help text describes behaviour kept elsewhere and has to follow it. For instance, a row
// removed with "Not the same" comes back on "Re-check" because load() ends in setSuggestions(),
// which clears the hidden set.
HelpContent DuplicateCompaniesScreen::helpContent() {
    return {
        title(),
        {{QStringLiteral("Why these exist"),
          QStringLiteral(
              "When the sales history was imported from Pipedrive, each organisation was matched to a held "
              "company by its contacts’ email domain, then its website, then its name. Organisations that "
              "matched nothing got a temporary \"XX\" number. The name test ignored \"Limited\" and \"Ltd\" "
              "but not words such as \"Group\", \"Holdings\" or \"UK\", so many of those records are in fact "
              "companies already held.")},
         {QStringLiteral("How the suggestions are made"),
          QStringLiteral(
              "Each \"XX\" record is compared with the companies held: contacts in common count most, then a "
              "shared email domain, then names that match once such words are ignored. Every card lists "
              "which of these applied.")},
         {QStringLiteral("Confidence"),
          QStringLiteral(
              "High means SEVERAL contacts in common — that is as close to certain as this gets. Medium is "
              "usually a shared email domain or an exact name match. Low is typically names alone, and "
              "deserves a proper look.")},
         {QStringLiteral("One shared contact is not enough"),
          QStringLiteral(
              "A single person held under both companies is scored low: consultants, brokers and people who "
              "changed employer appear under several companies. The card shows that person’s address and "
              "warns you to check before merging.")},
         {QStringLiteral("When the suggestion is wrong"),
          QStringLiteral(
              "\"Choose company\" searches every company held, ignoring suffixes such as \"Limited\". Your "
              "choice replaces the suggestion and hides its evidence. \"Not the same\" removes the row for "
              "now; it comes back on the next \"Re-check\".")},
         {QStringLiteral("What a merge does"),
          QStringLiteral(
              "Everything that pointed at the duplicate — contacts, history, deals, leads, list memberships "
              "and the rest — moves onto the real company. Where both already held the same thing, the "
              "duplicate’s copy is dropped. The exact counts are shown before anything is written.")},
         {QStringLiteral("The duplicate record is kept"),
          QStringLiteral(
              "It is flagged as merged rather than deleted, so a later question about where a company went "
              "is still answerable, and any old reference to the \"XX\" number still resolves. It stops "
              "appearing in searches and pickers.")},
         {QStringLiteral("Nothing happens automatically"),
          QStringLiteral(
              "These are suggestions only. The import itself has since been fixed — it now ignores the same "
              "suffix words and, more importantly, matches on shared contacts — so a future import should "
              "produce far fewer of these.")}}};
}

QString DuplicateCompaniesScreen::mergedMessage(const CompanyMergeResult& result) {
    const qint64 moved = result.totalMoved();
    return QStringLiteral("Merged into ") + result.winnerName + QStringLiteral(" — ") +
           countOf(moved, u"record", u"records") + QStringLiteral(" moved.");
}

DuplicateCompaniesScreen::DuplicateCompaniesScreen(QWidget* parent)
    : QWidget(parent), m_controller(new DuplicateCompaniesController(this)) {
    setObjectName(QStringLiteral("DuplicateCompaniesScreen"));
    setAttribute(Qt::WA_StyledBackground, true);
    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    TopBar* bar = makeAdminTopBar(this, title());
    m_recheck = velmora::makeIconButton(QStringLiteral("refresh"), QStringLiteral("Re-check"), 22, bar);
    m_recheck->setObjectName(QStringLiteral("recheckButton"));
    bar->addAction(m_recheck);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);
    m_view = new StateView(this);
    col->addWidget(m_view, 1);
    m_body = buildBody();
    // The same body is handed back each time the suggestions are shown, with its search text,
    // chips and scroll position, so it has to last through the loading and error faces.
    StateView::keepAlive(m_body);

    connect(m_recheck, &QToolButton::clicked, this, &DuplicateCompaniesScreen::reload);
    connect(m_controller, &DuplicateCompaniesController::changed, this, &DuplicateCompaniesScreen::showState);
    // Connected after buildBody(), which makes the delegate. The signal carries the duplicate's
    // number and not a row, because rows move whenever the list is filtered, sorted or read again.
    connect(m_delegate, &DuplicatePairDelegate::actionClicked, this,
            [this](const QString& fromNumber, DuplicatePairDelegate::Action action) {
                switch (action) {
                    case DuplicatePairDelegate::Action::notSame:
                        dismiss(fromNumber);
                        break;
                    case DuplicatePairDelegate::Action::choose:
                        pickTarget(fromNumber);
                        break;
                    case DuplicatePairDelegate::Action::merge:
                        merge(fromNumber);
                        break;
                    case DuplicatePairDelegate::Action::none:
                        break;
                }
            });
    // The controller starts out loading, so this first call puts up the loading face before any
    // request has been made.
    showState(true);
}

// Makes the widgets that stay for the life of the screen. Texts, counts and visibility are left to
// updateBar(), which showState() calls at its end, so nothing here depends on loaded suggestions.
QWidget* DuplicateCompaniesScreen::buildBody() {
    auto* body = new QWidget(this);
    body->setObjectName(QStringLiteral("duplicatesBody"));
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(0, 12, 0, 0);
    col->setSpacing(8);

    m_search = new QLineEdit(body);
    m_search->setObjectName(QStringLiteral("duplicatesSearch"));
    m_search->setPlaceholderText(QStringLiteral("Search either company by name or number"));
    m_search->setAccessibleName(QStringLiteral("Search either company by name or number"));
    m_search->addAction(velmora::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_search->setClearButtonEnabled(true);
    m_search->setMinimumHeight(40);
    auto* searchRow = new QHBoxLayout;
    searchRow->setContentsMargins(16, 0, 16, 0);
    searchRow->setSpacing(12);
    searchRow->addWidget(m_search, 1);
    // Beside the search, in a width kept for the largest count: among the chips it moved from row
    // to row as its figure changed.
    m_shownLabel = velmora::makeLabel(QString(), velmora::TextStyle::bodySmall, "onSurfaceVariant", body);
    m_shownLabel->setObjectName(QStringLiteral("duplicatesShown"));
    m_shownLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    searchRow->addWidget(m_shownLabel);
    col->addLayout(searchRow);

    auto* filters = new QWidget(body);
    auto* flow = new ChipFlowLayout(filters, 8);
    flow->setContentsMargins(16, 0, 16, 0);
    for (const QString& band : DuplicateCompaniesController::bands()) {
        auto* chip = new velmora::Chip(bandLabel(band), {}, true, filters);
        chip->setObjectName(QStringLiteral("bandChip_") + band);
        // Matches the controller, which starts with every band selected.
        chip->setChecked(true);
        // Listens to clicked, which setChecked() does not send. updateBar() calls setChecked(),
        // and toggleBand() flips the band instead of setting it, so a handler on toggled could
        // turn a band back.
        connect(chip, &QPushButton::clicked, this, [this, band] { m_controller->toggleBand(band); });
        m_bandChips.insert(band, chip);
        flow->addWidget(chip);
    }
    m_hasContacts = new velmora::Chip(QStringLiteral("Has contacts"), {}, true, filters);
    m_hasContacts->setObjectName(QStringLiteral("hasContactsChip"));
    // Here toggled will do, because the slot sets a value and returns early when it is unchanged.
    connect(m_hasContacts, &QPushButton::toggled, m_controller,
            &DuplicateCompaniesController::setHasContactsOnly);
    flow->addWidget(m_hasContacts);
    m_sort = new QComboBox(filters);
    m_sort->setObjectName(QStringLiteral("duplicatesSort"));
    m_sort->setAccessibleName(QStringLiteral("Sort"));
    for (DupSort s : {DupSort::confidence, DupSort::mostContacts, DupSort::nameAZ})
        m_sort->addItem(DuplicateCompaniesController::sortLabel(s), int(s));
    // Connected after the items are in, since adding the first one moves the current index from -1
    // to 0 and would already call the handler. The sort is read from the item's data, so the order
    // of the entries can change without touching this line. The first entry has to be the
    // controller's starting sort, or the box and the list would disagree.
    connect(m_sort, &QComboBox::currentIndexChanged, this,
            [this](int at) { m_controller->setSort(DupSort(m_sort->itemData(at).toInt())); });
    flow->addWidget(m_sort);
    col->addWidget(filters);

    m_emptyLabel = velmora::makeLabel(QString(), velmora::TextStyle::bodyMedium, "onSurfaceVariant", body);
    m_emptyLabel->setObjectName(QStringLiteral("duplicatesNoneShown"));
    m_emptyLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    m_emptyLabel->setWordWrap(true);
    m_emptyLabel->setContentsMargins(24, 32, 24, 0);
    // This label and the list below share the same space; updateBar() shows one and hides the
    // other.
    col->addWidget(m_emptyLabel, 1);

    m_model = new DuplicatePairsModel(m_controller, this);
    m_delegate = new DuplicatePairDelegate(this);
    m_list = new PairListView(m_delegate, body);
    m_list->setObjectName(QStringLiteral("duplicatesList"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, mouse moves reach the list only while a button is held, so it could not
    // follow the pointer across a card.
    m_list->setMouseTracking(true);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Rows are laid out 200 at a time with events handled in between, so a long list does not
    // freeze the window: 1,000 pairs take five rounds.
    m_list->setLayoutMode(QListView::Batched);
    m_list->setBatchSize(200);
    m_list->viewport()->setAutoFillBackground(false);
    col->addWidget(m_list, 1);

    // Every change of the search text applies at once.
    connect(m_search, &QLineEdit::textChanged, m_controller, &DuplicateCompaniesController::setSearchText);
    return body;
}

void DuplicateCompaniesScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // A show event comes each time the screen is shown again, but only the first one loads; later
    // reads come from "Re-check", the retry action or a merge left unanswered.
    if (m_started) return;
    m_started = true;
    // Starts the load from the event loop, once this show event has been dealt with. The timer is
    // tied to the screen and does not fire if the screen is destroyed first.
    QTimer::singleShot(0, this, &DuplicateCompaniesScreen::reload);
}

// Calls may overlap; the controller's generation counter lets only the newest one set the list.
void DuplicateCompaniesScreen::reload() {
    spawn(m_controller->load(), kDuplicateCompaniesScreenSource);
}

// Brings every widget into line with the controller. With rowsChanged false only busy marks have
// changed, so the model repaints its rows instead of being refreshed.
void DuplicateCompaniesScreen::showState(bool rowsChanged) {
    const auto& all = m_controller->suggestions();
    m_recheck->setEnabled(!m_controller->isLoading());
    // Empty here means that the server suggested nothing. When filters or dismissals hide every
    // pair the body still shows, and m_emptyLabel in it gives the reason, so the filters stay
    // within reach.
    m_view->setState<QList<MergeSuggestion>>(
        m_controller->isLoading(), m_controller->error(), all, all && all->isEmpty(),
        [this](const QList<MergeSuggestion>&) { return m_body; },
        [this] {
            QLabel* none = velmora::makeLabel(
                QStringLiteral(
                    "No likely duplicates found.\n\nEvery company we hold either has a real registration "
                    "number or looks nothing like another record."),
                velmora::TextStyle::bodyMedium, "onSurfaceVariant");
            none->setObjectName(QStringLiteral("duplicatesNone"));
            none->setAlignment(Qt::AlignCenter);
            none->setWordWrap(true);
            none->setContentsMargins(32, 32, 32, 32);
            return none;
        },
        [this] { reload(); });
    if (rowsChanged)
        m_model->refresh();
    else
        m_model->repaintAll();
    updateBar();
}

void DuplicateCompaniesScreen::updateBar() {
    for (auto it = m_bandChips.begin(); it != m_bandChips.end(); ++it) {
        it.value()->setText(bandLabel(it.key()) + QStringLiteral(" (") +
                            QString::number(m_controller->bandCount(it.key())) + QLatin1Char(')'));
        // Taken from the controller's set, so a chip cannot drift from the filter that is really
        // applied.
        it.value()->setChecked(m_controller->selectedBands().contains(it.key()));
    }
    const int shown = int(m_controller->shown().size());
    m_shownLabel->setText(QString::number(shown) + QStringLiteral(" shown"));
    const qsizetype all = m_controller->suggestions() ? m_controller->suggestions()->size() : 0;
    // Keeps room for the largest count possible, the number of suggestions, written with the wide
    // digit 8: with 1234 suggestions the width is that of "8888 shown". The label then stays put
    // while the figure changes from 7 to 1234.
    const QString widest = QString(QString::number(all).size(), QLatin1Char('8')) + QStringLiteral(" shown");
    m_shownLabel->setMinimumWidth(m_shownLabel->fontMetrics().horizontalAdvance(widest) + 4);
    m_emptyLabel->setText(m_controller->emptyText());
    m_emptyLabel->setVisible(shown == 0);
    m_list->setVisible(shown > 0);
}

// Returns a copy, because callers hold it across waits during which the controller may replace its
// list.
std::optional<MergeSuggestion> DuplicateCompaniesScreen::pairOf(const QString& fromNumber) const {
    if (!m_controller->suggestions()) return std::nullopt;
    for (const MergeSuggestion& s : *m_controller->suggestions())
        if (s.fromNumber == fromNumber) return s;
    return std::nullopt;
}

void DuplicateCompaniesScreen::dismiss(const QString& fromNumber) {
    // The controller does not look at the busy mark when it hides a pair or changes a target, so
    // this method, pickTarget() and merge() each refuse a busy duplicate themselves.
    if (m_controller->isBusy(fromNumber)) return;
    m_controller->dismiss(fromNumber);
}

void DuplicateCompaniesScreen::pickTarget(const QString& fromNumber) {
    if (m_controller->isBusy(fromNumber)) return;
    spawn(runPick(fromNumber), kDuplicateCompaniesScreenSource);
}

void DuplicateCompaniesScreen::merge(const QString& fromNumber) {
    if (m_controller->isBusy(fromNumber)) return;
    spawn(runMerge(fromNumber), kDuplicateCompaniesScreenSource);
}

// The number is taken by value: a reference to the caller's string could dangle once the coroutine
// has suspended.
QCoro::Task<void> DuplicateCompaniesScreen::runPick(QString fromNumber) {
    const std::optional<MergeSuggestion> pair = pairOf(fromNumber);
    if (!pair) co_return;
    QPointer<DuplicateCompaniesScreen> self(this);
    const std::optional<HeldCompany> chosen =
        co_await showPickMergeTargetSheet(this, pair->fromName, pair->fromName);
    if (!self) co_return;
    // chooseTarget() refuses the duplicate's own number and changes nothing then, so the user is
    // told why the card stays as it was. Closing the sheet without a choice skips both.
    if (chosen && !m_controller->chooseTarget(fromNumber, *chosen))
        velmora::showSnack(this, QStringLiteral("That is the same record — pick a different company."));
    emit pickFinished();
}

// Goes from dry run to question to write. Once the pair is marked busy, each way out with the
// screen still alive must clear the mark and emit mergeFinished(), or the duplicate's actions stay
// blocked. When the screen has gone there is nothing left to clear, as the controller is its
// child.
QCoro::Task<void> DuplicateCompaniesScreen::runMerge(QString fromNumber) {
    const std::optional<MergeSuggestion> pair = pairOf(fromNumber);
    if (!pair) co_return;
    // Read once and used for both the dry run and the merge, so what is sent is what the user was
    // asked about.
    const QString winner = m_controller->targetOf(*pair).number;
    // With neither a suggestion nor a choice there is no company to merge into. Nothing suspends
    // between this busy test and setting the mark, so two runs for one duplicate cannot both get
    // past it.
    if (winner.isEmpty() || m_controller->isBusy(fromNumber)) co_return;
    QPointer<DuplicateCompaniesScreen> self(this);
    // Holds the pair's actions until the merge is over, so a second click never repeats it.
    m_controller->setBusy(fromNumber, true);
    // A dialog opens at once while the dry run is asked for: a slow server must not leave the
    // click without an answer.
    QPointer<MergeCheckingDialog> checking = new MergeCheckingDialog(this);
    checking->setAttribute(Qt::WA_DeleteOnClose);
    checking->open();
    const QPointer<ApiClient> api = AdminServices::installed().api;
    std::optional<CompanyMergeResult> dryRun;
    std::exception_ptr failure;
    try {
        if (!api) throw std::runtime_error("The program is closing.");
        CompanyMergeRepository merges(*api);
        dryRun = co_await merges.previewMerge(fromNumber, winner);
    } catch (...) {
        // Kept for later because a co_await is not allowed inside a catch handler, and showing the
        // failure means waiting for the dialog.
        failure = std::current_exception();
    }
    // The screen is tested before anything else, since the code after it uses members.
    if (!self) co_return;
    // Both tests are needed: a closed dialog is hidden at once but deleted only later from the
    // event loop, so for a while the pointer is still set.
    if (!checking || !checking->isVisible()) {
        // Cancelled while checking: nothing more to do.
        m_controller->setBusy(fromNumber, false);
        emit mergeFinished();
        co_return;
    }
    // The failure is shown in the dialog already open, and the pair stays busy until that is
    // closed.
    if (!dryRun) {
        checking->showFailure(QStringLiteral("Couldn’t check that merge: ") + plainFailureReason(failure) +
                              QStringLiteral("."));
        QDialog* shown = checking.data();
        co_await velmora::dialogResult(shown);
        if (!self) co_return;
        m_controller->setBusy(fromNumber, false);
        emit mergeFinished();
        co_return;
    }
    // The dialog becomes the question (the dialogs' next-answer hook answers first when set).
    bool yes = false;
    velmora::DialogAnswers::noteAsked(MergeConfirmDialog::title());
    if (const std::optional<QVariant> answer = velmora::DialogAnswers::takeNextAnswer()) {
        checking->reject();
        yes = answer->toBool();
    } else {
        // The dialog is deleted after closing, so its answer is copied out when it finishes, into
        // a value shared by the handler and this coroutine. It starts as false, so a dialog that
        // goes without finishing counts as no.
        auto confirmed = std::make_shared<bool>(false);
        connect(checking.data(), &QDialog::finished, checking.data(),
                [confirmed, d = checking.data()] { *confirmed = d->confirmed(); });
        checking->showQuestion(*dryRun);
        QDialog* asking = checking.data();
        co_await velmora::dialogResult(asking);
        yes = *confirmed;
    }
    if (!self) co_return;
    if (!yes) {
        m_controller->setBusy(fromNumber, false);
        emit mergeFinished();
        co_return;
    }
    // Asked for again, because the question may have stood open for a long time since the dry run.
    const QPointer<ApiClient> stillThere = AdminServices::installed().api;
    // Filled by sendMerge() and read by onDone, which have no other way to pass the report on.
    auto merged = std::make_shared<std::optional<CompanyMergeResult>>();
    // The steps for showing, taking back and reading again hold the controller by QPointer and not
    // the screen, so each can test whether it still exists when it runs.
    QPointer<DuplicateCompaniesController> controller = m_controller;
    WriteSteps steps;
    // The pair goes at once; refused, it comes back; unanswered, it stays gone until the
    // suggestions read once the server answers show whether the merge was made.
    steps.show = [controller, fromNumber] {
        if (controller) controller->showMerged(fromNumber);
    };
    steps.send = [stillThere, fromNumber, winner, merged](WriteTicket ticket) {
        return sendMerge(ticket, stillThere, fromNumber, winner, merged);
    };
    steps.takeBack = [controller, fromNumber] {
        if (controller) controller->takeBackMerged(fromNumber);
    };
    // Not a coroutine itself: it hands on the controller's task, so no suspended frame refers to
    // this lambda's captures. With the controller gone, a small coroutine without captures answers
    // false, meaning nothing was read.
    steps.reread = [controller]() -> QCoro::Task<bool> {
        if (!controller) return []() -> QCoro::Task<bool> { co_return false; }();
        return controller->rereadQuietly();
    };
    // Dereferences the report and uses the screen, so it may run only after sendMerge() has
    // finished without throwing and while the screen exists.
    steps.onDone = [this, merged] { velmora::showSnack(this, mergedMessage(**merged)); };
    steps.words.couldnt = QStringLiteral("Couldn’t merge");
    steps.words.what = QStringLiteral("the merge");
    steps.words.done = QStringLiteral("made");
    SayText say = sayOn(this);
    // The busy mark is held through the whole write, so a pair that comes back after a refusal
    // takes no new action until the write has ended.
    co_await runWrite(this, std::move(say), std::move(steps));
    if (!self) co_return;
    m_controller->setBusy(fromNumber, false);
    emit mergeFinished();
}

}  // namespace kelvanto

#include "moc_duplicate_companies_screen.cpp"
