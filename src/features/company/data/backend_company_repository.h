#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/company/data/company_repository.h"
#include "features/company/data/keyed_lock.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <chrono>

namespace kelvanto {

// The one service through which the program reaches company data on the backend, with the
// local boxes "companies", "hunter_contacts", "link_previews" and "parsed_accounts".
// Split by concern over backend_company_repository*.cpp.
class BackendCompanyRepository : public QObject, public CompanyRepository {
    Q_OBJECT
public:
    explicit BackendCompanyRepository(ApiClient& api, QObject* parent = nullptr);
    ApiClient& api() const { return m_api; }

    // Register data, its cache and search
    QCoro::Task<CompanyProfile> profile(QString companyNumber) override;
    // The profile with whether it came from the local cache (the backend out of reach), for a
    // pass that must not stamp a company as refreshed from an old copy.
    struct ProfileAnswer {
        CompanyProfile profile;
        bool fromCache = false;
    };
    QCoro::Task<ProfileAnswer> profileAnswer(QString companyNumber);
    // The register page as this device last read it (none without a saved profile): shown while
    // the server keeps a page waiting.
    struct SavedPage {
        CompanyProfile profile;
        AccountsSummary summary;
        QList<Officer> officers;
        QList<FilingItem> filings;
    };
    std::optional<SavedPage> savedPage(const QString& companyNumber) const;
    QCoro::Task<QList<Officer>> officers(QString companyNumber) override;
    QCoro::Task<QList<FilingItem>> filingHistory(QString companyNumber) override;
    QCoro::Task<AccountsSummary> accountsSummary(QString companyNumber) override;
    QCoro::Task<QList<CompanySearchResult>> search(QString query) override;
    QStringList cachedSicCodes(const QString& companyNumber) const override;

    // E-mail contacts and finder credits
    std::optional<CompanyContacts> cachedContactsForCompany(const QString& companyNumber) const override;
    QCoro::Task<std::optional<CompanyContacts>> refreshContacts(QString companyNumber) override;
    QCoro::Task<CompanyContacts> findContacts(QString companyNumber, std::optional<QString> companyName,
                                              FindContactsOptions options = {}) override;
    QCoro::Task<CompanyContacts> addManualContact(QString companyNumber, QString email,
                                                  std::optional<QString> name,
                                                  std::optional<QString> position) override;
    QCoro::Task<CompanyContacts> removeContact(QString companyNumber, QString email) override;
    QCoro::Task<CompanyContacts> clearContacts(QString companyNumber, bool keepManual) override;
    QCoro::Task<int> uploadAllContacts(WriteTicket ticket) override;
    QCoro::Task<HunterUsage> hunterUsage() override;
    QCoro::Task<SurplusResult> spendSurplusCredits(WriteTicket ticket,
                                                   std::optional<int> maxCredits = std::nullopt) override;
    // How long a surplus run's answer is waited for (600 s; shorter in tests).
    void setSurplusReceiveTimeout(std::chrono::milliseconds timeout) { m_surplusTimeout = timeout; }
    // True while a change of this company's contacts waits to reach the backend.
    bool hasUnsentContacts(const QString& companyNumber) const;
    // Why the last change of this company's contacts was not taken, when the backend was busy or
    // never reached; none when it was taken, or went out and got no answer (it may have been taken).
    std::optional<ApiException> contactsNotTakenBecause(const QString& companyNumber) const;

    // Website, domains and link previews
    QCoro::Task<QList<DomainResult>> findDomainCandidates(QString companyName) override;
    QCoro::Task<std::optional<DomainResult>> findDomain(QString companyName) override;
    QCoro::Task<void> saveDomainFor(QString companyNumber, QString domain) override;
    QCoro::Task<LinkPreview> linkPreview(QString url) override;
    // The website step of fetching and storing a missing website: with a website already set (or
    // verified) and force false, that website and no lookup; otherwise the best domain of the
    // company's name as an address, with its confidence for the caller to store unverified.
    QCoro::Task<DomainUtils::WebsiteDecision> decideWebsite(QString companyName,
                                                            std::optional<QString> website,
                                                            bool websiteVerified, bool force = false);

    // Accounts read from documents
    QCoro::Task<AccountsSummary> parseDocumentAccounts(QString companyNumber, QString documentId,
                                                       ParseAccountsOptions options = {}) override;
    QSet<QString> parsedDocumentIds() const override;
    std::optional<AccountsSummary> cachedAccountsForCompany(const QString& companyNumber) const override;
    std::optional<AccountsSummary> cachedFullAccounts(const QString& companyNumber) const override;
    // cachedAccountsForCompany of many companies with one walk of the readings (each walk reads
    // every reading): those with at least one reading, by company number.
    QHash<QString, AccountsSummary> cachedAccountsForCompanies(const QSet<QString>& companyNumbers) const;
    // cachedFullAccounts with the company's readings already gathered (none when it has none).
    std::optional<AccountsSummary> cachedFullAccounts(const QString& companyNumber,
                                                      const std::optional<AccountsSummary>& readings) const;

    // VAT check and company activities
    QCoro::Task<VatCheckResult> vatCheck(QString vatNumber) override;
    QCoro::Task<CompanyActivityPage> activities(QString companyNumber, int pageSize, int offset = 0,
                                                QStringList types = {}, bool openOnly = false) override;
    QCoro::Task<CompanyActivityCounts> activityCounts(QString companyNumber) override;
    QCoro::Task<void> setActivityDone(WriteTicket ticket, qint64 activityId, bool done) override;

private:
    // GET a register part; convert the reply, then keep it raw under `part`; when the backend
    // cannot be reached (status 0), convert the kept reply instead.
    template <typename T>
    QCoro::Task<T> cachedRead(QString companyNumber, QString part, QString path,
                              std::function<T(const QJsonValue&)> convert, bool* fromCache = nullptr);
    static std::optional<QJsonValue> readCache(const QString& companyNumber, const QString& part);
    static void writeCache(const QString& companyNumber, const QString& part, const QJsonValue& raw);

    // The contacts entry and its local write; `unsent` marks a change the backend has not had.
    static void putContacts(const QString& companyNumber, const CompanyContacts& record, bool unsent);
    // Puts back the record the backend last took before the unsent change (no entry when it held
    // none) and gives it.
    std::optional<CompanyContacts> restoreConfirmedContacts(const QString& companyNumber);
    QCoro::Task<void> writeContacts(QString companyNumber, CompanyContacts record);
    QCoro::Task<void> sendContacts(QString companyNumber, QList<CompanyContact> contacts);

    ApiClient& m_api;
    KeyedLock m_contactsLock;
    QHash<QString, ApiException> m_contactsNotTaken;  // by company number
    std::chrono::milliseconds m_surplusTimeout{600'000};
};

}  // namespace kelvanto
