// The pipeline service against the fake backend: what each operation sends, how replies are read,
// and that a malformed reply is logged once and reaches the caller as the reader's failure.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "core/util/strict_json.h"
#include "fake_backend.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "strict_repository_test.h"
#include "write_ticket_for_tests.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include <functional>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

using Op = RepositoryOp<PipelineRepository>;
// Each row's lambda may return a different task type, while a Qt Test column holds a single one.
// repositoryOp turns them all into Op, so calls as unlike as board() and deleteDeal() can share
// the "call" column.
template <typename F>
Op op(F call) {
    return repositoryOp<PipelineRepository>(call);
}

// The import calls take a writer of the rows array; these rows as QJsonDocument writes them.
PipelineRepository::ImportRowsWriter rowsWriter(const QJsonArray& rows) {
    // The lambda captures the rows by copy because callers pass a temporary array that is gone
    // before the writer runs. It appends to out and must not assign, since out may already hold
    // the start of the request body.
    return [rows](QByteArray& out) { out.append(QJsonDocument(rows).toJson(QJsonDocument::Compact)); };
}

}  // namespace

// Qt Test runs the private slots in the order they are declared: initTestCase once, init before
// each test and each data row. A slot whose name ends in _data fills the table of the slot with
// the same stem, so counts_data feeds counts and the two must be renamed together.
class TstPipelineRepository : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // Held by pointer because the client needs the backend's address, which is only read after the
    // backend has started. Being declared after m_backend, it is destroyed first, so the client
    // never outlives the server it talks to.
    std::unique_ptr<ApiClient> m_api;

    // Builds a new repository for each call around the one shared client. It dereferences m_api,
    // so it may only be used once initTestCase has succeeded.
    PipelineRepository repo() { return PipelineRepository(*m_api); }

private slots:
    void initTestCase() {
        // The backend has to be running before baseUrl() is read on the next line. If the start
        // fails, QVERIFY leaves the function with m_api still null, and Qt Test then runs none of
        // the test functions.
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
    }
    void init() {
        // Runs before each data row as well as each test, so a route set by one row cannot answer
        // the next. Clearing the recorded requests is what lets requests() expect exactly one.
        m_backend.clearRoutes();
        m_backend.clearRequests();
        // One reply every reader accepts, for the operations whose reply is not under test.
        m_backend.setFallback(
            FakeReply::json(json(R"({"dealId": 1, "leadId": 2, "activityId": 3, "stageId": 4,
            "mappingId": 5, "ruleId": 6, "deal": {"dealId": 1, "stageId": 4}})")));
        // The log is a single instance shared by the whole process. Entries left from an earlier
        // row would break the checks for an empty log and for exactly one entry.
        ErrorLog::resetForTests();
    }

    // Each row streams its values in the order of the columns and with their exact types. That is
    // why the method is written as QByteArray("GET"): a bare literal would be stored as a QString
    // and not match the column.
    void requests_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");   // as sent, percent-encoded
        QTest::addColumn<QString>("query");  // decoded
        // An undefined value means the request must carry no body at all. That differs from
        // json("{}"), which requires an empty object to be sent; requests() tells the two apart
        // with isUndefined().
        QTest::addColumn<QJsonValue>("body");

        using R = PipelineRepository;
        // Board and deals
        QTest::newRow("board") << op([](R r) { return r.board(); }) << QByteArray("GET") << u"/deals/board"_s
                               << QString() << kNoBody;
        // Leaving out the flag sends no query whatsoever, not includeInactive=false. The next row
        // shows that only true adds the parameter.
        QTest::newRow("active stages") << op([](R r) { return r.stages(); }) << QByteArray("GET")
                                       << u"/deals/stages"_s << QString() << kNoBody;
        QTest::newRow("all stages: includeInactive=true")
            << op([](R r) { return r.stages(true); }) << QByteArray("GET") << u"/deals/stages"_s
            << u"includeInactive=true"_s << kNoBody;
        // The deal goes into the path and the target stage into the body. Both are plain numbers,
        // so swapped arguments would still compile; with 5 and 2 the swap would show as
        // /deals/2/move with stageId 5. The unset order and reason are left out, not sent as null.
        QTest::newRow("move") << op([](R r) { return r.moveDeal(testTicket(), 5, 2); }) << QByteArray("POST")
                              << u"/deals/5/move"_s << QString() << json(R"({"stageId": 2})");
        QTest::newRow("move with order and reason")
            << op([](R r) { return r.moveDeal(testTicket(), 5, 2, 30, u"Signed"_s); }) << QByteArray("POST")
            << u"/deals/5/move"_s << QString()
            << json(R"({"stageId": 2, "sortOrder": 30, "closeReason": "Signed"})");
        // Array order counts in a JSON comparison, unlike the order of object keys. A repository
        // that sorted the ids to [5, 7] would fail here.
        QTest::newRow("reorder deals") << op([](R r) {
            return r.reorderDeals(testTicket(), 2, {7, 5});
        }) << QByteArray("POST") << u"/deals/reorder"_s
                                       << QString() << json(R"({"stageId": 2, "order": [7, 5]})");
        QTest::newRow("create deal, no options")
            << op([](R r) { return r.createDeal(testTicket(), u"SC1"_s, u"Fit-out"_s); })
            << QByteArray("POST") << u"/deals"_s << QString()
            << json(R"({"companyNumber": "SC1", "title": "Fit-out"})");
        // The braces fill the stage id, value and primary email in that order. The fraction in
        // 1500.5 matters: a value passed through an integer would arrive as 1500 and fail the
        // comparison.
        QTest::newRow("create deal, every option")
            << op([](R r) {
                   return r.createDeal(testTicket(), u"SC1"_s, u"Fit-out"_s, {3, 1500.5, u"a@b.co"_s});
               })
            << QByteArray("POST") << u"/deals"_s << QString()
            << json(R"({"companyNumber": "SC1", "title": "Fit-out", "stageId": 3, "value": 1500.5,
                        "primaryEmail": "a@b.co"})");
        QTest::newRow("deal detail") << op([](R r) { return r.dealDetail(5); }) << QByteArray("GET")
                                     << u"/deals/5/detail"_s << QString() << kNoBody;
        // Each slash in the number must become %2F. Sent raw, the path would read
        // /deals/company/SC/../1, which path normalisation turns into /deals/company/1, a
        // different company. The dots need no encoding once the slashes are gone.
        QTest::newRow("company deals: number as one segment")
            << op([](R r) { return r.dealsForCompany(u"SC/../1"_s); }) << QByteArray("GET")
            << u"/deals/company/SC%2F..%2F1"_s << QString() << kNoBody;
        // The operation takes a deal id although its route lies under /leads. With no reason given
        // the POST still carries an empty object, not an empty body.
        QTest::newRow("demote without reason posts {}")
            << op([](R r) { return r.demoteDeal(testTicket(), 5); }) << QByteArray("POST")
            << u"/leads/demote/5"_s << QString() << json("{}");
        QTest::newRow("demote with reason")
            << op([](R r) { return r.demoteDeal(testTicket(), 5, u"No budget"_s); }) << QByteArray("POST")
            << u"/leads/demote/5"_s << QString() << json(R"({"reason": "No budget"})");
        // An update treats its unset fields differently from each other: the missing address is
        // sent as null, while the missing value and expected close are left out. createDeal leaves
        // a missing address out altogether, so the two bodies cannot be built by the same rule.
        QTest::newRow("update deal, title only: address null")
            << op([](R r) { return r.updateDeal(testTicket(), 5, u"T"_s); }) << QByteArray("PUT")
            << u"/deals/5"_s << QString() << json(R"({"title": "T", "primaryEmail": null})");
        // A value of 0 is a real value and must be sent. A check for non-zero in place of a check
        // for presence would drop it from the body.
        QTest::newRow("update deal, everything")
            << op([](R r) {
                   return r.updateDeal(testTicket(), 5, u"T"_s, {0, u"x@y.z"_s, u"2025-01-31T00:00:00"_s});
               })
            << QByteArray("PUT") << u"/deals/5"_s << QString()
            << json(
                   R"({"title": "T", "value": 0, "primaryEmail": "x@y.z", "expectedClose": "2025-01-31T00:00:00"})");
        QTest::newRow("delete deal") << op([](R r) { return r.deleteDeal(testTicket(), 5); })
                                     << QByteArray("DELETE") << u"/deals/5"_s << QString() << kNoBody;
        QTest::newRow("clear attention")
            << op([](R r) { return r.clearAttention(testTicket(), 5); }) << QByteArray("POST")
            << u"/deals/5/clear-attention"_s << QString() << json("{}");
        // The deal in the path, 5, is the one merged away and targetId, 9, is the one it goes
        // into. Reversing them would produce a well-formed request with the opposite effect.
        QTest::newRow("merge 5 into 9, dry run")
            << op([](R r) { return r.mergeDeal(testTicket(), 5, 9, true); }) << QByteArray("POST")
            << u"/deals/5/merge"_s << QString() << json(R"({"targetId": 9, "dryRun": true})");

        // Activities and outcomes
        QTest::newRow("activities") << op([](R r) { return r.activities(5); }) << QByteArray("GET")
                                    << u"/deals/5/activities"_s << QString() << kNoBody;
        QTest::newRow("own agenda") << op([](R r) { return r.agenda(); }) << QByteArray("GET")
                                    << u"/deals/activities/agenda"_s << QString() << kNoBody;
        // The flag is spelled all=1 here, while the stages call sends includeInactive=true and the
        // outcomes call includeInactive=1. These spellings are compared as text, so a shared
        // helper for boolean flags would have to keep all three.
        QTest::newRow("team agenda: all=1") << op([](R r) { return r.agenda(true); }) << QByteArray("GET")
                                            << u"/deals/activities/agenda"_s << u"all=1"_s << kNoBody;
        QTest::newRow("overdue count") << op([](R r) { return r.overdueCount(); }) << QByteArray("GET")
                                       << u"/deals/activities/overdue-count"_s << QString() << kNoBody;
        // The missing subject and company are passed as std::nullopt and must be absent from the
        // body. The route carries no deal id, which is what sets this call apart from addActivity.
        QTest::newRow("loose activity, bare")
            << op([](R r) {
                   return r.addLooseActivity(testTicket(), ActivityType::call, std::nullopt,
                                             u"2025-01-02T09:00:00Z"_s, std::nullopt, u"a@b.co"_s);
               })
            << QByteArray("POST") << u"/deals/activities"_s << QString()
            << json(R"({"type": "call", "dueAt": "2025-01-02T09:00:00Z", "contactEmail": "a@b.co"})");
        QTest::newRow("loose activity, full")
            << op([](R r) {
                   return r.addLooseActivity(testTicket(), ActivityType::task, u"Chase"_s,
                                             u"2025-01-02T09:00:00Z"_s, u"SC1"_s, u"a@b.co"_s);
               })
            << QByteArray("POST") << u"/deals/activities"_s << QString()
            << json(
                   R"({"type": "task", "subject": "Chase", "dueAt": "2025-01-02T09:00:00Z", "companyNumber": "SC1",
                        "contactEmail": "a@b.co"})");
        // Only the type is set and the other fields keep their defaults, so the body must hold a
        // single key. This shows that a default-constructed NewDealActivity counts as having
        // nothing else to send.
        QTest::newRow("add activity, type only") << op([](R r) {
            NewDealActivity meeting;
            meeting.type = ActivityType::meeting;
            return r.addActivity(testTicket(), 5, meeting);
        }) << QByteArray("POST") << u"/deals/5/activities"_s
                                                 << QString() << json(R"({"type": "meeting"})");
        // An empty subject is present, unlike an unset one, so it goes out as "". Testing the text
        // with isEmpty() before writing it would lose that difference. The braces depend on the
        // field order: type, subject, body, link, due time, assignee.
        QTest::newRow("add activity, empty subject is sent")
            << op([](R r) {
                   NewDealActivity a{ActivityType::document,   u""_s,  u"b"_s, u"doc-17"_s,
                                     u"2025-01-01T10:00:00"_s, u"u2"_s};
                   return r.addActivity(testTicket(), 5, a);
               })
            << QByteArray("POST") << u"/deals/5/activities"_s << QString()
            << json(R"({"type": "document", "subject": "", "body": "b", "link": "doc-17",
                        "dueAt": "2025-01-01T10:00:00", "assignedTo": "u2"})");
        // setActivityDone always sends done as true, with the outcome fields added only when
        // given. Reopening goes through updateActivity with false, to the same route and with the
        // same PUT.
        QTest::newRow("done without outcome")
            << op([](R r) { return r.setActivityDone(testTicket(), 8); }) << QByteArray("PUT")
            << u"/deals/activities/8"_s << QString() << json(R"({"done": true})");
        QTest::newRow("done with outcome")
            << op([](R r) { return r.setActivityDone(testTicket(), 8, 3, u"Booked"_s); }) << QByteArray("PUT")
            << u"/deals/activities/8"_s << QString()
            << json(R"({"done": true, "outcomeId": 3, "outcomeNote": "Booked"})");
        QTest::newRow("reopen activity")
            << op([](R r) { return r.updateActivity(testTicket(), 8, false); }) << QByteArray("PUT")
            << u"/deals/activities/8"_s << QString() << json(R"({"done": false})");
        QTest::newRow("delete activity")
            << op([](R r) { return r.deleteActivity(testTicket(), 8); }) << QByteArray("DELETE")
            << u"/deals/activities/8"_s << QString() << kNoBody;
        QTest::newRow("outcomes") << op([](R r) { return r.activityOutcomes(); }) << QByteArray("GET")
                                  << u"/deals/activity-outcomes"_s << QString() << kNoBody;
        // Both filters are combined in one query, and the comparison is on the whole string. The
        // type must therefore come before includeInactive, even though a server would not normally
        // care.
        QTest::newRow("all call outcomes: includeInactive=1")
            << op([](R r) { return r.activityOutcomes(true, ActivityType::call); }) << QByteArray("GET")
            << u"/deals/activity-outcomes"_s << u"type=call&includeInactive=1"_s << kNoBody;
        // The caller gives no position, yet the body holds sortOrder 100, so this default comes
        // from the repository. The activity type is left out when none is given, as the next row
        // shows by contrast.
        QTest::newRow("add outcome") << op([](R r) { return r.addOutcome(testTicket(), u"Booked"_s); })
                                     << QByteArray("POST") << u"/deals/activity-outcomes"_s << QString()
                                     << json(R"({"name": "Booked", "sortOrder": 100})");
        QTest::newRow("add outcome of a type")
            << op([](R r) { return r.addOutcome(testTicket(), u"Booked"_s, ActivityType::meeting); })
            << QByteArray("POST") << u"/deals/activity-outcomes"_s << QString()
            << json(R"({"name": "Booked", "activityType": "meeting", "sortOrder": 100})");
        // An update without changes is still sent, with an empty object as its body. The
        // repository does not skip the call on its own.
        QTest::newRow("update outcome, nothing")
            << op([](R r) { return r.updateOutcome(testTicket(), 3); }) << QByteArray("PUT")
            << u"/deals/activity-outcomes/3"_s << QString() << json("{}");
        QTest::newRow("update outcome")
            << op([](R r) { return r.updateOutcome(testTicket(), 3, u"X"_s, false); }) << QByteArray("PUT")
            << u"/deals/activity-outcomes/3"_s << QString() << json(R"({"name": "X", "active": false})");

        // Stages
        QTest::newRow("create stage")
            << op([](R r) { return r.createStage(testTicket(), u"New"_s); }) << QByteArray("POST")
            << u"/deals/stages"_s << QString() << json(R"({"name": "New", "isWon": false, "isLost": false})");
        QTest::newRow("update stage with nothing sends {}")
            << op([](R r) { return r.updateStage(testTicket(), 4); }) << QByteArray("PUT")
            << u"/deals/stages/4"_s << QString() << json("{}");
        // The name is std::nullopt and stays out of the body, while false is a set value and goes
        // in. Hiding is thus an update that leaves the stage in place, separate from the DELETE of
        // deleteStage.
        QTest::newRow("hide stage") << op([](R r) {
            return r.updateStage(testTicket(), 4, std::nullopt, false);
        }) << QByteArray("PUT") << u"/deals/stages/4"_s
                                    << QString() << json(R"({"active": false})");
        QTest::newRow("rename stage")
            << op([](R r) { return r.updateStage(testTicket(), 4, u"Renamed"_s); }) << QByteArray("PUT")
            << u"/deals/stages/4"_s << QString() << json(R"({"name": "Renamed"})");
        QTest::newRow("delete stage") << op([](R r) { return r.deleteStage(testTicket(), 4); })
                                      << QByteArray("DELETE") << u"/deals/stages/4"_s << QString() << kNoBody;
        // The word reorder stands where an update has the stage id, and both use PUT. Reordering
        // deals, by contrast, is a POST with the stage id in the body.
        QTest::newRow("reorder stages") << op([](R r) {
            return r.reorderStages(testTicket(), {3, 1, 2});
        }) << QByteArray("PUT") << u"/deals/stages/reorder"_s
                                        << QString() << json(R"({"order": [3, 1, 2]})");

        // Sharing
        QTest::newRow("team members") << op([](R r) { return r.teamMembers(); }) << QByteArray("GET")
                                      << u"/deals/users"_s << QString() << kNoBody;
        QTest::newRow("deal access") << op([](R r) { return r.dealAccess(5); }) << QByteArray("GET")
                                     << u"/deals/5/access"_s << QString() << kNoBody;
        QTest::newRow("grant") << op([](R r) { return r.grantAccess(testTicket(), 5, u"u1"_s, u"edit"_s); })
                               << QByteArray("POST") << u"/deals/5/access"_s << QString()
                               << json(R"({"uid": "u1", "permission": "edit"})");
        // Unencoded, the slash would split the uid into two segments and the question mark would
        // start a query, leaving /deals/5/access/a/b as the path. Encoded as %2F and %3F, the uid
        // a/b?c stays one segment.
        QTest::newRow("revoke: uid as one segment")
            << op([](R r) { return r.revokeAccess(testTicket(), 5, u"a/b?c"_s); }) << QByteArray("DELETE")
            << u"/deals/5/access/a%2Fb%3Fc"_s << QString() << kNoBody;

        // Imports and review queues
        QTest::newRow("import deals")
            << op([](R r) {
                   // The writer supplies the rows as raw JSON, which must land under "rows" as an
                   // array and not as quoted text. The null under Org has to survive. An empty
                   // "defaults" object is sent for deals even though the caller passes none.
                   return r.importDeals(testTicket(), json(R"({"title": "Deal"})").toObject(),
                                        rowsWriter(json(R"([{"Deal": "A", "Org": null}])").toArray()));
               })
            << QByteArray("POST") << u"/deals/import"_s << QString()
            << json(
                   R"({"rows": [{"Deal": "A", "Org": null}], "mapping": {"title": "Deal"}, "defaults": {}})");
        // The same shape as the deal import, but without a "defaults" key. The two bodies are
        // close enough to tempt merging, and this row would then fail.
        QTest::newRow("import leads") << op([](R r) {
            return r.importLeads(testTicket(), json(R"({"title": "Deal"})").toObject(),
                                 rowsWriter(json(R"([{"Deal": "A"}])").toArray()));
        }) << QByteArray("POST") << u"/leads/import"_s
                                      << QString()
                                      << json(R"({"rows": [{"Deal": "A"}], "mapping": {"title": "Deal"}})");
        QTest::newRow("mappings") << op([](R r) { return r.mappings(u"deals"_s); }) << QByteArray("GET")
                                  << u"/deals/mappings"_s << u"kind=deals"_s << kNoBody;
        QTest::newRow("save mapping")
            << op([](R r) {
                   return r.saveMapping(testTicket(), u"leads"_s, u"Pipedrive deals"_s,
                                        json(R"({"title": "Deal"})").toObject());
               })
            << QByteArray("POST") << u"/deals/mappings"_s << QString()
            << json(R"({"kind": "leads", "name": "Pipedrive deals", "mapping": {"title": "Deal"}})");
        // Called without an argument, the listing is not unfiltered: the repository asks for
        // status=unmatched.
        QTest::newRow("held rows") << op([](R r) { return r.importStaging(); }) << QByteArray("GET")
                                   << u"/deals/import-staging"_s << u"status=unmatched"_s << kNoBody;
        QTest::newRow("match held row")
            << op([](R r) { return r.matchImportStaging(testTicket(), 11, u"SC1"_s); }) << QByteArray("POST")
            << u"/deals/import-staging/11/match"_s << QString() << json(R"({"companyNumber": "SC1"})");
        QTest::newRow("discard held row")
            << op([](R r) { return r.discardImportStaging(testTicket(), 11); }) << QByteArray("POST")
            << u"/deals/import-staging/11/discard"_s << QString() << json("{}");
        QTest::newRow("lead contacts") << op([](R r) { return r.leadContacts(); }) << QByteArray("GET")
                                       << u"/deals/lead-contacts"_s << QString() << kNoBody;
        // Clearing needs an explicit null. If an absent value were left out, as most other calls
        // do, the body would be {} and would not mention the address at all.
        QTest::newRow("clear lead contact email: null")
            << op([](R r) { return r.setLeadContactEmail(testTicket(), 12, std::nullopt); })
            << QByteArray("PUT") << u"/deals/lead-contacts/12/email"_s << QString()
            << json(R"({"email": null})");
        QTest::newRow("set lead contact email")
            << op([](R r) { return r.setLeadContactEmail(testTicket(), 12, u"a@b.co"_s); })
            << QByteArray("PUT") << u"/deals/lead-contacts/12/email"_s << QString()
            << json(R"({"email": "a@b.co"})");
        QTest::newRow("find email") << op([](R r) { return r.findLeadContactEmail(testTicket(), 12); })
                                    << QByteArray("POST") << u"/deals/lead-contacts/12/find-email"_s
                                    << QString() << json("{}");
        QTest::newRow("promote") << op([](R r) { return r.promoteLeadContact(testTicket(), 12); })
                                 << QByteArray("POST") << u"/deals/lead-contacts/12/promote"_s << QString()
                                 << json("{}");
        QTest::newRow("remove from staging")
            << op([](R r) { return r.deleteLeadContact(testTicket(), 12); }) << QByteArray("DELETE")
            << u"/deals/lead-contacts/12"_s << QString() << kNoBody;

        // Report and workflow rules
        QTest::newRow("report") << op([](R r) { return r.reportSummary(); }) << QByteArray("GET")
                                << u"/deals/reports/summary"_s << QString() << kNoBody;
        // The plus must reach the backend as a plus. A client that read it as the form encoding of
        // a space would ask for the owner "a b".
        QTest::newRow("report for owner a+b")
            << op([](R r) { return r.reportSummary(u"a+b"_s); }) << QByteArray("GET")
            << u"/deals/reports/summary"_s << u"ownerUid=a+b"_s << kNoBody;
        QTest::newRow("workflows") << op([](R r) { return r.workflows(); }) << QByteArray("GET")
                                   << u"/deals/workflows"_s << QString() << kNoBody;
        // The arguments after the trigger are the trigger stage, the stale days, the conditions
        // and the actions. The missing stage is left out, but missing conditions are sent as null.
        // The caller does not mention active, yet a new rule is sent with it set to true.
        QTest::newRow("create workflow without conditions: null")
            << op([](R r) {
                   WorkflowAction flag;
                   flag.type = u"flag"_s;
                   flag.reason = u"Idle"_s;
                   return r.createWorkflow(testTicket(), u"Stale"_s, WorkflowTrigger::dealStale, std::nullopt,
                                           14, std::nullopt, {flag});
               })
            << QByteArray("POST") << u"/deals/workflows"_s << QString()
            << json(R"({"name": "Stale", "triggerType": "deal_stale", "staleDays": 14, "conditions": null,
                        "actions": [{"type": "flag", "reason": "Idle"}], "active": true})");
        // Here the stage is given and the stale days are not, so triggerStageId appears and
        // staleDays does not. The empty action list is still sent as [], and the number 5000 must
        // stay a number inside the rule.
        QTest::newRow("create workflow with conditions")
            << op([](R r) {
                   WorkflowConditions c;
                   c.match = u"any"_s;
                   c.rules = {WorkflowCondition{u"value"_s, u"gt"_s, QJsonValue(5000)}};
                   return r.createWorkflow(testTicket(), u"Big"_s, WorkflowTrigger::enterStage, 3,
                                           std::nullopt, c, {});
               })
            << QByteArray("POST") << u"/deals/workflows"_s << QString()
            << json(R"({"name": "Big", "triggerType": "enter_stage", "triggerStageId": 3, "actions": [],
                        "conditions": {"match": "any", "rules": [{"field": "value", "op": "gt", "value": 5000}]},
                        "active": true})");
        // Empty braces for the conditions go out as match "all" with no rules, never as null as in
        // createWorkflow. The body holds no active key, so saving a rule does not touch whether it
        // is switched on; toggleWorkflow does that.
        QTest::newRow("update workflow: conditions always an object")
            << op([](R r) {
                   return r.updateWorkflow(testTicket(), 6, u"R"_s, WorkflowTrigger::dealWon, std::nullopt,
                                           std::nullopt, {}, {});
               })
            << QByteArray("PUT") << u"/deals/workflows/6"_s << QString()
            << json(R"({"name": "R", "triggerType": "deal_won", "conditions": {"match": "all", "rules": []},
                        "actions": []})");
        // Despite its name the call sends the wanted state and does not flip the current one, so
        // repeating it asks for the same result.
        QTest::newRow("toggle workflow")
            << op([](R r) { return r.toggleWorkflow(testTicket(), 6, false); }) << QByteArray("POST")
            << u"/deals/workflows/6/toggle"_s << QString() << json(R"({"active": false})");
        QTest::newRow("delete workflow")
            << op([](R r) { return r.deleteWorkflow(testTicket(), 6); }) << QByteArray("DELETE")
            << u"/deals/workflows/6"_s << QString() << kNoBody;
    }
    void requests() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);

        // Awaiting the task runs the reply through its reader too, so the fallback reply from init
        // has to satisfy the reader of each operation in the table. A new operation that requires
        // another id needs that id added there.
        awaitTask(call(repo()));
        // Exactly one request rules out a retry or an extra fetch, and makes sure that last()
        // below is the request under test.
        QCOMPARE(m_backend.requests().size(), 1);
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // Decoding lets the rows state the query as readable text. The path is compared in its
        // encoded form instead, since the encoding of segments is what some rows check.
        QCOMPARE(sent.query.toString(QUrl::FullyDecoded), query);
        if (body.isUndefined())
            QVERIFY2(sent.body.isEmpty(), sent.body.constData());
        else
            QCOMPARE(sent.json(), body);  // keys and values; a JSON object has no order
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    // Outside text that would be an empty segment is refused before anything is sent.
    void emptySegmentsAreRefused() {
        // An empty number would leave /deals/company/ and an empty uid /deals/5/access/, paths
        // that name no single company or user. For the DELETE that would be the worse mistake, so
        // the check on recorded requests matters as much as the exception.
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(repo().dealsForCompany(QString())));
        QVERIFY_THROWS_EXCEPTION(ApiException, awaitTask(repo().revokeAccess(testTicket(), 5, QString())));
        QVERIFY(m_backend.requests().isEmpty());
    }

    // The repository may be gone before the reply comes: screens make one per call.
    void outlivesItsRepository() {
        m_backend.onJson("GET", u"/deals/board"_s, json(R"({"stages": [{"stageId": 1, "name": "New"}]})"));
        // The lambda returns a pending task and destroys the repository on the way out, before the
        // event loop can deliver the reply. The operation must therefore hold what it needs
        // itself, such as the client, and not reach through this after it suspends. The client is
        // m_api and stays alive.
        QCoro::Task<BoardData> pending = [this] {
            PipelineRepository temporary(*m_api);
            return temporary.board();
        }();
        QCOMPARE(awaitTask(std::move(pending)).stages.first().name, u"New"_s);
    }

    void boardReply() {
        // The won stage comes first in the reply although its id is higher, so the check on
        // stages[0] also shows that the reply's order is kept. The second stage has no isWon and
        // the deal lacks several fields, which the reader accepts.
        m_backend.onJson("GET", u"/deals/board"_s, json(R"({
            "stages": [{"stageId": 2, "name": "Won", "isWon": true}, {"stageId": 1, "name": "New"}],
            "deals": [{"dealId": 10, "stageId": 1, "title": "Fit-out", "value": 950, "attention": true,
                       "createdAt": "2025-01-05T10:00:00Z"}]})"));
        const BoardData board = awaitTask(repo().board());
        QCOMPARE(board.stages.size(), 2);
        QVERIFY(board.stages[0].isWon);
        QCOMPARE(board.deals.size(), 1);
        QCOMPARE(board.deals[0].valueLabel(), std::optional<QString>(u"£950"_s));

        // Setting the same route again replaces the earlier reply, which the tests below rely on
        // as well. A board without either list equals a default one and is not a failure.
        m_backend.onJson("GET", u"/deals/board"_s, json("{}"));
        QCOMPARE(awaitTask(repo().board()), BoardData());
    }

    // List members that are not lists: empty for most, a failure for outcome lists.
    void listMembers() {
        // A text or an object in place of the list gives an empty result here, and the log check
        // further down shows that nothing is recorded. For outcomes only null or a missing list is
        // treated this way.
        m_backend.onJson("GET", u"/deals/stages"_s, json(R"({"stages": "x"})"));
        QVERIFY(awaitTask(repo().stages()).isEmpty());
        m_backend.onJson("GET", u"/deals/users"_s, json(R"({"users": {"uid": "u"}})"));
        QVERIFY(awaitTask(repo().teamMembers()).isEmpty());
        m_backend.onJson("GET", u"/deals/activity-outcomes"_s, json(R"({"outcomes": null})"));
        QVERIFY(awaitTask(repo().activityOutcomes()).isEmpty());
        // Adding an outcome answers with a list of outcomes, so its reply follows the same rules
        // as activityOutcomes().
        m_backend.onJson("POST", u"/deals/activity-outcomes"_s, json("{}"));
        QVERIFY(awaitTask(repo().addOutcome(testTicket(), u"x"_s)).isEmpty());
        QVERIFY(ErrorLog::instance().entries().isEmpty());

        // A text is a failure for outcomes, where the stages call above accepted the same text as
        // empty. The failure names the offending member by its key.
        m_backend.onJson("GET", u"/deals/activity-outcomes"_s, json(R"({"outcomes": "x"})"));
        QCOMPARE(readFailure(repo().activityOutcomes()).key(), u"outcomes"_s);
        // Ids 2 and 1 are in descending order, so sorting by id would be noticed. The second entry
        // has no name and is still kept.
        m_backend.onJson("GET", u"/deals/activity-outcomes"_s,
                         json(R"({"outcomes": [{"outcomeId": 2, "name": "Booked"}, {"outcomeId": 1}]})"));
        const QList<ActivityOutcome> outcomes = awaitTask(repo().activityOutcomes());
        QCOMPARE(outcomes.size(), 2);
        QCOMPARE(outcomes[0].outcomeId, 2);  // the backend's order
    }

    void counts_data() {
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<qint64>("count");
        QTest::newRow("empty reply") << json("{}") << qint64(0);
        QTest::newRow("null") << json(R"({"count": null})") << qint64(0);
        // The fraction is cut and not rounded: 3.9 gives 3, where rounding would give 4. A count
        // sent as text is refused instead, as malformedReplies shows.
        QTest::newRow("fraction cut") << json(R"({"count": 3.9})") << qint64(3);
    }
    void counts() {
        QFETCH(QJsonValue, reply);
        QFETCH(qint64, count);
        m_backend.onJson("GET", u"/deals/activities/overdue-count"_s, reply);
        QCOMPARE(awaitTask(repo().overdueCount()), count);
    }

    void emptyReplies() {
        m_backend.onJson("POST", u"/deals/import"_s, json("{}"));
        // A reply without any member must equal a default-constructed result, so each missing
        // figure falls back to its default and none is required.
        QCOMPARE(awaitTask(repo().importDeals(testTicket(), {}, {})), DealImportResult());
        m_backend.onJson("POST", u"/leads/import"_s, json("{}"));
        QCOMPARE(awaitTask(repo().importLeads(testTicket(), {}, {})), LeadImportResult());
        m_backend.onJson("POST", u"/deals/5/merge"_s, json("{}"));
        QCOMPARE(awaitTask(repo().mergeDeal(testTicket(), 5, 9, true)), DealMergePreview());
        // The reply leaves out the credits, which must read as 0 while the members that are
        // present are still taken.
        m_backend.onJson("POST", u"/deals/lead-contacts/3/find-email"_s,
                         json(R"({"email": "a@b.co", "saved": true})"));
        const LeadEmailLookupResult found = awaitTask(repo().findLeadContactEmail(testTicket(), 3));
        QVERIFY(found.saved);
        QCOMPARE(found.creditsUsed, 0);
        // byStage is an object where a list belongs, and the report still reads as the default one
        // without a failure.
        m_backend.onJson("GET", u"/deals/reports/summary"_s, json(R"({"byStage": {}})"));
        QCOMPARE(awaitTask(repo().reportSummary()), PipelineReport());
        // A delete has no result, so an empty body must not be handed to a JSON reader, which
        // would fail on it.
        m_backend.on("DELETE", u"/deals/5"_s, FakeReply::empty());  // nothing to read
        awaitTask(repo().deleteDeal(testTicket(), 5));
        QVERIFY(ErrorLog::instance().entries().isEmpty());
    }

    // A reply of the wrong shape fails after the call with the reader's message, logged once
    // with method and path; never as a transport failure.
    void malformedReplies_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        // The route is used twice: to register the faulty reply and to build the expected log
        // detail. It is therefore the plain path without a query.
        QTest::addColumn<QString>("route");
        QTest::addColumn<QJsonValue>("reply");
        QTest::addColumn<QString>("key");
        using R = PipelineRepository;
        // The key is the path to the offending value, counted from zero. The first deal is
        // complete and the second lacks its id, which gives deals[1].dealId. One bad deal fails
        // the whole board; it is not skipped.
        QTest::newRow("board deal without dealId")
            << op([](R r) { return r.board(); }) << QByteArray("GET") << u"/deals/board"_s
            << json(R"({"deals": [{"dealId": 1, "stageId": 1}, {"stageId": 1}]})") << u"deals[1].dealId"_s;
        QTest::newRow("create answers no dealId")
            << op([](R r) { return r.createDeal(testTicket(), u"SC1"_s, u"T"_s); }) << QByteArray("POST")
            << u"/deals"_s << json("{}") << u"dealId"_s;
        // The text "3" is not converted to a number, so an id must arrive as a JSON number.
        QTest::newRow("demote answers leadId as text")
            << op([](R r) { return r.demoteDeal(testTicket(), 5); }) << QByteArray("POST")
            << u"/leads/demote/5"_s << json(R"({"leadId": "3"})") << u"leadId"_s;
        QTest::newRow("outcomes a text")
            << op([](R r) { return r.activityOutcomes(); }) << QByteArray("GET")
            << u"/deals/activity-outcomes"_s << json(R"({"outcomes": "x"})") << u"outcomes"_s;
        // When the reply itself is not an object there is no member to name, and the key is the
        // fixed text (reply).
        QTest::newRow("reply a list") << op([](R r) { return r.teamMembers(); }) << QByteArray("GET")
                                      << u"/deals/users"_s << json("[]") << u"(reply)"_s;
        // The contacts of a deal are strict: an object in place of the list fails, unlike the
        // users and stages in listMembers.
        QTest::newRow("detail contacts an object")
            << op([](R r) { return r.dealDetail(5); }) << QByteArray("GET") << u"/deals/5/detail"_s
            << json(R"({"deal": {"dealId": 5, "stageId": 1}, "contacts": {}})") << u"contacts"_s;
        QTest::newRow("count as text")
            << op([](R r) { return r.overdueCount(); }) << QByteArray("GET")
            << u"/deals/activities/overdue-count"_s << json(R"({"count": "2"})") << u"count"_s;
        QTest::newRow("lookup candidate not an object")
            << op([](R r) { return r.findLeadContactEmail(testTicket(), 3); }) << QByteArray("POST")
            << u"/deals/lead-contacts/3/find-email"_s << json(R"({"others": ["x"]})") << u"others[0]"_s;
        QTest::newRow("rule id as text")
            << op([](R r) { return r.workflows(); }) << QByteArray("GET") << u"/deals/workflows"_s
            << json(R"({"rules": [{"ruleId": "1"}]})") << u"rules[0].ruleId"_s;
        // 1e300 is a valid JSON number without a fraction but far beyond any 64-bit integer.
        // Converting such a double to an integer is undefined in C++, so the range has to be
        // checked before the cast.
        QTest::newRow("stage id too large")
            << op([](R r) { return r.createStage(testTicket(), u"X"_s); }) << QByteArray("POST")
            << u"/deals/stages"_s << json(R"({"stageId": 1e300})") << u"stageId"_s;
    }
    void malformedReplies() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(QJsonValue, reply);
        QFETCH(QString, key);
        m_backend.onJson(method, route, reply);

        const strict::ReplyFormatError e = readFailure(call(repo()));
        QCOMPARE(e.key(), key);
        // One entry means that the layers do not each log the same failure. The detail joins
        // method and route with a space, for example GET /deals/board.
        const QList<ErrorEntry> entries = ErrorLog::instance().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().source, u"API"_s);
        QCOMPARE(entries.first().message, e.message());
        QCOMPARE(entries.first().detail, std::optional<QString>(QString::fromLatin1(method) + u' ' + route));
    }

    // A failed request stays the client's ApiException, logged once by the client alone.
    void serverFailure() {
        m_backend.onJson("POST", u"/deals/5/move"_s, json(R"({"message": "Stage is closed"})"), 500);
        // The text after the status comes from the message member of the reply body, so the caller
        // sees the backend's own wording. A single log entry shows that the repository adds none
        // of its own.
        const ApiException e = awaitFailure<ApiException>(repo().moveDeal(testTicket(), 5, 2));
        QCOMPARE(e.statusCode(), 500);
        QCOMPARE(e.toString(), u"ApiException(500): Stage is closed"_s);
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    // An import answers only once every row is in, so it waits far past the client's usual
    // receive time-out, which still cuts other requests short. The client here gives up on an
    // ordinary reply after 100 ms; the replies come after 600 ms.
    void importsOutwaitTheUsualReceiveTimeOut() {
        ApiClientOptions options{m_backend.baseUrl()};
        options.receiveTimeout = std::chrono::milliseconds(100);
        // A separate client keeps the short time-out away from m_api, which the other tests share.
        ApiClient hasty(options);
        PipelineRepository r(hasty);
        const auto late = std::chrono::milliseconds(600);
        m_backend.on("POST", u"/deals/import"_s,
                     FakeReply::json(json(R"({"total": 2, "imported": 2, "matched": 2})")).after(late));
        m_backend.on("POST", u"/leads/import"_s,
                     FakeReply::json(json(R"({"leadsImported": 1, "contactsStaged": 3})")).after(late));
        m_backend.on("GET", u"/deals/mappings"_s, FakeReply::json(json(R"({"mappings": []})")).after(late));

        // The imports succeed although their replies take six times the 100 ms limit, so the
        // longer wait has to be set per request and not on the client.
        QCOMPARE(awaitTask(r.importDeals(testTicket(), {}, {})).imported, 2);
        QCOMPARE(awaitTask(r.importLeads(testTicket(), {}, {})).contactsStaged, 3);
        // This ordinary call proves that the limit is in force; without it the two imports would
        // also pass on a client that never timed out. The status is 0 because no HTTP answer
        // arrived before the request was given up.
        QCOMPARE(awaitFailure<ApiException>(r.mappings(u"deals"_s)).statusCode(), 0);
    }
};

// Provides a main with a QCoreApplication, so the event loop that network replies need is there
// without a display. The moc include after it is required because the Q_OBJECT class is declared
// in a source file.
QTEST_GUILESS_MAIN(TstPipelineRepository)
#include "tst_pipeline_repository.moc"
