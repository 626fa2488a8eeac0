#include "tcp_relay.h"

namespace kelvanto::test {

TcpRelay::TcpRelay(const QString& target, QObject* parent) : QObject(parent) {
    m_targetHost = target.section(QLatin1Char(':'), 0, -2);
    m_targetPort = quint16(target.section(QLatin1Char(':'), -1).toUInt());
    connect(&m_server, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket* client = m_server.nextPendingConnection()) relay(client);
    });
}

TcpRelay::~TcpRelay() {
    cut();
}

bool TcpRelay::open() {
    if (m_server.isListening()) return true;
    if (!m_server.listen(QHostAddress::LocalHost, m_port)) return false;
    m_port = m_server.serverPort();
    return true;
}

void TcpRelay::cut() {
    m_server.close();
    for (const QPointer<QTcpSocket>& s : std::as_const(m_sockets))
        if (s) s->abort();
    m_sockets.clear();
}

QString TcpRelay::address() const {
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

void TcpRelay::relay(QTcpSocket* client) {
    auto* upstream = new QTcpSocket(client);
    m_sockets.append(client);
    m_sockets.append(upstream);
    // Bytes that come before the server connection is up wait in the client socket's buffer.
    const auto forwardClient = [client, upstream] {
        if (upstream->state() == QAbstractSocket::ConnectedState) upstream->write(client->readAll());
    };
    connect(client, &QTcpSocket::readyRead, upstream, forwardClient);
    connect(upstream, &QTcpSocket::connected, client, forwardClient);
    connect(upstream, &QTcpSocket::readyRead, client,
            [client, upstream] { client->write(upstream->readAll()); });
    connect(upstream, &QTcpSocket::disconnected, client, [client] { client->disconnectFromHost(); });
    connect(upstream, &QTcpSocket::errorOccurred, client, [client](QAbstractSocket::SocketError e) {
        if (e != QAbstractSocket::RemoteHostClosedError) client->abort();
    });
    connect(client, &QTcpSocket::disconnected, client, [client] { client->deleteLater(); });
    upstream->connectToHost(m_targetHost, m_targetPort);
}

}  // namespace kelvanto::test

#include "moc_tcp_relay.cpp"
