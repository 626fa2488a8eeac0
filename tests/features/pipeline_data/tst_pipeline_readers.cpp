// Reading the pipeline's replies exactly: defaults of a bare deal, flags only from true, numbers
// only from JSON numbers, one bad field failing the whole model, and the workflow forms that are
// written back.
#include "core/util/strict_json.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/data/workflow_models.h"
#include "support/json_fixture.h"

#include <QJsonArray>
#include <QTest>

using namespace kelvanto;
using kelvanto::test::jsonObject;
using namespace Qt::StringLiterals;

namespace {

using Reader = void (*)(const QJsonObject&);

// Hand-written JSON replies go through the fromJson of each model, and the tests check either the
// resulting fields or the key path carried by the ReplyFormatError. This wrapper gives every model
// the same function type, so one table column can hold readers for different models; it discards
// the model because there the exception is what matters. The other slots call fromJson directly,
// and an exception in one of them fails that test. Each slot builds its own replies, so the slots
// can run in any order.
template <typename T>
void readWith(const QJsonObject& o) {
    (void)T::fromJson(o);
}

}  // namespace

// The cases pin how strict each kind of field is. Text fields accept numbers and turn them into
// text, but number fields refuse text. Flags here need a JSON true, apart from the active flag of
// a stage, which needs a JSON false to switch it off. A list of the wrong type is read as empty in
// some models and fails the reply in others, so check the case for that model before changing a
// reader.
class TstPipelineReaders : public QObject {
    Q_OBJECT

private slots:
    // The two ids are enough for a deal. Comparing with a default Deal covers the remaining
    // fields, but a changed default would move both sides together, so the important values are
    // also checked literally.
    void bareDealGetsDefaults() {
        const Deal d = Deal::fromJson(jsonObject(R"({"dealId": 7, "stageId": 2})"));
        Deal expected;
        expected.dealId = 7;
        expected.stageId = 2;
        QCOMPARE(d, expected);
        QCOMPARE(d.status, u"open"_s);
        QCOMPARE(d.companyNumber, QString());
        QCOMPARE(d.valueLabel(), std::optional<QString>());
        // With no company name the label falls back to the number, and an empty number leaves just
        // the prefix and its blank.
        QCOMPARE(d.companyDisplay(), u"No. "_s);
        QVERIFY(!d.hasNextActivity());
        // A reply without myPermission grants full rights; restriction has to be stated.
        QVERIFY(d.canManage() && d.canEdit());
    }

    void dealFields() {
        const Deal d = Deal::fromJson(jsonObject(R"({
            "dealId": 12.9, "stageId": 3, "title": 1500.5, "value": 1234567.5, "sortOrder": 3.9,
            "companyName": "  Acme Ltd ", "companyNumber": "SC123", "attention": "true",
            "stageIsWon": true, "closeDateExact": 1, "nextActivityAt": "not a date",
            "myPermission": "view", "pipedrivePipeline": 42, "company_name": "ignored"})"));
        // Fractions are cut off, not rounded: 12.9 gives 12, and the sortOrder of 3.9 gives 3.
        QCOMPARE(d.dealId, 12);
        QCOMPARE(d.title, u"1500.5"_s);
        QCOMPARE(d.sortOrder, 3);
        QCOMPARE(d.value, std::optional<double>(1234567.5));
        // The name comes trimmed from companyName; the snake_case key in the same reply has no
        // effect.
        QCOMPARE(d.companyDisplay(), u"Acme Ltd"_s);
        // The text "true" does not set a flag, and neither does the number 1 for closeDateExact
        // below. Both are read as false without failing the reply.
        QVERIFY(!d.attention);
        QVERIFY(d.stageIsWon);
        QVERIFY(!d.closeDateExact);
        // Having a next activity depends on the text being there, not on its being a date. The
        // same "not a date" therefore counts here but gives no value from nextActivityDate().
        QVERIFY(d.hasNextActivity());
        QCOMPARE(d.nextActivityDate(), std::optional<QDateTime>());
        QVERIFY(!d.canEdit() && !d.canManage());
        QCOMPARE(d.pipedrivePipeline, std::optional<QString>(u"42"_s));
    }

    // Rights build up: view allows neither action, edit allows editing, manage allows both. The
    // first row, with no permission given, equals manage.
    void permissions_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("canEdit");
        QTest::addColumn<bool>("canManage");
        QTest::newRow("full rights") << QByteArray(R"({"dealId":1,"stageId":1})") << true << true;
        QTest::newRow("view") << QByteArray(R"({"dealId":1,"stageId":1,"myPermission":"view"})") << false
                              << false;
        QTest::newRow("edit") << QByteArray(R"({"dealId":1,"stageId":1,"myPermission":"edit"})") << true
                              << false;
        QTest::newRow("manage") << QByteArray(R"({"dealId":1,"stageId":1,"myPermission":"manage"})") << true
                                << true;
    }
    void permissions() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, canEdit);
        QFETCH(bool, canManage);
        const Deal d = Deal::fromJson(jsonObject(reply));
        QCOMPARE(d.canEdit(), canEdit);
        QCOMPARE(d.canManage(), canManage);
    }

    // One wrong field fails the whole model; nothing is defaulted in its place.
    void malformed_data() {
        QTest::addColumn<Reader>("reader");
        QTest::addColumn<QByteArray>("reply");
        // The expected key is a path from the root of the reply, with list positions counted from
        // 0, so the error points at the exact field.
        QTest::addColumn<QString>("key");
        QTest::newRow("dealId as text")
            << &readWith<Deal> << QByteArray(R"({"dealId":"7","stageId":1})") << u"dealId"_s;
        QTest::newRow("dealId missing") << &readWith<Deal> << QByteArray(R"({"stageId":1})") << u"dealId"_s;
        // A valid JSON number, but far too large for a 64-bit id, so it must be refused instead of
        // cast.
        QTest::newRow("dealId 1e300")
            << &readWith<Deal> << QByteArray(R"({"dealId":1e300,"stageId":1})") << u"dealId"_s;
        QTest::newRow("stageId null")
            << &readWith<Deal> << QByteArray(R"({"dealId":1,"stageId":null})") << u"stageId"_s;
        QTest::newRow("value as text")
            << &readWith<Deal> << QByteArray(R"({"dealId":1,"stageId":1,"value":"5"})") << u"value"_s;
        QTest::newRow("sortOrder as text")
            << &readWith<Deal> << QByteArray(R"({"dealId":1,"stageId":1,"sortOrder":"10"})")
            << u"sortOrder"_s;
        QTest::newRow("stage sortOrder as text")
            << &readWith<PipelineStage> << QByteArray(R"({"stageId":1,"sortOrder":"1"})") << u"sortOrder"_s;
        // The first deal is good and the second has no id. The board is refused as a whole instead
        // of being shown with one deal missing.
        QTest::newRow("board with one bad deal")
            << &readWith<
                   BoardData> << QByteArray(R"({"stages":[{"stageId":1}],"deals":[{"dealId":1,"stageId":1},{"stageId":1}]})")
            << u"deals[1].dealId"_s;
        QTest::newRow("board deal not an object")
            << &readWith<BoardData> << QByteArray(R"({"deals":[{"dealId":1,"stageId":1}, 3]})")
            << u"deals[1]"_s;
        // An object in place of the contacts list is an error here, whereas the grants of
        // DealAccess read the same mistake as an empty list.
        QTest::newRow("detail contacts an object")
            << &readWith<DealDetail> << QByteArray(R"({"deal":{"dealId":1,"stageId":1},"contacts":{}})")
            << u"contacts"_s;
        // A missing deal is treated like an empty one, so the error names the first id it lacks.
        // In the next row the deal is present with the wrong type, and the error stops at the deal
        // itself.
        QTest::newRow("detail without deal")
            << &readWith<DealDetail> << QByteArray(R"({})") << u"deal.dealId"_s;
        QTest::newRow("detail deal a list")
            << &readWith<DealDetail> << QByteArray(R"({"deal":[]})") << u"deal"_s;
        QTest::newRow("detail history count as text")
            << &readWith<
                   DealDetail> << QByteArray(R"({"deal":{"dealId":1,"stageId":1},"history":{"openItems":"2"}})")
            << u"history.openItems"_s;
        QTest::newRow("contact score as text")
            << &readWith<
                   DealDetail> << QByteArray(R"({"deal":{"dealId":1,"stageId":1},"contacts":[{"leadScore":"9"}]})")
            << u"contacts[0].leadScore"_s;
        QTest::newRow("activity without id")
            << &readWith<DealActivity> << QByteArray(R"({"type":"call"})") << u"activityId"_s;
        // This id may be absent, as the agenda test shows with a reply holding just activityId,
        // but once present it has to be a number.
        QTest::newRow("agenda dealId as text")
            << &readWith<AgendaActivity> << QByteArray(R"({"activityId":1,"dealId":"4"})") << u"dealId"_s;
        QTest::newRow("outcome without id")
            << &readWith<ActivityOutcome> << QByteArray(R"({"name":"x"})") << u"outcomeId"_s;
        QTest::newRow("rule staleDays as text")
            << &readWith<WorkflowRule> << QByteArray(R"({"ruleId":1,"staleDays":"3"})") << u"staleDays"_s;
        // A wrong element fails the rule, while an object in place of the whole actions list is
        // accepted; workflowRuleDefaults covers that case.
        QTest::newRow("rule action not an object")
            << &readWith<WorkflowRule> << QByteArray(R"({"ruleId":1,"actions":["flag"]})") << u"actions[0]"_s;
        // The list itself must be a list, although its elements may be numbers, which
        // reviewQueueModels shows being turned into text.
        QTest::newRow("import unmatched an object")
            << &readWith<DealImportResult> << QByteArray(R"({"unmatchedCompanies":{}})")
            << u"unmatchedCompanies"_s;
        QTest::newRow("lead import total as text")
            << &readWith<LeadImportResult> << QByteArray(R"({"total":"3"})") << u"total"_s;
        QTest::newRow("report stage without id")
            << &readWith<PipelineReport> << QByteArray(R"({"byStage":[{"name":"A"}]})")
            << u"byStage[0].stageId"_s;
        QTest::newRow("report stale deal value as text")
            << &readWith<PipelineReport> << QByteArray(R"({"stalest":[{"dealId":1,"value":"9"}]})")
            << u"stalest[0].value"_s;
        // A bare address is not accepted as a candidate; each one has to be an object.
        QTest::newRow("lookup candidate not an object")
            << &readWith<LeadEmailLookupResult> << QByteArray(R"({"others":["a@b.c"]})") << u"others[0]"_s;
        QTest::newRow("merge value as text")
            << &readWith<DealMergePreview> << QByteArray(R"({"valueMoved":"5"})") << u"valueMoved"_s;
    }
    void malformed() {
        QFETCH(Reader, reader);
        QFETCH(QByteArray, reply);
        QFETCH(QString, key);
        try {
            reader(jsonObject(reply));
            // Reached when the reader returns normally. Without it, a reader that silently
            // accepted the bad field would pass.
            QFAIL("the reply was read");
        } catch (const strict::ReplyFormatError& e) {
            // Checking the key proves that the intended field was refused and not some other part
            // of the reply.
            QCOMPARE(e.key(), key);
        }
    }

    // This flag defaults the other way from the flags of a deal: a stage stays active unless the
    // reply holds a JSON false. The text "false" and the number 0 leave it active.
    void stageActiveFlag_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("active");
        QTest::newRow("absent") << QByteArray(R"({"stageId":1})") << true;
        QTest::newRow("null") << QByteArray(R"({"stageId":1,"active":null})") << true;
        QTest::newRow("false") << QByteArray(R"({"stageId":1,"active":false})") << false;
        QTest::newRow("text false") << QByteArray(R"({"stageId":1,"active":"false"})") << true;
        QTest::newRow("zero") << QByteArray(R"({"stageId":1,"active":0})") << true;
    }
    void stageActiveFlag() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, active);
        QCOMPARE(PipelineStage::fromJson(jsonObject(reply)).active, active);
    }

    void boardOrdersStagesAsSentAndDealsBySortOrder() {
        const BoardData b = BoardData::fromJson(jsonObject(R"({
            "stages": [{"stageId": 9, "name": "Later"}, {"stageId": 3, "name": "First"}],
            "deals": [{"dealId": 1, "stageId": 3, "sortOrder": 30}, {"dealId": 2, "stageId": 3, "sortOrder": 10},
                      {"dealId": 3, "stageId": 9}, {"dealId": 4, "stageId": 3, "sortOrder": 10}]})"));
        QCOMPARE(b.stages.size(), 2);
        // Stage 9 was sent first and stays first, so stages are sorted neither by id nor by name.
        QCOMPARE(b.stages[0].stageId, 9);
        QList<qint64> ids;
        for (const Deal& d : b.dealsFor(3)) ids.append(d.dealId);
        // Deal 3 belongs to stage 9 and is left out. Deals 2 and 4 share sortOrder 10 and keep the
        // order they were sent in, ahead of deal 1 with 30.
        QCOMPARE(ids, (QList<qint64>{2, 4, 1}));
        // A null or a text in place of a list gives an empty board, not an error; a bad element
        // inside a real list still fails.
        QVERIFY(BoardData::fromJson(jsonObject(R"({"deals": null, "stages": "x"})")).deals.isEmpty());
    }

    void activityTypes_data() {
        QTest::addColumn<QJsonValue>("wire");
        QTest::addColumn<ActivityType>("type");
        QTest::newRow("call") << QJsonValue(u"call"_s) << ActivityType::call;
        QTest::newRow("stage change") << QJsonValue(u"stage_change"_s) << ActivityType::stageChange;
        // Type names are matched exactly, and whatever does not match becomes a note instead of
        // failing the activity.
        QTest::newRow("capitalised is not matched") << QJsonValue(u"Call"_s) << ActivityType::note;
        QTest::newRow("unknown") << QJsonValue(u"fax"_s) << ActivityType::note;
        // Undefined marks the row in which the key is to be missing altogether; the slot then
        // skips the insert.
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << ActivityType::note;
    }
    void activityTypes() {
        QFETCH(QJsonValue, wire);
        QFETCH(ActivityType, type);
        QJsonObject o{{u"activityId"_s, 1}};
        if (!wire.isUndefined()) o.insert(u"type"_s, wire);
        QCOMPARE(DealActivity::fromJson(o).type, type);
        QCOMPARE(activityUserTypes().size(), 6);
        // A stage change can be read from a reply but is not among the types offered to the user.
        QVERIFY(!activityUserTypes().contains(ActivityType::stageChange));
    }

    void activityStatusAndAgenda() {
        const AgendaActivity a = AgendaActivity::fromJson(
            jsonObject(R"({"activityId": 4, "status": "Overdue", "done": true, "dealStatus": "lost",
                       "companyName": "", "contactEmail": "x@y.z"})"));
        // An unmatched status leaves the field empty, unlike an unmatched type, which falls back
        // to note. Capitals matter here too.
        QCOMPARE(a.activity.status, std::optional<ActivityStatus>());
        QVERIFY(a.activity.done);
        QVERIFY(a.dealClosed());
        // The empty company name is passed over and the contact's email is used. With nothing to
        // name, the label is a dash.
        QCOMPARE(a.aboutLabel(), u"x@y.z"_s);
        QCOMPARE(AgendaActivity::fromJson(jsonObject(R"({"activityId": 4})")).aboutLabel(), u"—"_s);
        QCOMPARE(DealActivity::fromJson(jsonObject(R"({"activityId":1,"status":"planned"})")).status,
                 std::optional<ActivityStatus>(ActivityStatus::planned));
    }

    void dealDetail() {
        const DealDetail d = DealDetail::fromJson(jsonObject(R"({
            "deal": {"dealId": 5, "stageId": 1, "pipedriveId": "", "source": "pipedrive-import", "ownerName": 7},
            "company": {"companyNumber": "0123", "companyName": "  "},
            "history": {"openItems": 2.7},
            "contacts": [{"email": "a@x.co", "isPrimary": true}, {"firstName": " ", "lastName": "Jones"},
                         {"email": "c@x.co"}, {}, {"email": ""}, {"email": "  "}]})"));
        QCOMPARE(d.deal.dealId, 5);
        // Counts are cut like ids, 2.7 to 2, and a count missing from the history reads as 0.
        QCOMPARE(d.openItems, 2);
        QCOMPARE(d.companyActivities, 0);
        // The owner's name arrives inside the deal object but is kept on the detail, and the
        // number 7 is read as text.
        QCOMPARE(d.ownerName, std::optional<QString>(u"7"_s));
        // A blank name counts as none. The number is held as text, so its leading zero survives.
        QCOMPARE(d.company.displayName(), u"No. 0123"_s);
        // The result is dereferenced without a check, so the reply above must keep a contact
        // marked as primary.
        QCOMPARE(d.primaryContact()->email, std::optional<QString>(u"a@x.co"_s));
        const QList<DealContact> others = d.participants();
        // Six contacts were sent, and the primary one is left out.
        QCOMPARE(others.size(), 5);
        // The blank first name is dropped together with its separating space; a contact without
        // any name falls back to the email.
        QCOMPARE(others[0].displayName(), u"Jones"_s);
        QCOMPARE(others[1].displayName(), u"c@x.co"_s);
        QCOMPARE(others[2].displayName(), u"Unnamed contact"_s);
        // An empty or blank address is no name either.
        QCOMPARE(others[3].displayName(), u"Unnamed contact"_s);
        QCOMPARE(others[4].displayName(), u"Unnamed contact"_s);
        QVERIFY(d.isImported());
    }

    // Either sign is enough: a source starting with lower-case pipedrive, or an import id that is
    // not empty.
    void isImported_data() {
        QTest::addColumn<QByteArray>("deal");
        QTest::addColumn<bool>("imported");
        QTest::newRow("source pipedrive…") << QByteArray(R"({"source":"pipedrive-2024"})") << true;
        QTest::newRow("source Pipedrive…") << QByteArray(R"({"source":"Pipedrive-2024"})") << false;
        // The capitalised source does not count by itself, as the row above shows, so here the id
        // decides.
        QTest::newRow("Pipedrive… with an import id")
            << QByteArray(R"({"source":"Pipedrive","pipedriveId":"881"})") << true;
        // The id is read as text, so a number works as well as a string.
        QTest::newRow("numeric import id") << QByteArray(R"({"pipedriveId":881})") << true;
        QTest::newRow("empty import id") << QByteArray(R"({"pipedriveId":""})") << false;
        QTest::newRow("nothing") << QByteArray(R"({})") << false;
    }
    void isImported() {
        QFETCH(QByteArray, deal);
        QFETCH(bool, imported);
        QJsonObject d = jsonObject(deal);
        // The rows leave out the two required ids to stay short; without them here the reader
        // would throw before isImported() was reached.
        d.insert(u"dealId"_s, 1);
        d.insert(u"stageId"_s, 1);
        QCOMPARE(DealDetail::fromJson(QJsonObject{{u"deal"_s, d}}).isImported(), imported);
    }

    // A member is labelled by display name, then email, then uid. Each is trimmed first, so a
    // display name of three blanks is skipped.
    void sharingLabels() {
        QCOMPARE(TeamMember::fromJson(jsonObject(R"({"uid":"u1","displayName":"   ","email":" a@b.co "})"))
                     .label(),
                 u"a@b.co"_s);
        QCOMPARE(TeamMember::fromJson(jsonObject(R"({"uid":"u1"})")).label(), u"u1"_s);
        const DealAccess access = DealAccess::fromJson(
            jsonObject(R"({"ownerUid":"o","grants":[{"uid":"g1"},{"uid":"g2","name":" Ann "}]})"));
        QCOMPARE(access.grants.size(), 2);
        // A grant that states no permission gets the weakest one, view, while a deal without
        // myPermission gets full rights.
        QCOMPARE(access.grants[0].permission, u"view"_s);
        QCOMPARE(access.grants[0].label(), u"g1"_s);
        QCOMPARE(access.grants[1].label(), u"Ann"_s);
        QVERIFY(DealAccess::fromJson(jsonObject(R"({"grants":{"uid":"x"}})")).grants.isEmpty());
    }

    void reviewQueueModels() {
        const LeadContact c =
            LeadContact::fromJson(jsonObject(R"({"leadContactId":3,"fullName":"   ","companyNumber":""})"));
        QCOMPARE(c.status, u"staged"_s);
        QCOMPARE(c.displayName(), u"(no name)"_s);
        // An empty company number does not count as a match.
        QVERIFY(!c.isMatched() && !c.isPromoted());
        const ImportMapping m = ImportMapping::fromJson(jsonObject(R"({"mappingId":2,"mapping":["x"]})"));
        // A list in place of the mapping object reads as an empty mapping instead of failing.
        QVERIFY(m.mapping.isEmpty());
        // Numbers in the list become text in their shortest form, so 12 has no decimal point and
        // 2.5 keeps its own.
        QCOMPARE(DealImportResult::fromJson(jsonObject(R"({"unmatchedCompanies":[12, "Acme", 2.5]})"))
                     .unmatchedCompanies,
                 (QStringList{u"12"_s, u"Acme"_s, u"2.5"_s}));
    }

    void report() {
        const PipelineReport r = PipelineReport::fromJson(jsonObject(R"({
            "byStage": [{"stageId":1,"totalValue":100.5},{"stageId":2,"isWon":true,"totalValue":50},
                        {"stageId":3,"isLost":true,"totalValue":7}],
            "status": {"won": {"count": 2, "value": 10.5}},
            "byOwner": [{"ownerName": " "}, {"ownerUid": "u", "ownerName": ""}, {"ownerName": " Bo "}],
            "forecast": {"month": "2025-01"}})"));
        // Stage 1 alone counts; the 50 in the won stage and the 7 in the lost stage are left out
        // of the sum.
        QCOMPARE(r.openPipelineValue(), 100.5);
        // The status object holds no open entry, which reads as a zero total.
        QCOMPARE(r.open, ReportTotal());
        QCOMPARE(r.won.count, 2);
        // The forecast was sent as an object where a list is expected and reads as empty.
        QVERIFY(r.forecast.isEmpty());
        // No name and no uid means the deals have no owner. With a uid but no name, as in the next
        // line, there is an owner who cannot be named.
        QCOMPARE(r.byOwner[0].displayName(), u"Unassigned"_s);
        QCOMPARE(r.byOwner[1].displayName(), u"Unknown"_s);
        QCOMPARE(r.byOwner[2].displayName(), u"Bo"_s);
        const PipelineReport closedOnly = PipelineReport::fromJson(
            jsonObject(R"({"byStage": [{"stageId":2,"isWon":true,"totalValue":50}], "status": 3})"));
        QCOMPARE(closedOnly.openPipelineValue(), 0.0);
        // A status that is not an object at all still gives zero totals instead of an error.
        QCOMPARE(closedOnly.lost, ReportTotal());
    }

    void lookupAndMerge() {
        const LeadEmailLookupResult found =
            LeadEmailLookupResult::fromJson(jsonObject(R"({"email":"a@b.co","saved":true,"found":true})"));
        QCOMPARE(found.email, std::optional<QString>(u"a@b.co"_s));
        QVERIFY(found.saved);
        QCOMPARE(found.creditsUsed, 0);
        QCOMPARE(found.creditsRemaining, 0);
        QVERIFY(found.others.isEmpty());
        // An object in place of the candidate list reads as no candidates.
        QVERIFY(LeadEmailLookupResult::fromJson(jsonObject(R"({"others":{"email":"x"}})")).others.isEmpty());
        const LeadEmailLookupResult others =
            LeadEmailLookupResult::fromJson(jsonObject(R"({"saved":"true","others":[{"name":"Ann"}]})"));
        QVERIFY(!others.saved);
        // A candidate without an email is kept with an empty address, so callers cannot rely on
        // one being there.
        QCOMPARE(others.others[0].email, QString());
        // No field of the merge preview is required, so an empty reply equals the default.
        QCOMPARE(DealMergePreview::fromJson({}), DealMergePreview());
    }

    void workflowRuleDefaults() {
        const WorkflowRule r = WorkflowRule::fromJson(jsonObject(R"({"ruleId": 4})"));
        QCOMPARE(r.name, QString());
        QCOMPARE(r.trigger, WorkflowTrigger::enterStage);
        QVERIFY(!r.triggerStageId && !r.staleDays && !r.conditions);
        QVERIFY(r.actions.isEmpty());
        // A rule whose reply leaves out active is off, the opposite of a stage.
        QVERIFY(!r.active);
        QCOMPARE(r.runCount, 0);
        // No stage-name function is passed, and the rule has no stage id, so the summary must
        // manage without a lookup.
        QCOMPARE(r.triggerSummary({}), u"When a deal enters a stage"_s);
        // A list for conditions reads as none, and an object for actions does not fail the rule.
        QVERIFY(
            !WorkflowRule::fromJson(jsonObject(R"({"ruleId":4,"conditions":[1],"actions":{}})")).conditions);
    }

    void triggerSummaries_data() {
        QTest::addColumn<QByteArray>("rule");
        QTest::addColumn<QString>("summary");
        QTest::newRow("enter a named stage")
            << QByteArray(R"({"ruleId":1,"triggerType":"enter_stage","triggerStageId":3})")
            << u"When a deal enters Proposal"_s;
        QTest::newRow("created") << QByteArray(R"({"ruleId":1,"triggerType":"deal_created"})")
                                 << u"When deal is created"_s;
        QTest::newRow("won") << QByteArray(R"({"ruleId":1,"triggerType":"deal_won"})")
                             << u"When deal is won"_s;
        // A question mark takes the place of the missing number, so the sentence stays readable.
        QTest::newRow("stale without days") << QByteArray(R"({"ruleId":1,"triggerType":"deal_stale"})")
                                            << u"When a deal is idle for ? days"_s;
        QTest::newRow("stale 14 days")
            << QByteArray(R"({"ruleId":1,"triggerType":"deal_stale","staleDays":14})")
            << u"When a deal is idle for 14 days"_s;
        // Trigger names are case-sensitive. An unknown one falls back to entering a stage, and
        // with no stage id the wording stays general.
        QTest::newRow("unknown trigger")
            << QByteArray(R"({"ruleId":1,"triggerType":"Deal_Won"})") << u"When a deal enters a stage"_s;
    }
    void triggerSummaries() {
        QFETCH(QByteArray, rule);
        QFETCH(QString, summary);
        // Just id 3 has a name, so a summary that looked up the wrong id would show a question
        // mark.
        const auto stageName = [](qint64 id) { return id == 3 ? u"Proposal"_s : u"?"_s; };
        QCOMPARE(WorkflowRule::fromJson(jsonObject(rule)).triggerSummary(stageName), summary);
    }

    void actionSummaries_data() {
        QTest::addColumn<QByteArray>("action");
        QTest::addColumn<QString>("summary");
        // One day is singular; the next row has the plural, and also shows that a missing activity
        // type means a task.
        QTest::newRow("call in 1 day")
            << QByteArray(R"({"type":"create_activity","activityType":"call","dueInDays":1})")
            << u"Create call in 1 day"_s;
        QTest::newRow("task in 3 days")
            << QByteArray(R"({"type":"create_activity","dueInDays":3})") << u"Create task in 3 days"_s;
        // Without dueInDays the time part is left out, not shown as 0 days.
        QTest::newRow("meeting") << QByteArray(R"({"type":"create_activity","activityType":"meeting"})")
                                 << u"Create meeting"_s;
        QTest::newRow("bare create") << QByteArray(R"({"type":"create_activity"})") << u"Create task"_s;
        QTest::newRow("note") << QByteArray(R"({"type":"log_note"})") << u"Log a note"_s;
        QTest::newRow("flag") << QByteArray(R"({"type":"flag"})") << u"Flag the deal"_s;
        QTest::newRow("move") << QByteArray(R"({"type":"move_stage"})") << u"Move to a stage"_s;
        QTest::newRow("email") << QByteArray(R"({"type":"send_email"})") << u"Send email (coming soon)"_s;
        // An unknown action type is shown as it was sent.
        QTest::newRow("unknown") << QByteArray(R"({"type":"webhook"})") << u"webhook"_s;
    }
    void actionSummaries() {
        QFETCH(QByteArray, action);
        QFETCH(QString, summary);
        QCOMPARE(WorkflowAction::fromJson(jsonObject(action)).summary(), summary);
    }

    // What the editor sends back keeps the shape and types it was read with.
    void workflowWriteBack() {
        // Keys that were not in the reply are not written back, neither as null nor as empty text.
        QCOMPARE(WorkflowAction::fromJson(jsonObject(R"({"type":"flag"})")).toJson(),
                 jsonObject(R"({"type":"flag"})"));
        const QJsonObject full =
            jsonObject(R"({"type":"create_activity","activityType":"call","subject":"{deal}",
            "dueInDays":2,"assignTo":"owner","text":"t","reason":"r","toStageId":5})");
        QCOMPARE(WorkflowAction::fromJson(full).toJson(), full);

        // Three rules: a complete one with a numeric value, one with just a field, and one whose
        // value is null.
        const WorkflowConditions c = WorkflowConditions::fromJson(jsonObject(
            R"({"rules":[{"field":"value","op":"gt","value":5000},{"field":"orgType"},{"value":null}],
                       "match":"any"})"));
        const QJsonObject back = c.toJson();
        QCOMPARE(back.value(u"match"_s).toString(), u"any"_s);
        const QJsonArray rules = back.value(u"rules"_s).toArray();
        QCOMPARE(rules.size(), 3);
        // The type is checked before the amount because 5000 must go back as a number and not as
        // the text "5000".
        QVERIFY(rules[0].toObject().value(u"value"_s).isDouble());
        QCOMPARE(rules[0].toObject().value(u"value"_s).toDouble(), 5000.0);
        // A rule with gaps is the exception to writing back what was read: op becomes "is" and
        // value an empty text. The null in the third rule is replaced the same way.
        QCOMPARE(rules[1].toObject(), jsonObject(R"({"field":"orgType","op":"is","value":""})"));
        QCOMPARE(rules[2].toObject(), jsonObject(R"({"field":"","op":"is","value":""})"));
        // Both keys are written even when there are no conditions, with all as the default match.
        QCOMPARE(WorkflowConditions::fromJson({}).toJson(), jsonObject(R"({"match":"all","rules":[]})"));
    }
};

// No display is needed here either, since nothing beyond JSON and plain values is used.
QTEST_GUILESS_MAIN(TstPipelineReaders)
#include "tst_pipeline_readers.moc"
