/*
 * Picks the ApiClient call that fits a request; sendRequest returns the JSON reply to the header's
 * fetch templates, which read it. The coroutines take their arguments by value, so these stay
 * alive while the call is awaited.
 */
#include "core/api/strict_requests.h"

namespace kelvanto::strict {

QCoro::Task<QJsonValue> sendRequest(QPointer<ApiClient> api, Read how, QString path, ApiQuery query,
                                    QJsonValue body) {
    if (!api) throw ApiException(0, QStringLiteral("The backend client is no longer available."));
    if (how == Read::get) co_return co_await api->get(path, query);
    co_return co_await api->postToRead(path, body);
}

QCoro::Task<QJsonValue> sendRequest(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method,
                                    QString path, ApiQuery query, QJsonValue body) {
    if (!api) throw ApiException(0, QStringLiteral("The backend client is no longer available."));
    if (method == "POST") co_return co_await api->post(ticket, path, body);
    if (method == "PUT") co_return co_await api->put(ticket, path, body);
    // Every method other than the two above is sent as a DELETE, with `query` and without `body`;
    // POST and PUT carry `body` and leave `query` out.
    co_return co_await api->del(ticket, path, query);
}

QCoro::Task<void> sendOnly(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method, QString path,
                           QJsonValue body, ApiQuery query) {
    if (!api) throw ApiException(0, QStringLiteral("The backend client is no longer available."));
    // The reply is not read, so whatever a success carries is no failure.
    co_await api->write(ticket, method, path, body, query);
}

}  // namespace kelvanto::strict
