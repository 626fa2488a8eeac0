#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/pipeline/data/pipeline_models.h"
#include "features/pipeline/data/pipeline_results.h"
#include "features/pipeline/data/workflow_models.h"

#include <QCoro/QCoroTask>
#include <QJsonArray>
#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace kelvanto {

// The optional fields of a new deal; each is sent only when it has a value.
struct NewDealOptions {
    std::optional<qint64> stageId;
    std::optional<double> value;
    std::optional<QString> primaryEmail;
};

// An edit of a deal besides its title. The address is always sent (null clears it); the value
// and the expected close only when given, or as null when asked to clear them.
struct DealEdit {
    std::optional<double> value;
    std::optional<QString> primaryEmail;
    std::optional<QString> expectedClose;  // ISO-8601
    bool clearValue = false;               // sends "value": null (when no value is given)
    bool clearExpectedClose = false;       // sends "expectedClose": null (when none is given)
};

// A timeline entry to add to a deal; the optional fields are sent only when given.
struct NewDealActivity {
    ActivityType type = ActivityType::note;
    std::optional<QString> subject;
    std::optional<QString> body;
    std::optional<QString> link;
    std::optional<QString> dueAt;  // ISO-8601
    std::optional<QString> assignedTo;
};

// The client of the backend's deal endpoints. It holds the ApiClient and nothing else, so screens
// make one for each use. Every operation may be awaited after this object has gone: the client is
// taken before the first suspension. Failures: the ApiClient's ApiException for a failed request,
// strict::ReplyFormatError (logged once with the method and path) for a reply of the wrong shape.
class PipelineRepository {
public:
    explicit PipelineRepository(ApiClient& api) : m_api(&api) {}

    // ---- Board and deals ----
    QCoro::Task<BoardData> board();
    QCoro::Task<QList<PipelineStage>> stages(bool includeInactive = false);
    QCoro::Task<void> moveDeal(WriteTicket ticket, qint64 dealId, qint64 stageId,
                               std::optional<qint64> sortOrder = std::nullopt,
                               std::optional<QString> closeReason = std::nullopt);
    QCoro::Task<void> reorderDeals(WriteTicket ticket, qint64 stageId, QList<qint64> order);
    // The new deal's id.
    QCoro::Task<qint64> createDeal(WriteTicket ticket, QString companyNumber, QString title,
                                   NewDealOptions options = {});
    QCoro::Task<DealDetail> dealDetail(qint64 dealId);
    QCoro::Task<QList<Deal>> dealsForCompany(QString companyNumber);
    // Sends the deal back to the leads board; the id of the lead that takes its place.
    QCoro::Task<qint64> demoteDeal(WriteTicket ticket, qint64 dealId,
                                   std::optional<QString> reason = std::nullopt);
    QCoro::Task<void> updateDeal(WriteTicket ticket, qint64 dealId, QString title, DealEdit edit = {});
    QCoro::Task<void> deleteDeal(WriteTicket ticket, qint64 dealId);
    QCoro::Task<void> clearAttention(WriteTicket ticket, qint64 dealId);
    // Merges deal `dealId` away into `targetId`; a dry run only counts what would move.
    QCoro::Task<DealMergePreview> mergeDeal(WriteTicket ticket, qint64 dealId, qint64 targetId, bool dryRun);
    // The merge's dry run: what it would do, changing nothing.
    QCoro::Task<DealMergePreview> previewMergeDeal(qint64 dealId, qint64 targetId);

    // ---- Activities and outcomes ----
    QCoro::Task<QList<DealActivity>> activities(qint64 dealId);
    // The caller's agenda, or the whole team's.
    QCoro::Task<QList<AgendaActivity>> agenda(bool wholeTeam = false);
    QCoro::Task<qint64> overdueCount();
    // An activity that belongs to no deal; `dueAt` is ISO-8601 UTC. The new activity's id.
    QCoro::Task<qint64> addLooseActivity(WriteTicket ticket, ActivityType type,
                                         std::optional<QString> subject, QString dueAt,
                                         std::optional<QString> companyNumber, QString contactEmail);
    QCoro::Task<qint64> addActivity(WriteTicket ticket, qint64 dealId, NewDealActivity activity);
    // Always marks done, with the outcome when one is given.
    QCoro::Task<void> setActivityDone(WriteTicket ticket, qint64 activityId,
                                      std::optional<qint64> outcomeId = std::nullopt,
                                      std::optional<QString> outcomeNote = std::nullopt);
    QCoro::Task<void> updateActivity(WriteTicket ticket, qint64 activityId, bool done);
    QCoro::Task<void> deleteActivity(WriteTicket ticket, qint64 activityId);
    QCoro::Task<QList<ActivityOutcome>> activityOutcomes(bool includeInactive = false,
                                                         std::optional<ActivityType> type = std::nullopt);
    // Both answer every outcome after the change.
    QCoro::Task<QList<ActivityOutcome>> addOutcome(WriteTicket ticket, QString name,
                                                   std::optional<ActivityType> activityType = std::nullopt);
    QCoro::Task<QList<ActivityOutcome>> updateOutcome(WriteTicket ticket, qint64 outcomeId,
                                                      std::optional<QString> name = std::nullopt,
                                                      std::optional<bool> active = std::nullopt);

    // ---- Stages ----
    QCoro::Task<qint64> createStage(WriteTicket ticket, QString name);
    // Sends only the fields given.
    QCoro::Task<void> updateStage(WriteTicket ticket, qint64 stageId,
                                  std::optional<QString> name = std::nullopt,
                                  std::optional<bool> active = std::nullopt,
                                  std::optional<bool> isWon = std::nullopt,
                                  std::optional<bool> isLost = std::nullopt);
    QCoro::Task<void> deleteStage(WriteTicket ticket, qint64 stageId);
    QCoro::Task<void> reorderStages(WriteTicket ticket, QList<qint64> order);

    // ---- Sharing ----
    QCoro::Task<QList<TeamMember>> teamMembers();
    QCoro::Task<DealAccess> dealAccess(qint64 dealId);
    QCoro::Task<void> grantAccess(WriteTicket ticket, qint64 dealId, QString uid, QString permission);
    QCoro::Task<void> revokeAccess(WriteTicket ticket, qint64 dealId, QString uid);

    // ---- Imports and review queues ----
    // `mapping`: field key → column heading; `rows` appends the JSON text of the rows, an array
    // of one object per data row (heading → cell), to the body being written. It runs on a worker
    // thread: tens of thousands of rows are written straight into the body, never held as JSON
    // values.
    using ImportRowsWriter = std::function<void(QByteArray& out)>;
    QCoro::Task<DealImportResult> importDeals(WriteTicket ticket, QJsonObject mapping, ImportRowsWriter rows);
    QCoro::Task<LeadImportResult> importLeads(WriteTicket ticket, QJsonObject mapping, ImportRowsWriter rows);
    // The body of an import as sent: {"defaults":{},"mapping":…,"rows":…} for deals, without
    // "defaults" for leads.
    static QByteArray importBody(bool deals, const QJsonObject& mapping, const ImportRowsWriter& rows);
    // `kind`: "deals" or "leads".
    QCoro::Task<QList<ImportMapping>> mappings(QString kind);
    QCoro::Task<qint64> saveMapping(WriteTicket ticket, QString kind, QString name, QJsonObject mapping);
    QCoro::Task<QList<DealImportStagingRow>> importStaging();
    // The id of the deal made from the held row.
    QCoro::Task<qint64> matchImportStaging(WriteTicket ticket, qint64 stgId, QString companyNumber);
    QCoro::Task<void> discardImportStaging(WriteTicket ticket, qint64 stgId);
    QCoro::Task<QList<LeadContact>> leadContacts();
    // No address clears it.
    QCoro::Task<void> setLeadContactEmail(WriteTicket ticket, qint64 leadContactId,
                                          std::optional<QString> email);
    QCoro::Task<LeadEmailLookupResult> findLeadContactEmail(WriteTicket ticket, qint64 leadContactId);
    QCoro::Task<void> promoteLeadContact(WriteTicket ticket, qint64 leadContactId);
    QCoro::Task<void> deleteLeadContact(WriteTicket ticket, qint64 leadContactId);

    // ---- Report ----
    QCoro::Task<PipelineReport> reportSummary(std::optional<QString> ownerUid = std::nullopt);

    // ---- Workflow rules ----
    QCoro::Task<QList<WorkflowRule>> workflows();
    // Created switched on; no conditions are sent as null. The new rule's id.
    QCoro::Task<qint64> createWorkflow(WriteTicket ticket, QString name, WorkflowTrigger trigger,
                                       std::optional<qint64> triggerStageId, std::optional<qint64> staleDays,
                                       std::optional<WorkflowConditions> conditions,
                                       QList<WorkflowAction> actions);
    QCoro::Task<void> updateWorkflow(WriteTicket ticket, qint64 ruleId, QString name, WorkflowTrigger trigger,
                                     std::optional<qint64> triggerStageId, std::optional<qint64> staleDays,
                                     WorkflowConditions conditions, QList<WorkflowAction> actions);
    QCoro::Task<void> toggleWorkflow(WriteTicket ticket, qint64 ruleId, bool active);
    QCoro::Task<void> deleteWorkflow(WriteTicket ticket, qint64 ruleId);

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto
