#pragma once

#include "core/api/api_client.h"
#include "features/sendgrid/data/sendgrid_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

namespace kelvanto {

// The backend's relay of SendGrid ("/sendgrid"): the campaign matrix, the single sends, their
// figures, the account and the connection status. It holds nothing but the client, so screens
// make one for each use; every operation may still be awaited after the repository is gone.
// Failures: ApiException for a failed request or a reply that is not an object (status 0, logged
// by the client); strict::ReplyFormatError, not logged, for a value of the wrong type further in.
class SendgridRepository {
public:
    explicit SendgridRepository(ApiClient& api) : m_api(&api) {}

    // Every campaign, newest send first as the backend lists them.
    QCoro::Task<QList<CampaignMatrixRow>> campaignMatrix();
    QCoro::Task<QList<SendgridCampaign>> campaigns();
    // One single send's figures. The id goes into the path as one encoded segment; an empty id
    // fails with an ApiException (status 0) before anything is sent.
    QCoro::Task<SendgridStats> campaignStats(QString id);
    // All e-mail over the backend's window (the last 7 days).
    QCoro::Task<SendgridStats> stats();
    QCoro::Task<SendgridAccount> account();
    QCoro::Task<SendgridStatus> status();

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto
