// Web domains of a company name, the chosen domain kept with the contacts, and page previews
// kept for good in the box "link_previews".
#include "core/api/api_path.h"
#include "core/cache/hive_boxes.h"
#include "core/util/json_read.h"
#include "core/util/qstr.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/record_reading.h"

#include <QPointer>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace kelvanto {

using namespace std::chrono_literals;

// Accepts a fraction or a percentage, as number or text, and returns 0 to 100. Values up to 1
// count as fractions: 0.874 becomes 87.4 and then 87, and 1 becomes 100. Above 1 the value is
// already a percentage, so 87 stays 87 and 250 is capped at 100. Unreadable text gives 0.
int confidencePercent(const QJsonValue& value) {
    double d = 0;
    if (value.isDouble()) {
        d = value.toDouble();
    } else {
        bool ok = false;
        d = json::valueText(value).trimmed().toDouble(&ok);
        if (!ok) d = 0;
    }
    // Text such as "nan" parses successfully, and clamp would let it through to the conversion to
    // int, which is undefined for it.
    if (std::isnan(d)) return 0;
    if (d <= 1) d *= 100;
    d = std::clamp(d, 0.0, 100.0);
    return int(std::round(d));
}

QCoro::Task<QList<DomainResult>> BackendCompanyRepository::findDomainCandidates(QString companyName) {
    const QString path = apiPath({S("hunter"), S("domain")});
    ApiQuery query;
    query.append({S("company"), companyName});
    query.append({S("limit"), S("10")});
    const QJsonObject reply = co_await m_api.get(
        path, [](const QJsonValue& v) { return record::asObject(v, S("reply")); }, query, 30s);
    QList<DomainResult> out;
    const auto candidates = record::optArray(reply, S("candidates"));
    // A reply without a candidate list means no candidates, not an error.
    if (!candidates) co_return out;
    QSet<QString> seen;
    for (const QJsonValue& v : *candidates) {
        if (!v.isObject()) continue;
        const QJsonObject c = v.toObject();
        const QString domain = json::optValueText(c.value(S("domain"))).value_or(QString()).trimmed();
        // Duplicates are dropped regardless of capitals, and before sorting: the first one listed
        // stays with its own spelling and confidence, even if a later one scores higher.
        if (domain.isEmpty() || seen.contains(domain.toLower())) continue;
        seen.insert(domain.toLower());
        DomainResult r;
        r.domain = domain;
        r.confidence = confidencePercent(json::either(c, S("confidence"), S("score")));
        r.organisation = json::optValueText(json::either(c, S("organisation"), S("organization")));
        out.append(r);
    }
    // Highest confidence first. The stable sort keeps the backend's order among equals, and
    // findDomain relies on the first element being the best.
    std::stable_sort(out.begin(), out.end(), [](const DomainResult& a, const DomainResult& b) {
        return a.confidence > b.confidence;
    });
    co_return out;
}

QCoro::Task<std::optional<DomainResult>> BackendCompanyRepository::findDomain(QString companyName) {
    const QList<DomainResult> candidates = co_await findDomainCandidates(companyName);
    if (candidates.isEmpty()) co_return std::nullopt;
    co_return candidates.first();
}

QCoro::Task<void> BackendCompanyRepository::saveDomainFor(QString companyNumber, QString domain) {
    requireValidCompanyNumber(companyNumber);
    QPointer<BackendCompanyRepository> self(this);
    co_await m_contactsLock.acquire(companyNumber);
    // Unlike the other contact operations, this one ends quietly when the repository is gone, and
    // the domain is not stored.
    if (!self) co_return;
    KeyedLock::Guard guard(m_contactsLock, companyNumber);

    const std::optional<CompanyContacts> cached = cachedContactsForCompany(companyNumber);
    // Built field by field from the local copy so that fetchedAt stays empty: choosing a domain is
    // not a lookup. A field added to CompanyContacts has to be copied here too, or saving a domain
    // drops it.
    CompanyContacts record;
    record.fetchedAt = std::nullopt;
    if (cached) {
        record.organisation = cached->organisation;
        record.contacts = cached->contacts;
        record.creditsUsed = cached->creditsUsed;
        record.creditsRemaining = cached->creditsRemaining;
        record.resetDate = cached->resetDate;
    }
    record.domain = domain;
    // Held locally only; an unsent contacts change stays marked.
    putContacts(companyNumber, record, hasUnsentContacts(companyNumber));
}

QCoro::Task<LinkPreview> BackendCompanyRepository::linkPreview(QString url) {
    // A stored preview is returned without asking the backend and does not expire here. The
    // caller's URL is the key as given, so two spellings of one address are kept separately.
    Box& box = HiveBoxes::linkPreviewsBox();
    const QVariant stored = box.get(url);
    if (stored.isValid() && !stored.isNull()) co_return LinkPreview::fromMap(asStringKeyedMap(stored));
    QPointer<BackendCompanyRepository> self(this);
    try {
        const QString path = apiPath({S("link-preview")});
        ApiQuery query;
        query.append({S("url"), url});
        const LinkPreview preview = co_await m_api.get(
            path, [](const QJsonValue& v) { return LinkPreview::fromJson(record::asObject(v, S("reply"))); },
            query, 15s);
        // A preview that arrives after the repository is gone is discarded and reported as failed.
        if (!self) co_return LinkPreview::failed(url);
        HiveBoxes::linkPreviewsBox().put(url, preview.toMap());
        co_return preview;
    } catch (const std::exception&) {
        // Not kept: the next call asks again.
    }
    // Failures of the request or of reading its reply end here as a failed preview instead of an
    // exception.
    co_return LinkPreview::failed(url);
}

QCoro::Task<DomainUtils::WebsiteDecision> BackendCompanyRepository::decideWebsite(
    QString companyName, std::optional<QString> website, bool websiteVerified, bool force) {
    const QString current = website.value_or(QString()).trimmed();
    // Without force, an existing website stands, and so does a verified blank one: a company
    // confirmed to have no website is not searched again. The decision then carries the trimmed
    // current value.
    if (!force && (!current.isEmpty() || websiteVerified)) {
        DomainUtils::WebsiteDecision kept;
        kept.website = current;
        co_return kept;
    }
    const std::optional<DomainResult> best = co_await findDomain(companyName);
    // No candidate, or a domain that cannot be turned into an address, gives an empty decision.
    if (!best) co_return DomainUtils::WebsiteDecision{};
    const std::optional<QString> address = DomainUtils::toWebsiteUrl(best->domain);
    if (!address) co_return DomainUtils::WebsiteDecision{};
    DomainUtils::WebsiteDecision found;
    found.website = address;
    found.confidence = best->confidence;
    co_return found;
}

}  // namespace kelvanto
