// The watch list's card actions (unwatch and undo, validation, the verified website, the domain
// lookup) and the jobs run over a group's members (finding contacts, reading scanned accounts).
#include "features/watchlist/watchlist_controller.h"

#include "core/api/api_exception.h"
#include "core/api/outcome_unknown.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/spawn.h"
#include "core/util/clock.h"
#include "core/util/plural.h"
#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"
#include "features/watchlist/data/watchlist_write.h"

#include <QCoro/QCoroTimer>
#include <QTimeZone>
#include <QTimer>

#include <memory>

namespace kelvanto {

// Card actions and long member jobs share this code but run differently. A card action fills in
// write steps, some of which alter the card ahead of the answer and can take that back, and lets
// runWrite carry them out and speak. A member job asks for confirmation, then works through its
// candidates one at a time, with its progress and its pause and stop flags in a MemberJob. The
// buttons only set those flags; the loop reads them between companies. Because the controller can
// be destroyed during any wait, the loops test a QPointer after each await before touching
// members.
#define S(x) QStringLiteral(x)

// ---- Card actions ----

namespace {

// The removal starts as soon as the repository is called; watchlistWrite then takes over the
// running task together with the number it concerns.
QCoro::Task<void> removeFromWatchlist(QPointer<BackendOracleWatchlistRepository> repo, QString number) {
    if (!repo) throw ApiException(0, S("The program is closing."));
    const QStringList numbers{number};
    QCoro::Task<void> removing = repo->remove(number);
    co_await watchlistWrite(repo, numbers, std::move(removing));
}

// Takes the whole record, not just its number, because the entry has to be rebuilt with what it
// held before it was taken off.
QCoro::Task<void> restoreToWatchlist(QPointer<BackendOracleWatchlistRepository> repo,
                                     WatchedCompany company) {
    if (!repo) throw ApiException(0, S("The program is closing."));
    const QStringList numbers{company.companyNumber};
    QCoro::Task<void> restoring = repo->restore(company);
    co_await watchlistWrite(repo, numbers, std::move(restoring));
}

// The repository answers with the updated entry, which is dropped here; toggleValidated reads it
// back from the repository when the write is done.
QCoro::Task<void> tickOnWatchlist(QPointer<BackendOracleWatchlistRepository> repo, QString number,
                                  bool value) {
    if (!repo) throw ApiException(0, S("The program is closing."));
    const QStringList numbers{number};
    QCoro::Task<WatchedCompany> ticking = repo->setValidated(number, value);
    co_await watchlistWrite(repo, numbers, std::move(ticking));
}

QCoro::Task<void> saveWebsite(QPointer<BackendOracleWatchlistRepository> repo,
                              QPointer<BackendCompanyRepository> companies, WatchedCompany company,
                              std::optional<QString> host) {
    if (!repo) throw ApiException(0, S("The program is closing."));
    const QStringList numbers{company.companyNumber};
    // The domain is held on this computer alone: kept with the website whatever the server says.
    if (host && companies) co_await companies->saveDomainFor(company.companyNumber, *host);
    // Tested a second time because the repository may have been destroyed while the domain was
    // being saved.
    if (!repo) throw ApiException(0, S("The program is closing."));
    QCoro::Task<void> adding = repo->add(company);
    co_await watchlistWrite(repo, numbers, std::move(adding));
}

// Looks the website up and stores it: the write is the watch list's, inside the lookup.
QCoro::Task<void> findAndSaveWebsite(QPointer<BackendOracleWatchlistRepository> repo,
                                     QPointer<BackendCompanyRepository> companies, WatchedCompany company,
                                     std::shared_ptr<std::optional<QString>> found) {
    const QStringList numbers{company.companyNumber};
    QCoro::Task<std::optional<QString>> finding =
        DomainUtils::fetchAndStoreWebsite(companies, repo, company, true);
    // A 503 for an entry that is still waiting means the website is held here and will be sent
    // later, so it is turned into WaitsToBeSent with the same status and message. The same 503
    // with nothing waiting, or another status such as 404, is passed on as a plain failure.
    try {
        *found = co_await std::move(finding);
    } catch (const ApiException& e) {
        if (e.statusCode() != 503 || !repo || !repo->isWaiting(company.companyNumber)) throw;
        throw WaitsToBeSent(e.statusCode(), e.message());
    }
    // An empty result is a lookup that worked but found no website, so there is no domain to keep.
    // A website from which no bare host can be drawn is skipped too.
    if (*found) {
        const std::optional<QString> host = DomainUtils::bareHost(*found);
        if (host && companies) co_await companies->saveDomainFor(company.companyNumber, *host);
    }
    // The lookup can end without an error while its write is still queued. This comes after the
    // domain is saved, so the domain is kept even though the step then reports that it waits.
    if (repo && repo->isWaiting(company.companyNumber)) throwStillWaiting(repo);
}

}  // namespace

// The returned function holds only a weak pointer, so it may outlive the controller; text that
// arrives after that is dropped.
SayText WatchlistController::sayer() {
    const QPointer<WatchlistController> self(this);
    return [self](const QString& text) {
        if (self) self->say(text);
    };
}

// Like sayer, but text that begins with couldnt is also logged. The empty test matters because
// every string starts with an empty one, which would send ordinary messages to the log too.
// Logging comes before the controller is tested, so a refusal is recorded even when the screen has
// closed.
SayText WatchlistController::sayerLogging(const QString& couldnt) {
    const QPointer<WatchlistController> self(this);
    return [self, couldnt](const QString& text) {
        // Group actions change what colleagues see: a refusal is kept in the error log as well.
        if (!couldnt.isEmpty() && text.startsWith(couldnt))
            ErrorLog::instance().log(text, std::nullopt, S("Watchlist"), std::nullopt, false);
        if (self) self->say(text);
    };
}

// Waits for the given entries to settle and reloads the list only if there was an answer. False
// tells the caller that it is still unknown whether the write took effect.
QCoro::Task<bool> WatchlistController::rereadAfterWrite(QStringList numbers) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const bool answered = co_await watchlistSettled(repo, numbers);
    if (!self || !answered) co_return answered;
    co_await load(true);
    co_return true;
}

QCoro::Task<void> WatchlistController::unwatch(WatchedCompany company) {
    QPointer<WatchlistController> self(this);
    if (!m_services.watchlist) co_return;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QString number = company.companyNumber;
    // Taken before the show step drops the company, so that takeBack can put the list back with
    // the company in its old place.
    const std::optional<QList<WatchedCompany>> listed = m_companies;
    WriteSteps steps;
    // The list is replaced as a whole through setCompanies because removing an entry shifts the
    // position of those after it, and other code finds companies by position. With no list loaded
    // there is nothing to show.
    steps.show = [this, number] {
        if (!m_companies) return;
        QList<WatchedCompany> list = *m_companies;
        list.removeIf([&](const WatchedCompany& c) { return c.companyNumber == number; });
        setCompanies(std::move(list));
        emit changed();
    };
    steps.send = [repo, number](WriteTicket) { return removeFromWatchlist(repo, number); };
    // Nothing is restored if no list was loaded when the action began.
    steps.takeBack = [this, listed] {
        if (!listed) return;
        setCompanies(*listed);
        emit changed();
    };
    steps.reread = [this, number] { return rereadAfterWrite({number}); };
    steps.words.couldnt = S("Couldn’t stop watching ") + company.companyName;
    steps.words.what = company.companyName;
    steps.words.done = S("taken off your watch list");
    const SayText said = sayer();
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    // The signal is sent only for a finished removal, so a refused or unanswered one does not
    // announce the company as unwatched.
    if (!self || outcome != WriteOutcome::done) co_return;
    emit unwatched(company);
}

// Has no show step: the company reappears with the reload at the end, which runs after a refusal
// as well.
QCoro::Task<void> WatchlistController::undoUnwatch(WatchedCompany company) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!repo) co_return;
    const QString number = company.companyNumber;
    WriteSteps steps;
    // Back as it was: note, tick (with its time and author) and validation source in one write.
    steps.send = [repo, company](WriteTicket) { return restoreToWatchlist(repo, company); };
    steps.reread = [this, number] { return rereadAfterWrite({number}); };
    steps.words.couldnt = S("Couldn’t put ") + company.companyName + S(" back on your watch list");
    steps.words.what = company.companyName;
    steps.words.done = S("put back on your watch list");
    const SayText said = sayer();
    (void)co_await runWrite(this, said, std::move(steps));
    if (!self) co_return;
    // The list as the box holds it now: back (done, or kept while unanswered), or still off.
    co_await load(true);
}

QCoro::Task<void> WatchlistController::toggleValidated(WatchedCompany company, bool value) {
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QString number = company.companyNumber;
    // The listed entry is preferred to the one passed in, which may be older than the list; the
    // passed one serves when the company is not listed.
    const WatchedCompany before = watched(number).value_or(company);
    WatchedCompanyChanges shown;
    shown.validated = value;
    // Unticking has to clear the time explicitly, since a change that is left unset would keep the
    // old one. The time is for the card alone: the send step passes just the number and the tick.
    shown.validatedAt = value ? Clearable<QDateTime>(Clock::now()) : Clearable<QDateTime>(cleared);
    const WatchedCompany ticked = before.copyWith(shown);
    // What the box holds: the backend's answer once taken, the entry as before once refused.
    const auto showHeld = [this, repo, number, before] {
        replaceCompany(repo ? repo->get(number).value_or(before) : before);
    };
    WriteSteps steps;
    steps.show = [this, ticked] { replaceCompany(ticked); };
    steps.send = [repo, number, value](WriteTicket) { return tickOnWatchlist(repo, number, value); };
    // One function serves both ends because it reads the repository at that moment, and the
    // earlier entry is used only if the repository has gone or does not hold the number.
    steps.onDone = showHeld;
    steps.takeBack = showHeld;
    steps.reread = [this, number] { return rereadAfterWrite({number}); };
    steps.words.couldnt = S("Couldn’t update validation");
    steps.words.what = S("the change");
    steps.words.done = S("saved");
    const SayText said = sayer();
    (void)co_await runWrite(this, said, std::move(steps));
}

// Works from contacts already cached, so asking for a card's domain does not start a lookup.
// Without the company repository it decides from the entry alone.
std::optional<QString> WatchlistController::domainFor(const WatchedCompany& company) const {
    return watchlist::domainFor(
        company, m_services.companies ? m_services.companies->cachedContactsForCompany(company.companyNumber)
                                      : std::nullopt);
}

// Three cases share this method: a website to save, a company marked as having no findable domain,
// and a domain to clear. They differ in the fields set below and in the message.
QCoro::Task<void> WatchlistController::setVerifiedWebsite(WatchedCompany company,
                                                          std::optional<QString> website, bool noDomain) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    if (!repo) co_return;
    const std::optional<QString> host = DomainUtils::bareHost(website);
    WatchedCompanyChanges changes;
    changes.website = website ? Clearable<QString>(*website) : Clearable<QString>(cleared);
    // A given website counts as verified with confidence 100. Without one, verified takes the
    // value of noDomain: true records that someone checked and found none, false returns the
    // company to unverified.
    changes.websiteVerified = website ? true : noDomain;
    changes.websiteConfidence = website ? Clearable<int>(100) : Clearable<int>(cleared);
    const WatchedCompany updated = company.copyWith(changes);
    const QString number = company.companyNumber;
    // Kept as the last resort for taking the change back, when the repository cannot supply its
    // own entry.
    const WatchedCompany before = watched(number).value_or(company);
    WriteSteps steps;
    steps.show = [this, updated] { replaceCompany(updated); };
    steps.send = [repo, companies, updated, host](WriteTicket) {
        return saveWebsite(repo, companies, updated, host);
    };
    steps.takeBack = [this, repo, number, before] {
        replaceCompany(repo ? repo->get(number).value_or(before) : before);
    };
    steps.reread = [this, number] { return rereadAfterWrite({number}); };
    steps.words.couldnt = S("Couldn’t save the website");
    steps.words.what = S("the website");
    steps.words.done = S("saved");
    // The order matters for the last branch, which reads the website directly: the branch before
    // it has already dealt with there being none. The bare host is named if there is one,
    // otherwise the website as it was given.
    if (noDomain)
        steps.words.doneText = S("Marked ") + company.companyName + S(" as having no findable domain.");
    else if (!website)
        steps.words.doneText = S("Cleared the domain for ") + company.companyName + S(".");
    else
        steps.words.doneText =
            S("Saved ") + host.value_or(*website) + S(" for ") + company.companyName + S(".");
    const SayText said = sayer();
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self || outcome != WriteOutcome::done) co_return;
    co_await load(true);
}

QCoro::Task<void> WatchlistController::fetchDomainFor(WatchedCompany company) {
    QPointer<WatchlistController> self(this);
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    const QString number = company.companyNumber;
    // Carries the website out of the send step, so the messages below can tell a lookup that found
    // one from one that did not.
    auto found = std::make_shared<std::optional<QString>>();
    WriteSteps steps;
    steps.send = [repo, companies, company, found](WriteTicket) {
        return findAndSaveWebsite(repo, companies, company, found);
    };
    steps.reread = [this, number] { return rereadAfterWrite({number}); };
    steps.words.couldnt = S("Couldn’t fetch the domain");
    steps.words.what = S("the website");
    steps.words.done = S("saved");
    const SayText said = sayer();
    const WriteOutcome outcome = co_await runWrite(this, said, std::move(steps));
    if (!self || outcome != WriteOutcome::done) co_return;
    // A done outcome says only that the lookup and its write went through; the website may still
    // be empty, and then there is nothing to reload.
    if (!*found) {
        say(S("No website found for ") + company.companyName + S("."));
        co_return;
    }
    const QString website = **found;
    co_await load(true);
    if (!self) co_return;
    say(S("Found and saved website: ") + website);
}

// ---- Member jobs ----

void WatchlistController::setContactJobPaused(bool paused) {
    // Only the flag changes here. The running loop sees it before its next company, so a lookup
    // already sent is finished first.
    m_contactJob.paused = paused;
    emit changed();
}
void WatchlistController::stopContactJob() {
    m_contactJob.stopRequested = true;
    // Pause is lifted with the stop so that the job no longer shows as paused while it winds down.
    m_contactJob.paused = false;
    emit changed();
}
void WatchlistController::setAccountsJobPaused(bool paused) {
    m_accountsJob.paused = paused;
    emit changed();
}
void WatchlistController::stopAccountsJob() {
    // Acts like its counterpart for contacts: the company being read is finished, and the loop
    // ends before the next one.
    m_accountsJob.stopRequested = true;
    m_accountsJob.paused = false;
    emit changed();
}

QCoro::Task<void> WatchlistController::findContactsForGroup(Group group) {
    QPointer<WatchlistController> self(this);
    // One record holds the progress of one job, so a second run would overwrite the counts and
    // flags of the first.
    if (m_contactJob.running) {
        say(S("A contact lookup is already running — pause or stop it first."));
        co_return;
    }
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!companies || !repo) co_return;
    // The callbacks test their pointers on each call and answer nullopt when a repository has
    // gone, which the selection has to treat like a company without data.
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
    // Nothing is spent and no job is marked as running until the user agrees.
    const bool yes = co_await confirm(title, text);
    if (!yes || !self) co_return;
    // A new record replaces that of the previous run; otherwise an old stop request would end this
    // run before its first company.
    m_contactJob = MemberJob{true, false, false, group.name, 0, n, 0};
    emit changed();

    // The ways for the loop to end, kept so that the closing message can be chosen once after it.
    enum class End { completed, stopped, budget };
    End end = End::completed;
    for (const WatchedCompany& c : candidates) {
        if (!self) co_return;
        if (m_contactJob.stopRequested) {
            end = End::stopped;
            break;
        }
        // Pausing is a repeated short wait, and the stop flag is part of the condition so that a
        // stop ends it too.
        while (m_contactJob.paused && !m_contactJob.stopRequested) {
            co_await pause(m_pacing.pausedPoll);
            if (!self) co_return;
        }
        // Tested again because the wait above also ends on a stop; without this one more credit
        // would be spent after the user asked to stop.
        if (m_contactJob.stopRequested) {
            end = End::stopped;
            break;
        }
        const std::optional<QString> domain = domainFor(c);
        FindContactsOptions options;
        options.domain = domain;
        // Carries the error status out of the handler, since C++ does not allow co_await inside a
        // catch block and the retry below has to wait. It stays -1 when the request succeeded.
        int status = -1;
        try {
            if (!companies) co_return;
            const CompanyContacts got =
                co_await companies->findContacts(c.companyNumber, c.companyName, options);
            if (!self) co_return;
            // Counts companies for which something was found, not the contacts themselves.
            if (!got.contacts.isEmpty()) ++m_contactJob.found;
        } catch (const ApiException& e) {
            status = e.statusCode();
        } catch (...) {
            // An unexpected error ends the whole job. The running flag has to be cleared before it
            // is passed on, or the test at the top would turn away each later run.
            if (self) {
                m_contactJob.running = false;
                emit changed();
                emit jobFinished();
            }
            throw;
        }
        if (!self) co_return;
        // With the budget used up the remaining lookups could not succeed either, so the loop
        // ends. This company is not counted as processed.
        if (status == 402) {
            end = End::budget;
            break;
        }
        // Too many requests: wait, then try this company once more. A second failure is swallowed,
        // and the company still counts as processed, as it does after other API errors.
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
    // The figures are copied before the change is announced, so the closing message is built from
    // one fixed state whatever listeners do.
    const MemberJob job = m_contactJob;
    m_contactJob.running = false;
    emit changed();
    const QString found = QString::number(job.found);
    const QString processed = QString::number(job.processed);
    // The budget and stop messages measure against the companies processed, the completed one
    // against the total. Stopped after 4 of 10, it reports 6 not checked.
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

// Finds the latest accounts filing in the company's history and has its document read. No
// repository, no suitable filing or no figures gives false, while request errors go to the caller,
// which needs the status to decide on a retry.
QCoro::Task<bool> WatchlistController::readAccountsForCompany(QString companyNumber) {
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    if (!companies) co_return false;
    const QList<FilingItem> filings = co_await companies->filingHistory(companyNumber);
    const std::optional<FilingItem> filing = watchlist::latestAccountsFiling(filings);
    if (!filing || !companies) co_return false;
    ParseAccountsOptions options;
    options.deep = true;
    // The document id is read without a test, so latestAccountsFiling must return only filings
    // that have one.
    const AccountsSummary summary =
        co_await companies->parseDocumentAccounts(companyNumber, *filing->documentId, options);
    // An available summary without a single period holds no figures, so it does not count as read.
    co_return summary.available && !summary.periods.isEmpty();
}

QCoro::Task<void> WatchlistController::readScannedAccountsForMembers(Group group) {
    QPointer<WatchlistController> self(this);
    if (m_accountsJob.running) {
        say(S("An accounts read is already running — pause or stop it first."));
        co_return;
    }
    // This is why the two jobs have separate records: each can be tested for whether it is
    // running, and their progress is kept apart.
    if (m_contactJob.running) {
        say(
            S("A contact lookup is running — let it finish first (both use Companies House and would compete "
              "for the rate limit)."));
        co_return;
    }
    const QPointer<BackendCompanyRepository> companies = m_services.companies;
    const QPointer<BackendOracleWatchlistRepository> repo = m_services.watchlist;
    if (!companies || !repo) co_return;
    // Chosen by the entry on the watch list and by the full accounts already cached, so figures
    // held on this computer can spare a member the slow reading.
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
    // As with contacts, this clears the counts and any stop request left from the run before.
    m_accountsJob = MemberJob{true, false, false, group.name, 0, n, 0};
    emit changed();

    // A flag is enough here: this job has no budget that can run out, so it either completes or is
    // stopped.
    bool stopped = false;
    for (const WatchedCompany& c : candidates) {
        if (!self) co_return;
        if (m_accountsJob.stopRequested) {
            stopped = true;
            break;
        }
        // Waits while paused, and looks for a stop again afterwards so that leaving the pause by
        // stopping does not start another long read.
        while (m_accountsJob.paused && !m_accountsJob.stopRequested) {
            co_await pause(m_pacing.pausedPoll);
            if (!self) co_return;
        }
        if (m_accountsJob.stopRequested) {
            stopped = true;
            break;
        }
        bool retry = false;
        // Unlike the contact lookup, an unexpected error does not end this job: the company counts
        // as processed without figures and the loop goes on. Only a 429 asks for another try.
        try {
            const bool read = co_await readAccountsForCompany(c.companyNumber);
            if (!self) co_return;
            if (read) ++m_accountsJob.found;
        } catch (const ApiException& e) {
            retry = e.statusCode() == 429;
        } catch (...) {
        }
        if (!self) co_return;
        // The second try is made out here because the handler above cannot await the pause. It is
        // the last one, and its failure is ignored.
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
        // Called where the contact job only emits changed, because a read can bring new figures
        // for the rows to show.
        figuresChanged();
        co_await pause(m_pacing.accountsJobPause);
    }
    if (!self) co_return;
    const MemberJob job = m_accountsJob;
    m_accountsJob.running = false;
    emit changed();
    // Stopped after 3 of 8 with 2 read, it says 2 of 3 processed and 5 not checked; a full run
    // compares with the total instead.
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
