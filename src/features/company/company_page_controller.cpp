/*
 * Holds the state of one company's page and tells the view about changes through signals. load()
 * reads the profile first, then the other register parts, and swaps them in together; background
 * reads then bring contacts, lists and the watch list up to date. Every load takes a new
 * generation number, and work that returns under an older number is dropped. Changes by the user
 * are put into WriteSteps and run by runWrite, which reports back through the steps and a message
 * callback. Coroutines keep a QPointer to the controller and check it after a wait before they
 * touch a member again.
 */
#include "features/company/company_page_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/health/backend_health_service.h"
#include "core/nav/shell_services.h"
#include "core/util/clock.h"
#include "core/util/plural.h"
#include "core/widgets/reread_when_back.h"
#include "core/widgets/write_runner.h"
#include "features/company/data/backend_company_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"
#include "features/watchlist/data/watchlist_write.h"

#include <QTimer>

#include <memory>
#include <stdexcept>

namespace kelvanto {

namespace {

const QString kPageSource = QStringLiteral("Company page");

// A register part that may fail on its own: the failure gives `fallback` (the client has logged it).
template <typename T>
QCoro::Task<T> registerPartOr(QCoro::Task<T> task, T fallback) {
    // The catch has to sit around the co_await, because a failure of the task comes out there and
    // not where the task was made. The caller can then await several parts in turn without one
    // failure ending the whole load.
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return fallback;
    }
}

// The website lookup after watching: its failures are no concern of the user, who watches the
// company already.
QCoro::Task<void> lookUpWebsiteQuietly(QPointer<BackendCompanyRepository> companies,
                                       QPointer<BackendOracleWatchlistRepository> watchlist,
                                       WatchedCompany company) {
    // Run through spawn after startWatching() has finished, so nobody waits for the result. A
    // website that is found reaches the page through the repositories, not through a return value.
    try {
        co_await DomainUtils::fetchAndStoreWebsite(companies, watchlist, std::move(company));
    } catch (...) {
    }
}

// None stays none, but a text of blanks becomes an empty string, not none. saveWatched() uses this
// to compare websites without regard to outer blanks: " a.com " before and "a.com" now count as
// the same.
std::optional<QString> trimmedOrNone(const std::optional<QString>& text) {
    if (!text) return std::nullopt;
    return text->trimmed();
}

}  // namespace

CompanyPageController::CompanyPageController(CompanyPageDependencies dependencies, QString companyNumber,
                                             QObject* parent)
    : QObject(parent), m_deps(std::move(dependencies)), m_number(std::move(companyNumber)) {
    // Local first: a change of the watched record, saved here or anywhere else, shows at once,
    // and so does whether it still waits for the backend.
    if (BackendOracleWatchlistRepository* watchlist = m_deps.watchlist) {
        // The signal covers the whole watch list, so followWatchlist() picks out this company's
        // number itself.
        connect(watchlist, &BackendOracleWatchlistRepository::entriesChanged, this,
                &CompanyPageController::followWatchlist);
        // Passed on as it comes, with no check of the number here; isWaiting() gives the answer
        // for this company.
        connect(watchlist, &BackendOracleWatchlistRepository::waitingChanged, this,
                &CompanyPageController::waitingChanged);
    }
}

bool CompanyPageController::isWaiting() const {
    return m_deps.watchlist && m_deps.watchlist->isWaiting(m_number);
}

QList<CompanyContact> CompanyPageController::contactListOrEmpty() const {
    return m_contacts ? m_contacts->contacts : QList<CompanyContact>{};
}

QString CompanyPageController::displayName() const {
    return nameOr(QStringLiteral("Company ") + m_number);
}

// Without a profile the fallback wins, even when a watched record with a name is held. For number
// 01234567, displayName() therefore gives "Company 01234567" until a load or a saved copy has
// brought the profile.
QString CompanyPageController::nameOr(const QString& fallback) const {
    if (!m_profile) return fallback;
    // Shown as the watch list shows it: the team's letter case of the register's name.
    return m_watched ? companyNameToShow(m_watched->companyName, m_profile->companyName) : m_profile->companyName;
}

// The watched record's website comes first, as the one the user can edit. If it holds no usable
// host, the domain stored with the contacts is taken, and an empty domain there counts as none.
std::optional<QString> CompanyPageController::websiteDomain() const {
    if (m_watched) {
        if (std::optional<QString> host = DomainUtils::bareHost(m_watched->website)) return host;
    }
    if (m_contacts && m_contacts->domain && !m_contacts->domain->isEmpty()) return m_contacts->domain;
    return std::nullopt;
}

// Emits even when the value is unchanged; showHeldWatched() relies on that. A caller that wants to
// stay quiet on equal records compares first, as followWatchlist() does.
void CompanyPageController::setWatched(std::optional<WatchedCompany> watched) {
    m_watched = std::move(watched);
    emit watchedChanged();
}

void CompanyPageController::followWatchlist(const QStringList& numbers) {
    // During a load the change can be skipped, because load() and showSavedCopy() both read the
    // watch list when they fill the page. While a saved copy is being read again m_loading is
    // false, so changes are still followed then.
    if (!numbers.contains(m_number) || !m_deps.watchlist || m_loading) return;
    std::optional<WatchedCompany> held = m_deps.watchlist->get(m_number);
    // Compared first because the page's own writes also change the watch list; a record already on
    // show would otherwise be announced a second time.
    if (held != m_watched) setWatched(std::move(held));
}

void CompanyPageController::setContacts(std::optional<CompanyContacts> contacts) {
    m_contacts = std::move(contacts);
    emit contactsChanged();
}

// ---- Loading ----

QCoro::Task<void> CompanyPageController::load() {
    QPointer<CompanyPageController> self(this);
    // The number taken here marks this load as the newest. If load 1 is still waiting when
    // "Refresh" starts load 2, m_generation is 2, so load 1 finds 1 != 2 when it wakes and leaves
    // without touching the page.
    const int generation = ++m_generation;
    const auto stale = [&self, generation] { return !self || generation != self->m_generation; };
    // A saved copy on show stays while the page is read again.
    m_loading = !m_showingSaved;
    m_error = nullptr;
    emit loadStateChanged();

    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    const QString number = m_number;
    // With a saved copy already on show there is nothing to bridge, so the timer is started only
    // for a page that would otherwise show loading.
    if (!m_showingSaved) showSavedCopyIfSlow(generation);
    BackendCompanyRepository::ProfileAnswer answer;
    try {
        // Thrown inside the try so that an absent repository takes the same way out as a failed
        // read, with both signals emitted.
        if (!companies) throw std::runtime_error("The company data is not available.");
        answer = co_await companies->profileAnswer(number);
    } catch (...) {
        if (stale()) co_return;
        m_loading = false;
        // Looked at now and not at the start of the load: the timer may have put a saved copy on
        // show during the wait. In that case the copy stays and another read is armed for later;
        // m_error is set only when no saved copy is on show.
        if (m_showingSaved)
            RereadWhenBack::of(this, [this] { return rereadWhenBack(); })->arm();
        else
            m_error = std::current_exception();
        emit loadStateChanged();
        emit loadFinished();
        co_return;
    }
    // Both objects may have gone during the wait. The repository is checked as well because the
    // code below calls it directly.
    if (stale() || !companies) co_return;

    AccountsSummary summary;
    QList<Officer> officers;
    QList<FilingItem> filings;
    const std::optional<BackendCompanyRepository::SavedPage> saved =
        answer.fromCache ? companies->savedPage(number) : std::nullopt;
    // An answer from the cache without a saved page falls through to the other branch, where each
    // part is asked for and may fail by itself.
    if (saved) {
        // The server is out of reach: the other parts as saved, without waiting on each in turn.
        summary = saved->summary;
        officers = saved->officers;
        filings = saved->filings;
    } else {
        // The three register parts run together; each failure leaves its part empty.
        auto summaryTask = registerPartOr(companies->accountsSummary(number), AccountsSummary{});
        auto officersTask = registerPartOr(companies->officers(number), QList<Officer>{});
        auto filingsTask = registerPartOr(companies->filingHistory(number), QList<FilingItem>{});
        // All three tasks exist before the first co_await. A QCoro task starts running when its
        // function is called, so the requests overlap; awaiting each call directly would make one
        // wait for the one before it. The order of these awaits does not matter for the result.
        summary = co_await std::move(summaryTask);
        officers = co_await std::move(officersTask);
        filings = co_await std::move(filingsTask);
        if (stale() || !companies) co_return;
    }

    if (const std::optional<AccountsSummary> parsed = companies->cachedAccountsForCompany(number))
        summary = summary.mergeWith(*parsed);

    // From here to the signals nothing suspends, so a listener sees either the old page or the
    // whole new one, never a mixture. Contacts and the watched record come from what is held
    // locally; the background reads below may replace them.
    m_profile = std::move(answer.profile);
    m_summary = std::move(summary);
    m_officers = std::move(officers);
    m_filings = std::move(filings);
    m_contacts = companies->cachedContactsForCompany(number);
    m_watched = m_deps.watchlist ? m_deps.watchlist->get(number) : std::nullopt;
    m_loading = false;
    m_showingSaved = answer.fromCache;
    // A page filled from the cache is only a stopgap, so it asks to be read again.
    // rereadWhenBack() starts a full load() for that.
    if (m_showingSaved) RereadWhenBack::of(this, [this] { return rereadWhenBack(); })->arm();
    emit loadStateChanged();
    emit loadFinished();

    // Started after the page is shown so that none of them delays it. Each carries this load's
    // generation and drops its result if a newer load has begun by the time it returns.
    spawn(refreshContactsInBackground(generation), kPageSource);
    spawn(refreshListsInBackground(generation), kPageSource);
    spawn(readWatchlistOnce(generation), kPageSource);
}

namespace {
// Returns a reference to one static value, so setSavedCopyDelay() can write to it. The delay is
// shared by all controllers, and a timer that is already running keeps the time it was started
// with.
std::chrono::milliseconds& savedCopyDelay() {
    static std::chrono::milliseconds delay{1'500};
    return delay;
}
}  // namespace

void CompanyPageController::setSavedCopyDelay(std::chrono::milliseconds delay) {
    savedCopyDelay() = delay;
}

void CompanyPageController::showSavedCopyIfSlow(int generation) {
    // A timer of this controller's, not a suspended wait: it goes with the page.
    const BackendHealthService* health = ShellServices::get().backendHealth;
    const bool down = health && health->state() == BackendHealth::down;
    // Even a delay of 0 runs from the event loop and not inside this call, so load() first gets to
    // send its request. With `this` as context, the timer does not fire once the controller is
    // destroyed.
    QTimer::singleShot(down ? std::chrono::milliseconds(0) : savedCopyDelay(), this,
                       [this, generation] { showSavedCopy(generation); });
}

void CompanyPageController::showSavedCopy(int generation) {
    // A newer load has its own timer, and m_loading is already false if the answer or an error
    // came first. Without these checks an old copy could replace fresh data.
    if (generation != m_generation || !m_loading || !m_deps.companies) return;
    std::optional<BackendCompanyRepository::SavedPage> saved = m_deps.companies->savedPage(m_number);
    // With nothing saved, the page stays in its loading state until load() ends.
    if (!saved) return;
    m_profile = std::move(saved->profile);
    // The same merge as in load(), so the saved view also has the figures from the parsed
    // accounts.
    m_summary = saved->summary;
    if (const std::optional<AccountsSummary> parsed = m_deps.companies->cachedAccountsForCompany(m_number))
        m_summary = m_summary->mergeWith(*parsed);
    m_officers = std::move(saved->officers);
    m_filings = std::move(saved->filings);
    m_contacts = m_deps.companies->cachedContactsForCompany(m_number);
    m_watched = m_deps.watchlist ? m_deps.watchlist->get(m_number) : std::nullopt;
    m_loading = false;
    // The load that started the timer goes on, since m_generation is not raised here, and its
    // answer still replaces this copy. The flag also tells its catch block to keep the copy
    // instead of showing an error. One load can therefore emit loadFinished twice: after 1.5 s for
    // the copy and again when the answer or failure arrives.
    m_showingSaved = true;
    emit loadStateChanged();
    emit loadFinished();
}

QCoro::Task<bool> CompanyPageController::rereadWhenBack() {
    // True means that no saved copy is on show any more, which is also the case when another load,
    // such as "Refresh", has replaced it in the meantime.
    if (!m_showingSaved) co_return true;
    QPointer<CompanyPageController> self(this);
    co_await load();
    // load() reports no result of its own, so the flag is read again: it stays true when the read
    // failed or was answered from the cache. A controller that has gone gives false.
    co_return self && !m_showingSaved;
}

QCoro::Task<void> CompanyPageController::refreshContactsInBackground(int generation) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!companies) co_return;
    std::optional<CompanyContacts> fresh;
    try {
        fresh = co_await companies->refreshContacts(m_number);
    } catch (...) {
        co_return;  // the contacts held locally stay
    }
    // No record in the answer leaves the contacts on show as they are, since storing it would
    // empty the card.
    if (!self || generation != m_generation || !fresh) co_return;
    setContacts(std::move(fresh));
}

QCoro::Task<void> CompanyPageController::refreshListsInBackground(int generation) {
    QPointer<CompanyPageController> self(this);
    const QPointer<ContactListsRepository> lists = m_deps.contactLists;
    if (!lists) co_return;
    QMap<QString, QStringList> byEmail;
    try {
        byEmail = co_await lists->listsForCompany(m_number);
    } catch (...) {
        co_return;  // no lists shown
    }
    if (!self || generation != m_generation) co_return;
    // An empty map is stored too, as it means the contacts are in no list. After a failure this
    // line is not reached and the lists from an earlier load remain.
    m_listsByEmail = std::move(byEmail);
    emit listsByEmailChanged();
}

void CompanyPageController::mergeParsedAccounts(const AccountsSummary& parsed) {
    // Starts from an empty summary if none has been loaded, so parsed figures can be shown even
    // then.
    m_summary = summaryOrEmpty().mergeWith(parsed);
    emit summaryChanged();
}

// ---- The watched record ----

SayText CompanyPageController::sayer() {
    // A write can end after the page was closed. The callback holds a QPointer and not `this`, so
    // a late text is dropped instead of reaching a destroyed object.
    const QPointer<CompanyPageController> self(this);
    return [self](const QString& text) {
        if (self) emit self->message(text);
    };
}

void CompanyPageController::showHeldWatched() {
    // Told even when the record is the one on show: what the page offers (Watch or Stop watching)
    // follows whether the watch list holds it, which a write has changed since.
    setWatched(m_deps.watchlist ? m_deps.watchlist->get(m_number) : std::nullopt);
}

QCoro::Task<bool> CompanyPageController::rereadWatched() {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    const QStringList numbers{m_number};
    // The result says whether the watch list got an answer about this number. What the list holds
    // is shown in both cases, so the page and the list agree even when there was no answer.
    const bool answered = co_await watchlistSettled(watchlist, numbers);
    if (!self) co_return answered;
    showHeldWatched();
    co_return answered;
}

// Builds the steps shared by the writes of the watched record: show the new record, send it, take
// it back if refused, read again if the outcome is unclear. Callers add the words and may replace
// a step; stopWatching() puts its own `show` in place and toggleValidatedDetail() adds `onDone`.
WriteSteps CompanyPageController::watchedSteps(WatchedCompany shown, WatchedSend send) {
    WriteSteps steps;
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    steps.show = [this, shown] { setWatched(shown); };
    // Captures the watch list and the record by value, not `this`, so the sending itself does not
    // depend on the page. The ticket is not used.
    steps.send = [watchlist, shown, send](WriteTicket) { return send(watchlist, shown); };
    // Refused: the watch list has put its entry back; that is what the server holds.
    steps.takeBack = [this] { showHeldWatched(); };
    steps.reread = [this] { return rereadWatched(); };
    return steps;
}

namespace {

// Serves edits as well as new entries: saveWatched() and fetchDomain() send the whole changed
// record through add(). An absent watch list is thrown as an error, so it ends the write like any
// other failed send.
QCoro::Task<void> addWatched(QPointer<BackendOracleWatchlistRepository> watchlist, WatchedCompany company) {
    if (!watchlist) throw std::runtime_error("The watch list is not available.");
    const QStringList numbers{company.companyNumber};
    QCoro::Task<void> adding = watchlist->add(company);
    co_await watchlistWrite(watchlist, numbers, std::move(adding));
}

QCoro::Task<void> removeWatched(QPointer<BackendOracleWatchlistRepository> watchlist,
                                WatchedCompany company) {
    if (!watchlist) throw std::runtime_error("The watch list is not available.");
    const QStringList numbers{company.companyNumber};
    QCoro::Task<void> removing = watchlist->remove(company.companyNumber);
    co_await watchlistWrite(watchlist, numbers, std::move(removing));
}

QCoro::Task<void> tickWatched(QPointer<BackendOracleWatchlistRepository> watchlist, WatchedCompany company) {
    if (!watchlist) throw std::runtime_error("The watch list is not available.");
    const QStringList numbers{company.companyNumber};
    // Only the number and the tick are sent, not the time set on the page. That is why
    // toggleValidatedDetail() shows the held record once the write is done.
    QCoro::Task<WatchedCompany> ticking = watchlist->setValidated(company.companyNumber, company.validated);
    co_await watchlistWrite(watchlist, numbers, std::move(ticking));
}

}  // namespace

WriteWords CompanyPageController::savedWords() {
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t save");
    words.what = QStringLiteral("the change");
    words.done = QStringLiteral("saved");
    return words;
}

QCoro::Task<WriteOutcome> CompanyPageController::saveWatched(WatchedCompany updated, WriteWords words) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!watchlist) co_return WriteOutcome::refused;
    // Has to be read before runWrite, because the `show` step puts the updated record into
    // m_watched. Read afterwards, old and new website would be equal and the domain below would
    // not be saved.
    const std::optional<QString> before = m_watched ? trimmedOrNone(m_watched->website) : std::nullopt;
    const QString website = updated.website.value_or(QString()).trimmed();
    WriteSteps steps = watchedSteps(updated, &addWatched);
    steps.words = std::move(words);
    const SayText say = sayer();
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    // After a refusal `takeBack` has already restored the record, so nothing more may be stored.
    // An unanswered write goes on, since the change may still have been taken.
    if (!self || outcome == WriteOutcome::refused) co_return outcome;

    // Only a new, non-empty website is passed on. Going from "a.com" to " a.com " changes nothing
    // after trimming, and clearing the website leaves the domain stored with the contacts alone.
    if (!website.isEmpty() && std::optional<QString>(website) != before) {
        const std::optional<QString> host = DomainUtils::bareHost(website);
        if (host && companies) {
            // Held on this computer alone: no write of the server's.
            co_await companies->saveDomainFor(m_number, *host);
            if (!self) co_return outcome;
            // Checked again because saveDomainFor() was a wait. The stored contacts are then shown
            // afresh, as websiteDomain() may take its answer from them.
            if (companies) {
                if (std::optional<CompanyContacts> stored = companies->cachedContactsForCompany(m_number))
                    setContacts(std::move(stored));
            }
        }
    }
    // What the box holds now: a later edit, made while this one was on its way, stays shown.
    std::optional<WatchedCompany> held = watchlist ? watchlist->get(m_number) : std::nullopt;
    // The sent record is the fallback for when the watch list is gone or holds no entry for this
    // number.
    setWatched(held ? std::move(held) : std::optional<WatchedCompany>(std::move(updated)));
    co_return outcome;
}

QCoro::Task<void> CompanyPageController::toggleValidatedDetail(bool validated) {
    if (!m_watched || !m_deps.watchlist) co_return;
    WatchedCompanyChanges shown;
    shown.validated = validated;
    // The time is set here so that the tick shows at once; it is this computer's time until the
    // answer replaces it. Unticking clears it, so no time is left on a record that is not
    // validated.
    shown.validatedAt = validated ? Clearable<QDateTime>(Clock::now()) : Clearable<QDateTime>(cleared);
    WriteSteps steps = watchedSteps(m_watched->copyWith(shown), &tickWatched);
    // Done: the answer's time and validator, as the watch list took them.
    steps.onDone = [this] { showHeldWatched(); };
    steps.words.couldnt = QStringLiteral("Couldn’t update validation");
    steps.words.what = QStringLiteral("the validation");
    steps.words.done = QStringLiteral("saved");
    const SayText say = sayer();
    co_await runWrite(this, say, std::move(steps));
}

QCoro::Task<WriteOutcome> CompanyPageController::stopWatching() {
    if (!m_deps.watchlist) co_return WriteOutcome::refused;
    const WatchedCompany gone = m_watched.value_or(WatchedCompany(m_number, displayName(), Clock::now()));
    WriteSteps steps = watchedSteps(gone, &removeWatched);
    // Replaces the default step, which would show the record that is being removed. If the removal
    // is refused, the default `takeBack` brings the entry back from the watch list.
    steps.show = [this] { setWatched(std::nullopt); };
    steps.words.couldnt = QStringLiteral("Couldn’t save");
    steps.words.what = QStringLiteral("the company");
    steps.words.done = QStringLiteral("taken off your watch list");
    const SayText say = sayer();
    co_return co_await runWrite(this, say, std::move(steps));
}

bool CompanyPageController::isOnWatchList() const {
    // Asks the watch list and not m_watched, because the page may be showing a change that the
    // list does not hold.
    return m_deps.watchlist && m_deps.watchlist->get(m_number).has_value();
}

QCoro::Task<void> CompanyPageController::startWatching() {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!watchlist) co_return;
    // Taken once before the write, so the record and all the messages carry the same name even if
    // the profile changes meanwhile.
    const QString name = displayName();
    const WatchedCompany company(m_number, name, Clock::now(), m_profile ? m_profile->status : std::nullopt);
    WriteSteps steps = watchedSteps(company, &addWatched);
    steps.words.couldnt = QStringLiteral("Could not watch ") + name;
    steps.words.what = name;
    steps.words.done = QStringLiteral("watched");
    steps.words.doneText = QStringLiteral("Now watching ") + name;
    const SayText say = sayer();
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self || outcome == WriteOutcome::refused) co_return;
    // Shows the entry as the watch list holds it, which may differ from the one built here. The
    // website lookup comes after that and is spawned, so the user does not wait for it.
    showHeldWatched();
    spawn(lookUpWebsiteQuietly(companies, watchlist, company), kPageSource);
}

QCoro::Task<void> CompanyPageController::readWatchlistOnce(int generation) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    // Until the list has been read once, get() can find nothing for a company that is watched, and
    // the page would show it as unwatched. After the first read the list is kept up to date
    // through entriesChanged, so later loads skip this.
    if (!watchlist || watchlist->hasReadList()) co_return;
    try {
        (void)co_await watchlist->all();
    } catch (...) {
        co_return;  // what the box holds stays shown
    }
    // A load under way will read the watch list itself when it fills the page, so it is left to do
    // that.
    if (!self || generation != m_generation || m_loading) co_return;
    showHeldWatched();
}

// ---- Website domain ----

QCoro::Task<void> CompanyPageController::fetchDomain() {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    if (!companies) co_return;
    const QString name = displayName();
    std::optional<WatchedCompany> updated;
    QString foundText;
    try {
        const std::optional<DomainResult> found = co_await companies->findDomain(name);
        if (!self) co_return;
        if (!found) {
            emit message(QStringLiteral("Couldn’t find a website for this company."));
            co_return;
        }
        const std::optional<QString> website = DomainUtils::toWebsiteUrl(found->domain);
        // m_watched is looked at after the lookup, so a company that was watched or dropped during
        // the wait is treated as it stands now. A domain that gives no website address is also
        // only shown.
        if (!m_watched || !website || !watchlist) {
            // Shown, not stored: watching the company is what keeps a website.
            CompanyContacts shown;
            shown.domain = found->domain;
            shown.fetchedAt = std::nullopt;
            // The found domain comes in a new record, so the e-mails and credit figures on show
            // are copied over; otherwise the contacts would vanish from the page.
            if (m_contacts) {
                shown.contacts = m_contacts->contacts;
                shown.creditsRemaining = m_contacts->creditsRemaining;
                shown.resetDate = m_contacts->resetDate;
            }
            setContacts(shown);
            emit message(QStringLiteral("Found domain: ") + found->domain +
                         QStringLiteral(" — watch this company to save it."));
            co_return;
        }
        WatchedCompanyChanges changes;
        changes.website = Clearable<QString>(website);
        changes.websiteConfidence = Clearable<int>(std::optional<int>(found->confidence));
        // A looked-up website is a guess with a confidence, so any earlier confirmation must not
        // carry over to it. With a confidence of 80 the message begins "Found website (80%
        // confidence)".
        changes.websiteVerified = false;
        updated = m_watched->copyWith(changes);
        foundText = QStringLiteral("Found website (") + QString::number(found->confidence) +
                    QStringLiteral("% confidence): ") + found->domain +
                    QStringLiteral(" — long-press it to confirm or correct.");
    } catch (const ApiException&) {
        // Only errors of the API are turned into a message here; any other exception goes on to
        // the caller.
        if (!self) co_return;
        emit message(QStringLiteral("Couldn’t fetch the domain: ") + errorText(std::current_exception()));
        co_return;
    }
    // `updated` is set whenever this line is reached, since the other ways through the try block
    // return. The write stays outside the try because runWrite reports its own failures with the
    // words given below.
    WriteSteps steps = watchedSteps(*updated, &addWatched);
    steps.words.couldnt = QStringLiteral("Couldn’t fetch the domain");
    steps.words.what = QStringLiteral("the website");
    steps.words.done = QStringLiteral("saved");
    steps.words.doneText = foundText;
    const SayText say = sayer();
    co_await runWrite(this, say, std::move(steps));
}

QCoro::Task<LinkPreview> CompanyPageController::linkPreview(QString url) {
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!companies) co_return LinkPreview::failed(url);
    co_return co_await companies->linkPreview(url);
}

// ---- E-mail contacts ----

QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::findContacts(
    std::optional<QString> domain) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!companies) co_return std::nullopt;
    // An empty domain counts as not given: the lookup is then not forced to it, and the message
    // about no result names "this company" instead.
    const bool domainGiven = domain && !domain->isEmpty();
    FindContactsOptions options;
    options.domain = domain;
    options.forcedDomain = domainGiven;
    // The register's own name is used for the lookup, not displayName(), which may carry the
    // team's letter case or the "Company …" fallback.
    const std::optional<QString> name =
        m_profile ? std::optional<QString>(m_profile->companyName) : std::nullopt;
    CompanyContacts found;
    try {
        found = co_await companies->findContacts(m_number, name, options);
    } catch (const ApiException& failure) {
        if (!self) co_return std::nullopt;
        QString text;
        // Status codes with a meaning the user can act on get their own text, the rest the general
        // one. In each case the contacts on show stay, because setContacts() comes only after a
        // successful answer.
        switch (failure.statusCode()) {
            case 402:
                text = QStringLiteral(
                    "No Hunter credits left this month — contact lookup is paused until the monthly "
                    "allowance "
                    "resets.");
                break;
            case 429:
                text = QStringLiteral("Contact lookup is busy right now — please try again in a moment.");
                break;
            case 451:
                text =
                    QStringLiteral("Contacts for this company can’t be shown (data-protection restriction).");
                break;
            case 404:
                text = QStringLiteral("No contact data available for this company.");
                break;
            default:
                text = QStringLiteral("Couldn’t look up contacts: ") + errorText(std::current_exception());
        }
        emit message(text);
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    // An empty result is shown too, so the page no longer lists contacts from an earlier lookup.
    setContacts(found);
    if (found.contacts.isEmpty()) {
        emit message(
            QStringLiteral("No contact emails found") +
            (domainGiven ? QString(QStringLiteral(" for ") + *domain) : QStringLiteral(" for this company")) +
            QStringLiteral("."));
    } else {
        // Three contacts with 12 credits left give a text with both counts, joined by " · ";
        // without a credit figure it is just "Found 3 contacts."
        QString text = QStringLiteral("Found ") + countOf(found.contacts.size(), u"contact", u"contacts");
        if (found.creditsRemaining)
            text += QStringLiteral(" · ") +
                    countOf(*found.creditsRemaining, u"Hunter credit", u"Hunter credits") +
                    QStringLiteral(" remaining");
        emit message(text + QStringLiteral("."));
    }
    co_return found;
}

namespace {

// A contacts change as a screen's write. The repository keeps the change here at once and marks it
// unsent until the backend has it: still unsent afterwards means no answer came, or the backend was
// busy or out of reach (it waits to be sent), and the change goes again before the next read of the
// company's contacts.
QCoro::Task<void> contactsWrite(QPointer<BackendCompanyRepository> companies, QString number,
                                QCoro::Task<CompanyContacts> change,
                                std::shared_ptr<std::optional<CompanyContacts>> into) {
    *into = co_await std::move(change);
    // The record is put into `into` before this check, so it is there for runContactsWrite() even
    // when one of the exceptions below is thrown. A known reason means the change waits to be
    // sent, and no reason means the outcome is unknown.
    if (!companies || !companies->hasUnsentContacts(number)) co_return;
    if (const std::optional<ApiException> why = companies->contactsNotTakenBecause(number))
        throw WaitsToBeSent(why->statusCode(), why->message());
    throw OutcomeUnknown(0, QStringLiteral("No answer from the server in time."));
}

}  // namespace

QCoro::Task<bool> CompanyPageController::rereadContacts() {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    // Without a repository there is nothing to read, so this counts as settled. Otherwise true
    // needs an answer and no unsent change.
    if (!companies) co_return true;
    std::optional<CompanyContacts> fresh;
    try {
        fresh = co_await companies->refreshContacts(m_number);
    } catch (...) {
        co_return false;  // a read: what is shown stays, and it is read again later
    }
    if (!self || !companies) co_return false;
    // With a change still unsent the question is open, so the answer is not shown and false is
    // returned.
    if (companies->hasUnsentContacts(m_number)) co_return false;
    if (fresh) setContacts(std::move(fresh));
    co_return true;
}

// The common path of adding, removing and clearing contacts: `start` picks the repository call and
// `change` holds its values. Returns the record as changed, or none when the write was refused or
// gave no record.
QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::runContactsWrite(ContactsStart start,
                                                                                    ContactsChange change,
                                                                                    WriteWords words) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!companies) co_return std::nullopt;
    // Shared because the send step fills it while `showHeld` and the end of this function read it.
    // It stays empty if the change throws before giving a record.
    auto into = std::make_shared<std::optional<CompanyContacts>>();
    const std::optional<CompanyContacts> before = m_contacts;
    const QString number = m_number;
    WriteSteps steps;
    // A plain function that returns a task, not a coroutine itself. contactsWrite() takes its
    // arguments by value, so no suspended coroutine refers to the captures of this lambda.
    steps.send = [companies, number, start, change, into](WriteTicket) -> QCoro::Task<void> {
        if (!companies) throw std::runtime_error("The company data is not available.");
        return contactsWrite(companies, number, start(*companies, number, change), into);
    };
    // Done or kept: the record as the repository holds it now.
    const auto showHeld = [this, into] {
        if (*into) setContacts(**into);
    };
    steps.onDone = showHeld;
    // Refused: the repository has put the record back as the server last took it.
    steps.takeBack = [this, companies] {
        if (companies) setContacts(companies->cachedContactsForCompany(m_number));
    };
    steps.reread = [this] { return rereadContacts(); };
    steps.words = std::move(words);
    const SayText say = sayer();
    const WriteOutcome outcome = co_await runWrite(this, say, std::move(steps));
    if (!self || outcome == WriteOutcome::refused) co_return std::nullopt;
    // `onDone` covers a finished write only. An unanswered one is kept by the repository, so its
    // record is shown from here.
    if (outcome == WriteOutcome::unanswered) showHeld();
    const std::optional<CompanyContacts> shown = *into;
    co_return shown;
}

namespace {

// This and the two functions below give three different repository calls one signature, so
// runContactsWrite() can take any of them. Each reads only the fields of `change` that its call
// needs.
QCoro::Task<CompanyContacts> startAdding(BackendCompanyRepository& companies, QString number,
                                         CompanyPageController::ContactsChange change) {
    return companies.addManualContact(number, change.email, change.name, change.position);
}

QCoro::Task<CompanyContacts> startRemoving(BackendCompanyRepository& companies, QString number,
                                           CompanyPageController::ContactsChange change) {
    return companies.removeContact(number, change.email);
}

QCoro::Task<CompanyContacts> startClearing(BackendCompanyRepository& companies, QString number,
                                           CompanyPageController::ContactsChange change) {
    return companies.clearContacts(number, change.keepManual);
}

}  // namespace

QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::addManualEmail(
    QString email, std::optional<QString> name, std::optional<QString> position) {
    ContactsChange change;
    change.email = email;
    change.name = name;
    change.position = position;
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t add the email");
    words.what = QStringLiteral("the email");
    words.done = QStringLiteral("added");
    words.doneText = QStringLiteral("Added ") + email + QStringLiteral(".");
    co_return co_await runContactsWrite(&startAdding, change, words);
}

QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::deleteContact(QString email) {
    ContactsChange change;
    change.email = email;
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t remove the email");
    words.what = QStringLiteral("the email");
    words.done = QStringLiteral("removed");
    words.doneText = QStringLiteral("Removed ") + email + QStringLiteral(".");
    co_return co_await runContactsWrite(&startRemoving, change, words);
}

QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::clearContacts(bool keepManual) {
    ContactsChange change;
    // True takes away the looked-up e-mails and keeps those added by hand; false removes them all.
    // The text shown when done follows the same choice.
    change.keepManual = keepManual;
    WriteWords words;
    words.couldnt = QStringLiteral("Couldn’t remove the emails");
    words.what = QStringLiteral("the emails");
    words.done = QStringLiteral("removed");
    words.doneText = keepManual ? QStringLiteral("Removed the looked-up emails (kept your added ones).")
                                : QStringLiteral("Removed all emails for this company.");
    co_return co_await runContactsWrite(&startClearing, change, words);
}

}  // namespace kelvanto

#include "moc_company_page_controller.cpp"
