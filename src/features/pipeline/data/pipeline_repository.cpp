/*
 * Turns pipeline operations into backend requests: each method builds a path, an optional query
 * and a JSON body, hands them over with the client pointer, and returns a task that yields the
 * parsed reply. Reads go out with a strict::Read kind and no ticket, while everything that changes
 * data takes a WriteTicket and uses fetchAndRead when the reply carries a result, or sendOnly when
 * it does not. The two imports take their own route: their body is written as text on a worker
 * thread and sent by postImport with a longer time-out. The client pointer is the only member the
 * methods use, and results are not cached, so a write leaves values read earlier as they were.
 */
#include "features/pipeline/data/pipeline_repository.h"

#include "core/api/api_path.h"
#include "core/api/strict_requests.h"
#include "core/util/strict_json.h"
#include "core/util/worker_thread.h"

#include <QJsonDocument>

#include <chrono>
#include <type_traits>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using strict::NonList;

using strict::fetchAndRead;
using strict::putIf;
using strict::sendOnly;

// Decimal digits, with a minus sign for a negative number, so the result can be joined into a path
// without encoding. Text ids have no such guarantee and go through apiPath instead.
QString id(qint64 n) {
    return QString::number(n);
}

// Keeps the caller's order and any duplicates, because the position in the array is the
// information the reorder requests carry. An empty list gives an empty array, not a missing
// member.
QJsonArray idList(const QList<qint64>& ids) {
    QJsonArray out;
    for (qint64 n : ids) out.append(QJsonValue(n));
    return out;
}

// Outcome lists are strict: absent or null is empty, any other non-list fails.
auto outcomesOf() {
    // Shared by the outcome query and by both outcome writes, whose replies are all read as a list
    // under the same key. The other lists in this repository use NonList::empty, so swapping the
    // two modes changes which replies are rejected.
    return strict::listAt(u"outcomes"_s, NonList::emptyIfAbsent, &ActivityOutcome::fromJson);
}

// An import sends every row of a file in one request and the backend answers only once all are
// in: a large file takes minutes, far past the client's usual receive time-out, and a reply cut
// off early reads as a failure the user repeats while the first import is still running.
constexpr std::chrono::seconds kImportReceiveTimeout{300};

// Everything is taken by value because the parameters must live in the coroutine frame:
// importDeals and importLeads return the task at once, and their local writer is gone by the time
// the worker or the network finishes. The result type follows from the reader, so passing
// &DealImportResult::fromJson makes this a task of DealImportResult. Exceptions thrown here reach
// whoever awaits the task, not the code that merely calls the method.
template <typename F>
auto postImport(WriteTicket ticket, QPointer<ApiClient> api, QString path, std::function<QByteArray()> write,
                F read) -> QCoro::Task<std::invoke_result_t<F, const QJsonObject&>> {
    if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
    // Tens of thousands of rows take a while to write out as JSON: not on the UI thread.
    const QByteArray text = co_await runOnWorkerThread(std::move(write));
    // Checked a second time because the client can be destroyed while the worker writes the text.
    // QPointer turns null when that happens, and the call below would then go through a null
    // pointer.
    if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
    // The conversion from seconds to milliseconds is exact: 300 s becomes 300,000 ms.
    const std::chrono::milliseconds timeout = kImportReceiveTimeout;
    // The text goes out as already written bytes, so the rows are never built up as one large
    // QJsonObject here. The client pointer is not used again after this suspension.
    const QJsonValue reply = co_await api->sendJsonText(ticket, "POST", path, text, timeout);
    co_return strict::readReply(u"POST"_s, path, reply, read);
}

// Keeps the order of the actions. No actions gives an empty array, which both workflow writes
// still send.
QJsonArray actionsJson(const QList<WorkflowAction>& actions) {
    QJsonArray out;
    for (const WorkflowAction& a : actions) out.append(a.toJson());
    return out;
}

// The part of the body that creating and updating a rule have in common; each caller then adds its
// own conditions and actions. The two numbers are optional because they depend on the trigger: a
// rule with 14 stale days and no stage carries staleDays 14 and no triggerStageId. Nothing here
// checks that the numbers given fit the trigger.
QJsonObject workflowBody(const QString& name, WorkflowTrigger trigger, std::optional<qint64> triggerStageId,
                         std::optional<qint64> staleDays) {
    QJsonObject body{{u"name"_s, name}, {u"triggerType"_s, wireName(trigger)}};
    putIf(body, u"triggerStageId"_s, triggerStageId);
    putIf(body, u"staleDays"_s, staleDays);
    return body;
}

}  // namespace

// Each operation copies the client pointer and builds its path and body before its first
// suspension, and touches nothing of `this` after it.

// ---- Board and deals ----

QCoro::Task<BoardData> PipelineRepository::board() {
    // A "stages" or "deals" member that is not a list gives an empty part of the board, not an
    // error, so an empty board does not prove that the backend has no deals.
    return fetchAndRead(m_api, strict::Read::get, u"/deals/board"_s, {}, {}, &BoardData::fromJson);
}

QCoro::Task<QList<PipelineStage>> PipelineRepository::stages(bool includeInactive) {
    ApiQuery query;
    // The parameter is added only when wanted; there is no "false" form. The value is "true" here,
    // whereas activityOutcomes sends "1" under the same key, so the two queries are not
    // interchangeable.
    if (includeInactive) query.append({u"includeInactive"_s, u"true"_s});
    return fetchAndRead(m_api, strict::Read::get, u"/deals/stages"_s, query, {},
                        strict::listAt(u"stages"_s, NonList::empty, &PipelineStage::fromJson));
}

// Moves a single deal and sends only that deal's own place. The sortOrder is expected on the
// board's scale, position × 10 + 10: for the order 7, 3, 9, deal 3 is at position 1 and takes 20.
// The deal id goes in the path and the stage id in the body; both are qint64, so the compiler does
// not notice swapped arguments.
QCoro::Task<void> PipelineRepository::moveDeal(WriteTicket ticket, qint64 dealId, qint64 stageId,
                                               std::optional<qint64> sortOrder,
                                               std::optional<QString> closeReason) {
    QJsonObject body{{u"stageId"_s, QJsonValue(stageId)}};
    putIf(body, u"sortOrder"_s, sortOrder);
    putIf(body, u"closeReason"_s, closeReason);
    return sendOnly(ticket, m_api, "POST", u"/deals/"_s + id(dealId) + u"/move"_s, body);
}

// Sends the ids of a stage in their new order and no sortOrder numbers. BoardData::withStageOrder
// applies the same kind of list to the client's copy of the board.
QCoro::Task<void> PipelineRepository::reorderDeals(WriteTicket ticket, qint64 stageId, QList<qint64> order) {
    const QJsonObject body{{u"stageId"_s, QJsonValue(stageId)}, {u"order"_s, idList(order)}};
    return sendOnly(ticket, m_api, "POST", u"/deals/reorder"_s, body);
}

QCoro::Task<qint64> PipelineRepository::createDeal(WriteTicket ticket, QString companyNumber, QString title,
                                                   NewDealOptions options) {
    QJsonObject body{{u"companyNumber"_s, companyNumber}, {u"title"_s, title}};
    // Optional members are put in one by one, so a deal without a value is sent without the member
    // and not with a value of 0.
    putIf(body, u"stageId"_s, options.stageId);
    putIf(body, u"value"_s, options.value);
    putIf(body, u"primaryEmail"_s, options.primaryEmail);
    return fetchAndRead(ticket, m_api, "POST", u"/deals"_s, {}, body, strict::idAt(u"dealId"_s));
}

QCoro::Task<DealDetail> PipelineRepository::dealDetail(qint64 dealId) {
    return fetchAndRead(m_api, strict::Read::get, u"/deals/"_s + id(dealId) + u"/detail"_s, {}, {},
                        &DealDetail::fromJson);
}

// Written as a coroutine, unlike most methods here: the path, query, body and reader are locals of
// its frame and so stay alive until the awaited request has finished. The client pointer is copied
// first because `this` may be gone by then.
QCoro::Task<QList<Deal>> PipelineRepository::dealsForCompany(QString companyNumber) {
    const QPointer<ApiClient> api = m_api;
    // Company numbers come from imports and shared data: one encoded segment, never a raw path.
    const QString path = apiPath({u"deals"_s, u"company"_s, companyNumber});
    const ApiQuery noQuery;
    const QJsonValue noBody;
    const auto read = strict::listAt(u"deals"_s, NonList::empty, &Deal::fromJson);
    co_return co_await fetchAndRead(api, strict::Read::get, path, noQuery, noBody, read);
}

// The address lies under /leads and the id returned is the new lead's, not the deal's. Without a
// reason the body is still sent, as an empty object.
QCoro::Task<qint64> PipelineRepository::demoteDeal(WriteTicket ticket, qint64 dealId,
                                                   std::optional<QString> reason) {
    QJsonObject body;
    putIf(body, u"reason"_s, reason);
    return fetchAndRead(ticket, m_api, "POST", u"/leads/demote/"_s + id(dealId), {}, body,
                        strict::idAt(u"leadId"_s));
}

// The fields follow different rules. The title and primaryEmail are in every request, so a caller
// that changes only the title must pass the current address as well, or null is sent for it. The
// value and expectedClose are tri-state: a given value is sent, none with the clear flag sends an
// explicit null, and none without the flag leaves the member out.
QCoro::Task<void> PipelineRepository::updateDeal(WriteTicket ticket, qint64 dealId, QString title,
                                                 DealEdit edit) {
    QJsonObject body{{u"title"_s, title}};
    putIf(body, u"value"_s, edit.value);
    // A given value wins over the clear flag: value 500 with clearValue set sends 500. The test
    // has to be on the optional and not on the number, since 0 is a value of its own.
    if (!edit.value && edit.clearValue) body.insert(u"value"_s, QJsonValue());
    body.insert(u"primaryEmail"_s, edit.primaryEmail ? QJsonValue(*edit.primaryEmail) : QJsonValue());
    putIf(body, u"expectedClose"_s, edit.expectedClose);
    if (!edit.expectedClose && edit.clearExpectedClose) body.insert(u"expectedClose"_s, QJsonValue());
    return sendOnly(ticket, m_api, "PUT", u"/deals/"_s + id(dealId), body);
}

QCoro::Task<void> PipelineRepository::deleteDeal(WriteTicket ticket, qint64 dealId) {
    return sendOnly(ticket, m_api, "DELETE", u"/deals/"_s + id(dealId));
}

QCoro::Task<void> PipelineRepository::clearAttention(WriteTicket ticket, qint64 dealId) {
    return sendOnly(ticket, m_api, "POST", u"/deals/"_s + id(dealId) + u"/clear-attention"_s);
}

QCoro::Task<DealMergePreview> PipelineRepository::previewMergeDeal(qint64 dealId, qint64 targetId) {
    // The dry run changes nothing: a read.
    const QJsonObject body{{u"targetId"_s, QJsonValue(targetId)}, {u"dryRun"_s, true}};
    // A POST that goes out as a read, which is why this method needs no ticket. The dryRun member
    // is fixed to true here and must stay so, because the same address performs the real merge.
    return fetchAndRead(m_api, strict::Read::postToRead, u"/deals/"_s + id(dealId) + u"/merge"_s, {}, body,
                        &DealMergePreview::fromJson);
}

// The same request as previewMergeDeal but with the caller's dryRun and a ticket. The deal id is
// in the path and the target in the body: deal 5 with target 9 posts targetId 9 to /deals/5/merge.
// Swapped arguments would compile and merge the wrong way round.
QCoro::Task<DealMergePreview> PipelineRepository::mergeDeal(WriteTicket ticket, qint64 dealId,
                                                            qint64 targetId, bool dryRun) {
    const QJsonObject body{{u"targetId"_s, QJsonValue(targetId)}, {u"dryRun"_s, dryRun}};
    return fetchAndRead(ticket, m_api, "POST", u"/deals/"_s + id(dealId) + u"/merge"_s, {}, body,
                        &DealMergePreview::fromJson);
}

// ---- Activities and outcomes ----

QCoro::Task<QList<DealActivity>> PipelineRepository::activities(qint64 dealId) {
    return fetchAndRead(m_api, strict::Read::get, u"/deals/"_s + id(dealId) + u"/activities"_s, {}, {},
                        strict::listAt(u"activities"_s, NonList::empty, &DealActivity::fromJson));
}

QCoro::Task<QList<AgendaActivity>> PipelineRepository::agenda(bool wholeTeam) {
    ApiQuery query;
    // Without wholeTeam the query stays empty; the parameter is left out, not sent as "0".
    if (wholeTeam) query.append({u"all"_s, u"1"_s});
    return fetchAndRead(m_api, strict::Read::get, u"/deals/activities/agenda"_s, query, {},
                        strict::listAt(u"activities"_s, NonList::empty, &AgendaActivity::fromJson));
}

QCoro::Task<qint64> PipelineRepository::overdueCount() {
    return fetchAndRead(m_api, strict::Read::get, u"/deals/activities/overdue-count"_s, {}, {},
                        strict::countAt(u"count"_s));
}

// Creates an activity that names no deal: the path has no deal id, and the contact address is sent
// in every request. The due date is required here, while addActivity leaves it optional. The id
// returned is the activity's.
QCoro::Task<qint64> PipelineRepository::addLooseActivity(WriteTicket ticket, ActivityType type,
                                                         std::optional<QString> subject, QString dueAt,
                                                         std::optional<QString> companyNumber,
                                                         QString contactEmail) {
    QJsonObject body{{u"type"_s, wireName(type)}};
    putIf(body, u"subject"_s, subject);
    body.insert(u"dueAt"_s, dueAt);
    putIf(body, u"companyNumber"_s, companyNumber);
    body.insert(u"contactEmail"_s, contactEmail);
    return fetchAndRead(ticket, m_api, "POST", u"/deals/activities"_s, {}, body,
                        strict::idAt(u"activityId"_s));
}

// The deal is named only in the path, so the activity's own fields carry no deal id. Of these
// fields only the type is sent unconditionally.
QCoro::Task<qint64> PipelineRepository::addActivity(WriteTicket ticket, qint64 dealId,
                                                    NewDealActivity activity) {
    QJsonObject body{{u"type"_s, wireName(activity.type)}};
    putIf(body, u"subject"_s, activity.subject);
    putIf(body, u"body"_s, activity.body);
    putIf(body, u"link"_s, activity.link);
    putIf(body, u"dueAt"_s, activity.dueAt);
    putIf(body, u"assignedTo"_s, activity.assignedTo);
    return fetchAndRead(ticket, m_api, "POST", u"/deals/"_s + id(dealId) + u"/activities"_s, {}, body,
                        strict::idAt(u"activityId"_s));
}

// Completes an activity together with its optional outcome. The done flag is fixed to true, so
// this cannot reopen one; updateActivity does that with the same address and method.
QCoro::Task<void> PipelineRepository::setActivityDone(WriteTicket ticket, qint64 activityId,
                                                      std::optional<qint64> outcomeId,
                                                      std::optional<QString> outcomeNote) {
    QJsonObject body{{u"done"_s, true}};
    putIf(body, u"outcomeId"_s, outcomeId);
    putIf(body, u"outcomeNote"_s, outcomeNote);
    return sendOnly(ticket, m_api, "PUT", u"/deals/activities/"_s + id(activityId), body);
}

// Sends the done flag alone, either way round. An outcome cannot be given here, and none is
// cleared explicitly when the activity is reopened.
QCoro::Task<void> PipelineRepository::updateActivity(WriteTicket ticket, qint64 activityId, bool done) {
    const QJsonObject body{{u"done"_s, done}};
    return sendOnly(ticket, m_api, "PUT", u"/deals/activities/"_s + id(activityId), body);
}

QCoro::Task<void> PipelineRepository::deleteActivity(WriteTicket ticket, qint64 activityId) {
    return sendOnly(ticket, m_api, "DELETE", u"/deals/activities/"_s + id(activityId));
}

QCoro::Task<QList<ActivityOutcome>> PipelineRepository::activityOutcomes(bool includeInactive,
                                                                         std::optional<ActivityType> type) {
    ApiQuery query;
    // The type is sent by its wire name, the text that activityTypeFromWire matches exactly.
    // Without a type no filter is sent.
    if (type) query.append({u"type"_s, wireName(*type)});
    if (includeInactive) query.append({u"includeInactive"_s, u"1"_s});
    return fetchAndRead(m_api, strict::Read::get, u"/deals/activity-outcomes"_s, query, {}, outcomesOf());
}

QCoro::Task<QList<ActivityOutcome>> PipelineRepository::addOutcome(WriteTicket ticket, QString name,
                                                                   std::optional<ActivityType> activityType) {
    QJsonObject body{{u"name"_s, name}};
    // Without a type the member is left out, so the outcome is sent as belonging to no particular
    // type.
    if (activityType) body.insert(u"activityType"_s, wireName(*activityType));
    body.insert(u"sortOrder"_s, 100);  // new outcomes go last; their order is not editable here
    return fetchAndRead(ticket, m_api, "POST", u"/deals/activity-outcomes"_s, {}, body, outcomesOf());
}

// Returns the outcome list from the reply, not just the changed outcome, so the caller can replace
// its list without a second request. A missing list reads as empty here too, so an empty result
// does not by itself mean that no outcomes are left.
QCoro::Task<QList<ActivityOutcome>> PipelineRepository::updateOutcome(WriteTicket ticket, qint64 outcomeId,
                                                                      std::optional<QString> name,
                                                                      std::optional<bool> active) {
    QJsonObject body;
    putIf(body, u"name"_s, name);
    putIf(body, u"active"_s, active);
    return fetchAndRead(ticket, m_api, "PUT", u"/deals/activity-outcomes/"_s + id(outcomeId), {}, body,
                        outcomesOf());
}

// ---- Stages ----

QCoro::Task<qint64> PipelineRepository::createStage(WriteTicket ticket, QString name) {
    // A new stage starts as neither won nor lost; updateStage sets those flags afterwards.
    const QJsonObject body{{u"name"_s, name}, {u"isWon"_s, false}, {u"isLost"_s, false}};
    return fetchAndRead(ticket, m_api, "POST", u"/deals/stages"_s, {}, body, strict::idAt(u"stageId"_s));
}

// The optional flags keep "not mentioned" apart from false: isWon holding false is a request to
// clear the flag, while none says nothing about it. The method does not stop a caller from setting
// isWon and isLost together.
QCoro::Task<void> PipelineRepository::updateStage(WriteTicket ticket, qint64 stageId,
                                                  std::optional<QString> name, std::optional<bool> active,
                                                  std::optional<bool> isWon, std::optional<bool> isLost) {
    QJsonObject body;
    putIf(body, u"name"_s, name);
    putIf(body, u"active"_s, active);
    putIf(body, u"isWon"_s, isWon);
    putIf(body, u"isLost"_s, isLost);
    return sendOnly(ticket, m_api, "PUT", u"/deals/stages/"_s + id(stageId), body);
}

QCoro::Task<void> PipelineRepository::deleteStage(WriteTicket ticket, qint64 stageId) {
    return sendOnly(ticket, m_api, "DELETE", u"/deals/stages/"_s + id(stageId));
}

// Shares the PUT method and the /deals/stages/ prefix with updateStage. The addresses cannot
// collide, because id() yields only a number and never the word "reorder".
QCoro::Task<void> PipelineRepository::reorderStages(WriteTicket ticket, QList<qint64> order) {
    const QJsonObject body{{u"order"_s, idList(order)}};
    return sendOnly(ticket, m_api, "PUT", u"/deals/stages/reorder"_s, body);
}

// ---- Sharing ----

QCoro::Task<QList<TeamMember>> PipelineRepository::teamMembers() {
    return fetchAndRead(m_api, strict::Read::get, u"/deals/users"_s, {}, {},
                        strict::listAt(u"users"_s, NonList::empty, &TeamMember::fromJson));
}

QCoro::Task<DealAccess> PipelineRepository::dealAccess(qint64 dealId) {
    return fetchAndRead(m_api, strict::Read::get, u"/deals/"_s + id(dealId) + u"/access"_s, {}, {},
                        &DealAccess::fromJson);
}

// The uid travels in the body here, so it needs no path encoding, unlike in revokeAccess. The
// permission is passed on as given, without a check against the known names.
QCoro::Task<void> PipelineRepository::grantAccess(WriteTicket ticket, qint64 dealId, QString uid,
                                                  QString permission) {
    const QJsonObject body{{u"uid"_s, uid}, {u"permission"_s, permission}};
    return sendOnly(ticket, m_api, "POST", u"/deals/"_s + id(dealId) + u"/access"_s, body);
}

QCoro::Task<void> PipelineRepository::revokeAccess(WriteTicket ticket, qint64 dealId, QString uid) {
    const QPointer<ApiClient> api = m_api;
    // The uid is free text and becomes a path segment, so it goes through apiPath and is not
    // joined on with +. A slash inside it would otherwise split the segment and address something
    // else.
    const QString path = apiPath({u"deals"_s, id(dealId), u"access"_s, uid});
    co_await sendOnly(ticket, api, "DELETE", path);
}

// ---- Imports and review queues ----

QByteArray PipelineRepository::importBody(bool deals, const QJsonObject& mapping,
                                          const ImportRowsWriter& rows) {
    // The members in QJsonDocument's order (sorted), so the text is what it would write.
    QByteArray out;
    // Only a deal import carries the "defaults" member. With an empty mapping and no writer the
    // finished text is {"defaults":{},"mapping":{},"rows":[]} for deals and
    // {"mapping":{},"rows":[]} for leads.
    if (deals)
        out.append("{\"defaults\":{},\"mapping\":");
    else
        out.append("{\"mapping\":");
    out.append(QJsonDocument(mapping).toJson(QJsonDocument::Compact));
    out.append(",\"rows\":");
    // The writer must append exactly one complete JSON array, brackets included, and leave the
    // text before it alone. Its output is not parsed or checked here, so a missing bracket would
    // spoil the whole request.
    if (rows)
        rows(out);
    else
        out.append("[]");  // no writer: no rows
    out.append('}');
    return out;
}

QCoro::Task<DealImportResult> PipelineRepository::importDeals(WriteTicket ticket, QJsonObject mapping,
                                                              ImportRowsWriter rows) {
    // The lambda captures copies and not `this`, because it runs on a worker thread after this
    // method has returned. For the same reason the rows writer must not touch anything that
    // belongs to the UI thread.
    auto write = [mapping, rows] { return importBody(true, mapping, rows); };
    return postImport(ticket, m_api, u"/deals/import"_s, write, &DealImportResult::fromJson);
}

QCoro::Task<LeadImportResult> PipelineRepository::importLeads(WriteTicket ticket, QJsonObject mapping,
                                                              ImportRowsWriter rows) {
    // The false flag leaves out the "defaults" member; otherwise this takes the same path as
    // importDeals, with the same demands on the rows writer.
    auto write = [mapping, rows] { return importBody(false, mapping, rows); };
    return postImport(ticket, m_api, u"/leads/import"_s, write, &LeadImportResult::fromJson);
}

QCoro::Task<QList<ImportMapping>> PipelineRepository::mappings(QString kind) {
    const ApiQuery query{{u"kind"_s, kind}};
    return fetchAndRead(m_api, strict::Read::get, u"/deals/mappings"_s, query, {},
                        strict::listAt(u"mappings"_s, NonList::empty, &ImportMapping::fromJson));
}

// The mapping is nested as a JSON object, not as text. To find it again, mappings() has to be
// asked for the same kind.
QCoro::Task<qint64> PipelineRepository::saveMapping(WriteTicket ticket, QString kind, QString name,
                                                    QJsonObject mapping) {
    const QJsonObject body{{u"kind"_s, kind}, {u"name"_s, name}, {u"mapping"_s, mapping}};
    return fetchAndRead(ticket, m_api, "POST", u"/deals/mappings"_s, {}, body, strict::idAt(u"mappingId"_s));
}

QCoro::Task<QList<DealImportStagingRow>> PipelineRepository::importStaging() {
    // The status is fixed, so this asks only for the rows still waiting for a company;
    // matchImportStaging and discardImportStaging each act on one of them by its id.
    const ApiQuery query{{u"status"_s, u"unmatched"_s}};
    return fetchAndRead(m_api, strict::Read::get, u"/deals/import-staging"_s, query, {},
                        strict::listAt(u"rows"_s, NonList::empty, &DealImportStagingRow::fromJson));
}

// Returns a deal id, not the staging row's: the reply to a match names the deal. The company
// number goes in the body and so needs no path encoding.
QCoro::Task<qint64> PipelineRepository::matchImportStaging(WriteTicket ticket, qint64 stgId,
                                                           QString companyNumber) {
    const QJsonObject body{{u"companyNumber"_s, companyNumber}};
    return fetchAndRead(ticket, m_api, "POST", u"/deals/import-staging/"_s + id(stgId) + u"/match"_s, {},
                        body, strict::idAt(u"dealId"_s));
}

QCoro::Task<void> PipelineRepository::discardImportStaging(WriteTicket ticket, qint64 stgId) {
    return sendOnly(ticket, m_api, "POST", u"/deals/import-staging/"_s + id(stgId) + u"/discard"_s);
}

QCoro::Task<QList<LeadContact>> PipelineRepository::leadContacts() {
    return fetchAndRead(m_api, strict::Read::get, u"/deals/lead-contacts"_s, {}, {},
                        strict::listAt(u"leadContacts"_s, NonList::empty, &LeadContact::fromJson));
}

QCoro::Task<void> PipelineRepository::setLeadContactEmail(WriteTicket ticket, qint64 leadContactId,
                                                          std::optional<QString> email) {
    // The member is always present, and none becomes an explicit null. Leaving it out, as putIf
    // does for the optional fields elsewhere, would not tell the backend that the address is to be
    // removed.
    const QJsonObject body{{u"email"_s, email ? QJsonValue(*email) : QJsonValue()}};
    return sendOnly(ticket, m_api, "PUT", u"/deals/lead-contacts/"_s + id(leadContactId) + u"/email"_s, body);
}

// Takes a ticket although it looks like a query, since it goes out as a write. An empty object is
// sent as the body.
QCoro::Task<LeadEmailLookupResult> PipelineRepository::findLeadContactEmail(WriteTicket ticket,
                                                                            qint64 leadContactId) {
    return fetchAndRead(ticket, m_api, "POST",
                        u"/deals/lead-contacts/"_s + id(leadContactId) + u"/find-email"_s, {}, QJsonObject(),
                        &LeadEmailLookupResult::fromJson);
}

QCoro::Task<void> PipelineRepository::promoteLeadContact(WriteTicket ticket, qint64 leadContactId) {
    return sendOnly(ticket, m_api, "POST", u"/deals/lead-contacts/"_s + id(leadContactId) + u"/promote"_s);
}

QCoro::Task<void> PipelineRepository::deleteLeadContact(WriteTicket ticket, qint64 leadContactId) {
    return sendOnly(ticket, m_api, "DELETE", u"/deals/lead-contacts/"_s + id(leadContactId));
}

// ---- Report ----

QCoro::Task<PipelineReport> PipelineRepository::reportSummary(std::optional<QString> ownerUid) {
    ApiQuery query;
    // Tests whether an owner was given, not whether the text is empty: an empty uid would still be
    // sent. None asks for the report without an owner filter.
    if (ownerUid) query.append({u"ownerUid"_s, *ownerUid});
    return fetchAndRead(m_api, strict::Read::get, u"/deals/reports/summary"_s, query, {},
                        &PipelineReport::fromJson);
}

// ---- Workflow rules ----

QCoro::Task<QList<WorkflowRule>> PipelineRepository::workflows() {
    return fetchAndRead(m_api, strict::Read::get, u"/deals/workflows"_s, {}, {},
                        strict::listAt(u"rules"_s, NonList::empty, &WorkflowRule::fromJson));
}

QCoro::Task<qint64> PipelineRepository::createWorkflow(WriteTicket ticket, QString name,
                                                       WorkflowTrigger trigger,
                                                       std::optional<qint64> triggerStageId,
                                                       std::optional<qint64> staleDays,
                                                       std::optional<WorkflowConditions> conditions,
                                                       QList<WorkflowAction> actions) {
    QJsonObject body = workflowBody(name, trigger, triggerStageId, staleDays);
    // Unlike the optional trigger numbers, missing conditions are sent as an explicit null, so the
    // member is in every request.
    body.insert(u"conditions"_s, conditions ? QJsonValue(conditions->toJson()) : QJsonValue());
    body.insert(u"actions"_s, actionsJson(actions));
    // A new rule is switched on from the start.
    body.insert(u"active"_s, true);
    return fetchAndRead(ticket, m_api, "POST", u"/deals/workflows"_s, {}, body, strict::idAt(u"ruleId"_s));
}

// Replaces the name, trigger, conditions and actions together, so the caller must pass the full
// set and not only what changed; an empty action list is sent as such. The active flag is not part
// of this body and is changed through toggleWorkflow.
QCoro::Task<void> PipelineRepository::updateWorkflow(WriteTicket ticket, qint64 ruleId, QString name,
                                                     WorkflowTrigger trigger,
                                                     std::optional<qint64> triggerStageId,
                                                     std::optional<qint64> staleDays,
                                                     WorkflowConditions conditions,
                                                     QList<WorkflowAction> actions) {
    QJsonObject body = workflowBody(name, trigger, triggerStageId, staleDays);
    body.insert(u"conditions"_s, conditions.toJson());
    body.insert(u"actions"_s, actionsJson(actions));
    return sendOnly(ticket, m_api, "PUT", u"/deals/workflows/"_s + id(ruleId), body);
}

// Sends the wanted state and does not ask for a flip, so repeating the call with the same flag
// asks for the same result.
QCoro::Task<void> PipelineRepository::toggleWorkflow(WriteTicket ticket, qint64 ruleId, bool active) {
    const QJsonObject body{{u"active"_s, active}};
    return sendOnly(ticket, m_api, "POST", u"/deals/workflows/"_s + id(ruleId) + u"/toggle"_s, body);
}

QCoro::Task<void> PipelineRepository::deleteWorkflow(WriteTicket ticket, qint64 ruleId) {
    return sendOnly(ticket, m_api, "DELETE", u"/deals/workflows/"_s + id(ruleId));
}

}  // namespace kelvanto
