/*
 * Turns one imported row into a row with an outcome. _processRow searches by name, keeps the
 * better-scoring pick of up to two searches and hands its number to _lookupByNumber, which fetches
 * the profile and officers, settles the status and may then add a domain and contacts. Register
 * requests share one time stamp through _throttledCall, while contact look-ups keep their own in
 * _hunterWait. Temporary register failures leave the row retriable and other API errors leave it
 * failed. The finder is off until startRunFinder turns it on. A pause cuts back-offs short but
 * does not interrupt a request already sent.
 */
#include "features/import/data/import_row_lookup.h"

#include "core/api/api_exception.h"
#include "core/util/clock.h"

#include <algorithm>

namespace kelvanto {

namespace {

using std::chrono::milliseconds;

QDateTime now() {
    return Clock::now();
}

// An absent or invalid date gives nullopt, so an invalid QDateTime never reaches the row. The
// result is midnight in local time, not UTC.
std::optional<QDateTime> midnightOf(const std::optional<QDate>& d) {
    if (!d || !d->isValid()) return std::nullopt;
    return QDateTime(*d, QTime(0, 0));
}

// Matches the word anywhere in the role and in any case, so "Corporate-Director" counts as well as
// "director". An officer without a role is left out, as is one with a resignation date.
QList<Officer> activeDirectors(const QList<Officer>& officers) {
    QList<Officer> out;
    for (const Officer& o : officers)
        if (!o.resignedOn && o.role.value_or(QString()).toLower().contains(QLatin1String("director")))
            out.append(o);
    return out;
}

}  // namespace

ImportRowLookup::ImportRowLookup(std::shared_ptr<CompanyRepository> companies,
                                 std::shared_ptr<ImportWaits> waits, QObject* parent)
    : QObject(parent), m_companies(std::move(companies)), m_waits(std::move(waits)) {}

// The time of the last finder call is not reset here, so the gap between calls also holds across
// two runs.
void ImportRowLookup::startRunFinder(bool enabled, qint64 budget, qint64 creditsUsed) {
    m_finderOn = enabled;
    m_creditBudget = budget;
    m_creditsUsed = creditsUsed;
    m_contactsStopped = false;
}

// Values outside 1 to 4 fall through to 60 s, so retry 5 and all later ones wait equally long.
milliseconds ImportRowLookup::backoffFor(int retry) {
    static constexpr qint64 seconds[] = {5, 10, 20, 40};
    if (retry >= 1 && retry <= 4) return milliseconds(seconds[retry - 1] * 1000);
    return milliseconds(60'000);
}

QCoro::Task<void> ImportRowLookup::_cancellableDelay(milliseconds duration) {
    // Steps of at most a second, so a pause ends the wait soon.
    qint64 left = duration.count();
    // The flag is read before each step: a 2,500 ms wait sleeps 1,000, 1,000 and 500 ms, and a
    // pause set during the first step ends it after that step. With a pause already set, or a
    // duration of zero, it returns without sleeping.
    while (left > 0 && !m_pauseRequested) {
        const qint64 step = std::min<qint64>(left, 1000);
        co_await m_waits->sleep(milliseconds(step));
        left -= step;
    }
}

QCoro::Task<void> ImportRowLookup::_refreshToken() {
    // Without a refresh hook the 401 is simply retried after its back-off.
    if (!m_refresh) co_return;
    try {
        co_await m_refresh();
    } catch (...) {
        // The retry that follows fails again with 401 and takes the next back-off step.
    }
}

// Runs `request` until it gives a result or the failure has to be passed on. The function is
// called anew for each attempt, because a task that has failed cannot be awaited again. Callers
// see two kinds of failure: TransientExhausted, which means the row may be tried again later, and
// the ApiException itself, which means the answer is final. Anything else that `request` throws
// passes straight through.
template <typename T>
QCoro::Task<T> ImportRowLookup::_throttledCall(std::function<QCoro::Task<T>()> request) {
    int retries = 0;  // every failure of this call counts, whatever its status
    for (;;) {
        // The gap runs from start to start: with the last call at 10,000 ms and the clock at
        // 10,200, this sleeps 300 ms, while a request that itself took 700 ms leaves nothing to
        // wait for. Retries pass through here too.
        if (m_lastRegisterCall) {
            const qint64 since = m_waits->nowMs() - *m_lastRegisterCall;
            if (since < kRegisterGap.count())
                co_await m_waits->sleep(milliseconds(kRegisterGap.count() - since));
        }
        // Stamped after the sleep and before the request, so the next gap is measured from the
        // real start, and a failed attempt counts as well.
        m_lastRegisterCall = m_waits->nowMs();
        // The exception is carried out of the handler because C++ does not allow co_await inside a
        // catch block, and the refresh and back-off below both need it.
        std::optional<ApiException> failure;
        try {
            T result = co_await request();
            co_return result;
        } catch (const ApiException& e) {
            failure = e;
        }
        const int status = failure->statusCode();
        // A 401 counts as temporary because a fresh token may cure it. A 404, for one, is neither
        // transient nor 429 and is thrown at once.
        const bool transient = status == 401 || status == 0 || status >= 500;
        // With kMaxTransientRetries at 5, a lasting 503 is sent six times, with waits of 5, 10,
        // 20, 40 and 60 s between, before it gives up. A 429 is not held to that limit and is
        // retried until the answer changes or a pause is asked for.
        if (m_pauseRequested || (status != 429 && (!transient || retries >= kMaxTransientRetries))) {
            // Tested first so that a final error stays final during a pause: a 404 then still
            // marks the row failed, not retriable.
            if (status != 429 && !transient) throw *failure;
            throw TransientExhausted{failure->message(), status == 429};
        }
        if (status == 401) co_await _refreshToken();
        emit waitingChanged(true);
        // A pause ends this wait but not the loop: one more attempt is made, and only if that
        // fails too does the pause make the call give up.
        co_await _cancellableDelay(backoffFor(retries + 1));
        emit waitingChanged(false);
        ++retries;
    }
}

QCoro::Task<QList<CompanySearchResult>> ImportRowLookup::pacedSearch(QString query) {
    // The repository and query are captured by value, so the request does not depend on this
    // object's members while it is suspended or retried.
    std::shared_ptr<CompanyRepository> companies = m_companies;
    // Named, not a temporary in the co_await expression (GCC 12 destroys such temporaries twice).
    std::function<QCoro::Task<QList<CompanySearchResult>>()> call = [companies, query] {
        return companies->search(query);
    };
    QList<CompanySearchResult> found = co_await _throttledCall<QList<CompanySearchResult>>(std::move(call));
    co_return found;
}

QCoro::Task<ImportedCompany> ImportRowLookup::_processRow(ImportedCompany row) {
    const QString name = row.sourceName.trimmed();
    const QString region = row.sourceRegion.trimmed();
    // A blank name ends here without spending a register request.
    if (name.isEmpty()) co_return row.copyWith({.status = ImportStatus::skipped, .processedAt = now()});

    std::optional<TransientExhausted> exhausted;
    std::optional<QString> failure;
    try {
        std::optional<CompanySearchResult> pick;
        double confidence = 0;
        const QList<CompanySearchResult> first = co_await pacedSearch(name);
        if (!first.isEmpty()) {
            // The pick is scored against the whole result list, not alone, so each search's
            // confidence must be worked out with its own list.
            pick = RegisterMatching::_bestMatch(name, first, region);
            confidence = RegisterMatching::_confidence(name, *pick, first, region);
        }
        // The second search costs another paced request, so it is made only when the row has a
        // region and the first pick scored below the review threshold. An empty first result
        // leaves confidence at 0.
        if (!region.isEmpty() && confidence < RegisterMatching::kReviewBelow) {
            const QList<CompanySearchResult> second = co_await pacedSearch(name + QLatin1Char(' ') + region);
            if (!second.isEmpty()) {
                const CompanySearchResult other = RegisterMatching::_bestMatch(name, second, region);
                const double otherConfidence = RegisterMatching::_confidence(name, other, second, region);
                // A tie keeps the first pick. With 0.5 from the first search, a second pick at 0.5
                // is dropped and one at 0.6 replaces it.
                if (!pick || otherConfidence > confidence) {
                    pick = other;
                    confidence = otherConfidence;
                }
            }
        }
        if (!pick) {
            const QString error = QStringLiteral("No Companies House match for \"%1\"").arg(name);
            co_return row.copyWith({.status = ImportStatus::failed, .error = error, .processedAt = now()});
        }
        // The score goes onto the row before the look-up, so a row that comes back retriable or
        // failed still shows how good its match was.
        const ImportedCompany scored = row.copyWith({.matchConfidence = confidence});
        ImportedCompany out = co_await _lookupByNumber(scored, pick->companyNumber, confidence);
        co_return out;
    } catch (const TransientExhausted& e) {
        exhausted = e;
    } catch (const ApiException& e) {
        failure = e.message();
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    // Reached when a search gave up; a give-up in the profile or officers call is handled inside
    // _lookupByNumber, which also records the company number.
    if (exhausted) {
        m_lastExhaustionRateLimited = exhausted->rateLimited;
        co_return row.copyWith(
            {.status = ImportStatus::retriable, .error = exhausted->message, .processedAt = now()});
    }
    co_return row.copyWith({.status = ImportStatus::failed, .error = failure, .processedAt = now()});
}

QCoro::Task<ImportedCompany> ImportRowLookup::_lookupByNumber(ImportedCompany row, QString companyNumber,
                                                              std::optional<double> preSicConfidence) {
    // A number given by the user skips scoring, the known-company check, the domain search and the
    // contact look-up: such a row gets confidence 1.0 and status done.
    const bool bySearch = preSicConfidence.has_value();
    std::shared_ptr<CompanyRepository> companies = m_companies;
    std::optional<CompanyProfile> profile;
    QList<Officer> officers;
    std::optional<TransientExhausted> exhausted;
    std::optional<ApiException> failure;
    try {
        std::function<QCoro::Task<CompanyProfile>()> profileCall = [companies, companyNumber] {
            return companies->profile(companyNumber);
        };
        std::function<QCoro::Task<QList<Officer>>()> officersCall = [companies, companyNumber] {
            return companies->officers(companyNumber);
        };
        // Profile and officers are fetched one after the other, and both must succeed: if the
        // officers call fails, the profile is dropped and the row keeps its earlier company data.
        profile = co_await _throttledCall<CompanyProfile>(std::move(profileCall));
        officers = co_await _throttledCall<QList<Officer>>(std::move(officersCall));
    } catch (const TransientExhausted& e) {
        exhausted = e;
    } catch (const ApiException& e) {
        failure = e;
    }
    if (exhausted) {
        m_lastExhaustionRateLimited = exhausted->rateLimited;
        co_return row.copyWith({.status = ImportStatus::retriable,
                                .companyNumber = companyNumber,
                                .error = exhausted->message,
                                .processedAt = now()});
    }
    if (failure)
        co_return row.copyWith({.status = ImportStatus::failed,
                                .companyNumber = companyNumber,
                                .error = failure->message(),
                                .processedAt = now()});

    const double confidence = bySearch ? RegisterMatching::_applySicSignal(
                                             profile->sicCodes, row.sourceTechnology, *preSicConfidence)
                                       : 1.0;
    ImportStatus status = ImportStatus::done;
    // Starts as an explicit clear, so a row that now succeeds loses the error of an earlier
    // attempt.
    ClearableText error = clearText();
    if (bySearch) {
        // Uses the confidence after the SIC signal, so the industry codes can change the status
        // that the name match alone would have given.
        status = RegisterMatching::statusFor(companyNumber, confidence, m_known);
        if (status == ImportStatus::duplicate)
            error = kKnownCompanyError;
        else if (status == ImportStatus::needsReview && m_known.numbers.contains(companyNumber))
            error = kKnownCandidateNote;
        else if (status == ImportStatus::needsReview && row.error == kKnownCandidateNote)
            error = clearText();  // an earlier pick's note
        else if (status == ImportStatus::needsReview)
            error = ClearableText();  // kept as it is
    }
    ImportedCompany out = row.copyWith({.status = status,
                                        .companyNumber = companyNumber,
                                        .companyName = profile->companyName,
                                        .companyStatus = profile->status,
                                        .dateOfCreation = midnightOf(profile->dateOfCreation),
                                        .sicCodes = profile->sicCodes,
                                        .registeredOfficeAddress = profile->registeredOffice,
                                        .accountsNextDue = midnightOf(profile->accounts.nextDue),
                                        .accountsLastMadeUpTo = midnightOf(profile->accounts.lastMadeUpTo),
                                        .accountsOverdue = profile->accounts.overdue,
                                        .officers = activeDirectors(officers),
                                        .matchConfidence = confidence,
                                        .error = error,
                                        .processedAt = now()});

    // A domain already on the row is kept and saves the request.
    if (bySearch && out.hunterDomain.value_or(QString()).isEmpty()) {
        // Not paced: the domain finder is not the register. Its failures change nothing.
        try {
            const std::optional<DomainResult> found = co_await companies->findDomain(profile->companyName);
            if (found && !found->domain.isEmpty()) out = out.copyWith({.hunterDomain = found->domain});
        } catch (...) {
        }
    }
    // A budget of 0 means no limit. Credits are compared before the call, as its cost is known
    // only afterwards: with a budget of 10 and 9 used, one more look-up goes ahead, and at 10 used
    // none does.
    if (bySearch && m_finderOn && !m_contactsStopped &&
        (m_creditBudget == 0 || m_creditsUsed < m_creditBudget))
        out = co_await _maybeFindContacts(out, companyNumber);
    co_return out;
}

QCoro::Task<void> ImportRowLookup::_hunterWait() {
    if (m_lastFinderCall) {
        // With the last call at 1,000 ms and the clock at 1,030, this sleeps 40 ms of the 70 ms
        // gap.
        const qint64 since = m_waits->nowMs() - *m_lastFinderCall;
        if (since < kFinderGap.count()) co_await m_waits->sleep(milliseconds(kFinderGap.count() - since));
    }
    m_lastFinderCall = m_waits->nowMs();
}

QCoro::Task<ImportedCompany> ImportRowLookup::_maybeFindContacts(ImportedCompany row, QString companyNumber) {
    co_await _hunterWait();
    std::optional<CompanyContacts> found;
    std::optional<QString> error;
    try {
        FindContactsOptions options;
        found = co_await m_companies->findContacts(companyNumber, row.companyName, options);
    } catch (const ApiException& e) {
        error = e.message();
        // Credits exhausted or the finder rate-limited: no more contact look-ups this run.
        if (e.statusCode() == 402 || e.statusCode() == 429) m_contactsStopped = true;
    } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
    } catch (...) {
        error = QStringLiteral("Unknown error");
    }
    // A finder error is kept apart from the row's own error and leaves its status alone, so a good
    // match stays one.
    if (error) co_return row.copyWith({.hunterError = *error, .hunterLookedUpAt = now()});

    // Added before the save, so the budget check for the next row sees the spending even when
    // saving fails.
    m_creditsUsed += found->creditsUsed;
    if (m_saveCredits) {
        try {
            co_await m_saveCredits(m_creditsUsed);
        } catch (...) {
            // The total is stored locally and its refused write kept: the contacts just paid for
            // stay on the row, whatever the backend said.
        }
    }
    co_return row.copyWith({.hunterDomain = found->domain,
                            .hunterContacts = found->contacts,
                            .hunterCreditsUsed = found->creditsUsed,
                            .hunterError = clearText(),
                            .hunterLookedUpAt = now()});
}

}  // namespace kelvanto

#include "moc_import_row_lookup.cpp"
