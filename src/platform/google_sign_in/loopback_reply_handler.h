#pragma once

#include <QAbstractOAuthReplyHandler>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QVariantMap>

class QTcpSocket;

namespace kelvanto {

// Receives the browser's redirect at the end of an authorization on 127.0.0.1 only, checks its
// `state`, and accepts exactly one callback; the token reply is read here too, so failures
// surface instead of passing silently.
class LoopbackReplyHandler : public QAbstractOAuthReplyHandler {
    Q_OBJECT
public:
    explicit LoopbackReplyHandler(QObject* parent = nullptr);
    ~LoopbackReplyHandler() override;

    bool isListening() const { return m_server.isListening(); }
    QHostAddress listenAddress() const { return m_address; }
    quint16 port() const { return m_port; }
    // "http://127.0.0.1:<port>/"
    QString callback() const override;

    // The `state` a callback must carry to be accepted.
    void setExpectedState(const QString& state) { m_expectedState = state; }
    bool hasAccepted() const { return m_accepted; }
    // Stops listening; later callbacks are refused by the system.
    void close();

public slots:
    void networkReplyFinished(QNetworkReply* reply) override;

signals:
    // The user declined or the authorization server refused ("access_denied", …).
    void authorizationFailed(const QString& error);
    // A callback that was not accepted (wrong or missing state, or one after the first).
    void callbackRejected(const QString& reason);
    // The token endpoint failed (no reply, an error status, or a reply without tokens).
    void tokenRequestFailed(const QString& message);
    // The token endpoint's answer, as received (carries "id_token" for OpenID Connect).
    void tokenReplyReceived(const QVariantMap& values);

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket* socket);
    void answer(QTcpSocket* socket, int status, const QByteArray& reason, const QString& text);
    void handleCallback(QTcpSocket* socket, const QString& target);

    QTcpServer m_server;
    QHostAddress m_address{QHostAddress::LocalHost};
    quint16 m_port = 0;
    QString m_expectedState;
    bool m_accepted = false;
};

}  // namespace kelvanto
