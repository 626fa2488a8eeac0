/*
 * Shows staged people already matched to a company, each with a tick, and imports the ticked ones
 * in one write. The state is the rows read, the ticked ids and the loading, importing and error
 * marks; methods change that state and then call refresh(), which derives the widgets from it. The
 * first show starts load(), which ticks every row, and confirm() hands its steps to runWrite(),
 * whose reread step is rereadQuietly(). openQuickImportAll() pushes the screen and answers from
 * the finished signal, so that signal has to come before the screen is popped.
 */
#include "features/person_import/quick_import/quick_import_all_screen.h"

#include "core/api/api_exception.h"
#include "core/diagnostics/spawn.h"
#include "core/format.h"
#include "core/help/help_button.h"
#include "core/nav/back_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "core/widgets/write_sends.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"
#include "velmora_design/bottom_bar.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"
#include "velmora_design/velmora_theme_service.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QPushButton>
#include <QScrollArea>
#include <QSet>
#include <QTimer>
#include <QToolButton>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

const QString kQuickImportAllScreenSource = u"Quick import to All Contacts"_s;

// Built on the first call and kept for the rest of the program, so the returned reference stays
// valid.
const HelpContent& quickImportAllHelp() {
    static const HelpContent content{
        u"Quick import to All Contacts"_s,
        {{u"What this does"_s,
          u"A fast, review-then-commit way to turn staged people into contacts without the full four-step "
          "process. It lists every staged contact that already matches a company you hold, by e-mail domain "
          "or "
          "by organisation name, so no company matching is needed."_s},
         {u"Review the matches"_s,
          u"Every row is ticked by default. Untick anyone you don’t want to import yet. Use the All / None "
          u"button "
          "in the top bar to select or clear them in one go."_s},
         {u"Confirm"_s,
          u"Confirm processes only the ticked rows into the All Contacts list and attaches each to its "
          u"matched "
          "company. Unticked rows stay staged, to be handled later here or through the full process flow."_s},
         {u"Note"_s,
          u"This only sees contacts whose company is already known. Staged people with no match won’t appear "
          "here — resolve those in the Global Contact List or the full Process flow."_s}}};
    return content;
}

}  // namespace

// Builds only the fixed frame: top bar, state view and bottom bar. Nothing is read here;
// showEvent() starts that.
QuickImportAllScreen::QuickImportAllScreen(PersonImportRepository& repository, QWidget* parent)
    : QWidget(parent), m_repo(&repository) {
    setObjectName(u"quickImportAllScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new TopBar(u"Quick import to All Contacts"_s, this);
    QToolButton* back = makeBackButton(this);
    bar->setLeading(back);
    m_allNone = velmora::makeButton(u"All"_s, velmora::ButtonKind::text);
    m_allNone->setObjectName(u"allNoneButton"_s);
    connect(m_allNone, &QPushButton::clicked, this, &QuickImportAllScreen::toggleAll);
    bar->addAction(m_allNone);
    bar->addAction(new HelpButton(quickImportAllHelp()));
    column->addWidget(bar);
    m_view = new StateView(this);
    column->addWidget(m_view, 1);
    m_bottom = new QWidget(this);
    velmora::markBottomBar(m_bottom);
    auto* bottom = new QHBoxLayout(m_bottom);
    bottom->setContentsMargins(16, 8, 16, 12);
    // Made without a label because refresh() writes it together with the current count.
    m_confirm = velmora::makeButton({}, velmora::ButtonKind::filled, u"check"_s);
    m_confirm->setObjectName(u"confirmButton"_s);
    connect(m_confirm, &QPushButton::clicked, this,
            [this] { spawn(confirm(), kQuickImportAllScreenSource); });
    bottom->addWidget(m_confirm, 1);
    column->addWidget(m_bottom);
    refresh();
}

// A widget can be shown many times, for instance when uncovered again, so m_started limits the
// automatic read to the first. The zero timer lets the show finish before loading begins, and
// having this screen as its context drops the call if the screen is destroyed first.
void QuickImportAllScreen::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_started) return;
    m_started = true;
    QTimer::singleShot(0, this, [this] { spawn(load(), kQuickImportAllScreenSource); });
}

// Serves both the first read and the retry offered after a failure. Success replaces the rows and
// ticks all of them, so earlier unticking is lost; rereadQuietly() is the variant that keeps it.
// The screen may be destroyed during the await, hence the check of self before any member is
// touched, on the failure path too.
QCoro::Task<void> QuickImportAllScreen::load() {
    QPointer<QuickImportAllScreen> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    m_loading = true;
    m_error = nullptr;
    refresh();
    try {
        // Thrown inside the try, so a vanished repository ends up in m_error and is displayed like
        // a failed request.
        if (!repo) throw ApiException(0, u"The person import service is not available."_s);
        QList<QuickMatchRow> rows = co_await repo->quickImportAllMapping();
        if (!self) co_return;
        m_selected.clear();
        // Must run before the rows are moved into m_rows, which empties the local list.
        for (const QuickMatchRow& r : rows) m_selected.append(r.id);
        m_rows = std::move(rows);
        // Dropping the pointer makes refresh() build a new list; otherwise the old cards would
        // stay on show for the new rows.
        m_list = nullptr;
    } catch (...) {
        if (!self) co_return;
        m_error = std::current_exception();
    }
    m_loading = false;
    refresh();
}

void QuickImportAllScreen::setSelected(qint64 id, bool on) {
    // Ignoring a state that already holds also keeps each id in m_selected at most once, which the
    // size comparisons in toggleAll() and refresh() depend on.
    if (on == m_selected.contains(id)) return;
    if (on)
        m_selected.append(id);
    else
        m_selected.removeOne(id);
    refresh();
}

// Clears only when everything is ticked; a partial selection is completed first. With 3 rows and 2
// ticked, one click gives 3 and the next gives 0.
void QuickImportAllScreen::toggleAll() {
    if (!m_rows) return;
    const bool all = m_selected.size() == m_rows->size();
    m_selected.clear();
    if (!all)
        for (const QuickMatchRow& r : *m_rows) m_selected.append(r.id);
    refresh();
}

QCoro::Task<void> QuickImportAllScreen::confirm() {
    // A copy, so ticks changed while the import runs do not alter which ids are sent.
    const QList<qint64> ids = m_selected;
    if (ids.isEmpty() || m_importing) co_return;
    QPointer<QuickImportAllScreen> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    // Shared because the send step fills it and onDone reads it after this function has built
    // both.
    auto result = std::make_shared<std::optional<QuickImportResult>>();
    WriteSteps steps;
    // Left unanswered, it may have been imported: Confirm stays busy, not offering the same
    // import again, until the matches read once the server answers show what is left.
    steps.show = [this] {
        m_importing = true;
        refresh();
    };
    // Captures no screen pointer, only the guarded repository, the ids and the result holder, so
    // sending does not depend on the screen still existing.
    steps.send = [repo, ids, result](WriteTicket ticket) {
        if (!repo) throw ApiException(0, personImportUnavailable());
        return sentInto(repo->quickImportAll(ticket, ids), result);
    };
    // Frees Confirm again and leaves the ticks as they were, so the same selection can be sent
    // once more.
    steps.takeBack = [this] {
        m_importing = false;
        refresh();
    };
    steps.reread = [self]() -> QCoro::Task<bool> {
        // The inner lambda is a coroutine but captures nothing, so it can outlive the temporary it
        // was called on.
        if (!self) return []() -> QCoro::Task<bool> { co_return false; }();
        return self->rereadQuietly();
    };
    steps.onDone = [this, result] {
        const QuickImportResult& r = **result;
        // The bracket stays open until the snack is shown so that failures can be added: 12
        // processed, 11 matched and 1 failed reads "Imported 12 into “All Contacts” (11 matched to
        // a company, 1 failed)."
        QString text = u"Imported %1 into “All Contacts” (%2 matched to a company"_s.arg(
            formatCount(double(r.processed)), formatCount(double(r.matched)));
        if (r.failed >= 1) text += u", %1 failed"_s.arg(formatCount(double(r.failed)));
        velmora::showSnack(this, text + u")."_s);
        // Emitted before the pop so openQuickImportAll() has its answer when its wait ends. The
        // pop happens only while this screen is current, since otherwise it would remove another
        // page.
        emit finished(true);
        if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
    };
    steps.words.couldnt = u"Import failed"_s;
    steps.words.what = u"the import"_s;
    steps.words.done = u"done"_s;
    SayText say = sayOn(this);
    co_await runWrite(this, std::move(say), std::move(steps));
}

// Reads the matches again without the loading or error face. Answers true only once fresh rows are
// in place; a failure leaves all state untouched, including m_importing, so Confirm remains busy.
QCoro::Task<bool> QuickImportAllScreen::rereadQuietly() {
    QPointer<QuickImportAllScreen> self(this);
    QPointer<PersonImportRepository> repo = m_repo;
    if (!repo) co_return false;
    std::optional<QList<QuickMatchRow>> rows;
    try {
        rows = co_await repo->quickImportAllMapping();
    } catch (...) {
        co_return false;  // what is shown stays; the next try follows
    }
    if (!self) co_return false;
    // The people still matched keep their ticks; those imported are gone from the rows.
    QSet<qint64> still;
    for (const QuickMatchRow& r : std::as_const(*rows)) still.insert(r.id);
    // Counted before pruning to detect arrivals: 5 ticked and 2 of them gone from the rows leaves
    // 3, and 3 < 5 reports an import.
    const qsizetype ticked = m_selected.size();
    m_selected.removeIf([&still](qint64 id) { return !still.contains(id); });
    // Some did arrive: the list this screen returns to reads them afresh.
    if (m_selected.size() < ticked) emit finished(true);
    m_rows = std::move(rows);
    m_list = nullptr;
    m_error = nullptr;
    m_loading = false;
    // Confirm may be offered again now, because the remaining ticks cover only people who are
    // still matched.
    m_importing = false;
    refresh();
    co_return true;
}

// Creates the cards with no ticks set and a blank summary; refresh() finds both by object name and
// fills them in, so the names here and there must agree. The returned widget has no parent yet and
// is handed to m_view by refresh().
QWidget* QuickImportAllScreen::buildList(const QList<QuickMatchRow>& rows) {
    auto* scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    auto* inner = new QWidget;
    auto* column = new QVBoxLayout(inner);
    column->setContentsMargins(12, 8, 12, 8);
    column->setSpacing(6);
    auto* strip = velmora::makeLabel({}, velmora::TextStyle::bodyMedium, "onSurfaceVariant");
    strip->setObjectName(u"summaryStrip"_s);
    strip->setWordWrap(true);
    column->addWidget(strip);
    for (const QuickMatchRow& r : rows) {
        auto* card = new QFrame;
        card->setObjectName(u"matchCard_%1"_s.arg(r.id));
        card->setFrameShape(QFrame::StyledPanel);
        auto* row = new QHBoxLayout(card);
        auto* tick = new QCheckBox(card);
        tick->setObjectName(u"tick_%1"_s.arg(r.id));
        // The id is captured by value because r refers to a row that a later read replaces.
        connect(tick, &QCheckBox::toggled, this, [this, id = r.id](bool on) { setSelected(id, on); });
        row->addWidget(tick);
        auto* texts = new QVBoxLayout;
        auto* name = new velmora::ElidedLabel(r.displayName());
        velmora::setTextStyle(name, velmora::TextStyle::titleSmall);
        texts->addWidget(name);
        texts->addWidget(new velmora::ElidedLabel(r.email));
        auto* company = new QHBoxLayout;
        company->addWidget(new velmora::IconLabel(u"arrow_forward"_s, 14, velmora::ColorRole::primary));
        auto* companyName = new velmora::ElidedLabel(r.companyDisplay());
        velmora::setTone(companyName, "primary");
        company->addWidget(companyName, 1);
        texts->addLayout(company);
        row->addLayout(texts, 1);
        // Any value other than "domain" is presented as a match by name.
        const bool byDomain = r.matchedBy == u"domain"_s;
        auto* chip = new QWidget(card);
        chip->setObjectName(u"matchedBy_%1"_s.arg(r.id));
        auto* chipRow = new QHBoxLayout(chip);
        chipRow->setContentsMargins(8, 2, 8, 2);
        chipRow->addWidget(new velmora::IconLabel(byDomain ? u"public"_s : u"badge"_s, 14));
        auto* chipText =
            velmora::makeLabel(byDomain ? u"domain"_s : u"name"_s, velmora::TextStyle::labelSmall);
        chipText->setObjectName(u"matchedByText"_s);
        chipRow->addWidget(chipText);
        row->addWidget(chip);
        column->addWidget(card);
    }
    column->addStretch();
    scroll->setWidget(inner);
    return scroll;
}

// The one place where state becomes widgets, so it has to follow every state change. Loading is
// tested before the error, and both before emptiness, so "No matches" appears only after a read
// that succeeded or when none is under way.
void QuickImportAllScreen::refresh() {
    const bool hasRows = m_rows && !m_rows->isEmpty();
    // The matches on show stay usable while they are read again.
    const bool rowsShown = hasRows && (m_list || (!m_loading && !m_error));
    m_allNone->setVisible(rowsShown);
    // The same size test as in toggleAll(), so the label names what the next click will do.
    m_allNone->setText(hasRows && m_selected.size() == m_rows->size() ? u"None"_s : u"All"_s);
    m_bottom->setVisible(rowsShown);
    m_confirm->setText(m_importing ? u"Importing…"_s
                                   : u"Confirm — import %1"_s.arg(formatCount(double(m_selected.size()))));
    m_confirm->setEnabled(!m_importing && !m_selected.isEmpty());
    // A read again keeps the matches shown (a note says when it waits or failed); the spinner and
    // the error face are only for a first read.
    if (m_loading) {
        m_view->showReloading();
    } else if (m_error) {
        m_view->showReloadFailed(m_error, [this] { spawn(load(), kQuickImportAllScreenSource); });
    } else if (!hasRows) {
        m_view->showEmpty(new EmptyState(
            u"checklist"_s, u"No matches to import"_s,
            u"No staged contacts currently match a company you hold by email domain or organisation name. Upload more, or use Process to resolve companies via Companies House."_s));
    } else {
        // Built only after a read dropped the old list. A changed tick therefore updates the
        // existing cards in place and keeps the scroll position.
        if (!m_list) {
            m_list = buildList(*m_rows);
            m_view->showContent(m_list);
        }
        for (const QuickMatchRow& r : *m_rows)
            if (auto* tick = m_list->findChild<QCheckBox*>(u"tick_%1"_s.arg(r.id))) {
                // Without the blocker, setting a box from m_selected would come back through
                // setSelected() as if the user had clicked it.
                const QSignalBlocker block(tick);
                tick->setChecked(m_selected.contains(r.id));
            }
        if (auto* strip = m_list->findChild<QLabel*>(u"summaryStrip"_s))
            strip->setText(
                u"%1 matched · %2 selected — review and untick any you don’t want, then Confirm. Unticked rows stay staged."_s
                    .arg(formatCount(double(m_rows->size())), formatCount(double(m_selected.size()))));
    }
    emit changed();
}

// Answers false when there is no navigator or the screen is left without reporting an import.
// Leaving by the back button can still give true, if a reread had already found ticked people
// gone.
QCoro::Task<bool> openQuickImportAll(QWidget* from, PersonImportRepository& repository) {
    Navigator* nav = Navigator::of(from);
    if (!nav) co_return false;
    auto* screen = new QuickImportAllScreen(repository);
    // Held outside the screen, so the answer can be read after the wait without touching a screen
    // that may no longer exist.
    auto imported = std::make_shared<bool>(false);
    QObject::connect(screen, &QuickImportAllScreen::finished, screen,
                     [imported](bool ok) { *imported = ok; });
    co_await nav->pushAndWait(screen);
    co_return *imported;
}

}  // namespace kelvanto

#include "moc_quick_import_all_screen.cpp"
