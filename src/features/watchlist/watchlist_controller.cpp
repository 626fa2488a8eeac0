#include "features/watchlist/watchlist_controller.h"

#include "core/api/api_client.h"
#include "core/api/api_exception.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "core/util/worker_thread.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/group_workbook_export.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"
#include "features/watchlist/group_export_rows.h"

#include <QCoro/QCoroTimer>
#include <QTimeZone>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace kelvanto {

namespace {

#define S(x) QStringLiteral(x)

QString failureText() {
    return errorText(std::current_exception());
}

// A new watched record from a register profile (or just the number when there is none).
WatchedCompany fromProfile(const QString& number, const std::optional<CompanyProfile>& profile) {
    WatchedCompany c(number, profile && !profile->companyName.isEmpty() ? profile->companyName : number,
                     QDateTime::currentDateTime(), profile ? profile->status : std::nullopt);
    if (profile) {
        c.accountsNextDue = profile->accounts.nextDue;
        c.accountsLastMadeUpTo = profile->accounts.lastMadeUpTo;
        c.accountsOverdue = profile->accounts.overdue;
    }
    return c;
}

// Looks a website up for a company just watched; a failure changes nothing and is not reported.
QCoro::Task<void> fetchWebsiteQuietly(QPointer<BackendCompanyRepository> companies,
                                      QPointer<BackendOracleWatchlistRepository> watchlist,
                                      WatchedCompany c) {
    try {
        co_await DomainUtils::fetchAndStoreWebsite(companies, watchlist, c);
    } catch (...) {
    }
}

}  // namespace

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

void WatchlistController::reportFailure(const QString& lead, const QString& failure) {
    // Group actions change what colleagues see: a failure is kept in the error log as well as said.
    ErrorLog::instance().log(lead + failure, std::nullopt, S("Watchlist"), std::nullopt, false);
    say(lead + failure);
}

// ---- Load and background passes ----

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
    m_summary.reset();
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
    m_error = nullptr;
    m_failedProfiles.clear();
    emit changed();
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
                            readingsHeld = std::move(readingsHeld), withFigures,
                            now = Clock::now()]() mutable {
                return std::make_shared<watchlist::PreparedLoad>(
                    watchlist::prepareLoad(std::move(list), companiesHeld, readingsHeld, withFigures, now));
            };
            const std::shared_ptr<watchlist::PreparedLoad> prepared =
                co_await runOnWorkerThread(std::move(prepare));
            if (!self || generation != m_generation) co_return;
            adoptList(std::move(prepared->list), prepared->summary);
        }
        m_loading = false;
        emit changed();
        spawn(refreshFromBackend(), S("Watchlist"));
        spawn(loadHunterUsage(), S("Watchlist"));
        spawn(refreshVisibleContacts(), S("Watchlist"));
    } catch (...) {
        if (!self || generation != m_generation) co_return;
        m_error = std::current_exception();
        m_loading = false;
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
                if (!p.companyName.isEmpty()) changes.companyName = p.companyName;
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
    try {
        const HunterUsage usage = co_await m_services.companies->hunterUsage();
        if (!self) co_return;
        m_usage = usage;
        emit changed();
    } catch (...) {
    }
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
    m_summary.reset();
    emit changed();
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

// ---- Groups ----

void WatchlistController::setGroups(const QList<Group>& groups) {
    m_groups = groups;
    m_grouped = watchlist::groupedNumbers(groups);
    if (m_selectedGroupId) {
        const QList<Group> shown = visibleGroups();
        const bool stillThere = std::any_of(shown.begin(), shown.end(),
                                            [&](const Group& g) { return g.id == *m_selectedGroupId; });
        if (!stillThere) m_selectedGroupId.reset();
    }
    invalidateRows();
    emit changed();
}

QList<Group> WatchlistController::visibleGroups() const {
    return watchlist::visibleGroups(m_groups, m_hidden, m_order);
}

std::optional<Group> WatchlistController::selectedGroup() const {
    if (!m_selectedGroupId) return std::nullopt;
    for (const Group& g : m_groups)
        if (g.id == *m_selectedGroupId) return g;
    return std::nullopt;
}

void WatchlistController::selectGroup(const std::optional<QString>& id) {
    m_selectedGroupId = id;
    invalidateRows();
    emit changed();
}

QCoro::Task<std::optional<Group>> WatchlistController::createGroup(QString name, bool select) {
    QPointer<WatchlistController> self(this);
    name = name.trimmed();
    if (name.isEmpty() || !m_services.groups) co_return std::nullopt;
    std::optional<Group> created;
    QString failure;
    try {
        created = co_await m_services.groups->createGroup(name);
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return std::nullopt;
    if (!created) {
        reportFailure(S("Could not create group: "), failure);
        co_return std::nullopt;
    }
    // The stream may not have brought it yet: show it at once.
    if (std::none_of(m_groups.begin(), m_groups.end(), [&](const Group& g) { return g.id == created->id; })) {
        QList<Group> next = m_groups;
        next.append(*created);
        setGroups(sortedByName(next));
    }
    if (select) selectGroup(created->id);
    const std::optional<Group> copy = created;
    co_return copy;
}

QCoro::Task<void> WatchlistController::renameGroup(QString id, QString name) {
    name = name.trimmed();
    if (name.isEmpty() || !m_services.groups) co_return;
    QPointer<WatchlistController> self(this);
    QString failure;
    try {
        co_await m_services.groups->renameGroup(id, name);
    } catch (...) {
        failure = failureText();
    }
    if (self && !failure.isEmpty()) reportFailure(S("Couldn’t rename the group: "), failure);
}

QCoro::Task<void> WatchlistController::setShared(QString id, bool shared) {
    if (!m_services.groups) co_return;
    QPointer<WatchlistController> self(this);
    QString failure;
    try {
        co_await m_services.groups->setShared(id, shared);
    } catch (...) {
        failure = failureText();
    }
    if (self && !failure.isEmpty()) reportFailure(S("Couldn’t change sharing: "), failure);
}

QCoro::Task<void> WatchlistController::deleteGroup(QString id) {
    if (!m_services.groups) co_return;
    QPointer<WatchlistController> self(this);
    QString failure;
    try {
        co_await m_services.groups->deleteGroup(id);
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        reportFailure(S("Couldn’t delete the group: "), failure);
        co_return;
    }
    selectGroup(std::nullopt);
}

void WatchlistController::hideGroup(const QString& id) {
    m_hidden.hide(id);
    selectGroup(std::nullopt);
}

void WatchlistController::reorderGroups(int oldIndex, int newIndex) {
    const std::optional<QStringList> ids =
        watchlist::reorderedIds(visibleGroups(), m_groups, oldIndex, newIndex);
    if (!ids) return;
    m_order.setOrder(*ids);
    emit changed();
}

QCoro::Task<bool> WatchlistController::copyOrMoveSelection(Group target, bool move,
                                                           std::optional<QString> sourceId) {
    QPointer<WatchlistController> self(this);
    const QPointer<OracleMirroredGroupRepository> groups = m_services.groups;
    if (m_selection.isEmpty() || !groups) co_return false;
    const QStringList selected = m_selection;
    QStringList targetCurrent = target.companyNumbers;
    std::optional<QStringList> sourceCurrent;
    for (const Group& g : groups->currentGroups()) {
        if (g.id == target.id) targetCurrent = g.companyNumbers;
        if (move && sourceId && g.id == *sourceId) sourceCurrent = g.companyNumbers;
    }
    const watchlist::CopyMovePlan plan = watchlist::planCopyMove(targetCurrent, selected, sourceCurrent);
    // Only the selected companies change, in the member lists as the store holds them when the
    // change lands (offline too): what colleagues added or removed meanwhile stays.
    const QString targetId = target.id;
    const QString from = sourceId.value_or(QString());
    const bool moving = move && plan.sourceMembers && !from.isEmpty() && from != targetId;
    QString failure;
    try {
        if (moving)
            co_await groups->moveCompanies(from, targetId, selected);
        else
            co_await groups->copyCompanies(targetId, selected);
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return false;
    if (!failure.isEmpty()) {
        reportFailure(S("Couldn’t update the group: "), failure);
        co_return false;
    }
    m_selectionMode = false;
    m_selection.clear();
    m_selectionSet.clear();
    selectGroup(target.id);
    say(watchlist::copyMoveMessage(move, plan.added, plan.removed, target.name));
    co_return true;
}

QCoro::Task<void> WatchlistController::addSharedToWatch(QString number, CompanyProfile profile) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!repo) co_return;
    const WatchedCompany company = fromProfile(number, profile);
    QString failure;
    try {
        co_await repo->add(company);
    } catch (const ApiException& e) {
        // Busy: the company is watched here all the same and waits for the backend.
        if (!BackendOracleWatchlistRepository::changeStands(e)) failure = failureText();
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        reportFailure(S("Couldn’t add to your watch list: "), failure);
        co_return;
    }
    spawn(
        [](QPointer<WatchlistController> me, QPointer<BackendCompanyRepository> companies,
           QPointer<BackendOracleWatchlistRepository> list, WatchedCompany c) -> QCoro::Task<void> {
            try {
                co_await DomainUtils::fetchAndStoreWebsite(companies, list, c);
            } catch (...) {
                co_return;
            }
            if (me) co_await me->load(true);
        }(self, m_services.companies, repo, company),
        S("Watchlist"));
    co_await load();
    if (!self) co_return;
    say(S("Added ") + company.companyName + S(" to your watch list"));
}

QCoro::Task<void> WatchlistController::watchAllInGroup(Group group) {
    QPointer<WatchlistController> self(this);
    QStringList missing;
    for (const QString& n : group.companyNumbers)
        if (!m_index.contains(n) && !missing.contains(n)) missing.append(n);
    if (missing.isEmpty()) {
        say(S("Every company in “") + group.name + S("” is already on your watch list."));
        co_return;
    }
    const int count = int(missing.size());
    const QString title =
        S("Watch ") + QString::number(count) + S(" ") + watchlist::companies(count) + S("?");
    const QString text = S("These members of “") + group.name +
                         S("” aren’t on your watch list yet. They’ll be added (free — no Hunter credits "
                           "used) so they show as watched.");
    const bool yes = co_await confirm(title, text);
    if (!yes || !self) co_return;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    emit watchAllProgress(0, count);
    int done = 0;
    QString failure;
    try {
        for (const QString& n : missing) {
            std::optional<CompanyProfile> profile;
            if (self && self->m_profiles.contains(n)) profile = self->m_profiles.value(n);
            if (!profile && companies) {
                try {
                    profile = co_await companies->profile(n);
                } catch (...) {
                }
            }
            const WatchedCompany c = fromProfile(n, profile);
            if (!repo) break;
            co_await repo->add(c);
            spawn(fetchWebsiteQuietly(companies, repo, c), S("Watchlist"));
            ++done;
            if (self) emit watchAllProgress(done, count);
            co_await pause(m_pacing.watchAllPause);
            if (!self) co_return;
        }
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return;
    emit watchAllProgress(-1, count);
    if (!failure.isEmpty()) {
        // The members added before the failing one stay watched; the list is not reloaded.
        reportFailure(S("Couldn’t add to your watch list: "), failure);
        co_return;
    }
    co_await load();
    if (!self) co_return;
    say(S("Added ") + QString::number(done) + S(" ") + watchlist::companies(done) +
        S(" to your watch list."));
}

QCoro::Task<void> WatchlistController::exportGroup(Group group) {
    QPointer<WatchlistController> self(this);
    if (group.companyNumbers.isEmpty()) {
        say(S("This group has no companies to export."));
        co_return;
    }
    QHash<QString, QString> profileNames;
    for (const QString& n : group.companyNumbers)
        if (const auto it = m_profiles.constFind(n); it != m_profiles.constEnd())
            profileNames.insert(n, it->companyName);
    QList<GroupExportRow> rows = co_await gatherGroupExportRows(group.companyNumbers, profileNames,
                                                                m_services.watchlist, m_services.companies);
    if (!self) co_return;
    const int count = int(rows.size());
    QString failure;
    try {
        co_await saveGroupWorkbook(rows, group.name);
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return;
    if (!failure.isEmpty()) {
        say(S("Export failed: ") + failure);
        co_return;
    }
    say(S("Exported ") + QString::number(count) + S(" ") + watchlist::companies(count) + S(" from “") +
        group.name + S("”."));
}

// ---- Selection ----

void WatchlistController::toggleSelectionMode() {
    m_selectionMode = !m_selectionMode;
    m_selection.clear();
    m_selectionSet.clear();
    emit changed();
}

void WatchlistController::toggleSelect(const QString& number) {
    if (m_selectionSet.remove(number)) {
        m_selection.removeAll(number);
    } else {
        m_selectionSet.insert(number);
        m_selection.append(number);
    }
    emit changed();
}

void WatchlistController::selectAll(const QStringList& numbers) {
    for (const QString& n : numbers) {
        if (m_selectionSet.contains(n)) continue;
        m_selectionSet.insert(n);
        m_selection.append(n);
    }
    emit changed();
}

void WatchlistController::clearThese(const QStringList& numbers) {
    const QSet<QString> drop(numbers.begin(), numbers.end());
    m_selection.removeIf([&](const QString& n) { return drop.contains(n); });
    m_selectionSet.subtract(drop);
    emit changed();
}

// ---- Card actions ----

QCoro::Task<void> WatchlistController::unwatch(WatchedCompany company) {
    QPointer<WatchlistController> self(this);
    if (!m_services.watchlist) co_return;
    co_await m_services.watchlist->remove(company.companyNumber);
    if (!self || !m_companies) co_return;
    QList<WatchedCompany> list = *m_companies;
    list.removeIf([&](const WatchedCompany& c) { return c.companyNumber == company.companyNumber; });
    setCompanies(std::move(list));
    emit changed();
    emit unwatched(company);
}

QCoro::Task<void> WatchlistController::undoUnwatch(WatchedCompany company) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!repo) co_return;
    co_await repo->add(company);
    // The add body carries no tick: a ticked company is ticked again.
    if (company.validated && repo) co_await repo->setValidated(company.companyNumber, true);
    if (!self) co_return;
    co_await load();
}

QCoro::Task<void> WatchlistController::toggleValidated(WatchedCompany company, bool value) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const WatchedCompany before = watched(company.companyNumber).value_or(company);
    WatchedCompanyChanges shown;
    shown.validated = value;
    shown.validatedAt = value ? Clearable<QDateTime>(Clock::now()) : Clearable<QDateTime>(cleared);
    replaceCompany(before.copyWith(shown));
    QString failure;
    std::optional<WatchedCompany> stored;
    try {
        if (!repo) throw ApiException(0, S("The program is closing."));
        stored = co_await repo->setValidated(company.companyNumber, value);
    } catch (...) {
        failure = failureText();
    }
    if (!self) co_return;
    if (stored) {
        replaceCompany(*stored);
        co_return;
    }
    replaceCompany(before);
    say(S("Couldn’t update validation: ") + failure);
}

std::optional<QString> WatchlistController::domainFor(const WatchedCompany& company) const {
    return watchlist::domainFor(
        company, m_services.companies ? m_services.companies->cachedContactsForCompany(company.companyNumber)
                                      : std::nullopt);
}

QCoro::Task<void> WatchlistController::setVerifiedWebsite(WatchedCompany company,
                                                          std::optional<QString> website, bool noDomain) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    if (!repo) co_return;
    const std::optional<QString> host = DomainUtils::bareHost(website);
    WatchedCompanyChanges changes;
    changes.website = website ? Clearable<QString>(*website) : Clearable<QString>(cleared);
    changes.websiteVerified = website ? true : noDomain;
    changes.websiteConfidence = website ? Clearable<int>(100) : Clearable<int>(cleared);
    co_await repo->add(company.copyWith(changes));
    if (host && companies) co_await companies->saveDomainFor(company.companyNumber, *host);
    if (!self) co_return;
    co_await load();
    if (!self) co_return;
    if (noDomain)
        say(S("Marked ") + company.companyName + S(" as having no findable domain."));
    else if (!website)
        say(S("Cleared the domain for ") + company.companyName + S("."));
    else
        say(S("Saved ") + host.value_or(*website) + S(" for ") + company.companyName + S("."));
}

QCoro::Task<void> WatchlistController::fetchDomainFor(WatchedCompany company) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    QString failure;
    try {
        const std::optional<QString> website =
            co_await DomainUtils::fetchAndStoreWebsite(companies, repo, company, true);
        if (!self) co_return;
        if (!website) {
            say(S("No website found for ") + company.companyName + S("."));
            co_return;
        }
        const std::optional<QString> host = DomainUtils::bareHost(website);
        if (host && companies) co_await companies->saveDomainFor(company.companyNumber, *host);
        if (!self) co_return;
        co_await load();
        if (!self) co_return;
        say(S("Found and saved website: ") + *website);
    } catch (...) {
        failure = failureText();
    }
    if (self && !failure.isEmpty()) say(S("Couldn’t fetch the domain: ") + failure);
}

// ---- Member jobs ----

void WatchlistController::setContactJobPaused(bool paused) {
    m_contactJob.paused = paused;
    emit changed();
}
void WatchlistController::stopContactJob() {
    m_contactJob.stopRequested = true;
    m_contactJob.paused = false;
    emit changed();
}
void WatchlistController::setAccountsJobPaused(bool paused) {
    m_accountsJob.paused = paused;
    emit changed();
}
void WatchlistController::stopAccountsJob() {
    m_accountsJob.stopRequested = true;
    m_accountsJob.paused = false;
    emit changed();
}

QCoro::Task<void> WatchlistController::findContactsForGroup(Group group) {
    QPointer<WatchlistController> self(this);
    if (m_contactJob.running) {
        say(S("A contact lookup is already running — pause or stop it first."));
        co_return;
    }
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!companies || !repo) co_return;
    const QList<WatchedCompany> candidates = watchlist::contactJobCandidates(
        group.companyNumbers, [repo](const QString& n) { return repo ? repo->get(n) : std::nullopt; },
        [companies](const QString& n) {
            return companies ? companies->cachedContactsForCompany(n) : std::nullopt;
        });
    if (candidates.isEmpty()) {
        say(S("No members need a contact lookup (all either have contacts already or have no website)."));
        co_return;
    }
    const int n = int(candidates.size());
    const QString title =
        S("Find contacts for ") + QString::number(n) + S(" ") + watchlist::companies(n) + S("?");
    const QString text =
        S("These members of “") + group.name +
        S("” have a website but no contacts yet. Looking them up uses about ") + QString::number(n) +
        S(" Hunter credit") + (n == 1 ? S("") : S("s")) +
        S(" (one per company). Already-looked-up companies are skipped. You can’t undo credit use.");
    const bool yes = co_await confirm(title, text);
    if (!yes || !self) co_return;
    m_contactJob = MemberJob{true, false, false, group.name, 0, n, 0};
    emit changed();

    enum class End { completed, stopped, budget };
    End end = End::completed;
    for (const WatchedCompany& c : candidates) {
        if (!self) co_return;
        if (m_contactJob.stopRequested) {
            end = End::stopped;
            break;
        }
        while (m_contactJob.paused && !m_contactJob.stopRequested) {
            co_await pause(m_pacing.pausedPoll);
            if (!self) co_return;
        }
        if (m_contactJob.stopRequested) {
            end = End::stopped;
            break;
        }
        const std::optional<QString> domain = domainFor(c);
        FindContactsOptions options;
        options.domain = domain;
        int status = -1;
        try {
            if (!companies) co_return;
            const CompanyContacts got =
                co_await companies->findContacts(c.companyNumber, c.companyName, options);
            if (!self) co_return;
            if (!got.contacts.isEmpty()) ++m_contactJob.found;
        } catch (const ApiException& e) {
            status = e.statusCode();
        } catch (...) {
            if (self) {
                m_contactJob.running = false;
                emit changed();
                emit jobFinished();
            }
            throw;
        }
        if (!self) co_return;
        if (status == 402) {
            end = End::budget;
            break;
        }
        if (status == 429) {
            co_await pause(m_pacing.contactRetryWait);
            if (!self || !companies) co_return;
            try {
                const CompanyContacts again =
                    co_await companies->findContacts(c.companyNumber, c.companyName, options);
                if (!self) co_return;
                if (!again.contacts.isEmpty()) ++m_contactJob.found;
            } catch (...) {
            }
            if (!self) co_return;
        }
        ++m_contactJob.processed;
        emit changed();
        co_await pause(m_pacing.contactJobPause);
    }
    if (!self) co_return;
    const MemberJob job = m_contactJob;
    m_contactJob.running = false;
    emit changed();
    const QString found = QString::number(job.found);
    const QString processed = QString::number(job.processed);
    if (end == End::budget)
        say(S("Stopped — monthly Hunter budget reached. Found contacts for ") + found + S(" of ") +
            processed + S(" processed."));
    else if (end == End::stopped)
        say(S("Stopped. Found contacts for ") + found + S(" of ") + processed + S(" processed (") +
            QString::number(job.total - job.processed) + S(" not checked)."));
    else
        say(S("Contact lookup done — found contacts for ") + found + S(" of ") + QString::number(job.total) +
            S("."));
    emit jobFinished();
}

QCoro::Task<bool> WatchlistController::readAccountsForCompany(QString companyNumber) {
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    if (!companies) co_return false;
    const QList<FilingItem> filings = co_await companies->filingHistory(companyNumber);
    const std::optional<FilingItem> filing = watchlist::latestAccountsFiling(filings);
    if (!filing || !companies) co_return false;
    ParseAccountsOptions options;
    options.deep = true;
    const AccountsSummary summary =
        co_await companies->parseDocumentAccounts(companyNumber, *filing->documentId, options);
    co_return summary.available && !summary.periods.isEmpty();
}

QCoro::Task<void> WatchlistController::readScannedAccountsForMembers(Group group) {
    QPointer<WatchlistController> self(this);
    if (m_accountsJob.running) {
        say(S("An accounts read is already running — pause or stop it first."));
        co_return;
    }
    if (m_contactJob.running) {
        say(
            S("A contact lookup is running — let it finish first (both use Companies House and would compete "
              "for the rate limit)."));
        co_return;
    }
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!companies || !repo) co_return;
    const QList<WatchedCompany> candidates = watchlist::accountsJobCandidates(
        group.companyNumbers, [repo](const QString& n) { return repo ? repo->get(n) : std::nullopt; },
        [companies](const QString& n) {
            return companies ? companies->cachedFullAccounts(n) : std::nullopt;
        });
    if (candidates.isEmpty()) {
        say(S("No members need this — every watched member already has figures."));
        co_return;
    }
    const int n = int(candidates.size());
    const QString title =
        S("Read scanned accounts for ") + QString::number(n) + S(" ") + watchlist::companies(n) + S("?");
    const QString text = S("These members of “") + group.name +
                         S("” don’t have digital (iXBRL) figures. The app will fetch each one’s latest "
                           "accounts filing and read the "
                           "figures from the scanned PDF using OCR. This uses NO Hunter credits, but each "
                           "company takes a while to "
                           "read (roughly 15–40 seconds), so a large group can take some time. You can pause "
                           "or stop at any point, "
                           "and figures appear as they’re read.");
    const bool yes = co_await confirm(title, text);
    if (!yes || !self) co_return;
    m_accountsJob = MemberJob{true, false, false, group.name, 0, n, 0};
    emit changed();

    bool stopped = false;
    for (const WatchedCompany& c : candidates) {
        if (!self) co_return;
        if (m_accountsJob.stopRequested) {
            stopped = true;
            break;
        }
        while (m_accountsJob.paused && !m_accountsJob.stopRequested) {
            co_await pause(m_pacing.pausedPoll);
            if (!self) co_return;
        }
        if (m_accountsJob.stopRequested) {
            stopped = true;
            break;
        }
        bool retry = false;
        try {
            const bool read = co_await readAccountsForCompany(c.companyNumber);
            if (!self) co_return;
            if (read) ++m_accountsJob.found;
        } catch (const ApiException& e) {
            retry = e.statusCode() == 429;
        } catch (...) {
        }
        if (!self) co_return;
        if (retry) {
            co_await pause(m_pacing.accountsRetryWait);
            if (!self) co_return;
            try {
                const bool read = co_await readAccountsForCompany(c.companyNumber);
                if (!self) co_return;
                if (read) ++m_accountsJob.found;
            } catch (...) {
            }
            if (!self) co_return;
        }
        ++m_accountsJob.processed;
        figuresChanged();
        co_await pause(m_pacing.accountsJobPause);
    }
    if (!self) co_return;
    const MemberJob job = m_accountsJob;
    m_accountsJob.running = false;
    emit changed();
    if (stopped)
        say(S("Stopped. Read figures for ") + QString::number(job.found) + S(" of ") +
            QString::number(job.processed) + S(" processed (") + QString::number(job.total - job.processed) +
            S(" not checked)."));
    else
        say(S("Accounts read done — read figures for ") + QString::number(job.found) + S(" of ") +
            QString::number(job.total) + S("."));
    emit jobFinished();
}

}  // namespace kelvanto

#include "moc_watchlist_controller.cpp"
