#include "features/company/company_page_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/health/backend_health_service.h"
#include "core/nav/shell_services.h"
#include "core/util/clock.h"
#include "core/util/plural.h"
#include "core/widgets/reread_when_back.h"
#include "features/company/data/backend_company_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"

#include <QTimer>

#include <stdexcept>

namespace kelvanto {

namespace {

const QString kPageSource = QStringLiteral("Company page");

// A register part that may fail on its own: the failure gives `fallback` (the client has logged it).
template <typename T>
QCoro::Task<T> registerPartOr(QCoro::Task<T> task, T fallback) {
    try {
        co_return co_await std::move(task);
    } catch (...) {
        co_return fallback;
    }
}

// A backend refusal the watch list keeps waiting in its mirror (unavailable for now) stands; any
// other refusal has been put back in the mirror already.
bool changeWaits(const ApiException& failure) {
    return failure.statusCode() == 0 || failure.statusCode() == 503;
}

// The website lookup after watching: its failures are no concern of the user, who watches the
// company already.
QCoro::Task<void> lookUpWebsiteQuietly(QPointer<BackendCompanyRepository> companies,
                                       QPointer<BackendOracleWatchlistRepository> watchlist,
                                       WatchedCompany company) {
    try {
        co_await DomainUtils::fetchAndStoreWebsite(companies, watchlist, std::move(company));
    } catch (...) {
    }
}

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
        connect(watchlist, &BackendOracleWatchlistRepository::entriesChanged, this,
                &CompanyPageController::followWatchlist);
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

QString CompanyPageController::nameOr(const QString& fallback) const {
    if (!m_profile) return fallback;
    // Shown as the watch list shows it: the team's letter case of the register's name.
    return m_watched ? companyNameToShow(m_watched->companyName, m_profile->companyName) : m_profile->companyName;
}

std::optional<QString> CompanyPageController::websiteDomain() const {
    if (m_watched) {
        if (std::optional<QString> host = DomainUtils::bareHost(m_watched->website)) return host;
    }
    if (m_contacts && m_contacts->domain && !m_contacts->domain->isEmpty()) return m_contacts->domain;
    return std::nullopt;
}

void CompanyPageController::setWatched(std::optional<WatchedCompany> watched) {
    m_watched = std::move(watched);
    emit watchedChanged();
}

void CompanyPageController::followWatchlist(const QStringList& numbers) {
    if (!numbers.contains(m_number) || !m_deps.watchlist || m_loading) return;
    std::optional<WatchedCompany> held = m_deps.watchlist->get(m_number);
    if (held != m_watched) setWatched(std::move(held));
}

void CompanyPageController::setContacts(std::optional<CompanyContacts> contacts) {
    m_contacts = std::move(contacts);
    emit contactsChanged();
}

// ---- Loading ----

QCoro::Task<void> CompanyPageController::load() {
    QPointer<CompanyPageController> self(this);
    const int generation = ++m_generation;
    const auto stale = [&self, generation] { return !self || generation != self->m_generation; };
    // A saved copy on show stays while the page is read again.
    m_loading = !m_showingSaved;
    m_error = nullptr;
    emit loadStateChanged();

    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    const QString number = m_number;
    if (!m_showingSaved) showSavedCopyIfSlow(generation);
    BackendCompanyRepository::ProfileAnswer answer;
    try {
        if (!companies) throw std::runtime_error("The company data is not available.");
        answer = co_await companies->profileAnswer(number);
    } catch (...) {
        if (stale()) co_return;
        m_loading = false;
        if (m_showingSaved)
            RereadWhenBack::of(this, [this] { return rereadWhenBack(); })->arm();
        else
            m_error = std::current_exception();
        emit loadStateChanged();
        emit loadFinished();
        co_return;
    }
    if (stale() || !companies) co_return;

    AccountsSummary summary;
    QList<Officer> officers;
    QList<FilingItem> filings;
    const std::optional<BackendCompanyRepository::SavedPage> saved =
        answer.fromCache ? companies->savedPage(number) : std::nullopt;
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
        summary = co_await std::move(summaryTask);
        officers = co_await std::move(officersTask);
        filings = co_await std::move(filingsTask);
        if (stale() || !companies) co_return;
    }

    if (const std::optional<AccountsSummary> parsed = companies->cachedAccountsForCompany(number))
        summary = summary.mergeWith(*parsed);

    m_profile = std::move(answer.profile);
    m_summary = std::move(summary);
    m_officers = std::move(officers);
    m_filings = std::move(filings);
    m_contacts = companies->cachedContactsForCompany(number);
    m_watched = m_deps.watchlist ? m_deps.watchlist->get(number) : std::nullopt;
    m_loading = false;
    m_showingSaved = answer.fromCache;
    if (m_showingSaved) RereadWhenBack::of(this, [this] { return rereadWhenBack(); })->arm();
    emit loadStateChanged();
    emit loadFinished();

    spawn(refreshContactsInBackground(generation), kPageSource);
    spawn(refreshListsInBackground(generation), kPageSource);
}

namespace {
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
    QTimer::singleShot(down ? std::chrono::milliseconds(0) : savedCopyDelay(), this,
                       [this, generation] { showSavedCopy(generation); });
}

void CompanyPageController::showSavedCopy(int generation) {
    if (generation != m_generation || !m_loading || !m_deps.companies) return;
    std::optional<BackendCompanyRepository::SavedPage> saved = m_deps.companies->savedPage(m_number);
    if (!saved) return;
    m_profile = std::move(saved->profile);
    m_summary = saved->summary;
    if (const std::optional<AccountsSummary> parsed = m_deps.companies->cachedAccountsForCompany(m_number))
        m_summary = m_summary->mergeWith(*parsed);
    m_officers = std::move(saved->officers);
    m_filings = std::move(saved->filings);
    m_contacts = m_deps.companies->cachedContactsForCompany(m_number);
    m_watched = m_deps.watchlist ? m_deps.watchlist->get(m_number) : std::nullopt;
    m_loading = false;
    m_showingSaved = true;
    emit loadStateChanged();
    emit loadFinished();
}

QCoro::Task<bool> CompanyPageController::rereadWhenBack() {
    if (!m_showingSaved) co_return true;
    QPointer<CompanyPageController> self(this);
    co_await load();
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
    m_listsByEmail = std::move(byEmail);
    emit listsByEmailChanged();
}

void CompanyPageController::mergeParsedAccounts(const AccountsSummary& parsed) {
    m_summary = summaryOrEmpty().mergeWith(parsed);
    emit summaryChanged();
}

// ---- The watched record ----

QCoro::Task<void> CompanyPageController::saveWatched(WatchedCompany updated) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!watchlist) co_return;
    const std::optional<QString> before = m_watched ? trimmedOrNone(m_watched->website) : std::nullopt;
    const QString website = updated.website.value_or(QString()).trimmed();
    try {
        co_await watchlist->add(updated);
    } catch (const ApiException& failure) {
        if (!self) co_return;
        if (!changeWaits(failure)) {
            // The mirror is back as it was; the cards show the record held before.
            emit message(QStringLiteral("Couldn’t save: ") + errorText(std::current_exception()));
            emit watchedChanged();
            co_return;
        }
    }
    if (!self) co_return;

    if (!website.isEmpty() && std::optional<QString>(website) != before) {
        const std::optional<QString> host = DomainUtils::bareHost(website);
        if (host && companies) {
            co_await companies->saveDomainFor(m_number, *host);
            if (!self) co_return;
            if (companies) {
                if (std::optional<CompanyContacts> stored = companies->cachedContactsForCompany(m_number))
                    setContacts(std::move(stored));
            }
        }
    }
    // What the box holds now: a later edit, made while this one was on its way, stays shown.
    std::optional<WatchedCompany> held = watchlist ? watchlist->get(m_number) : std::nullopt;
    setWatched(held ? std::move(held) : std::optional<WatchedCompany>(std::move(updated)));
}

QCoro::Task<void> CompanyPageController::toggleValidatedDetail(bool validated) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    if (!m_watched || !watchlist) co_return;
    const WatchedCompany kept = *m_watched;
    WatchedCompanyChanges shown;
    shown.validated = validated;
    shown.validatedAt = validated ? Clearable<QDateTime>(Clock::now()) : Clearable<QDateTime>(cleared);
    setWatched(kept.copyWith(shown));

    std::exception_ptr failure;
    try {
        WatchedCompany saved = co_await watchlist->setValidated(m_number, validated);
        if (!self) co_return;
        setWatched(std::move(saved));
        co_return;
    } catch (const ApiException& e) {
        if (!changeWaits(e)) failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self || !failure) co_return;  // a waiting change stays shown as made
    setWatched(kept);
    emit message(QStringLiteral("Couldn’t update validation: ") + errorText(failure));
}

QCoro::Task<bool> CompanyPageController::stopWatching() {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    if (!watchlist) co_return false;
    try {
        co_await watchlist->remove(m_number);
    } catch (const ApiException& failure) {
        if (!self) co_return false;
        if (!changeWaits(failure)) {
            emit message(QStringLiteral("Couldn’t save: ") + errorText(std::current_exception()));
            co_return false;
        }
    }
    co_return true;
}

bool CompanyPageController::isOnWatchList() const {
    return m_deps.watchlist && m_deps.watchlist->get(m_number).has_value();
}

QCoro::Task<void> CompanyPageController::startWatching() {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendOracleWatchlistRepository> watchlist = m_deps.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!watchlist) co_return;
    const QString name = displayName();
    const WatchedCompany company(m_number, name, Clock::now(), m_profile ? m_profile->status : std::nullopt);
    std::exception_ptr failure;
    try {
        co_await watchlist->add(company);
    } catch (const ApiException& e) {
        // Out of reach: the company is watched all the same and reaches the backend later.
        if (!changeWaits(e)) failure = std::current_exception();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) co_return;
    if (failure) {
        emit message(QStringLiteral("Could not watch ") + name + QStringLiteral(": ") + errorText(failure));
        co_return;
    }
    std::optional<WatchedCompany> held = watchlist ? watchlist->get(m_number) : std::nullopt;
    setWatched(held ? std::move(held) : std::optional<WatchedCompany>(company));
    emit message(QStringLiteral("Now watching ") + name);
    spawn(lookUpWebsiteQuietly(companies, watchlist, company), kPageSource);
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
        if (!m_watched || !website || !watchlist) {
            // Shown, not stored: watching the company is what keeps a website.
            CompanyContacts shown;
            shown.domain = found->domain;
            shown.fetchedAt = std::nullopt;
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
        changes.websiteVerified = false;
        updated = m_watched->copyWith(changes);
        foundText = QStringLiteral("Found website (") + QString::number(found->confidence) +
                    QStringLiteral("% confidence): ") + found->domain +
                    QStringLiteral(" — long-press it to confirm or correct.");
    } catch (const ApiException&) {
        if (!self) co_return;
        emit message(QStringLiteral("Couldn’t fetch the domain: ") + errorText(std::current_exception()));
        co_return;
    }
    try {
        // The watch list keeps it here at once; a change the backend does not answer waits in its
        // outbox and throws nothing.
        if (!watchlist) co_return;
        co_await watchlist->add(*updated);
    } catch (const ApiException&) {
        const std::exception_ptr thrown = std::current_exception();
        const WriteFailure failure(thrown, QStringLiteral("Couldn’t fetch the domain: ") + errorText(thrown),
                                   QStringLiteral("the website"), QStringLiteral("saved"));
        if (!self) co_return;
        emit message(failure.text());
        co_return;
    }
    if (!self) co_return;
    setWatched(*updated);
    emit message(foundText);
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
    const bool domainGiven = domain && !domain->isEmpty();
    FindContactsOptions options;
    options.domain = domain;
    options.forcedDomain = domainGiven;
    const std::optional<QString> name =
        m_profile ? std::optional<QString>(m_profile->companyName) : std::nullopt;
    CompanyContacts found;
    try {
        found = co_await companies->findContacts(m_number, name, options);
    } catch (const ApiException& failure) {
        if (!self) co_return std::nullopt;
        QString text;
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
    setContacts(found);
    if (found.contacts.isEmpty()) {
        emit message(
            QStringLiteral("No contact emails found") +
            (domainGiven ? QString(QStringLiteral(" for ") + *domain) : QStringLiteral(" for this company")) +
            QStringLiteral("."));
    } else {
        QString text = QStringLiteral("Found ") + countOf(found.contacts.size(), u"contact", u"contacts");
        if (found.creditsRemaining)
            text += QStringLiteral(" · ") +
                    countOf(*found.creditsRemaining, u"Hunter credit", u"Hunter credits") +
                    QStringLiteral(" remaining");
        emit message(text + QStringLiteral("."));
    }
    co_return found;
}

QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::addManualEmail(
    QString email, std::optional<QString> name, std::optional<QString> position) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!companies) co_return std::nullopt;
    CompanyContacts record;
    try {
        record = co_await companies->addManualContact(m_number, email, name, position);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        if (self)
            emit message(WriteFailure(thrown,
                                           QStringLiteral("Couldn’t add the email: ") + errorText(thrown),
                                           QStringLiteral("the email"), QStringLiteral("added")).text());
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    setContacts(record);
    emit message(QStringLiteral("Added ") + email + QStringLiteral("."));
    co_return record;
}

QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::deleteContact(QString email) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!companies) co_return std::nullopt;
    CompanyContacts record;
    try {
        record = co_await companies->removeContact(m_number, email);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        if (self)
            emit message(WriteFailure(thrown,
                                           QStringLiteral("Couldn’t remove the email: ") + errorText(thrown),
                                           QStringLiteral("the email"), QStringLiteral("removed")).text());
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    setContacts(record);
    emit message(QStringLiteral("Removed ") + email + QStringLiteral("."));
    co_return record;
}

QCoro::Task<std::optional<CompanyContacts>> CompanyPageController::clearContacts(bool keepManual) {
    QPointer<CompanyPageController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_deps.companies;
    if (!companies) co_return std::nullopt;
    CompanyContacts record;
    try {
        record = co_await companies->clearContacts(m_number, keepManual);
    } catch (...) {
        const std::exception_ptr thrown = std::current_exception();
        if (self)
            emit message(WriteFailure(thrown,
                                           QStringLiteral("Couldn’t remove the emails: ") + errorText(thrown),
                                           QStringLiteral("the emails"), QStringLiteral("removed")).text());
        co_return std::nullopt;
    }
    if (!self) co_return std::nullopt;
    setContacts(record);
    emit message(keepManual ? QStringLiteral("Removed the looked-up emails (kept your added ones).")
                            : QStringLiteral("Removed all emails for this company."));
    co_return record;
}

}  // namespace kelvanto

#include "moc_company_page_controller.cpp"
