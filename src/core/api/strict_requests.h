#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "core/util/json_list_split.h"
#include "core/util/strict_json.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QPointer>

#include <optional>
#include <type_traits>

namespace kelvanto::strict {

// Requests whose replies the strict readers read. The client is held as a QPointer, so an operation
// can still be awaited after the repository that started it is gone; once the client itself is
// gone the call fails with status 0.
//
// A read: a GET, or a POST that changes nothing on the server (a dry run, a count not kept).
enum class Read { get, postToRead };
QCoro::Task<QJsonValue> sendRequest(QPointer<ApiClient> api, Read how, QString path, ApiQuery query,
                                    QJsonValue body = {});
// A change ("POST", "PUT" or "DELETE"), with the ticket the write runner hands out.
QCoro::Task<QJsonValue> sendRequest(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method,
                                    QString path, ApiQuery query, QJsonValue body);

// Sends the request, then reads the reply with `read`; the reading runs after the call, so a
// wrong shape surfaces as the reader's own failure rather than as a transport one.
template <typename F>
auto fetchAndRead(QPointer<ApiClient> api, Read how, QString path, ApiQuery query, QJsonValue body, F read)
    -> QCoro::Task<std::invoke_result_t<F, const QJsonObject&>> {
    const QJsonValue reply = co_await sendRequest(api, how, path, query, body);
    co_return readReply(how == Read::get ? QStringLiteral("GET") : QStringLiteral("POST"), path, reply, read);
}
template <typename F>
auto fetchAndRead(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method, QString path,
                  ApiQuery query, QJsonValue body, F read)
    -> QCoro::Task<std::invoke_result_t<F, const QJsonObject&>> {
    const QJsonValue reply = co_await sendRequest(ticket, api, method, path, query, body);
    co_return readReply(QString::fromLatin1(method), path, reply, read);
}

// GET of a collection that grows with the user's data (ApiClient::getCollectionBytes), its reply's
// bytes handed to `readBytes` on a worker thread; `readBytes` may use nothing but its argument and
// its own copies, and throws detail::UnreadableReply for bytes that are no JSON. Failures reach the
// caller and the log as fetchAndRead's do.
template <typename F>
auto fetchCollectionBytesAndRead(QPointer<ApiClient> api, QString path, ApiQuery query, F readBytes)
    -> QCoro::Task<std::invoke_result_t<F, QByteArray>> {
    using Result = std::invoke_result_t<F, QByteArray>;
    if (!api) throw ApiException(0, QStringLiteral("The backend client is no longer available."));
    QByteArray body = co_await api->getCollectionBytes(path, std::move(query));
    auto work = [body = std::move(body), readBytes = std::move(readBytes)]() mutable -> Result {
        return readBytes(std::move(body));
    };
    QCoro::Task<Result> reading = runOnWorkerThread(std::move(work));
    try {
        co_return co_await std::move(reading);
    } catch (const kelvanto::detail::UnreadableReply&) {
        throw ApiClient::unreadableReply("GET", path);
    } catch (const ReplyFormatError& e) {
        logReadFailure(e, QStringLiteral("GET"), path);
        throw;
    }
}

// The same, the reply parsed whole and read by `read`.
template <typename F>
auto fetchCollectionAndRead(QPointer<ApiClient> api, QString path, ApiQuery query, F read)
    -> QCoro::Task<std::invoke_result_t<F, const QJsonObject&>> {
    return fetchCollectionBytesAndRead(std::move(api), std::move(path), std::move(query),
                                       [read = std::move(read)](QByteArray body) {
                                           QJsonValue reply;
                                           if (!ApiClient::parseReply(body, &reply))
                                               throw kelvanto::detail::UnreadableReply();
                                           body = QByteArray();
                                           return read(replyObject(reply));
                                       });
}

// Reads a collection reply whose member `key` is a long list of objects (a hundred thousand staged
// people): the elements are parsed and read by `readElement` on several threads at once, then
// `readRest(reply, elements)` reads the rest of the reply (the member's list emptied) with them. A
// reply the scan cannot take apart, or one with a fault anywhere, is read again whole, as `objects`
// reads it, so every failure is the one a plain reading gives. Throws detail::UnreadableReply for
// a reply that is no JSON.
template <typename E, typename R>
auto readCollectionList(QByteArray body, const QString& key, NonList rule, const E& readElement,
                        const R& readRest)
    -> std::invoke_result_t<R, const QJsonObject&, QList<std::invoke_result_t<E, const QJsonObject&>>> {
    const QByteArray name = key.toLatin1();
    if (std::optional<JsonListSplit> split = splitJsonList(body, QLatin1StringView(name))) {
        if (auto items = readJsonListElements(body, split->elements, readElement)) {
            QJsonValue rest;
            if (ApiClient::parseReply(split->rest, &rest) && rest.isObject()) {
                body = QByteArray();
                return readRest(rest.toObject(), std::move(*items));
            }
        }
    }
    QJsonValue reply;
    if (!ApiClient::parseReply(body, &reply)) throw kelvanto::detail::UnreadableReply();
    body = QByteArray();
    const QJsonObject o = replyObject(reply);
    return readRest(o, objects(o, key, rule, readElement));
}

// As fetchCollectionAndRead, for a reply read by readCollectionList.
template <typename E, typename R>
auto fetchCollectionListAndRead(QPointer<ApiClient> api, QString path, ApiQuery query, QString key,
                                NonList rule, E readElement, R readRest)
    -> QCoro::Task<
        std::invoke_result_t<R, const QJsonObject&, QList<std::invoke_result_t<E, const QJsonObject&>>>> {
    return fetchCollectionBytesAndRead(std::move(api), std::move(path), std::move(query),
                                       [key = std::move(key), rule, readElement = std::move(readElement),
                                        readRest = std::move(readRest)](QByteArray body) {
                                           return readCollectionList(std::move(body), key, rule, readElement,
                                                                     readRest);
                                       });
}

// A request whose reply carries nothing to read: any success status completes it, whatever the
// reply's body holds (ApiClient::write).
QCoro::Task<void> sendOnly(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method, QString path,
                           QJsonValue body = QJsonObject(), ApiQuery query = {});

// Readers of one member of a reply, to hand to fetchAndRead.
inline auto idAt(QString key) {
    return [key](const QJsonObject& o) { return requiredInt(o, key); };
}
inline auto countAt(QString key) {
    return [key](const QJsonObject& o) { return integer(o, key, 0); };
}
template <typename F>
auto listAt(QString key, NonList rule, F read) {
    return [key, rule, read](const QJsonObject& o) { return objects(o, key, rule, read); };
}

// Puts `key` into a request body only when `value` is given.
template <typename T>
void putIf(QJsonObject& body, const QString& key, const std::optional<T>& value) {
    if (!value) return;
    if constexpr (std::is_same_v<T, qint64>)
        body.insert(key, QJsonValue(*value));
    else
        body.insert(key, *value);
}

}  // namespace kelvanto::strict
