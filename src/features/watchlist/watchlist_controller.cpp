#include "features/watchlist/watchlist_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "core/util/worker_thread.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QCoro/QCoroTimer>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kelvanto {

#define S(x) QStringLiteral(x)

WatchlistController::WatchlistController(WatchlistServices services, WatchlistPacing pacing, QObject* parent)
    : QObject(parent), m_services(std::move(services)), m_pacing(pacing) {
    followRepository();
}

WatchlistController::~WatchlistController() {
    // Running jobs see the stop at their next check (they also find this object gone).
    m_contactJob.stopRequested = true;
    m_accountsJob.stopRequested = true;
}

void WatchlistController::setAdmin(bool admin) {
    m_admin = admin;
    emit changed();
}

void WatchlistController::startGroups() {
    m_hidden.load();
    m_order.load();
    if (m_services.groups) {
        connect(m_services.groups, &OracleMirroredGroupRepository::groupsChanged, this,
                &WatchlistController::setGroups);
        m_services.groups->watchGroups();
        setGroups(m_services.groups->currentGroups());
    }
    emit changed();
}

QCoro::Task<void> WatchlistController::pause(int ms) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(std::max(ms, 0)));
}

QCoro::Task<bool> WatchlistController::confirm(QString title, QString text) {
    if (!m_confirmer) co_return false;
    co_return co_await m_confirmer(title, text);
}

void WatchlistController::say(const QString& text) {
    emit message(text);
}

// ---- Load and background passes ----

void WatchlistController::showHeldCopy(quint64 generation) {
    if (generation != m_generation || m_companies || !m_loading || !m_services.watchlist) return;
    QList<WatchedCompany> held = m_services.watchlist->heldCopy();
    if (held.isEmpty()) return;
    setCompanies(std::move(held));
    m_heldCopy = true;
    emit changed();
}

void WatchlistController::setCompanies(QList<WatchedCompany> list) {
    m_keys.clear();
    m_keys.reserve(list.size());
    m_index.clear();
    m_index.reserve(list.size());
    for (int i = 0; i < list.size(); ++i) {
        // The stripped name (the costly part) is made just after the first paint, or at the first search.
        const QString name = list[i].companyName;
        const QString trimmed = name.trimmed();
        m_keys.append(watchlist::SearchKeys{{},
                                            list[i].companyNumber.toLower(),
                                            trimmed.isEmpty() ? QString() : trimmed.left(1).toUpper(),
                                            name.toLower()});
        m_index.insert(list[i].companyNumber, i);
    }
    m_keysStripped = false;
    QTimer::singleShot(m_pacing.searchKeysDelay, this, [this] { prepareSearchKeys(); });
    m_companies = std::move(list);
    m_letters = watchlist::availableLetters(*m_companies);
    m_summary.reset();
    ++m_summaryTurn;
    m_summarising = m_summariseAgain = false;
    invalidateRows();
}

void WatchlistController::adoptList(watchlist::PreparedList prepared, watchlist::PortfolioSummary summary) {
    // Tens of thousands of strings take a moment to free: not on the window's thread.
    if (m_companies) destroyOnWorkerThread(std::move(*m_companies));
    destroyOnWorkerThread(std::move(m_keys));
    destroyOnWorkerThread(std::move(m_index));
    m_companies = std::move(prepared.companies);
    m_keys = std::move(prepared.keys);
    m_keysStripped = true;
    m_index = std::move(prepared.index);
    m_letters = std::move(prepared.letters);
    m_summary = summary;
    m_figuresPending = false;
    ++m_summaryTurn;  // any working-out still under way is older than these
    m_summarising = m_summariseAgain = false;
    invalidateRows();
}

void WatchlistController::prepareSearchKeys() const {
    if (m_keysStripped || !m_companies) return;
    for (int i = 0; i < m_keys.size(); ++i)
        m_keys[i].strippedName = watchlist::stripSuffix(m_companies->at(i).companyName);
    m_keysStripped = true;
}

void WatchlistController::replaceCompany(const WatchedCompany& company) {
    if (!m_companies) return;
    const int at = m_index.value(company.companyNumber, -1);
    if (at < 0) return;
    (*m_companies)[at] = company;
    m_keys[at] = watchlist::searchKeysOf(company);
    resummarise();
    invalidateRows();
    emit changed();
}

void WatchlistController::invalidateRows() {
    m_rows.reset();
}

std::optional<WatchedCompany> WatchlistController::watched(const QString& number) const {
    const int at = m_index.value(number, -1);
    if (at < 0 || !m_companies) return std::nullopt;
    return m_companies->at(at);
}

QCoro::Task<void> WatchlistController::load(bool silent) {
    QPointer<WatchlistController> self(this);
    const quint64 generation = ++m_generation;
    if (!silent) m_loading = true;
    // A reload's totals are made on a worker; the first load's at once, when first shown.
    if (m_companies) m_figuresPending = true;
    m_error = nullptr;
    m_failedProfiles.clear();
    emit changed();
    if (!m_companies) {
        // A read the server leaves waiting never leaves the list blank: the copy held here shows.
        QTimer::singleShot(m_pacing.heldCopyWait, this, [this, generation] { showHeldCopy(generation); });
    }
    try {
        if (m_services.api && m_services.imports && m_services.companies) {
            // Older versions kept these on this computer only; each kind goes up once.
            LocalToOracleMigration migration(*m_services.api, *m_services.imports, *m_services.companies);
            co_await migration.runWatchlistIfNeeded();
            if (!self) co_return;
            spawn(migration.runContactsIfNeeded(), S("Migration"));
        }
        if (!m_services.watchlist) throw ApiException(0, S("The program is closing."));
        QList<WatchedCompany> list = co_await m_services.watchlist->all();
        if (!self || generation != m_generation) co_return;
        // The backend did not answer and the list is the copy held here: read again once it does.
        const bool heldCopy = m_services.watchlist && m_services.watchlist->lastListWasHeldCopy();
        if (!m_companies) {
            // The first list shows at once; its stripped names are made after the first paint.
            setCompanies(std::move(list));
        } else {
            // A reload: the keys and the totals of ten thousand companies take longer than a frame
            // to make, so they are made on a worker (the totals from the figures held on this
            // computer as they are now) while the list on screen stays.
            const bool withFigures = m_services.companies != nullptr;
            std::vector<Box::Held> companiesHeld;
            std::vector<Box::Held> readingsHeld;
            if (withFigures) {
                companiesHeld = HiveBoxes::companiesBox().held();
                readingsHeld = HiveBoxes::parsedAccountsBox().held();
            }
            auto prepare = [list = std::move(list), companiesHeld = std::move(companiesHeld),
                            readingsHeld = std::move(readingsHeld), withFigures, now = Clock::now(),
                            filter = m_filter, grouped = m_grouped]() mutable {
                return std::make_shared<watchlist::PreparedLoad>(
                    watchlist::prepareLoad(std::move(list), companiesHeld, readingsHeld, withFigures, now,
                                           std::move(filter), std::move(grouped)));
            };
            const std::shared_ptr<watchlist::PreparedLoad> prepared =
                co_await runOnWorkerThread(std::move(prepare));
            if (!self || generation != m_generation) co_return;
            adoptList(std::move(prepared->list), prepared->summary);
            if (prepared->rowsFilter == m_filter && prepared->rowsGrouped == m_grouped)
                m_rows = std::move(prepared->rows);
        }
        m_loading = false;
        m_heldCopy = heldCopy;
        emit changed();
        spawn(refreshFromBackend(), S("Watchlist"));
        spawn(loadHunterUsage(), S("Watchlist"));
        spawn(refreshVisibleContacts(), S("Watchlist"));
    } catch (...) {
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
        m_loading = false;
        m_figuresPending = false;
        emit changed();
    }
    emit loadFinished();
}

QCoro::Task<void> WatchlistController::refreshFromBackend() {
    QPointer<WatchlistController> self(this);
    if (!m_companies || m_companies->isEmpty() || m_refreshing) co_return;
    if (m_services.imports) {
        const std::optional<ImportJob> job = m_services.imports->loadJob();
        if (job && job->isUnfinished()) co_return;  // the import has the register's rate limit
    }
    // In UTC, as the refresh stamps are: comparing a local time converts it on every comparison.
    const QDateTime cutoff = Clock::now().toUTC().addSecs(-604800);
    QList<WatchedCompany> stale;
    for (const WatchedCompany& c : *m_companies)
        if (!c.lastRefreshed || *c.lastRefreshed < cutoff) stale.append(c);
    const QDateTime never(QDate(1, 1, 1), QTime(0, 0), QTimeZone::utc());
    std::stable_sort(stale.begin(), stale.end(), [&](const WatchedCompany& a, const WatchedCompany& b) {
        return a.lastRefreshed.value_or(never) < b.lastRefreshed.value_or(never);
    });
    if (stale.size() > m_pacing.refreshBatch) stale.resize(m_pacing.refreshBatch);
    if (stale.isEmpty()) co_return;
    m_refreshing = true;
    emit changed();

    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    for (const WatchedCompany& listed : stale) {
        if (!self || !companies || !repo) co_return;
        bool endPass = false;
        try {
            const BackendCompanyRepository::ProfileAnswer answer =
                co_await companies->profileAnswer(listed.companyNumber);
            if (!self || !repo) co_return;
            if (answer.fromCache) {
                // An old copy must not count as refreshed: the backend is out of reach.
                endPass = true;
            } else {
                const CompanyProfile& p = answer.profile;
                const WatchedCompany held = repo->get(listed.companyNumber).value_or(listed);
                WatchedCompanyChanges changes;
                if (!p.companyName.isEmpty()) changes.companyName = companyNameToShow(held.companyName, p.companyName);
                changes.status = p.status;
                changes.accountsNextDue = p.accounts.nextDue;
                changes.accountsLastMadeUpTo = p.accounts.lastMadeUpTo;
                changes.accountsOverdue = p.accounts.overdue;
                changes.lastRefreshed = Clock::now();
                co_await repo->add(held.copyWith(changes));
            }
        } catch (const ApiException& e) {
            if (e.statusCode() == 429 || e.statusCode() == 0) endPass = true;
        } catch (...) {
            // This company stays stale for the next pass.
        }
        if (!self) co_return;
        if (endPass) break;
        co_await pause(m_pacing.refreshPause);
    }
    if (!self) co_return;
    try {
        if (repo) {
            QList<WatchedCompany> list = co_await repo->all();
            if (!self) co_return;
            setCompanies(std::move(list));
        }
    } catch (...) {
        // The list stays as it was.
    }
    if (!self) co_return;
    m_refreshing = false;
    emit changed();
    emit refreshFinished();
}

QCoro::Task<void> WatchlistController::refreshVisibleContacts() {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    if (!m_companies || m_companies->isEmpty() || !companies) co_return;
    QStringList numbers;
    for (const WatchedCompany& c : *m_companies) {
        if (numbers.size() >= m_pacing.contactPassBatch) break;
        if (!companies->cachedContactsForCompany(c.companyNumber)) numbers.append(c.companyNumber);
    }
    bool anyFound = false;
    for (const QString& number : numbers) {
        if (!self || !companies) co_return;
        try {
            const std::optional<CompanyContacts> got = co_await companies->refreshContacts(number);
            if (got && !got->contacts.isEmpty()) anyFound = true;
        } catch (...) {
        }
        if (!self) co_return;
        co_await pause(m_pacing.contactPassPause);
    }
    if (!self) co_return;
    if (anyFound) emit changed();
    emit contactPassFinished();
}

QCoro::Task<void> WatchlistController::loadHunterUsage() {
    QPointer<WatchlistController> self(this);
    if (!m_services.companies) co_return;
    ++m_usageReads;
    try {
        const HunterUsage usage = co_await m_services.companies->hunterUsage();
        if (!self) co_return;
        m_usage = usage;
    } catch (...) {
        if (!self) co_return;
    }
    --m_usageReads;
    emit changed();
}

void WatchlistController::fetchProfile(const QString& number) {
    if (m_profiles.contains(number) || m_fetching.contains(number) || m_failedProfiles.contains(number))
        return;
    if (!m_services.companies) return;
    m_fetching.insert(number);
    spawn(
        [](QPointer<WatchlistController> self, QPointer<BackendCompanyRepository> repo,
           QString n) -> QCoro::Task<void> {
            std::optional<CompanyProfile> got;
            try {
                if (repo) got = co_await repo->profile(n);
            } catch (...) {
            }
            if (!self) co_return;
            self->m_fetching.remove(n);
            if (got)
                self->m_profiles.insert(n, *got);
            else
                self->m_failedProfiles.insert(n);  // not asked again before the next load
            emit self->changed();
        }(QPointer<WatchlistController>(this), m_services.companies, number),
        S("Watchlist"));
}

// ---- Filters ----

void WatchlistController::setSearch(const QString& text) {
    if (text == m_filter.search) return;
    m_filter.search = text;
    invalidateRows();
    emit changed();
}

void WatchlistController::chooseLetter(const std::optional<QString>& letter) {
    m_filter.letter = (letter && m_filter.letter == letter) ? std::nullopt : letter;
    invalidateRows();
    emit changed();
}

void WatchlistController::chooseFocus(WatchFocus focus) {
    m_filter.focus = m_filter.focus == focus ? WatchFocus::all : focus;
    invalidateRows();
    emit changed();
}

void WatchlistController::setSort(WatchSort sort) {
    m_filter.sort = sort;
    invalidateRows();
    emit changed();
}

void WatchlistController::clearFilters() {
    m_filter.search.clear();
    m_filter.letter.reset();
    m_filter.focus = WatchFocus::all;
    invalidateRows();
    emit changed();
}

QSet<QString> WatchlistController::availableLetters() const {
    return m_letters;
}

watchlist::PortfolioSummary WatchlistController::summary() const {
    if (!m_companies) return {};
    if (!m_summary) {
        // The list's first totals, made here: what the summary first shows must be whole, or the
        // totals' block would come or go under the pointer a moment later.
        const QPointer<BackendCompanyRepository> repo = m_services.companies;
        // The accounts read from documents for every company in one walk of them, not one each.
        QHash<QString, AccountsSummary> readings;
        if (repo) {
            QSet<QString> numbers;
            numbers.reserve(m_companies->size());
            for (const WatchedCompany& c : *m_companies) numbers.insert(c.companyNumber);
            readings = repo->cachedAccountsForCompanies(numbers);
        }
        const auto accounts = [repo, &readings](const QString& n) -> std::optional<AccountsSummary> {
            if (!repo) return std::nullopt;
            const auto it = readings.constFind(n);
            return repo->cachedFullAccounts(
                n, it == readings.constEnd() ? std::nullopt : std::optional<AccountsSummary>(*it));
        };
        m_summary = watchlist::summarise(*m_companies, accounts, Clock::now());
    }
    return *m_summary;
}

void WatchlistController::figuresChanged() {
    resummarise();
    emit changed();
}

void WatchlistController::resummarise() {
    // Nothing shown yet: the first totals are made when first asked for.
    if (!m_companies || !m_summary) return;
    if (!m_services.companies) {
        // No figures to read: the counts are all there is, and they are quick.
        ++m_summaryTurn;
        m_summary = watchlist::summarise(*m_companies, {}, Clock::now());
        m_summarising = m_summariseAgain = false;
        return;
    }
    // One working-out at a time: a change that comes meanwhile asks for one more after it (the
    // accounts job changes figures once per company it reads).
    if (m_summarising) {
        m_summariseAgain = true;
        return;
    }
    m_summarising = true;
    spawn(summariseOnWorker(++m_summaryTurn), S("Watchlist"));
}

QCoro::Task<void> WatchlistController::summariseOnWorker(quint64 turn) {
    QPointer<WatchlistController> self(this);
    auto work = [companies = *m_companies, companiesHeld = HiveBoxes::companiesBox().held(),
                 readingsHeld = HiveBoxes::parsedAccountsBox().held(), now = Clock::now()] {
        return watchlist::summariseHeld(companies, companiesHeld, readingsHeld, now);
    };
    const watchlist::PortfolioSummary summary = co_await runOnWorkerThread(std::move(work));
    // A new list came meanwhile, with totals of its own.
    if (!self || turn != m_summaryTurn || !m_companies) co_return;
    m_summarising = false;
    m_summary = summary;
    emit changed();
    if (m_summariseAgain) {
        m_summariseAgain = false;
        resummarise();
    }
}

// ---- Rows ----

bool WatchlistController::showsGroupView() const {
    return !searching() && selectedGroup().has_value();
}

const QList<int>& WatchlistController::rowIndexes() const {
    if (!m_rows) {
        if (searching()) prepareSearchKeys();
        m_rows = m_companies
                     ? watchlist::applyFilters(*m_companies, m_keys, m_filter, m_grouped, Clock::now())
                     : QList<int>();
    }
    return *m_rows;
}

QList<watchlist::GroupRow> WatchlistController::groupViewRows() {
    const std::optional<Group> group = selectedGroup();
    if (!group) return {};
    static const QList<WatchedCompany> none;
    QList<watchlist::GroupRow> rows =
        watchlist::groupRows(*group, m_index, m_companies ? *m_companies : none, m_profiles, m_filter.letter);
    return rows;
}

QStringList WatchlistController::visibleNumbers() {
    QStringList out;
    if (showsGroupView()) {
        for (const watchlist::GroupRow& r : groupViewRows())
            if (r.watched) out.append(r.number);
    } else if (m_companies) {
        for (int i : rowIndexes()) out.append(m_companies->at(i).companyNumber);
    }
    return out;
}

QStringList WatchlistController::groupNamesOf(const QString& number) const {
    QStringList out;
    if (!searching()) return out;
    for (const Group& g : m_groups)
        if (g.companyNumbers.contains(number)) out.append(g.name);
    return out;
}

}  // namespace kelvanto
