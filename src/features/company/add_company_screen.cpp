/*
 * Turns typed text into a live register lookup and puts a chosen result on the watch list. A text
 * change restarts a single-shot timer whose timeout starts runSearch; Enter and the retry action
 * start it directly. runSearch writes its outcome into the shared members and calls render, which
 * fills the list model and picks what the state view shows. Watching goes through watch and
 * runWatch, which change one row instead of rendering again. The page can close while these
 * coroutines wait, so they test a QPointer to it before touching its members again.
 */
#include "features/company/add_company_screen.h"

#include "core/diagnostics/spawn.h"
#include "core/help/help_button.h"
#include "core/nav/navigator.h"
#include "core/nav/top_bar.h"
#include "core/util/clock.h"
#include "core/widgets/empty_state.h"
#include "core/widgets/state_view.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/widgets/company_search_results.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"
#include "features/watchlist/data/watchlist_write.h"
#include "velmora_design/snack_bar.h"
#include "velmora_design/velmora_icons.h"
#include "velmora_design/velmora_kit.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>
#include <stdexcept>

namespace kelvanto {

namespace {

const QString kSource = QStringLiteral("AddCompanyScreen");

// Looks up and stores the new company's website; whatever goes wrong there is of no concern to
// the user, who watched the company already.
QCoro::Task<void> fetchWebsiteQuietly(QPointer<BackendCompanyRepository> companies,
                                      QPointer<BackendOracleWatchlistRepository> watchlist,
                                      WatchedCompany company) {
    // Catching everything here also means that the task handed to spawn ends normally, whatever
    // the lookup threw.
    try {
        co_await DomainUtils::fetchAndStoreWebsite(companies, watchlist, std::move(company));
    } catch (...) {
    }
}

}  // namespace

const HelpContent& AddCompanyScreen::helpContent() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for any caller.
    static const HelpContent content{
        QStringLiteral("Add a company"),
        {
            {QStringLiteral("Search"),
             QStringLiteral(
                 "Type a company name or number. Results come live from Companies House via the backend.")},
            {QStringLiteral("Add"),
             QStringLiteral("Tap Watch on a result to add it to your watch list. Companies you "
                            "already watch are marked.")},
        }};
    return content;
}

// Builds the bar, the field, the list and the state view, then connects them. render comes last
// because it uses m_model and m_view.
AddCompanyScreen::AddCompanyScreen(AddCompanyDependencies dependencies, QWidget* parent)
    : QWidget(parent), m_companies(dependencies.companies), m_watchlist(dependencies.watchlist) {
    setObjectName(QStringLiteral("addCompanyScreen"));
    // Without this attribute a plain QWidget subclass does not paint a background set by a style
    // sheet.
    setAttribute(Qt::WA_StyledBackground, true);
    // Each start() begins the countdown again: "a", "ab" and "abc" typed less than 400 ms apart
    // lead to one search, for "abc".
    m_timer.setSingleShot(true);
    m_timer.setInterval(kSearchDelayMs);

    auto* col = new QVBoxLayout(this);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);
    auto* bar = new TopBar(QStringLiteral("Add a company"), this);
    m_back = velmora::makeIconButton(QStringLiteral("arrow_back"), QStringLiteral("Back"), 22, bar);
    m_back->setObjectName(QStringLiteral("backButton"));
    bar->setLeading(m_back);
    bar->addAction(new HelpButton(helpContent(), bar));
    col->addWidget(bar);

    auto* page = new QWidget(this);
    auto* body = new QVBoxLayout(page);
    body->setContentsMargins(16, 12, 16, 8);
    body->setSpacing(8);
    m_field = new QLineEdit(page);
    m_field->setObjectName(QStringLiteral("addCompanySearch"));
    m_field->setPlaceholderText(QStringLiteral("Company name or number"));
    m_field->setAccessibleName(QStringLiteral("Company name or number"));
    m_field->addAction(velmora::icon(QStringLiteral("search")), QLineEdit::LeadingPosition);
    m_field->setClearButtonEnabled(true);
    m_field->setMinimumHeight(44);
    m_field->setMaxLength(160);
    body->addWidget(m_field);
    // The navigator focuses a route as it is shown: here that means the search field.
    setFocusProxy(m_field);

    m_model = new SearchResultsModel(this);
    // Owned by the page until its view first shows it (a page closed before any search takes it).
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("addCompanyResults"));
    m_list->setModel(m_model);
    // setItemDelegate takes no ownership, so the list is made the delegate's parent and deletes
    // it.
    m_delegate = new SearchResultDelegate(m_list);
    m_list->setItemDelegate(m_delegate);
    // Rows cannot be selected, but the arrow keys still move the current row, which eventFilter
    // reads.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_list->installEventFilter(this);
    // render hands out this same list whenever results are shown, so it has to survive the view's
    // change to another state.
    StateView::keepAlive(m_list);
    m_view = new StateView(page);
    m_view->setObjectName(QStringLiteral("addCompanyState"));
    body->addWidget(m_view, 1);
    col->addWidget(page, 1);

    connect(m_back, &QToolButton::clicked, this, &AddCompanyScreen::leave);
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        m_typed = text;
        m_timer.start();
    });
    connect(&m_timer, &QTimer::timeout, this, [this] { search(m_typed); });
    // Enter searches now; the pending search would only repeat the same lookup.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        m_timer.stop();
        search(m_field->text());
    });
    // The delegate reports only a model index; the company number stored under kNumberRole leads
    // watch back to the full result.
    connect(m_delegate, &SearchResultDelegate::watchClicked, this, [this](const QModelIndex& index) {
        watch(index.data(SearchResultsModel::kNumberRole).toString());
    });
    // A company watched while the backend was away loses its waiting mark once it is sent.
    if (m_watchlist)
        connect(m_watchlist, &BackendOracleWatchlistRepository::waitingChanged, this, [this] {
            for (const QString& number : std::as_const(m_watched)) m_model->setEnd(number, endFor(number));
        });
    render();
}

// Looks in m_watched first, so a company whose adding is still under way, held only in m_watching,
// keeps the "watch" end. With the watch list gone, a watched company counts as not waiting.
SearchRowEnd AddCompanyScreen::endFor(const QString& companyNumber) const {
    if (!m_watched.contains(companyNumber)) return SearchRowEnd::watch;
    return m_watchlist && m_watchlist->isWaiting(companyNumber) ? SearchRowEnd::watchingWaiting
                                                                : SearchRowEnd::watching;
}

// Returning true keeps the list from handling the key itself. Other keys, and these three while no
// row is current, go on to the list as usual.
bool AddCompanyScreen::eventFilter(QObject* watched, QEvent* event) {
    // Enter or Space on a row watches it, as a click on its button does.
    if (watched == m_list && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        const QModelIndex current = m_list->currentIndex();
        if (current.isValid() &&
            (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space)) {
            watch(current.data(SearchResultsModel::kNumberRole).toString());
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Receives the keys that the focused child left unhandled; those not meant for leaving go to the
// base class, which lets them travel on to the parent.
void AddCompanyScreen::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape || event->matches(QKeySequence::Back)) {
        leave();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Pops only while this page is on top, so a second Back press that arrives late does not close the
// page beneath as well.
void AddCompanyScreen::leave() {
    if (Navigator* nav = Navigator::of(this); nav && nav->current() == this) nav->pop();
}

// runSearch takes the text by value, so the caller's string may change or go away while the search
// waits.
void AddCompanyScreen::search(const QString& text) {
    spawn(runSearch(text), kSource);
}

// Does nothing without results, for a number not among them, or for one already watched or being
// added. The m_watching test covers the time between the click and the outcome, when m_watched
// does not hold the number yet.
void AddCompanyScreen::watch(const QString& companyNumber) {
    if (!m_results || m_watched.contains(companyNumber) || m_watching.contains(companyNumber)) return;
    for (const CompanySearchResult& r : std::as_const(*m_results))
        if (r.companyNumber == companyNumber) {
            // The coroutine gets its own copy of the result, as a later search may replace
            // m_results while it waits.
            spawn(runWatch(r), kSource);
            return;
        }
}

// Each call takes a new generation and may write its outcome only while that is still the latest.
// If search 1 is waiting when search 2 starts, m_generation becomes 2; the reply to search 1 then
// finds 1 != 2, changes nothing and just emits searchFinished.
QCoro::Task<void> AddCompanyScreen::runSearch(QString text) {
    const QString query = text.trimmed();
    const quint64 generation = ++m_generation;
    // Blank text goes back to the opening prompt. The generation has already moved on, so a reply
    // still on its way cannot bring old results back.
    if (query.isEmpty()) {
        m_results.reset();
        m_error = nullptr;
        m_searched = false;
        m_loading = false;
        render();
        emit searchFinished();
        co_return;
    }
    QPointer<AddCompanyScreen> self(this);
    QPointer<BackendCompanyRepository> companies = m_companies;
    QPointer<BackendOracleWatchlistRepository> watchlist = m_watchlist;
    // m_results keeps the previous list during the wait and after a failure; render leaves the
    // model's rows alone in both cases.
    m_loading = true;
    m_error = nullptr;
    m_searched = true;
    render();
    try {
        // Thrown inside the try, so a missing repository is shown the same way as a failed lookup.
        if (!companies) throw std::runtime_error("The register search is not available.");
        const QList<CompanySearchResult> found = co_await companies->search(query);
        if (!self) co_return;
        QSet<QString> watched;
        // Asks about one company at a time and publishes nothing until all have been asked, so
        // rows and marks appear together. The pointer is tested on each round because the watch
        // list may go away during a wait; the remaining results then count as not watched.
        for (const CompanySearchResult& r : found) {
            if (!watchlist) break;
            const bool isWatched = co_await watchlist->isWatched(r.companyNumber);
            if (!self) co_return;
            if (isWatched) watched.insert(r.companyNumber);
        }
        if (generation == m_generation) {
            m_results = found;
            m_watched = watched;
            m_loading = false;
        }
    } catch (...) {
        const std::exception_ptr failure = std::current_exception();
        if (!self) co_return;
        // The failure of a search that has been overtaken is dropped, as its results would be.
        if (generation == m_generation) {
            m_error = failure;
            m_loading = false;
        }
    }
    if (generation == m_generation) render();
    emit searchFinished();
}

namespace {

// A missing watch list is reported by throwing to whoever awaits the task. QCoro tasks start when
// called, so the adding has begun before it is passed on; it is moved because such a task cannot
// be copied.
QCoro::Task<void> watchCompany(QPointer<BackendOracleWatchlistRepository> watchlist, WatchedCompany company) {
    if (!watchlist) throw std::runtime_error("The watch list is not available.");
    const QStringList numbers{company.companyNumber};
    QCoro::Task<void> adding = watchlist->add(company);
    co_await watchlistWrite(watchlist, numbers, std::move(adding));
}

}  // namespace

QCoro::Task<bool> AddCompanyScreen::rowSettled(QPointer<BackendOracleWatchlistRepository> watchlist,
                                               QString number) {
    QPointer<AddCompanyScreen> self(this);
    const QStringList numbers{number};
    const bool answered = co_await watchlistSettled(watchlist, numbers);
    // The answer is returned even when the page has closed; only the row update needs the page.
    if (!self) co_return answered;
    m_model->setEnd(number, endFor(number));
    co_return answered;
}

// Describes the write as steps for runWrite and then acts on the outcome. Anything but a refusal
// counts as watched, so an unanswered write marks the row and emits companyWatched too. If the
// page closes during the wait, the rest is skipped, the website lookup included.
QCoro::Task<void> AddCompanyScreen::runWatch(CompanySearchResult result) {
    QPointer<AddCompanyScreen> self(this);
    QPointer<BackendCompanyRepository> companies = m_companies;
    QPointer<BackendOracleWatchlistRepository> watchlist = m_watchlist;
    const QString number = result.companyNumber;
    const WatchedCompany company(number, result.title, Clock::now().toUTC(), result.status);
    WriteSteps steps;
    // No row shows m_watching: it only blocks a second watch of the same company, until takeBack
    // or the code after the wait removes the number.
    steps.show = [this, number] { m_watching.insert(number); };
    // Captures the watch list and the company but not the page, so sending does not depend on the
    // page being open.
    steps.send = [watchlist, company](WriteTicket) { return watchCompany(watchlist, company); };
    steps.takeBack = [this, number] { m_watching.remove(number); };
    // Once the server answers: the row's end as the watch list then holds it.
    steps.reread = [this, watchlist, number] { return rowSettled(watchlist, number); };
    steps.words.couldnt = QStringLiteral("Could not watch ") + result.title;
    steps.words.what = result.title;
    steps.words.done = QStringLiteral("watched");
    // A refusal is said as the runner words it; a change left waiting is said with the row.
    auto said = std::make_shared<QString>();
    // Stores the runner's words instead of showing them. The string is shared, so it stays valid
    // for as long as either the callback or this coroutine needs it.
    const SayText keep = [said](const QString& text) { *said = text; };
    const WriteOutcome outcome = co_await runWrite(this, keep, std::move(steps));
    if (!self) co_return;
    if (outcome == WriteOutcome::refused) {
        velmora::showSnack(this, *said);
        emit watchFinished(number);
        co_return;
    }
    // The fetch starts running within this call, hence the second check of the page right after
    // it.
    spawn(fetchWebsiteQuietly(companies, watchlist, company), kSource);
    if (!self) co_return;
    m_watching.remove(number);
    m_added = true;
    // Has to come before endFor, which would otherwise still answer "watch" for this number.
    m_watched.insert(number);
    const SearchRowEnd end = endFor(number);
    m_model->setEnd(number, end);
    velmora::showSnack(
        this,
        QStringLiteral("Now watching ") + result.title +
            (end == SearchRowEnd::watchingWaiting ? QStringLiteral(" — waiting to be sent") : QString()));
    emit companyWatched(number);
    emit watchFinished(number);
}

void AddCompanyScreen::render() {
    const bool empty = !m_results || m_results->isEmpty();
    // Rows are rebuilt only from a finished search without an error, and before setState, because
    // the builder below returns the list without looking at its argument.
    if (m_results && !m_loading && !m_error) {
        QList<SearchRow> rows;
        for (const CompanySearchResult& r : std::as_const(*m_results)) {
            SearchRow row = addCompanyRow(r, m_watched.contains(r.companyNumber));
            row.end = endFor(r.companyNumber);
            rows.append(row);
        }
        m_model->setRows(rows);
    }
    m_view->setState<QList<CompanySearchResult>>(
        m_loading, m_error, m_results, empty, [this](const QList<CompanySearchResult>&) { return m_list; },
        [this]() -> QWidget* {
            // Two situations count as empty: a search that found nothing, and a page on which
            // nothing has been searched yet.
            if (m_searched)
                return new EmptyState(
                    QStringLiteral("search_off"), QStringLiteral("No matches"),
                    QStringLiteral("No companies matched that search. Try a different name or "
                                   "the exact company number."));
            return new EmptyState(
                QStringLiteral("search"), QStringLiteral("Search Companies House"),
                QStringLiteral("Start typing a company name or number to find companies to watch."));
        },
        [this] { search(m_field->text()); });
}

// Completes with false at once when `from` is null or has no navigator. The flag is shared because
// it is read after the screen has closed, when the screen itself may already be deleted.
QCoro::Task<bool> openAddCompanyScreen(QWidget* from, AddCompanyDependencies dependencies) {
    Navigator* nav = from ? Navigator::of(from) : nullptr;
    if (!nav) co_return false;
    auto* screen = new AddCompanyScreen(dependencies);
    auto added = std::make_shared<bool>(false);
    QObject::connect(screen, &AddCompanyScreen::companyWatched, screen, [added] { *added = true; });
    co_await nav->pushAndWait(screen);
    co_return *added;
}

}  // namespace kelvanto

#include "moc_add_company_screen.cpp"
