// The watch list's card actions (unwatch and undo, validation, the verified website, the domain
// lookup) and the jobs run over a group's members (finding contacts, reading scanned accounts).
#include "features/watchlist/watchlist_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/api/write_failure.h"
#include "core/diagnostics/error_text.h"
#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "core/util/plural.h"
#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"

#include <QCoro/QCoroTimer>
#include <QTimeZone>
#include <QTimer>

namespace kelvanto {

#define S(x) QStringLiteral(x)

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
    // Back as it was: note, tick (with its time and author) and validation source in one write.
    co_await repo->restore(company);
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
    std::exception_ptr thrown;
    std::optional<WatchedCompany> stored;
    bool stands = false;
    try {
        if (!repo) throw ApiException(0, S("The program is closing."));
        stored = co_await repo->setValidated(company.companyNumber, value);
    } catch (const ApiException& e) {
        thrown = std::current_exception();
        failure = errorText(thrown);
        // Busy or out of reach: the tick is kept here and waits in the outbox to be sent, so
        // taking it back and saying it failed would be contradicted when it goes out.
        stands = BackendOracleWatchlistRepository::changeStands(e) && repo &&
                 repo->isWaiting(company.companyNumber);
    } catch (...) {
        thrown = std::current_exception();
        failure = errorText(thrown);
    }
    if (!self) co_return;
    if (stands && repo) stored = repo->get(company.companyNumber);
    if (stored) {
        replaceCompany(*stored);
        co_return;
    }
    replaceCompany(before);
    say(WriteFailure(thrown, S("Couldn’t update validation: ") + failure, S("the change"), S("saved")).text());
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
        failure = errorText(std::current_exception());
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
        S("” have a website but no contacts yet. Looking them up uses about ") +
        countOf(n, u"Hunter credit", u"Hunter credits") +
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
