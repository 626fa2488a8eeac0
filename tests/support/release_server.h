#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QUrl>

#include <functional>

class QSslServer;
class QSslSocket;

namespace kelvanto::test {

// One reply of the release server, written byte by byte as the test says.
struct ScriptedReply {
    int status = 200;
    QByteArray body;
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool sendLength = true;  // without it the body ends when the connection closes
    // Stop after this many body bytes (0: after the head) until releaseHeld(); -1 sends it all.
    qsizetype holdAfter = -1;
    // Drop the connection after this many body bytes, the whole length announced: a download cut
    // off mid-body. -1 sends it all.
    qsizetype cutAfter = -1;

    static ScriptedReply json(const QByteArray& body, int status = 200);
    static ScriptedReply redirect(const QByteArray& location);
};

struct ServedRequest {
    QByteArray method;
    QByteArray target;  // path and query as sent
    QList<std::pair<QByteArray, QByteArray>> headers;
    bool hasHeader(const QByteArray& name) const;
};

// A loopback HTTPS server with a throwaway self-signed certificate that only the tests trust: the
// release location of the update tests. Routes match the request target exactly; others get 404.
class ReleaseServer : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<ScriptedReply(const ServedRequest&)>;

    explicit ReleaseServer(QObject* parent = nullptr);
    ~ReleaseServer() override;

    bool start();
    quint16 port() const;
    // https://127.0.0.1:<port> + target
    QUrl url(const QByteArray& target) const;
    // The certificate a client must trust to talk to this server.
    static QList<QSslCertificate> certificates();

    void on(const QByteArray& target, ScriptedReply reply);
    void handle(const QByteArray& target, Handler handler);
    // Sends the rest of every held reply and closes those connections.
    void releaseHeld();
    int heldCount() const { return static_cast<int>(m_held.size()); }

    QList<ServedRequest> requests;
    int count(const QByteArray& target) const;

signals:
    void requestServed(const QByteArray& target);
    void replyHeld();

private:
    void serve(QSslSocket* socket);

    QSslServer* m_server;
    QHash<QByteArray, Handler> m_routes;
    struct Held {
        QPointer<QSslSocket> socket;
        QByteArray rest;
    };
    QList<Held> m_held;
};

}  // namespace kelvanto::test
