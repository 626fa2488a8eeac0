#pragma once

#include <QHostAddress>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>

namespace kelvanto::test {

// A TCP relay on 127.0.0.1 in front of a real server: clients pointed at it reach the server
// until cut(), which closes the port and drops every open connection (as a lost network does);
// open() again restores it on the same port.
class TcpRelay : public QObject {
    Q_OBJECT
public:
    // `target` is "host:port".
    explicit TcpRelay(const QString& target, QObject* parent = nullptr);
    ~TcpRelay() override;

    bool open();
    void cut();
    // "127.0.0.1:port", stable across cut() and open().
    QString address() const;

private:
    void relay(QTcpSocket* client);

    QString m_targetHost;
    quint16 m_targetPort = 0;
    quint16 m_port = 0;
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_sockets;
};

}  // namespace kelvanto::test
