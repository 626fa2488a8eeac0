/*
 * Reads SendGrid data through the backend client and turns the JSON replies into models. A public
 * method only passes a copy of the client pointer to a free coroutine in the unnamed namespace.
 * That coroutine sends its request through sendgridGet and reads the returned object into a model
 * or a list. No state is shared between calls.
 */
#include "features/sendgrid/data/sendgrid_repository.h"

#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/util/strict_json.h"
#include "features/engagement/data/engagement_read.h"

#include <QJsonArray>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// Only the reply's top-level shape is checked inside the client's converter (a wrong one is
// logged there); what lies under its keys is read afterwards and fails unlogged.
QJsonObject sendgridReplyObject(const QJsonValue& v) {
    return engagement_read::replyObject(v);
}

// The pointer and the path are taken by value because they must live in the coroutine's own frame
// while the request is under way. A client that is already gone shows up when the task is awaited,
// not at the call.
QCoro::Task<QJsonObject> sendgridGet(QPointer<ApiClient> api, QString path) {
    if (!api) throw ApiException(0, u"The backend client is gone"_s);
    const ApiQuery noQuery;
    QJsonObject reply = co_await api->get(path, &sendgridReplyObject, noQuery);
    co_return reply;
}

// T needs a static fromJson that reads one array item. An absent list is asked for as an empty
// one, so it gives no rows.
template <typename T>
QList<T> readCampaignList(const QJsonObject& reply) {
    const QJsonArray items = strict::array(reply, u"campaigns"_s, strict::NonList::emptyIfAbsent);
    return engagement_read::readList(items, u"campaigns"_s, &T::fromJson);
}

SendgridStats readStats(const QJsonObject& reply, const QString& key) {
    const QJsonObject totals = strict::objectOrEmpty(reply, key);
    try {
        return SendgridStats::fromTotals(totals);
    } catch (const strict::ReplyFormatError& e) {
        // fromTotals sees only the inner object and cannot tell which key it lay under, so the key
        // is added to the error on the way out.
        throw e.within(key);
    }
}

QCoro::Task<QList<CampaignMatrixRow>> fetchMatrix(QPointer<ApiClient> api) {
    const QJsonObject reply = co_await sendgridGet(api, u"/sendgrid/campaign-matrix"_s);
    co_return readCampaignList<CampaignMatrixRow>(reply);
}

QCoro::Task<QList<SendgridCampaign>> fetchCampaigns(QPointer<ApiClient> api) {
    const QJsonObject reply = co_await sendgridGet(api, u"/sendgrid/singlesends"_s);
    co_return readCampaignList<SendgridCampaign>(reply);
}

QCoro::Task<SendgridStats> fetchCampaignStats(QPointer<ApiClient> api, QString id) {
    // Checked before the path is built, as an empty id would leave the segment between
    // "singlesends" and "stats" blank.
    if (id.isEmpty()) throw ApiException(0, u"No campaign id was given for its statistics."_s);
    const QString path = apiPath({u"sendgrid"_s, u"singlesends"_s, id, u"stats"_s});
    const QJsonObject reply = co_await sendgridGet(api, path);
    co_return readStats(reply, u"stats"_s);
}

QCoro::Task<SendgridStats> fetchStats(QPointer<ApiClient> api) {
    const QJsonObject reply = co_await sendgridGet(api, u"/sendgrid/stats"_s);
    co_return readStats(reply, u"totals"_s);
}

QCoro::Task<SendgridAccount> fetchAccount(QPointer<ApiClient> api) {
    const QJsonObject reply = co_await sendgridGet(api, u"/sendgrid/account"_s);
    co_return SendgridAccount::fromJson(reply);
}

QCoro::Task<SendgridStatus> fetchStatus(QPointer<ApiClient> api) {
    const QJsonObject reply = co_await sendgridGet(api, u"/sendgrid/status"_s);
    co_return SendgridStatus::fromJson(reply);
}

}  // namespace

QCoro::Task<QList<CampaignMatrixRow>> SendgridRepository::campaignMatrix() {
    return fetchMatrix(m_api);
}

QCoro::Task<QList<SendgridCampaign>> SendgridRepository::campaigns() {
    return fetchCampaigns(m_api);
}

QCoro::Task<SendgridStats> SendgridRepository::campaignStats(QString id) {
    return fetchCampaignStats(m_api, std::move(id));
}

QCoro::Task<SendgridStats> SendgridRepository::stats() {
    return fetchStats(m_api);
}

QCoro::Task<SendgridAccount> SendgridRepository::account() {
    return fetchAccount(m_api);
}

QCoro::Task<SendgridStatus> SendgridRepository::status() {
    return fetchStatus(m_api);
}

}  // namespace kelvanto
