#pragma once

#include <QAbstractHttpServer>
#include <QByteArray>
#include <QHash>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <QUrl>
#include <QUrlQuery>

#include <chrono>
#include <functional>
#include <memory>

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

    // A loopback address where nothing listens: connections are refused.
    static QUrl refusedUrl();
    static bool routeMatches(const QString& route, const QString& path);

signals:
    void requestReceived(const kelvanto::test::FakeRequest& request);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Route {
        QByteArray method;
        QString route;
        Handler handler;
    };
    void respond(QHttpServerResponder&& responder, const FakeReply& reply, QTcpSocket* socket);

    quint16 m_port = 0;
    QList<Route> m_routes;
    QList<FakeRequest> m_requests;
    FakeReply m_fallback;
    std::vector<std::shared_ptr<QHttpServerResponder>> m_held;  // hanging and delayed replies
    std::chrono::milliseconds m_extraDelay{0};
    int m_delayedInFlight = 0;
};

}  // namespace kelvanto::test
