// Accounts figures the backend read out of filed PDFs, kept per document in the box
// "parsed_accounts" and joined with the cached register figures.
#include "core/api/api_path.h"
#include "core/cache/hive_boxes.h"
#include "core/util/qstr.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/cached_accounts.h"
#include "features/company/data/record_reading.h"

#include <QPointer>

#include <chrono>

namespace kelvanto {

using namespace std::chrono_literals;

// The reply goes back to the caller in either case, but it is stored only when it is available and
// holds at least one period. A parse that found nothing therefore leaves an earlier reading of the
// same document in place.
QCoro::Task<AccountsSummary> BackendCompanyRepository::parseDocumentAccounts(QString companyNumber,
                                                                             QString documentId,
                                                                             ParseAccountsOptions options) {
    requireValidCompanyNumber(companyNumber);
    // The repository may be destroyed while the request is out; the pointer then turns null, and
    // the reply is returned without touching the box.
    QPointer<BackendCompanyRepository> self(this);
    const QString path = apiPath({S("documents"), documentId, S("accounts")});
    ApiQuery query;
    query.append({S("companyNumber"), companyNumber});
    if (options.fromPage) query.append({S("fromPage"), QString::number(*options.fromPage)});
    if (options.pageCount) query.append({S("pages"), QString::number(*options.pageCount)});
    if (options.deep) query.append({S("deep"), S("1")});
    const auto read = [](const QJsonValue& v) {
        return AccountsSummary::fromJson(record::asObject(v, S("reply")));
    };
    // A deep reading gets twice the waiting time of a normal one: 180 s instead of 90 s.
    const std::chrono::milliseconds timeout = options.deep ? 180s : 90s;
    const AccountsSummary summary = co_await m_api.get(path, read, query, timeout);
    if (!self) co_return summary;
    if (summary.available && !summary.periods.isEmpty())
        HiveBoxes::parsedAccountsBox().put(
            documentId, QVariantMap{{S("companyNumber"), companyNumber}, {S("summary"), summary.toMap()}});
    co_return summary;
}

// The box is keyed by document id, so its keys alone give the answer and no reading is decoded. A
// document whose parse gave no periods is not added by parseDocumentAccounts.
QSet<QString> BackendCompanyRepository::parsedDocumentIds() const {
    QSet<QString> out;
    for (const BoxKey& key : HiveBoxes::parsedAccountsBox().keys()) out.insert(key.toString());
    return out;
}

std::optional<AccountsSummary> BackendCompanyRepository::cachedAccountsForCompany(
    const QString& companyNumber) const {
    // Goes through the set version with a single number, so both give the same merged figures. It
    // still walks the whole box; for many companies, one call with all the numbers costs one walk
    // instead of one per company.
    const QHash<QString, AccountsSummary> found = cachedAccountsForCompanies({companyNumber});
    if (!found.contains(companyNumber)) return std::nullopt;
    return found.value(companyNumber);
}

QHash<QString, AccountsSummary> BackendCompanyRepository::cachedAccountsForCompanies(
    const QSet<QString>& companyNumbers) const {
    // Entries are keyed by document, not by company, so every entry is visited and addReading
    // picks those whose own company number was asked for. Companies without a usable reading are
    // absent from the result.
    QHash<QString, AccountsSummary> running;
    for (const auto& [key, stored] : HiveBoxes::parsedAccountsBox().entries())
        cached_accounts::addReading(running, stored, companyNumbers);
    return running;
}

std::optional<AccountsSummary> BackendCompanyRepository::cachedFullAccounts(
    const QString& companyNumber) const {
    return cachedFullAccounts(companyNumber, cachedAccountsForCompany(companyNumber));
}

std::optional<AccountsSummary> BackendCompanyRepository::cachedFullAccounts(
    const QString& companyNumber, const std::optional<AccountsSummary>& readings) const {
    // Takes readings the caller already holds, which saves the walk through "parsed_accounts" that
    // the one-argument version makes.
    return cached_accounts::joined(HiveBoxes::companiesBox().get(companyNumber), readings);
}

}  // namespace kelvanto
