#pragma once

#include "core/api/write_ticket.h"
#include "features/company/data/activity_models.h"
#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/company/data/domain_models.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QStringList>

#include <optional>

namespace kelvanto {

struct FindContactsOptions {
    std::optional<QString> domain;
    bool forcedDomain = false;  // store an empty finding for this domain too
};

struct ParseAccountsOptions {
    bool deep = false;  // read a scanned document with text recognition (slow)
    std::optional<int> fromPage;
    std::optional<int> pageCount;
};

// Everything held about a registered company. Backend failures are ApiExceptions; register
// reads fall back to the local cache only when the backend cannot be reached (status 0),
// contact reads when it cannot be reached or is unavailable (0 or 503).
class CompanyRepository {
public:
    virtual ~CompanyRepository() = default;

    // Register data and search
    virtual QCoro::Task<CompanyProfile> profile(QString companyNumber) = 0;
    virtual QCoro::Task<QList<Officer>> officers(QString companyNumber) = 0;
    virtual QCoro::Task<QList<FilingItem>> filingHistory(QString companyNumber) = 0;
    virtual QCoro::Task<AccountsSummary> accountsSummary(QString companyNumber) = 0;
    virtual QCoro::Task<QList<CompanySearchResult>> search(QString query) = 0;
    virtual QStringList cachedSicCodes(const QString& companyNumber) const = 0;

    // E-mail contacts and finder credits
    virtual std::optional<CompanyContacts> cachedContactsForCompany(const QString& companyNumber) const = 0;
    virtual QCoro::Task<std::optional<CompanyContacts>> refreshContacts(QString companyNumber) = 0;
    virtual QCoro::Task<CompanyContacts> findContacts(QString companyNumber,
                                                      std::optional<QString> companyName,
                                                      FindContactsOptions options = {}) = 0;
    // Throws InvalidEmailAddress, saving and sending nothing, for an address that cannot be one.
    virtual QCoro::Task<CompanyContacts> addManualContact(QString companyNumber, QString email,
                                                          std::optional<QString> name,
                                                          std::optional<QString> position) = 0;
    virtual QCoro::Task<CompanyContacts> removeContact(QString companyNumber, QString email) = 0;
    virtual QCoro::Task<CompanyContacts> clearContacts(QString companyNumber, bool keepManual) = 0;
    virtual QCoro::Task<int> uploadAllContacts(WriteTicket ticket) = 0;
    virtual QCoro::Task<HunterUsage> hunterUsage() = 0;
    virtual QCoro::Task<SurplusResult> spendSurplusCredits(WriteTicket ticket,
                                                           std::optional<int> maxCredits = std::nullopt) = 0;

    // Website, domains and link previews
    virtual QCoro::Task<QList<DomainResult>> findDomainCandidates(QString companyName) = 0;
    virtual QCoro::Task<std::optional<DomainResult>> findDomain(QString companyName) = 0;
    virtual QCoro::Task<void> saveDomainFor(QString companyNumber, QString domain) = 0;
    virtual QCoro::Task<LinkPreview> linkPreview(QString url) = 0;

    // Accounts read from documents
    virtual QCoro::Task<AccountsSummary> parseDocumentAccounts(QString companyNumber, QString documentId,
                                                               ParseAccountsOptions options = {}) = 0;
    virtual QSet<QString> parsedDocumentIds() const = 0;
    virtual std::optional<AccountsSummary> cachedAccountsForCompany(const QString& companyNumber) const = 0;
    virtual std::optional<AccountsSummary> cachedFullAccounts(const QString& companyNumber) const = 0;

    // VAT check and company activities
    virtual QCoro::Task<VatCheckResult> vatCheck(QString vatNumber) = 0;
    virtual QCoro::Task<CompanyActivityPage> activities(QString companyNumber, int pageSize, int offset = 0,
                                                        QStringList types = {}, bool openOnly = false) = 0;
    virtual QCoro::Task<CompanyActivityCounts> activityCounts(QString companyNumber) = 0;
    virtual QCoro::Task<void> setActivityDone(WriteTicket ticket, qint64 activityId, bool done) = 0;
};

// A company number as the register writes it: 1 to 16 letters and digits. Numbers come from
// shared data any user can write, so anything else is refused before a request or a file path.
bool isValidCompanyNumber(const QString& companyNumber);
// Throws ApiException (status 0, a clear message) for a number that is not valid.
void requireValidCompanyNumber(const QString& companyNumber);

// Merges contact lists by trimmed, lower-cased address: a later contact replaces an earlier one
// in the earlier one's place.
QList<CompanyContact> mergeContacts(const QList<CompanyContact>& first, const QList<CompanyContact>& second);

// The finder's confidence as a whole percentage: 0.92 → 92, 92 → 92, 1.5 → 2, 250 → 100.
int confidencePercent(const QJsonValue& value);

}  // namespace kelvanto
