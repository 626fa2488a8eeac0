// The readers of backend replies and stored records, fed arbitrary JSON: the first byte picks the
// reader, the rest is the reply text. A reader may refuse an input by throwing; it must never
// crash, hang or do anything undefined. Models that write themselves back are read again from
// what they wrote.
#include "core/api/api_client.h"
#include "core/settings/app_setting.h"
#include "core/util/json_read.h"
#include "features/company/data/activity_models.h"
#include "features/company/data/company_models.h"
#include "features/company/data/contact_models.h"
#include "features/company/data/domain_models.h"
#include "features/documents/data/stored_document.h"
#include "features/groups/data/group.h"
#include "features/import/data/import_records.h"
#include "features/leads/data/leads_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/suggestions/data/suggestion.h"
#include "features/suggestions/data/suggestions_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watched_company.h"
#include "platform/firestore/firestore_value.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <exception>
#include <iterator>

namespace {

using namespace kelvanto;

using Reader = void (*)(const QJsonValue&);

// Read, write back, read what was written.
template <typename T>
void roundTrip(const QJsonValue& v) {
    const T first = T::fromJson(v.toObject());
    (void)T::fromJson(first.toJson());
}

template <typename T>
void readOnly(const QJsonValue& v) {
    (void)T::fromJson(v.toObject());
}

template <typename T>
void fromRecord(const QJsonValue& v) {
    const T first = T::fromMap(v.toObject().toVariantMap());
    (void)T::fromMap(first.toMap());
}

void eachItem(const QJsonValue& v, Reader reader) {
    for (const QJsonValue& item : json::list(v)) reader(item);
}

const Reader kReaders[] = {
    roundTrip<CompanyProfile>,
    roundTrip<CompanyAccountsDates>,
    roundTrip<Officer>,
    roundTrip<FilingItem>,
    roundTrip<CompanySearchResult>,
    roundTrip<AccountsPeriod>,
    roundTrip<AccountsSummary>,
    roundTrip<ContactSource>,
    roundTrip<CompanyContact>,
    roundTrip<CompanyContacts>,
    roundTrip<HunterUsage>,
    roundTrip<SurplusResult>,
    roundTrip<LinkPreview>,
    roundTrip<VatCheckResult>,
    roundTrip<CompanyActivity>,
    readOnly<CompanyActivityPage>,
    readOnly<CompanyActivityCounts>,
    roundTrip<ImportedCompany>,
    roundTrip<ImportJob>,
    roundTrip<Suggestion>,
    [](const QJsonValue& v) { (void)SuggestionsRepository::suggestionsFromReply(v); },
    [](const QJsonValue& v) { (void)SuggestionsRepository::countsFromReply(v); },
    [](const QJsonValue& v) { (void)SuggestionsRepository::suggestionFromReply(v); },
    readOnly<Lead>,
    readOnly<LeadBoard>,
    readOnly<LeagueEntry>,
    readOnly<LeadSignal>,
    readOnly<LeadActivity>,
    readOnly<MergePreview>,
    readOnly<Deal>,
    [](const QJsonValue& v) { (void)BoardData::fromJson(v.toObject()); },
    [](const QJsonValue& v) { (void)appSettingsFromReply(v); },
    [](const QJsonValue& v) {
        eachItem(QJsonValue(BackendOracleWatchlistRepository::replyItems(v)),
                 [](const QJsonValue& item) { fromRecord<WatchedCompany>(item); });
    },
    fromRecord<WatchedCompany>,
    fromRecord<Group>,
    fromRecord<Officer>,
    fromRecord<AccountsPeriod>,
    fromRecord<LinkPreview>,
    [](const QJsonValue& v) { (void)StoredDocument::fromMap(v.toObject().toVariantMap()); },
    [](const QJsonValue& v) { (void)Group::fromDocument(firestore::Document::fromJson(v.toObject())); },
    [](const QJsonValue& v) { (void)firestore::Value::fromJson(v.toObject()).toInteger(); },
    readOnly<DealDetail>,
    readOnly<PipelineReport>,
    readOnly<WorkflowRule>,
    readOnly<DealAccess>,
    readOnly<DealImportResult>,
    readOnly<LeadEmailLookupResult>,
    [](const QJsonValue& v) {
        const WorkflowConditions first = WorkflowConditions::fromJson(v.toObject());
        (void)WorkflowConditions::fromJson(first.toJson());
    },
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const QByteArray text(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    QJsonValue value;
    if (!parseJsonValue(text, &value)) return 0;
    try {
        kReaders[data[0] % std::size(kReaders)](value);
    } catch (const std::exception&) {
        // A refused reply is a fine outcome.
    }
    return 0;
}
