#pragma once

#include "features/company/data/company_repository.h"
#include "features/import/data/import_waits.h"
#include "features/import/data/register_matching.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>
#include <optional>

namespace kelvanto {

// The row-level work of the import: search the register for a row's name, pick and score a
// company, look it up (profile, directors), find its domain and, when asked, its e-mail contacts
// within a credit budget. Every register request goes through one paced call: starts 500 ms
// apart, riding out rate limits and outages with a bounded back-off.
class ImportRowLookup : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRegisterGap{500};
    static constexpr std::chrono::milliseconds kFinderGap{70};
    static constexpr int kMaxTransientRetries = 5;

    // A forced refresh of the signed-in user's ID token; its failures are swallowed by the caller.
    using TokenRefresh = std::function<QCoro::Task<void>()>;
    // Saves the job's credits used after a contact look-up.
    using CreditsSaver = std::function<QCoro::Task<void>(qint64 creditsUsed)>;

    ImportRowLookup(std::shared_ptr<CompanyRepository> companies, std::shared_ptr<ImportWaits> waits,
                    QObject* parent = nullptr);

    void setTokenRefresh(TokenRefresh refresh) { m_refresh = std::move(refresh); }
    void setCreditsSaver(CreditsSaver saver) { m_saveCredits = std::move(saver); }
    void setKnownCompanies(KnownCompanies known) { m_known = std::move(known); }
    const KnownCompanies& knownCompanies() const { return m_known; }

    // Read by every wait; set by the runner.
    void setPauseRequested(bool paused) { m_pauseRequested = paused; }
    bool pauseRequested() const { return m_pauseRequested; }
    // The e-mail finder's settings for a run (from the job); clears the stop of contact look-ups.
    void startRunFinder(bool enabled, qint64 budget, qint64 creditsUsed);
    qint64 creditsUsed() const { return m_creditsUsed; }
    // Outside a run: the credits the stored job has used.
    void setCreditsUsed(qint64 used) { m_creditsUsed = used; }
    bool contactsStopped() const { return m_contactsStopped; }
    // Whether the last give-up that left a row retriable was a rate limit.
    bool lastExhaustionRateLimited() const { return m_lastExhaustionRateLimited; }

    // The row with its outcome; never fails.
    QCoro::Task<ImportedCompany> _processRow(ImportedCompany row);
    // The row looked up by a number; `preSicConfidence` is absent when the user gave the number.
    // Fails only with errors other than a backend failure.
    QCoro::Task<ImportedCompany> _lookupByNumber(ImportedCompany row, QString companyNumber,
                                                 std::optional<double> preSicConfidence);
    // The row with its contacts or a contact error; never fails.
    QCoro::Task<ImportedCompany> _maybeFindContacts(ImportedCompany row, QString companyNumber);
    // Completes when the next e-mail-finder call may start.
    QCoro::Task<void> _hunterWait();
    // Completes when `duration` has passed or a pause is asked for (within a second).
    QCoro::Task<void> _cancellableDelay(std::chrono::milliseconds duration);
    QCoro::Task<void> _refreshToken();

    // The back-off before retry `retry` (1-based): 5, 10, 20, 40, then 60 s.
    static std::chrono::milliseconds backoffFor(int retry);

signals:
    // True while a paced call waits out a back-off.
    void waitingChanged(bool waiting);

private:
    // How a paced call gives up on a temporary failure.
    struct TransientExhausted {
        QString message;
        bool rateLimited = false;
    };

    template <typename T>
    QCoro::Task<T> _throttledCall(std::function<QCoro::Task<T>()> request);
    QCoro::Task<ImportedCompany> lookUp(ImportedCompany row, QString companyNumber,
                                        std::optional<double> preSicConfidence);
    QCoro::Task<QList<CompanySearchResult>> pacedSearch(QString query);

    std::shared_ptr<CompanyRepository> m_companies;
    std::shared_ptr<ImportWaits> m_waits;
    TokenRefresh m_refresh;
    CreditsSaver m_saveCredits;
    KnownCompanies m_known;
    bool m_pauseRequested = false;
    std::optional<qint64> m_lastRegisterCall;
    bool m_lastExhaustionRateLimited = false;
    bool m_finderOn = false;
    qint64 m_creditBudget = 0;
    qint64 m_creditsUsed = 0;
    bool m_contactsStopped = false;
    std::optional<qint64> m_lastFinderCall;
};

}  // namespace kelvanto
