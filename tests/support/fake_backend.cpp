/*
 * Runs an HTTP server on the loopback address that answers from a table of routes and logs what it
 * receives. A request passes through receive(), which records and signals it, then replyTo(),
 * which picks the reply, then respond(), which sends it at once, after a delay or not at all.
 * While paused, the step after receive() is put off until resume(). Responders that cannot answer
 * yet are kept in shared ownership. start() has to succeed before baseUrl() names a usable port.
 */
#include "fake_backend.h"

#include "core/api/api_client.h"

#include <QHostAddress>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace kelvanto::test {

QByteArray FakeRequest::header(const QByteArray& name) const {
    // The first header of that name wins when it was sent twice. An absent header and an empty one
    // look the same here; hasHeader() tells them apart.
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
    return {};
}

bool FakeRequest::hasHeader(const QByteArray& name) const {
    for (const auto& [k, v] : headers)
        if (k.compare(name, Qt::CaseInsensitive) == 0) return true;
    return false;
}

QString FakeRequest::queryValue(const QString& key) const {
    // The query is split before anything is decoded, so an escaped "&" stays inside its value:
    // "q=a%26b&x=1" gives "a&b" for q. The first pair with the key wins, and a key without "="
    // gives the same null string as a missing key.
    for (const QString& pair : rawQuery.split(QLatin1Char('&'), Qt::SkipEmptyParts)) {
        const int eq = pair.indexOf(QLatin1Char('='));
        const QString k = QUrl::fromPercentEncoding((eq < 0 ? pair : pair.left(eq)).toUtf8());
        if (k == key) return eq < 0 ? QString() : QUrl::fromPercentEncoding(pair.mid(eq + 1).toUtf8());
    }
    return {};
}

QJsonValue FakeRequest::json() const {
    QJsonValue value;
    return parseJsonValue(body, &value) ? value : QJsonValue(QJsonValue::Undefined);
}

FakeReply FakeReply::json(const QJsonValue& value, int status) {
    FakeReply r;
    r.status = status;
    r.body = encodeJsonValue(value);
    return r;
}

FakeReply FakeReply::text(const QByteArray& body, int status, const QByteArray& contentType) {
    FakeReply r;
    r.status = status;
    r.body = body;
    r.contentType = contentType;
    return r;
}

FakeReply FakeReply::empty(int status) {
    FakeReply r;
    r.status = status;
    // With no content type, respond() leaves the Content-Type header out instead of sending the
    // default "application/json".
    r.contentType.clear();
    return r;
}

FakeReply FakeReply::redirect(const QUrl& to, int status) {
    FakeReply r;
    r.status = status;
    r.contentType.clear();
    r.headers.append({"Location", to.toEncoded()});
    return r;
}

FakeBackend::FakeBackend(QObject* parent) : QAbstractHttpServer(parent) {
    m_fallback = FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Not found")}}, 404);
}

FakeBackend::~FakeBackend() = default;

bool FakeBackend::start(quint16 port) {
    m_port = listen(QHostAddress::LocalHost, port);
    return m_port != 0;
}

QUrl FakeBackend::baseUrl() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(m_port)); }

void FakeBackend::on(const QByteArray& method, const QString& route, FakeReply reply) {
    handle(method, route, [reply](const FakeRequest&) { return reply; });
}

void FakeBackend::onJson(const QByteArray& method, const QString& route, const QJsonValue& value, int status) {
    on(method, route, FakeReply::json(value, status));
}

void FakeBackend::handle(const QByteArray& method, const QString& route, Handler handler) {
    // Registering the same method and route again moves it to the end of the list, where replyTo()
    // looks first, so it also overtakes routes added since.
    removeRoute(method, route);
    m_routes.append(Route{method.toUpper(), route, std::move(handler)});
}

void FakeBackend::removeRoute(const QByteArray& method, const QString& route) {
    m_routes.removeIf([&](const Route& r) { return r.method == method.toUpper() && r.route == route; });
}

void FakeBackend::clearRoutes() { m_routes.clear(); }

bool FakeBackend::routeMatches(const QString& route, const QString& path) {
    if (route == path) return true;
    const QStringList rs = route.split(QLatin1Char('/'));
    const QStringList ps = path.split(QLatin1Char('/'));
    for (int i = 0; i < rs.size(); ++i) {
        if (rs[i] == QLatin1String("**")) return i < ps.size();
        if (i >= ps.size()) return false;
        if (rs[i] == QLatin1String("*")) {
            if (ps[i].isEmpty()) return false;
            continue;
        }
        if (rs[i] != ps[i]) return false;
    }
    return rs.size() == ps.size();
}

QList<FakeRequest> FakeBackend::requestsTo(const QByteArray& method, const QString& route) const {
    QList<FakeRequest> out;
    for (const FakeRequest& r : m_requests)
        if (r.method == method.toUpper() && routeMatches(route, r.path)) out.append(r);
    return out;
}

QUrl FakeBackend::refusedUrl() {
    QTcpServer probe;
    // Port 0 makes the system pick a free port; closing the listener then leaves that number with
    // nobody behind it.
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port));
}

namespace {
QByteArray methodName(QHttpServerRequest::Method m) {
    switch (m) {
        case QHttpServerRequest::Method::Get: return "GET";
        case QHttpServerRequest::Method::Put: return "PUT";
        case QHttpServerRequest::Method::Delete: return "DELETE";
        case QHttpServerRequest::Method::Post: return "POST";
        case QHttpServerRequest::Method::Head: return "HEAD";
        case QHttpServerRequest::Method::Options: return "OPTIONS";
        case QHttpServerRequest::Method::Patch: return "PATCH";
        default: return "OTHER";
    }
}
}  // namespace

FakeRequest FakeBackend::receive(const QHttpServerRequest& request) {
    FakeRequest r;
    r.method = methodName(request.method());
    // QHttpServer keeps the request target's path as it came on the wire, in the URL's decoded form.
    r.path = request.url().path(QUrl::FullyDecoded);
    // An escaped slash becomes a separator here, while `path`, which the routes are matched
    // against, still holds it inside one segment.
    r.decodedPath = QUrl::fromPercentEncoding(r.path.toUtf8());
    r.rawQuery = request.url().query(QUrl::FullyEncoded);
    r.query = request.query();
    r.headers = request.headers();
    r.body = request.body();
    // Logged before the signal, so a directly connected slot already finds the request in
    // requests(). Requests that arrive during a pause are logged here too, before they are
    // answered.
    m_requests.append(r);
    emit requestReceived(r);
    return r;
}

bool FakeBackend::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const FakeRequest r = receive(request);
    // A responder can be moved but not copied. Sharing it lets the paused list, m_held and a
    // timer's callback refer to the same one.
    auto held = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (m_paused) {
        m_pausedRequests.append(Paused{r, held, socket});
        return true;
    }
    respond(held, replyTo(r), socket);
    return true;
}

FakeReply FakeBackend::replyTo(const FakeRequest& r) {
    if (m_override) return *m_override;
    for (auto it = m_routes.crbegin(); it != m_routes.crend(); ++it) {
        if (it->method == r.method && routeMatches(it->route, r.path)) return it->handler(r);
    }
    return m_fallback;
}

void FakeBackend::resume() {
    m_paused = false;
    // A handler may pause again or add requests; those kept so far are answered first.
    const QList<Paused> kept = std::exchange(m_pausedRequests, {});
    for (const Paused& p : kept) {
        if (!p.socket) continue;  // the client gave up and closed the connection
        respond(p.responder, replyTo(p.request), p.socket);
    }
}

void FakeBackend::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) {
    // Goes past receive(), so this request is neither logged nor signalled.
    respond(std::make_shared<QHttpServerResponder>(makeResponder(request, socket)), m_fallback, socket);
}

void FakeBackend::respond(std::shared_ptr<QHttpServerResponder> held, const FakeReply& reply, QTcpSocket* socket) {
    if (reply.hang) {
        // Nothing takes entries out of m_held, so the responder lives as long as the backend.
        // Hanging is checked first, which makes any delay on such a reply irrelevant.
        m_held.push_back(held);
        return;
    }
    // A delayed reply may fall due after the client dropped the connection and the server freed
    // its socket: then there is nobody to answer.
    auto send = [held, reply, alive = QPointer<QTcpSocket>(socket)] {
        if (!alive) return;
        held->writeStatusLine(static_cast<QHttpServerResponder::StatusCode>(reply.status));
        if (!reply.contentType.isEmpty()) held->writeHeader("Content-Type", reply.contentType);
        for (const auto& [k, v] : reply.headers) held->writeHeader(k, v);
        // The reply is written piece by piece, so the length must be given here, before the body;
        // on a connection kept open the client needs it to know where the body ends.
        held->writeHeader("Content-Length", QByteArray::number(reply.body.size()));
        held->writeBody(reply.body);
    };
    // The two delays add up: a reply of 200 ms under an extra delay of 300 ms leaves after 500 ms.
    const std::chrono::milliseconds delay = reply.delay + m_extraDelay;
    if (delay.count() > 0) {
        m_held.push_back(held);
        ++m_delayedInFlight;
        // `this` is the timer's context, so a reply still waiting when the backend is destroyed is
        // dropped. The counter falls even if the client has gone by then.
        QTimer::singleShot(delay, this, [this, send] {
            --m_delayedInFlight;
            send();
        });
    } else {
        send();
    }
}

}  // namespace kelvanto::test

#include "moc_fake_backend.cpp"
