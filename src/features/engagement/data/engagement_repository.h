#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/engagement/data/engagement_models.h"
#include "features/sendgrid/data/sendgrid_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace kelvanto {

// The client's whole access to the engagement store ("/engagement"). It holds the ApiClient and
// nothing else, so screens may make one for each use; every operation may still be awaited after
// the repository is gone. Failures: the ApiClient's ApiException for a failed request or a reply
// of the wrong top-level shape (status 0, logged); strict::ReplyFormatError, not logged, for a
// value of the wrong type further in.
class EngagementRepository : public QObject {
    Q_OBJECT
public:
    static constexpr int kBatchSize = 1000;
    // Recomputing every score and recording a batch both run long on the backend; a shorter wait
    // would report a failure while the backend carries on and finishes.
    static constexpr std::chrono::seconds kRecomputeTimeout{300};
    static constexpr std::chrono::seconds kBatchTimeout{120};

    using Progress = std::function<void(qint64 sent, qint64 total)>;

    explicit EngagementRepository(ApiClient& api, QObject* parent = nullptr);
    ApiClient& api() const { return *m_api; }

    // The ranking: by lead score, or within `campaign` when one is given and not empty.
    QCoro::Task<QList<TopContact>> topContacts(std::optional<QString> campaign, int limit);
    QCoro::Task<ContactEngagement> contactEngagement(QString companyNumber, QString email);
    // "campaign" goes whenever a name is given, even an empty one; "days" only when given.
    QCoro::Task<QList<CampaignRecipient>> campaignRecipients(std::optional<QString> campaign,
                                                             std::optional<int> days, QString type);
    QCoro::Task<CampaignTruth> campaignTruth(QString campaign);
    QCoro::Task<QList<EngagementPoint>> campaignTimeline(QString campaign);
    QCoro::Task<QList<CampaignLink>> campaignLinks(QString campaign);
    // Sends the events in batches of kBatchSize, strictly one after another; `onProgress` is told
    // (sent, total) after each reply. The counters are summed; a failed batch ends the call.
    QCoro::Task<RecordEventsResult> recordEvents(WriteTicket ticket, QList<EmailEvent> events,
                                                 Progress onProgress);
    // How many contacts were updated.
    QCoro::Task<qint64> recomputeScores(WriteTicket ticket);

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto
