#include "rules/trial_rules.h"

#include "rules/activities_rules.h"
#include "rules/admin_rules.h"
#include "rules/admin_tools_rules.h"
#include "rules/caller.h"
#include "rules/company_activities_rules.h"
#include "rules/company_merge_rules.h"
#include "rules/contact_lists_rules.h"
#include "rules/documents_rules.h"
#include "rules/engagement_rules.h"
#include "rules/groups_rules.h"
#include "rules/held_contacts.h"
#include "rules/import_rules.h"
#include "rules/lead_qualification_rules.h"
#include "rules/leads_rules.h"
#include "rules/people_rules.h"
#include "rules/person_import_rules.h"
#include "rules/pipeline_import_rules.h"
#include "rules/pipeline_reports_rules.h"
#include "rules/pipeline_rules.h"
#include "rules/register_rules.h"
#include "rules/segments_rules.h"
#include "rules/sendgrid_rules.h"
#include "rules/suggestions_rules.h"
#include "rules/watchlist_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonObject>

namespace kelvanto::trial {

namespace {

// A VAT check is made when it is asked for: HMRC's stamp on the seeded answer is that moment.
void installVatCheckRule(TrialStore& store) {
    TrialStore* st = &store;
    store.addRule([st](const test::FakeRequest& r) -> std::optional<test::FakeReply> {
        if (r.method != "GET" || !r.decodedPath.startsWith(QLatin1String("/vat/check/"))) return std::nullopt;
        const std::optional<QJsonValue> seeded = st->seeded("GET", r.decodedPath);
        if (!seeded) return std::nullopt;
        QJsonObject answer = seeded->toObject();
        if (answer.contains(QStringLiteral("processingDate")))
            answer.insert(QStringLiteral("processingDate"),
                          QDateTime::currentDateTime().toOffsetFromUtc(QDateTime::currentDateTime().offsetFromUtc())
                              .toString(Qt::ISODate));
        return test::FakeReply::json(answer);
    });
}

}  // namespace

void installTrialRules(TrialStore& store) {
    // Asked first: notes who sent each request, for the rules that record who did what.
    store.addRule([](const test::FakeRequest& r) -> std::optional<test::FakeReply> {
        noteCaller(r);
        return std::nullopt;
    });
    // One line per feature, e.g. installLeadsRules(store);
    installImportRules(store);        // before the register's: the seeded import replaces its empty one
    installHeldContactsRules(store);  // before the register's: it holds every company's contacts
    installRegisterRules(store);  // before the feature rules: its search also lists the seed's search entries
    installWatchlistRules(store);
    installGroupsRules(store);
    installCompanyActivitiesRules(store);
    installDocumentsRules(store);
    installAdminRules(store);  // before the company merges: it answers the seeded duplicates' merges
    installCompanyMergeRules(store);
    installContactListsRules(store);
    installPeopleRules(store);
    installAdminToolsRules(store);         // before the pipeline and the agenda: its outcomes stand in front
    installLeadQualificationRules(store);  // before the leads': it judges the whole board
    installPipelineRules(store);
    installPipelineImportRules(store);
    installPipelineReportsRules(store);
    installActivitiesRules(store);  // after the pipeline: its rows take the deals' titles
    installLeadsRules(store);
    installSendgridRules(store);  // before the engagement rules: it adds campaign rankings
    installEngagementRules(store);
    installPersonImportRules(store);
    installSegmentsRules(store);
    installSuggestionsRules(store);
    installVatCheckRule(store);
    installFinderFallback(store);
}

}  // namespace kelvanto::trial
