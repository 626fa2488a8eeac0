#include "features/engagement/data/engagement_repository.h"

#include "core/api/api_exception.h"
#include "features/engagement/data/engagement_read.h"

#include <QJsonArray>

namespace kelvanto {

using namespace Qt::StringLiterals;
namespace rd = engagement_read;

namespace {

// The reply shapes are checked inside ApiClient's converter (a wrong one is logged there); the
// models are read afterwards, so a wrong value further in reaches the caller unlogged.
QJsonObject asObject(const QJsonValue& v) {
    return rd::replyObject(v);
}
QJsonArray asList(const QJsonValue& v) {
    return rd::replyList(v);
}
CampaignTruth asTruth(const QJsonValue& v) {
    return CampaignTruth::fromJson(rd::replyObject(v));
}

void requireClient(const QPointer<ApiClient>& api) {
    if (!api) throw ApiException(0, u"The backend client is gone"_s);
}

template <typename T>
QCoro::Task<QList<T>> getList(QPointer<ApiClient> api, QString path, ApiQuery query) {
    requireClient(api);
    const QJsonArray items = co_await api->get(path, &asList, query);
    co_return rd::readList(items, u"reply"_s, &T::fromJson);
}

QCoro::Task<ContactEngagement> getContact(QPointer<ApiClient> api, ApiQuery query) {
    requireClient(api);
    const QJsonObject o = co_await api->get(u"/engagement/contact"_s, &asObject, query);
    co_return ContactEngagement::fromJson(o);
}

QCoro::Task<CampaignTruth> getTruth(QPointer<ApiClient> api, ApiQuery query) {
    requireClient(api);
    CampaignTruth t = co_await api->get(u"/engagement/campaign/truth"_s, &asTruth, query);
    co_return t;
}

QCoro::Task<RecordEventsResult> sendBatches(WriteTicket ticket, QPointer<ApiClient> api,
                                            QList<EmailEvent> events,
                                            EngagementRepository::Progress onProgress) {
    RecordEventsResult total;
    const qsizetype count = events.size();
    const ApiClient::Timeout timeout = std::chrono::milliseconds(EngagementRepository::kBatchTimeout);
    for (qsizetype start = 0; start < count; start += EngagementRepository::kBatchSize) {
        const qsizetype end = std::min<qsizetype>(start + EngagementRepository::kBatchSize, count);
        QByteArray body = eventsBodyJson(events, start, end);
        requireClient(api);
        const QJsonObject reply = co_await api->sendJsonText(ticket, "POST", u"/engagement/events"_s,
                                                             std::move(body), &asObject, timeout);
        const RecordEventsResult part = RecordEventsResult::fromJson(reply);
        if (onProgress) onProgress(end, count);
        total += part;
    }
    co_return total;
}

QCoro::Task<qint64> postRecompute(WriteTicket ticket, QPointer<ApiClient> api) {
    requireClient(api);
    const ApiClient::Timeout timeout = std::chrono::milliseconds(EngagementRepository::kRecomputeTimeout);
    const QJsonObject reply =
        co_await api->post(ticket, u"/engagement/recompute-scores"_s, QJsonObject(), &asObject, timeout);
    co_return rd::count(reply, u"updated"_s);
}

}  // namespace

EngagementRepository::EngagementRepository(ApiClient& api, QObject* parent) : QObject(parent), m_api(&api) {}

// Each operation builds its request before the first suspension and hands the client on by
// QPointer, touching nothing of `this` afterwards.

QCoro::Task<QList<TopContact>> EngagementRepository::topContacts(std::optional<QString> campaign, int limit) {
    ApiQuery query{{u"limit"_s, QString::number(limit)}};
    if (campaign && !campaign->isEmpty()) query.append({u"campaign"_s, *campaign});
    return getList<TopContact>(m_api, u"/engagement/top-contacts"_s, query);
}

QCoro::Task<ContactEngagement> EngagementRepository::contactEngagement(QString companyNumber, QString email) {
    return getContact(m_api, ApiQuery{{u"companyNumber"_s, companyNumber}, {u"email"_s, email}});
}

QCoro::Task<QList<CampaignRecipient>> EngagementRepository::campaignRecipients(
    std::optional<QString> campaign, std::optional<int> days, QString type) {
    ApiQuery query;
    if (campaign) query.append({u"campaign"_s, *campaign});
    if (days) query.append({u"days"_s, QString::number(*days)});
    query.append({u"type"_s, type});
    return getList<CampaignRecipient>(m_api, u"/engagement/campaign/recipients"_s, query);
}

QCoro::Task<CampaignTruth> EngagementRepository::campaignTruth(QString campaign) {
    return getTruth(m_api, ApiQuery{{u"campaign"_s, campaign}});
}

QCoro::Task<QList<EngagementPoint>> EngagementRepository::campaignTimeline(QString campaign) {
    return getList<EngagementPoint>(m_api, u"/engagement/campaign/timeline"_s,
                                    ApiQuery{{u"campaign"_s, campaign}});
}

QCoro::Task<QList<CampaignLink>> EngagementRepository::campaignLinks(QString campaign) {
    return getList<CampaignLink>(m_api, u"/engagement/campaign/links"_s, ApiQuery{{u"campaign"_s, campaign}});
}

QCoro::Task<RecordEventsResult> EngagementRepository::recordEvents(WriteTicket ticket,
                                                                   QList<EmailEvent> events,
                                                                   Progress onProgress) {
    return sendBatches(ticket, m_api, std::move(events), std::move(onProgress));
}

QCoro::Task<qint64> EngagementRepository::recomputeScores(WriteTicket ticket) {
    return postRecompute(ticket, m_api);
}

}  // namespace kelvanto

#include "moc_engagement_repository.cpp"
