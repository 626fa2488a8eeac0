#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/leads/data/lead_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto {

// What the mailshot tidy-up did, or with a dry run would do.
struct LeadTidyUpResult {
    qint64 created = 0;
    qint64 deleted = 0;
    bool dryRun = false;
    qint64 keptWorked = 0;  // archived rather than deleted because someone worked them
    QStringList samples;    // descriptions of some of the leads removed

    bool operator==(const LeadTidyUpResult&) const = default;
};

// The client of the backend's lead endpoints. It holds the ApiClient and nothing else, so screens
// make one for each use. Every operation may be awaited after this object has gone: the client is
// taken before the first suspension. Failures: the ApiClient's ApiException for a failed request,
// strict::ReplyFormatError (logged once with the method and path) for a reply of the wrong shape.
class LeadsRepository {
public:
    explicit LeadsRepository(ApiClient& api) : m_api(&api) {}

    // ---- Board and single leads ----
    QCoro::Task<LeadBoard> board();
    QCoro::Task<Lead> leadDetail(qint64 leadId);
    // The new lead's id. Optional values are sent only when given.
    QCoro::Task<qint64> createLead(WriteTicket ticket, QString title, QString source,
                                   std::optional<qint64> stageId = std::nullopt,
                                   std::optional<QString> contactName = std::nullopt,
                                   std::optional<QString> contactEmail = std::nullopt,
                                   std::optional<QString> organisation = std::nullopt);
    // Sets the matched company; both values are always sent.
    QCoro::Task<void> updateLead(WriteTicket ticket, qint64 leadId, QString companyNumber,
                                 QString companyName);
    QCoro::Task<void> deleteLead(WriteTicket ticket, qint64 leadId);

    // ---- Life cycle ----
    QCoro::Task<void> moveLead(WriteTicket ticket, qint64 leadId, qint64 stageId);
    QCoro::Task<void> clearLeadAttention(WriteTicket ticket, qint64 leadId);
    QCoro::Task<void> snoozeLead(WriteTicket ticket, qint64 leadId,
                                 std::optional<QString> reason = std::nullopt);
    QCoro::Task<void> unsnoozeLead(WriteTicket ticket, qint64 leadId);
    QCoro::Task<void> archiveLead(WriteTicket ticket, qint64 leadId,
                                  std::optional<QString> reason = std::nullopt);
    // The new deal's id.
    QCoro::Task<qint64> promoteLead(WriteTicket ticket, qint64 leadId);
    // `targetType` is "lead" or "deal"; a dry run changes nothing.
    QCoro::Task<MergePreview> mergeLead(WriteTicket ticket, qint64 leadId, QString targetType,
                                        qint64 targetId, bool dryRun);
    // The merge's dry run: what it would do, changing nothing.
    QCoro::Task<MergePreview> previewMergeLead(qint64 leadId, QString targetType, qint64 targetId);

    // ---- Timeline ----
    QCoro::Task<QList<LeadActivity>> activities(qint64 leadId);
    // The new activity's id.
    QCoro::Task<qint64> addActivity(WriteTicket ticket, qint64 leadId, QString type,
                                    std::optional<QString> subject = std::nullopt,
                                    std::optional<QString> body = std::nullopt);
    QCoro::Task<void> deleteActivity(WriteTicket ticket, qint64 activityId);

    // ---- Stages ----
    QCoro::Task<QList<LeadStage>> stages(bool includeInactive = false);
    // The new stage's id.
    QCoro::Task<qint64> createStage(WriteTicket ticket, QString name);
    QCoro::Task<void> updateStage(WriteTicket ticket, qint64 stageId,
                                  std::optional<QString> name = std::nullopt,
                                  std::optional<bool> active = std::nullopt);
    QCoro::Task<void> deleteStage(WriteTicket ticket, qint64 stageId);
    QCoro::Task<void> reorderStages(WriteTicket ticket, QList<qint64> order);

    // ---- League, parked leads, signals and the tidy-up ----
    QCoro::Task<QList<LeagueEntry>> league();
    QCoro::Task<QList<Lead>> parkedLeads();
    // Named so because "signals" is a Qt keyword macro.
    QCoro::Task<QList<LeadSignal>> leadSignals();
    QCoro::Task<qint64> signalCount();
    // `action` is "create" or "dismiss"; the created lead's id, none for a dismissal.
    QCoro::Task<std::optional<qint64>> processSignal(WriteTicket ticket, qint64 signalId, QString action,
                                                     std::optional<QString> companyNumber = std::nullopt);
    QCoro::Task<LeadTidyUpResult> reconcileMailshotLeads(WriteTicket ticket, bool dryRun = false);
    // The tidy-up's dry run: what it would do, changing nothing.
    QCoro::Task<LeadTidyUpResult> checkMailshotLeads();

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto
