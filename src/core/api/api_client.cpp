#include "core/api/api_client.h"

#include "core/api/outcome_unknown.h"
#include "core/diagnostics/error_log.h"
#include "kelvanto/build_config.h"
#include "platform/net/low_delay.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QHostAddress>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QPointer>
#include <QTimer>

#include <cxxabi.h>
#include <algorithm>
#include <memory>

namespace kelvanto {

namespace {

const QString kUnreachable = QStringLiteral("Could not reach the server. Is it running?");
const QString kTimedOut = QStringLiteral("The request timed out.");

// Our own words for transport failures: Qt's errorString() embeds the URL, which must not
// reach messages or the log.
QString describe(QNetworkReply::NetworkError error) {
    switch (error) {
        case QNetworkReply::ConnectionRefusedError: return QStringLiteral("The server refused the connection.");
        case QNetworkReply::RemoteHostClosedError: return QStringLiteral("The server closed the connection.");
        case QNetworkReply::HostNotFoundError: return QStringLiteral("The server's address could not be found.");
        case QNetworkReply::TimeoutError:
        case QNetworkReply::OperationCanceledError:
            return kTimedOut;
        case QNetworkReply::SslHandshakeFailedError:
            return QStringLiteral("A secure connection to the server could not be made.");
        case QNetworkReply::TemporaryNetworkFailureError:
        case QNetworkReply::NetworkSessionFailedError: return QStringLiteral("The network is not available.");
        case QNetworkReply::InsecureRedirectError:
        case QNetworkReply::TooManyRedirectsError:
            return QStringLiteral("The server redirected the request elsewhere; it was not followed.");
        default: return {};
    }
}

bool isLoopbackHost(const QString& host) {
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}

// The most of a reply copied in one turn of the loop: a few milliseconds' work.
constexpr qint64 kArrivalSlice = 1024 * 1024;

// Moves a slice of what has arrived of `reply` to the end of `received`, in one copy. True when
// more is waiting.
bool takeArrivedSlice(QNetworkReply* reply, QByteArray& received) {
    const qint64 available = reply->bytesAvailable();
    if (available <= 0) return false;
    const qint64 n = std::min(available, kArrivalSlice);
    const qsizetype old = received.size();
    received.resize(old + n);  // grows by steps, or within the room made for the announced length
    const qint64 got = reply->read(received.data() + old, n);
    received.resize(old + std::max<qint64>(got, 0));
    return got > 0 && available > n;
}

// What has been taken of a reply, and whether a take waits for the next turn of the loop.
struct Arrival {
    QByteArray bytes;
    bool takeWaiting = false;
};

// Takes what arrives a slice a turn: a reply whose pieces came in faster than they were taken
// (while the loop was busy, say) is copied over several turns, never all of it in one, however
// many of its pieces are announced in the same turn.
void takeArrived(QNetworkReply* reply, const std::shared_ptr<Arrival>& arrival) {
    if (arrival->takeWaiting) return;
    arrival->takeWaiting = true;
    QTimer::singleShot(0, reply, [reply, arrival] {
        arrival->takeWaiting = false;
        if (replyTooLarge(reply) || !reply->isOpen()) return;
        if (takeArrivedSlice(reply, arrival->bytes)) takeArrived(reply, arrival);
    });
}

}  // namespace

QByteArray encodeJsonValue(const QJsonValue& body) {
    if (body.isObject()) return QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
    if (body.isArray()) return QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact);
    // A bare value: write it inside a list and take the brackets off again.
    return QJsonDocument(QJsonArray{body}).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

bool parseJsonValue(const QByteArray& text, QJsonValue* out) {
    QJsonParseError error;
    // An object or a list is read as it is: a copy of a large reply to wrap would double it.
    const qsizetype first =
        std::find_if_not(text.cbegin(), text.cend(),
                         [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }) -
        text.cbegin();
    if (first < text.size() && (text[first] == '{' || text[first] == '[')) {
        const QJsonDocument doc = QJsonDocument::fromJson(text, &error);
        if (error.error != QJsonParseError::NoError) return false;
        *out = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
        return true;
    }
    // QJsonDocument only takes objects and lists; wrapping also admits bare values.
    const QJsonDocument doc = QJsonDocument::fromJson('[' + text + ']', &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1) return false;
    *out = doc.array().at(0);
    return true;
}

QUrl ApiClient::configuredBaseUrl() {
    const QByteArray env = qgetenv("KELVANTO_BACKEND_URL");
    return QUrl(env.isEmpty() ? QString::fromUtf8(build::backendUrl) : QString::fromUtf8(env));
}

ApiClient::ApiClient(ApiClientOptions options, QObject* parent)
    : QObject(parent), m_options(std::move(options)), m_nam(this) {
    // Keep a trailing "/" off so base + "/path" never doubles it.
    QString base = m_options.baseUrl.toString(QUrl::FullyEncoded);
    while (base.endsWith(QLatin1Char('/'))) base.chop(1);
    m_options.baseUrl = QUrl(base);
    m_nam.setRedirectPolicy(QNetworkRequest::SameOriginRedirectPolicy);
    m_nam.setAutoDeleteReplies(false);
}

ApiClient::ApiClient(QObject* parent) : ApiClient(ApiClientOptions{configuredBaseUrl()}, parent) {}

bool ApiClient::mayCarryToken(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https")) return true;
    return scheme == QLatin1String("http") && isLoopbackHost(url.host());
}

QUrl ApiClient::urlFor(const QString& path, const ApiQuery& query) const {
    QByteArray encoded = m_options.baseUrl.toEncoded();
    // Paths come from apiPath() and are already encoded; anything else outside ASCII is encoded here.
    encoded += QUrl::toPercentEncoding(path, "/%:@!$&'()*+,;=-._~");
    if (!query.isEmpty()) {
        QByteArray q;
        for (const auto& [key, value] : query) {
            if (!q.isEmpty()) q += '&';
            q += QUrl::toPercentEncoding(key) + '=' + QUrl::toPercentEncoding(value);
        }
        encoded += '?' + q;
    }
    return QUrl::fromEncoded(encoded, QUrl::StrictMode);
}

QString ApiClient::typeName(const std::exception& e) {
    int status = 0;
    const char* mangled = typeid(e).name();
    std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(mangled, nullptr, nullptr, &status), std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : mangled);
}

void ApiClient::logFailure(const ApiException& e, const QString& detail) {
    // A time-out says nothing of which call it was: the entry's collapsed line names it.
    const QString message = e.statusCode() == 0 && e.message() == kTimedOut && !detail.isEmpty()
                                ? e.message() + QStringLiteral(" — ") + detail
                                : e.message();
    ErrorLog::instance().log(message, detail, QStringLiteral("API"), e.statusCode());
}

bool ApiClient::parseReply(const QByteArray& body, QJsonValue* out) {
    if (body.trimmed().isEmpty()) {
        *out = QJsonValue(QJsonValue::Null);
        return true;
    }
    return parseJsonValue(body, out);
}

ApiException ApiClient::unreadableReply(const QByteArray& method, const QString& path) {
    ApiException e(0, QStringLiteral("The server's reply could not be read."));
    logFailure(e, QString::fromLatin1(method) + QLatin1Char(' ') + path);
    return e;
}

QJsonValue ApiClient::decode(const QByteArray& body, const QByteArray& method, const QString& path) const {
    QJsonValue value;
    if (!parseReply(body, &value)) throw unreadableReply(method, path);
    return value;
}

QCoro::Task<QByteArray> ApiClient::send(QByteArray method, QString path, ApiQuery query,
                                        std::optional<QByteArray> body,
                                        std::chrono::milliseconds receiveTimeout, qint64 maxBytes,
                                        bool asItArrives) {
    const QString detail = QString::fromLatin1(method) + QLatin1Char(' ') + path;
    const QUrl url = urlFor(path, query);
    if (!url.isValid() || url.host() != m_options.baseUrl.host()) {
        ApiException e(0, QStringLiteral("Invalid request address."));
        logFailure(e, detail);
        throw e;
    }

    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("Accept", "application/json");
    request.setTransferTimeout(int(receiveTimeout.count()));
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);

    if (m_tokenSource && mayCarryToken(url)) {
        QPointer<ApiClient> self(this);
        try {
            const std::optional<QString> token = co_await m_tokenSource();
            if (token && !token->isEmpty())
                request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
        } catch (...) {
            // No token: the request goes without, and the backend answers (typically 401).
        }
        if (!self) throw ApiException(0, kUnreachable);
    }

    QNetworkReply* reply = m_nam.sendCustomRequest(request, method, body.value_or(QByteArray()));
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->deleteLater(); });
    capReplySize(reply, maxBytes);
    std::shared_ptr<Arrival> received;
    if (asItArrives) {
        // Each piece is moved out as it comes (room made once when the length is announced), so
        // the end of a large reply costs no copy of all of it on this thread.
        received = std::make_shared<Arrival>();
        QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, received, maxBytes] {
            const qint64 length = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong();
            if (!replyTooLarge(reply) && length > 0 && length <= maxBytes) received->bytes.reserve(length);
        });
        QObject::connect(reply, &QNetworkReply::readyRead, reply,
                         [reply, received] { takeArrived(reply, received); });
    }
    if (body && !body->isEmpty()) {
        // Once the upload has begun the connection exists; the requests after this one reuse it.
        const quint16 port = quint16(url.port(url.scheme() == QLatin1String("https") ? 443 : 80));
        QObject::connect(reply, &QNetworkReply::uploadProgress, reply,
                         [port, done = false](qint64 sent, qint64) mutable {
                             if (done || sent <= 0) return;
                             done = true;
                             sendWithoutDelayToPort(port);
                         });
    }

    // The transfer time-out watches the whole exchange; this timer bounds the connect phase alone.
    QTimer connectTimer;
    connectTimer.setSingleShot(true);
    connectTimer.setInterval(m_options.connectTimeout);
    bool neverConnected = false;
    QObject::connect(&connectTimer, &QTimer::timeout, reply, [&neverConnected] { neverConnected = true; });
    QObject::connect(&connectTimer, &QTimer::timeout, reply, &QNetworkReply::abort);
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &connectTimer, &QTimer::stop);
    connectTimer.start();
    // Once the request has gone out, a missing answer leaves it unknown whether the server did it.
    bool wentOut = false;
    QObject::connect(reply, &QNetworkReply::requestSent, &connectTimer, [&wentOut] { wentOut = true; });
    // Qt tells of the sending only of a request with a body: a write without one (a DELETE) that
    // was not stopped while connecting may have gone out as far as anyone here can tell.
    const bool bodilessWrite = (!body || body->isEmpty()) && method != "GET" && method != "HEAD";

    // Silence for a moment is already worth saying: the health check looks then, not only once
    // the receive time-out ends the request many seconds later. Word from the server (its reply's
    // head) ends the wait; every step of an upload starts it again.
    QTimer waiting;
    waiting.setSingleShot(true);
    waiting.setInterval(m_options.waitingAfter);
    bool toldUnanswered = false;
    const QPointer<ApiClient> client(this);
    QObject::connect(&waiting, &QTimer::timeout, &waiting, [client, &toldUnanswered] {
        toldUnanswered = true;
        if (client) emit client->unanswered();
    });
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &waiting, &QTimer::stop);
    QObject::connect(reply, &QNetworkReply::uploadProgress, &waiting, [&waiting] {
        if (waiting.isActive()) waiting.start();
    });
    waiting.start();

    co_await qCoro(reply).waitForFinished();
    connectTimer.stop();
    waiting.stop();

    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    if (status > 0 && status < 500) emit answered();
    QByteArray replyBody;
    if (received) {
        // What is still waiting is taken a slice a turn as well.
        const QPointer<QNetworkReply> alive(reply);
        while (reply->isOpen() && !replyTooLarge(reply) && takeArrivedSlice(reply, received->bytes)) {
            co_await QCoro::sleepFor(std::chrono::milliseconds(0));
            if (!alive) {
                guard.release();  // gone with the client that made it
                throw ApiException(0, kUnreachable);
            }
        }
        replyBody = std::move(received->bytes);
    } else if (reply->isOpen()) {
        replyBody = reply->readAll();
    }
    const QNetworkReply::NetworkError error = reply->error();

    if (replyTooLarge(reply)) {
        ReplyTooLarge e(0,
                        QStringLiteral("The server's reply is larger than %1.").arg(replyCapText(maxBytes)));
        logFailure(e, detail);
        throw e;
    }
    if (error == QNetworkReply::NoError && status >= 200 && status < 300) co_return replyBody;

    ApiException failure(0, kUnreachable);
    if (status == 0) {
        if (!toldUnanswered) emit unanswered();
        const QString own = describe(error);
        failure = ApiException(0, own.isEmpty() ? kUnreachable : own);
        if ((wentOut || (bodilessWrite && !neverConnected)) && (error == QNetworkReply::TimeoutError || error == QNetworkReply::OperationCanceledError ||
                        error == QNetworkReply::RemoteHostClosedError)) {
            OutcomeUnknown unknown(0, failure.message());
            logFailure(unknown, detail);
            throw unknown;
        }
    } else {
        QJsonValue parsed;
        QString message;
        if (parseJsonValue(replyBody, &parsed) && parsed.isObject()) {
            const QJsonValue m = parsed.toObject().value(QLatin1String("message"));
            if (!m.isNull() && !m.isUndefined()) {
                if (m.isString())
                    message = m.toString();
                else if (m.isDouble())
                    message = QString::number(m.toDouble(), 'g', 15);
                else if (m.isBool())
                    message = m.toBool() ? QStringLiteral("true") : QStringLiteral("false");
                else
                    message = QString::fromUtf8(QJsonDocument(m.isArray() ? QJsonDocument(m.toArray())
                                                                          : QJsonDocument(m.toObject()))
                                                    .toJson(QJsonDocument::Compact));
            }
        }
        if (message.isEmpty()) {
            message = describe(error);
            if (message.isEmpty()) message = QStringLiteral("The server answered with status %1.").arg(status);
        }
        failure = ApiException(status, message);
    }
    logFailure(failure, detail);
    throw failure;
}

QCoro::Task<QJsonValue> ApiClient::get(QString path, ApiQuery query, Timeout receiveTimeout) {
    const QByteArray body =
        co_await send("GET", path, std::move(query), std::nullopt,
                      receiveTimeout.value_or(m_options.receiveTimeout), m_options.maxReplyBytes);
    co_return decode(body, "GET", path);
}

QCoro::Task<QJsonValue> ApiClient::post(WriteTicket, QString path, QJsonValue body, Timeout receiveTimeout) {
    return sendPost(std::move(path), std::move(body), receiveTimeout);
}

QCoro::Task<QJsonValue> ApiClient::postToRead(QString path, QJsonValue body, Timeout receiveTimeout) {
    return sendPost(std::move(path), std::move(body), receiveTimeout);
}

QCoro::Task<QJsonValue> ApiClient::sendPost(QString path, QJsonValue body, Timeout receiveTimeout) {
    const QByteArray payload = encodeJsonValue(body);
    const ApiQuery noQuery;
    const QByteArray reply =
        co_await send("POST", path, noQuery, payload, receiveTimeout.value_or(m_options.receiveTimeout),
                      m_options.maxReplyBytes);
    co_return decode(reply, "POST", path);
}

QCoro::Task<QJsonValue> ApiClient::put(WriteTicket, QString path, QJsonValue body) {
    const QByteArray payload = encodeJsonValue(body);
    const ApiQuery noQuery;
    const QByteArray reply =
        co_await send("PUT", path, noQuery, payload, m_options.receiveTimeout, m_options.maxReplyBytes);
    co_return decode(reply, "PUT", path);
}

QCoro::Task<QJsonValue> ApiClient::postJsonTextToRead(QString path, QByteArray jsonText,
                                                      Timeout receiveTimeout) {
    return sendText("POST", std::move(path), std::move(jsonText), receiveTimeout);
}

QCoro::Task<QJsonValue> ApiClient::sendJsonText(WriteTicket, QByteArray method, QString path,
                                                QByteArray jsonText, Timeout receiveTimeout) {
    return sendText(std::move(method), std::move(path), std::move(jsonText), receiveTimeout);
}

QCoro::Task<QJsonValue> ApiClient::sendText(QByteArray method, QString path, QByteArray jsonText,
                                            Timeout receiveTimeout) {
    const ApiQuery noQuery;
    const QByteArray reply =
        co_await send(method, path, noQuery, std::move(jsonText),
                      receiveTimeout.value_or(m_options.receiveTimeout), m_options.maxReplyBytes);
    co_return decode(reply, method, path);
}

QCoro::Task<QJsonValue> ApiClient::del(WriteTicket, QString path, ApiQuery query) {
    const QByteArray reply = co_await send("DELETE", path, std::move(query), std::nullopt,
                                           m_options.receiveTimeout, m_options.maxReplyBytes);
    co_return decode(reply, "DELETE", path);
}

QCoro::Task<void> ApiClient::write(WriteTicket, QByteArray method, QString path, QJsonValue body,
                                   ApiQuery query, Timeout receiveTimeout) {
    std::optional<QByteArray> payload;
    if (method != "DELETE" && method != "GET") payload = encodeJsonValue(body);
    // The reply's body is not decoded: what a success carries does not matter to a write.
    (void)co_await send(method, path, std::move(query), std::move(payload),
                        receiveTimeout.value_or(m_options.receiveTimeout), m_options.maxReplyBytes);
}

QCoro::Task<void> ApiClient::writeJsonText(WriteTicket, QByteArray method, QString path, QByteArray jsonText,
                                           Timeout receiveTimeout) {
    const ApiQuery noQuery;
    (void)co_await send(method, path, noQuery, std::move(jsonText),
                        receiveTimeout.value_or(m_options.receiveTimeout), m_options.maxReplyBytes);
}

QCoro::Task<QByteArray> ApiClient::postBytes(WriteTicket, QString path, QJsonValue body,
                                             Timeout receiveTimeout) {
    return postForBytes(std::move(path), std::move(body), receiveTimeout);
}

QCoro::Task<QByteArray> ApiClient::postBytesToRead(QString path, QJsonValue body, Timeout receiveTimeout) {
    return postForBytes(std::move(path), std::move(body), receiveTimeout);
}

QCoro::Task<QByteArray> ApiClient::postForBytes(QString path, QJsonValue body, Timeout receiveTimeout) {
    const QByteArray payload = encodeJsonValue(body);
    const ApiQuery noQuery;
    co_return co_await send("POST", path, noQuery, payload, receiveTimeout.value_or(m_options.receiveTimeout),
                            m_options.maxReplyBytes);
}

QCoro::Task<QByteArray> ApiClient::putBytes(WriteTicket, QString path, QJsonValue body) {
    const QByteArray payload = encodeJsonValue(body);
    const ApiQuery noQuery;
    co_return co_await send("PUT", path, noQuery, payload, m_options.receiveTimeout, m_options.maxReplyBytes);
}

QCoro::Task<QByteArray> ApiClient::getBytes(QString path, Timeout receiveTimeout) {
    const ApiQuery noQuery;
    co_return co_await send("GET", path, noQuery, std::nullopt,
                            receiveTimeout.value_or(m_options.bytesReceiveTimeout),
                            m_options.maxDownloadBytes);
}

QCoro::Task<QByteArray> ApiClient::getCollectionBytes(QString path, ApiQuery query, Timeout receiveTimeout) {
    co_return co_await send("GET", path, std::move(query), std::nullopt,
                            receiveTimeout.value_or(m_options.receiveTimeout),
                            m_options.maxCollectionReplyBytes, true);
}

QCoro::Task<std::optional<QVariantMap>> ApiClient::ping() {
    QNetworkRequest request(QUrl::fromEncoded(m_options.baseUrl.toEncoded() + "/health"));
    request.setTransferTimeout(int(m_options.pingTimeout.count()));
    QNetworkReply* reply = m_nam.get(request);
    std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> guard(reply, [](QNetworkReply* r) { r->deleteLater(); });
    capReplySize(reply, m_options.maxReplyBytes);
    QTimer timer;
    timer.setSingleShot(true);
    QObject::connect(&timer, &QTimer::timeout, reply, &QNetworkReply::abort);
    timer.start(m_options.pingTimeout);
    co_await qCoro(reply).waitForFinished();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (replyTooLarge(reply) || reply->error() != QNetworkReply::NoError || status < 200 || status >= 300)
        co_return std::nullopt;
    QJsonValue v;
    if (parseJsonValue(reply->readAll(), &v) && v.isObject()) co_return v.toObject().toVariantMap();
    co_return QVariantMap{{QStringLiteral("status"), QStringLiteral("ok")}};
}

bool isUnreachable(const ApiException& failure) {
    if (failure.statusCode() != 0) return false;
    static const QList<QNetworkReply::NetworkError> kConnection = {
        QNetworkReply::ConnectionRefusedError, QNetworkReply::RemoteHostClosedError,
        QNetworkReply::HostNotFoundError, QNetworkReply::TemporaryNetworkFailureError,
        QNetworkReply::NetworkSessionFailedError};
    if (failure.message() == kUnreachable) return true;
    for (const QNetworkReply::NetworkError e : kConnection)
        if (failure.message() == describe(e)) return true;
    return false;
}

}  // namespace kelvanto

#include "moc_api_client.cpp"
