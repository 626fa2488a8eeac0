#pragma once

#include "core/api/api_exception.h"
#include "core/api/write_ticket.h"
#include "core/util/worker_thread.h"
#include "platform/net/reply_size_cap.h"

#include <QCoro/QCoroTask>
#include <QJsonObject>
#include <QJsonValue>
#include <QNetworkAccessManager>
#include <QObject>
#include <QUrl>
#include <QVariantMap>

#include <chrono>
#include <concepts>
#include <functional>
#include <optional>
#include <utility>

namespace kelvanto {

using ApiQuery = QList<std::pair<QString, QString>>;
// Gives the signed-in user's ID token, or none. Its failures are swallowed: the request goes without.
using TokenSource = std::function<QCoro::Task<std::optional<QString>>()>;

// The cap of the few replies that grow with the user's data (the current import and its rows, the
// staged people, the watch list, a list's members): room for a million rows of about a kilobyte.
inline constexpr qint64 kMaxCollectionReplyBytes = 1024LL * 1024 * 1024;

namespace detail {
// Thrown on a worker thread for a reply that is no JSON; the awaiting thread logs and reports it.
struct UnreadableReply {};
}  // namespace detail

struct ApiClientOptions {
    QUrl baseUrl;
    std::chrono::milliseconds connectTimeout{60'000};
    std::chrono::milliseconds receiveTimeout{20'000};
    std::chrono::milliseconds bytesReceiveTimeout{120'000};
    std::chrono::milliseconds pingTimeout{4'000};
    // A request with no word from the server this long is taken as a sign that the server may be
    // out of reach (unanswered() is emitted), long before its receive time-out ends it.
    std::chrono::milliseconds waitingAfter{2'000};
    // Replies past these sizes fail rather than fill memory. Filing PDFs (getBytes) may be
    // scanned documents of many pages, so they get more room than JSON.
    qint64 maxReplyBytes = kMaxReplyBytes;
    qint64 maxDownloadBytes = 128LL * 1024 * 1024;
    qint64 maxCollectionReplyBytes = kMaxCollectionReplyBytes;
};

// The one client of the backend. Paths are built with apiPath(); every failure becomes an
// ApiException, logged once to ErrorLog with source "API"; nothing is retried.
class ApiClient : public QObject {
    Q_OBJECT
public:
    // The build's backend address, unless KELVANTO_BACKEND_URL overrides it.
    static QUrl configuredBaseUrl();

    explicit ApiClient(ApiClientOptions options, QObject* parent = nullptr);
    explicit ApiClient(QObject* parent = nullptr);

    QUrl baseUrl() const { return m_options.baseUrl; }
    const ApiClientOptions& options() const { return m_options; }
    void setTokenSource(TokenSource source) { m_tokenSource = std::move(source); }
    // Whether a bearer token may go to this address: HTTPS, or plain HTTP to a loopback host.
    static bool mayCarryToken(const QUrl& url);

signals:
    // A request has had no answer for `waitingAfter`, or got none at all (no connection): the
    // server may be out of reach, which the health check then looks at without waiting for its
    // turn. Once per request.
    void unanswered();
    // The backend answered a request (any status below 500): it is there.
    void answered();

public:

    using Timeout = std::optional<std::chrono::milliseconds>;

    QCoro::Task<QJsonValue> get(QString path, ApiQuery query = {}, Timeout receiveTimeout = {});
    // A change (PUT, POST, PATCH, DELETE) needs the WriteTicket only the write runner and the
    // named ways out hand out (write_ticket.h).
    QCoro::Task<QJsonValue> post(WriteTicket, QString path, QJsonValue body = QJsonObject(),
                                 Timeout receiveTimeout = {});
    // A POST that changes nothing on the server (a dry run, a count worked out and not kept): a
    // read, needing no ticket.
    QCoro::Task<QJsonValue> postToRead(QString path, QJsonValue body = QJsonObject(),
                                       Timeout receiveTimeout = {});
    QCoro::Task<QJsonValue> put(WriteTicket, QString path, QJsonValue body);
    // DELETE
    QCoro::Task<QJsonValue> del(WriteTicket, QString path, ApiQuery query = {});
    // A POST or PUT whose body is already JSON text, for the few requests whose keys must travel
    // in a fixed order (QJsonObject writes them sorted).
    QCoro::Task<QJsonValue> sendJsonText(WriteTicket, QByteArray method, QString path, QByteArray jsonText,
                                         Timeout receiveTimeout = {});
    // The same for a POST that only reads (see postToRead).
    QCoro::Task<QJsonValue> postJsonTextToRead(QString path, QByteArray jsonText,
                                               Timeout receiveTimeout = {});
    // A write whose reply is not read: any success status completes it, whatever the reply's body
    // holds (JSON, "OK", a page, nothing); failures are thrown and logged as for the calls above.
    // A DELETE goes without a body.
    QCoro::Task<void> write(WriteTicket, QByteArray method, QString path, QJsonValue body = QJsonObject(),
                            ApiQuery query = {}, Timeout receiveTimeout = {});
    // The same with a body that is already JSON text (see sendJsonText).
    QCoro::Task<void> writeJsonText(WriteTicket, QByteArray method, QString path, QByteArray jsonText,
                                    Timeout receiveTimeout = {});
    // The receive time-out is the bytes time-out unless one is given.
    QCoro::Task<QByteArray> getBytes(QString path, Timeout receiveTimeout = {});
    // POST whose reply comes back as raw bytes (a JSON reply's size limit and receive time-out).
    QCoro::Task<QByteArray> postBytes(WriteTicket, QString path, QJsonValue body,
                                      Timeout receiveTimeout = {});
    // The same for a POST that only reads (see postToRead).
    QCoro::Task<QByteArray> postBytesToRead(QString path, QJsonValue body, Timeout receiveTimeout = {});
    // PUT whose reply comes back as raw bytes: a success is taken whatever its body holds, and a
    // reader that wants the body reads it leniently itself.
    QCoro::Task<QByteArray> putBytes(WriteTicket, QString path, QJsonValue body);
    // Bare reachability probe of "/health": no token, no log, never throws.
    QCoro::Task<std::optional<QVariantMap>> ping();

    // GET of a collection that grows with the user's data: the collection cap instead of the
    // ordinary one, and the body taken as it arrives. The raw bytes, for readers of their own.
    QCoro::Task<QByteArray> getCollectionBytes(QString path, ApiQuery query = {},
                                               Timeout receiveTimeout = {});
    // The same, parsed and converted on a worker thread, so that neither the parse nor `fromJson`
    // holds the window's thread for a million rows; failures are logged and thrown as get()'s
    // are. `fromJson` runs on that thread: it may use nothing but its argument and its own copies.
    template <typename F>
    requires std::invocable<F, const QJsonValue&>
    auto getCollection(QString path, F fromJson, ApiQuery query = {}, Timeout receiveTimeout = {})
        -> QCoro::Task<std::invoke_result_t<F, const QJsonValue&>> {
        QByteArray body = co_await getCollectionBytes(path, std::move(query), receiveTimeout);
        co_return co_await readCollection("GET", std::move(path), std::move(body), std::move(fromJson));
    }
    // The second half of getCollection, for a caller that takes what it compares the reply with
    // only once the reply is in: `body` (the reply to `method` `path`) parsed and converted there.
    template <typename F>
    requires std::invocable<F, const QJsonValue&>
    static auto readCollection(QByteArray method, QString path, QByteArray body, F fromJson)
        -> QCoro::Task<std::invoke_result_t<F, const QJsonValue&>> {
        using Result = std::invoke_result_t<F, const QJsonValue&>;
        auto work = [body = std::move(body), fromJson = std::move(fromJson)]() mutable -> Result {
            QJsonValue value;
            if (!parseReply(body, &value)) throw detail::UnreadableReply();
            body = QByteArray();  // the text is no longer needed while the rows are made
            return fromJson(value);
        };
        QCoro::Task<Result> reading = runOnWorkerThread(std::move(work));
        try {
            co_return co_await std::move(reading);
        } catch (const detail::UnreadableReply&) {
            throw unreadableReply(method, path);
        } catch (const ApiException& e) {
            logFailure(e, typeName(e));
            throw;
        } catch (const std::exception& e) {
            ApiException ex(0, QString::fromUtf8(e.what()));
            logFailure(ex, typeName(e));
            throw ex;
        }
    }

    // A reply body read as JSON: an empty body reads as null. False when it is not JSON.
    static bool parseReply(const QByteArray& body, QJsonValue* out);
    // The failure of a reply that is not JSON, logged under the request's method and path.
    static ApiException unreadableReply(const QByteArray& method, const QString& path);

    // The same operations with a converter; a converter that throws fails the call with status 0.
    template <typename F>
        requires std::invocable<F, const QJsonValue&>
    auto get(QString path, F fromJson, ApiQuery query = {}, Timeout receiveTimeout = {})
        -> QCoro::Task<std::invoke_result_t<F, const QJsonValue&>> {
        QJsonValue v = co_await get(path, std::move(query), receiveTimeout);
        co_return convert(fromJson, v);
    }
    template <typename F>
        requires std::invocable<F, const QJsonValue&>
    auto post(WriteTicket ticket, QString path, QJsonValue body, F fromJson, Timeout receiveTimeout = {})
        -> QCoro::Task<std::invoke_result_t<F, const QJsonValue&>> {
        QJsonValue v = co_await post(ticket, path, std::move(body), receiveTimeout);
        co_return convert(fromJson, v);
    }
    template <typename F>
        requires std::invocable<F, const QJsonValue&>
    auto postToRead(QString path, QJsonValue body, F fromJson, Timeout receiveTimeout = {})
        -> QCoro::Task<std::invoke_result_t<F, const QJsonValue&>> {
        QJsonValue v = co_await postToRead(path, std::move(body), receiveTimeout);
        co_return convert(fromJson, v);
    }
    // Also for a large body, written directly rather than through QJsonDocument.
    template <typename F>
        requires std::invocable<F, const QJsonValue&>
    auto sendJsonText(WriteTicket ticket, QByteArray method, QString path, QByteArray jsonText,
                      F fromJson, Timeout receiveTimeout = {})
        -> QCoro::Task<std::invoke_result_t<F, const QJsonValue&>> {
        QJsonValue v = co_await sendJsonText(ticket, std::move(method), std::move(path),
                                             std::move(jsonText), receiveTimeout);
        co_return convert(fromJson, v);
    }
    template <typename F>
        requires std::invocable<F, const QJsonValue&>
    auto put(WriteTicket ticket, QString path, QJsonValue body, F fromJson)
        -> QCoro::Task<std::invoke_result_t<F, const QJsonValue&>> {
        QJsonValue v = co_await put(ticket, path, std::move(body));
        co_return convert(fromJson, v);
    }

    // GET with a converter of the reply's raw bytes, for readers that need what the parsed value
    // loses (the order of an object's keys).
    template <typename F>
        requires std::invocable<F, const QByteArray&>
    auto getBytes(QString path, F fromBytes, Timeout receiveTimeout)
        -> QCoro::Task<std::invoke_result_t<F, const QByteArray&>> {
        QByteArray bytes = co_await getBytes(path, receiveTimeout);
        co_return convert(fromBytes, bytes);
    }

    // POST with a converter of the reply's raw bytes, for the same readers.
    template <typename F>
        requires std::invocable<F, const QByteArray&>
    auto postBytes(WriteTicket ticket, QString path, QJsonValue body, F fromBytes,
                   Timeout receiveTimeout = {})
        -> QCoro::Task<std::invoke_result_t<F, const QByteArray&>> {
        QByteArray bytes = co_await postBytes(ticket, path, std::move(body), receiveTimeout);
        co_return convert(fromBytes, bytes);
    }
    template <typename F>
        requires std::invocable<F, const QByteArray&>
    auto postBytesToRead(QString path, QJsonValue body, F fromBytes, Timeout receiveTimeout = {})
        -> QCoro::Task<std::invoke_result_t<F, const QByteArray&>> {
        QByteArray bytes = co_await postBytesToRead(path, std::move(body), receiveTimeout);
        co_return convert(fromBytes, bytes);
    }

private:
    // The requests behind a change and behind a POST that only reads, which differ in the ticket.
    QCoro::Task<QJsonValue> sendPost(QString path, QJsonValue body, Timeout receiveTimeout);
    QCoro::Task<QJsonValue> sendText(QByteArray method, QString path, QByteArray jsonText,
                                     Timeout receiveTimeout);
    QCoro::Task<QByteArray> postForBytes(QString path, QJsonValue body, Timeout receiveTimeout);
    // `asItArrives`: the body is taken from the reply as it comes in, so it is never copied out
    // whole at the end (a large collection).
    QCoro::Task<QByteArray> send(QByteArray method, QString path, ApiQuery query,
                                 std::optional<QByteArray> body, std::chrono::milliseconds receiveTimeout,
                                 qint64 maxBytes, bool asItArrives = false);
    QUrl urlFor(const QString& path, const ApiQuery& query) const;
    QJsonValue decode(const QByteArray& body, const QByteArray& method, const QString& path) const;

    template <typename F, typename Reply>
    static auto convert(F& fromJson, const Reply& v) -> std::invoke_result_t<F, const Reply&> {
        try {
            return fromJson(v);
        } catch (const ApiException& e) {
            logFailure(e, typeName(e));
            throw;
        } catch (const std::exception& e) {
            ApiException ex(0, QString::fromUtf8(e.what()));
            logFailure(ex, typeName(e));
            throw ex;
        }
    }
    static QString typeName(const std::exception& e);
    static void logFailure(const ApiException& e, const QString& detail);

    ApiClientOptions m_options;
    QNetworkAccessManager m_nam;
    TokenSource m_tokenSource;
};

// Reads a JSON reply text that may be an object, a list or a bare value; false when it is not JSON.
bool parseJsonValue(const QByteArray& text, QJsonValue* out);

// Whether a failure means the backend could not be reached at all (refused, closed, not found, no
// network), as opposed to a reply or a time-out.
bool isUnreachable(const ApiException& failure);
// Compact JSON text of an object, a list or a bare value.
QByteArray encodeJsonValue(const QJsonValue& value);

}  // namespace kelvanto
