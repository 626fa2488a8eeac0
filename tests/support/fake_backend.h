#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

class QHttpServerResponder;
class QTcpServer;

namespace kelvanto::test {

// One request as the fake backend received it.
struct FakeRequest {
    QByteArray method;
    QString path;         // as sent, still percent-encoded ("/companies/12%2F..")
    QString decodedPath;  // fully decoded
    QString rawQuery;     // as sent
    QUrlQuery query;
    QList<std::pair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    bool hasHeader(const QByteArray& name) const;
    QString queryValue(const QString& key) const;    // fully decoded ("+" stays "+")
    QJsonValue json() const;                          // body as JSON; undefined when not JSON
};

// How the fake backend answers.
struct FakeReply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
    QList<std::pair<QByteArray, QByteArray>> headers;
    std::chrono::milliseconds delay{0};
    bool hang = false;  // never answer

    static FakeReply json(const QJsonValue& value, int status = 200);
    static FakeReply text(const QByteArray& body, int status = 200, const QByteArray& contentType = "text/plain");
    static FakeReply empty(int status = 204);
    static FakeReply redirect(const QUrl& to, int status = 302);
    FakeReply after(std::chrono::milliseconds d) const {
        FakeReply r = *this;
        r.delay = d;
        return r;
    }
};

// The backend stand-in of every repository test: a real HTTP server on 127.0.0.1 with canned
// replies per method and path, a log of every request, and per-test overrides.
// Routes match the encoded path exactly, or with "*" standing for one segment and a final
// "**" for the rest. Later routes win over earlier ones. Unmatched: 404 {"message":"Not found"}.
class FakeBackend : public QAbstractHttpServer {
    Q_OBJECT
public:
    using Handler = std::function<FakeReply(const FakeRequest&)>;

    explicit FakeBackend(QObject* parent = nullptr);
    ~FakeBackend() override;

    // Listens on 127.0.0.1 at a free port (or `port`); false when it cannot.
    bool start(quint16 port = 0);
    quint16 port() const { return m_port; }
    QUrl baseUrl() const;

    void on(const QByteArray& method, const QString& route, FakeReply reply);
    void onJson(const QByteArray& method, const QString& route, const QJsonValue& value, int status = 200);
    void handle(const QByteArray& method, const QString& route, Handler handler);
    void removeRoute(const QByteArray& method, const QString& route);
    void setFallback(FakeReply reply) { m_fallback = std::move(reply); }
    void clearRoutes();

    const QList<FakeRequest>& requests() const { return m_requests; }
    QList<FakeRequest> requestsTo(const QByteArray& method, const QString& route) const;
    int count(const QByteArray& method, const QString& route) const { return int(requestsTo(method, route).size()); }
    FakeRequest last() const { return m_requests.isEmpty() ? FakeRequest{} : m_requests.last(); }
    void clearRequests() { m_requests.clear(); }

    // Every reply is held back this much longer (for a walk that leaves screens while they load).
    void setExtraDelay(std::chrono::milliseconds delay) { m_extraDelay = delay; }
    // Delayed replies not yet sent (hanging ones are not counted).
    int delayedInFlight() const { return m_delayedInFlight; }

    // A backend that stops answering and starts again: from pause() on, connections are accepted
    // and requests read but none is answered; resume() answers those kept, in order, as the routes
    // say then, and everything after at once again.
    void pause() { m_paused = true; }
    void resume();
    bool isPaused() const { return m_paused; }
    int pausedCount() const { return int(m_pausedRequests.size()); }
    // Every request answered with `reply` whatever its route, until cleared (a backend answering
    // 503 to everything).
    void setOverride(std::optional<FakeReply> reply) { m_override = std::move(reply); }

    // A loopback address where nothing listens: connections are refused.
    static QUrl refusedUrl();
    static bool routeMatches(const QString& route, const QString& path);

signals:
    void requestReceived(const kelvanto::test::FakeRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

    // For a server that answers some requests elsewhere (the trial backend answers its store's on a
    // thread of its own): the request as received, logged and signalled; the routes' reply to it
    // (the override, else the last matching route, else the fallback), which reads the routes
    // only, so it may run on another thread while they are left alone; and the reply sent with
    // its delay on the server's thread.
    FakeRequest receive(const QHttpServerRequest& request);
    FakeReply replyTo(const FakeRequest& request);
    void respond(std::shared_ptr<QHttpServerResponder> held, const FakeReply& reply, QTcpSocket* socket);

private:
    struct Route {
        QByteArray method;
        QString route;
        Handler handler;
    };
    struct Paused {
        FakeRequest request;
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };
    quint16 m_port = 0;
    QList<Route> m_routes;
    QList<FakeRequest> m_requests;
    FakeReply m_fallback;
    std::vector<std::shared_ptr<QHttpServerResponder>> m_held;  // hanging and delayed replies
    std::chrono::milliseconds m_extraDelay{0};
    int m_delayedInFlight = 0;
    bool m_paused = false;
    QList<Paused> m_pausedRequests;
    std::optional<FakeReply> m_override;
};

}  // namespace kelvanto::test
