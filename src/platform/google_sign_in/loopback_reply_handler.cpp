#include "platform/google_sign_in/loopback_reply_handler.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkReply>
#include <QTcpSocket>
#include <QUrl>
#include <QUrlQuery>

namespace kelvanto {

namespace {
constexpr qsizetype kMaxRequestBytes = 16 * 1024;
const char* kBufferProperty = "kelvantoRequestBuffer";
}  // namespace

LoopbackReplyHandler::LoopbackReplyHandler(QObject* parent) : QAbstractOAuthReplyHandler(parent) {
    connect(&m_server, &QTcpServer::newConnection, this, &LoopbackReplyHandler::onNewConnection);
    // Loopback only: nothing outside this computer can reach the listener.
    if (m_server.listen(m_address, 0)) m_port = m_server.serverPort();
}

LoopbackReplyHandler::~LoopbackReplyHandler() {
    close();
}

QString LoopbackReplyHandler::callback() const {
    return QStringLiteral("http://127.0.0.1:%1/").arg(m_port);
}

void LoopbackReplyHandler::close() {
    if (m_server.isListening()) m_server.close();
}

void LoopbackReplyHandler::onNewConnection() {
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
    }
}

void LoopbackReplyHandler::onReadyRead(QTcpSocket* socket) {
    QByteArray buffer = socket->property(kBufferProperty).toByteArray() + socket->readAll();
    if (buffer.size() > kMaxRequestBytes) {
        answer(socket, 431, "Request Header Fields Too Large", QStringLiteral("The request is too large."));
        return;
    }
    const qsizetype end = buffer.indexOf("\r\n\r\n");
    if (end < 0) {
        socket->setProperty(kBufferProperty, buffer);
        return;
    }
    socket->setProperty(kBufferProperty, QVariant());
    const QByteArray requestLine = buffer.left(buffer.indexOf("\r\n"));
    const QList<QByteArray> parts = requestLine.split(' ');
    if (parts.size() != 3 || parts.at(0) != "GET" || !parts.at(2).startsWith("HTTP/1.")) {
        answer(socket, 400, "Bad Request", QStringLiteral("This is not a sign-in callback."));
        return;
    }
    handleCallback(socket, QString::fromLatin1(parts.at(1)));
}

void LoopbackReplyHandler::handleCallback(QTcpSocket* socket, const QString& target) {
    const QUrl url(QStringLiteral("http://127.0.0.1") + target, QUrl::StrictMode);
    if (!url.isValid() || url.path() != QLatin1String("/")) {
        answer(socket, 404, "Not Found", QStringLiteral("Not found."));
        return;
    }
    if (m_accepted) {
        answer(socket, 409, "Conflict",
               QStringLiteral("This sign-in has already been completed. You can close this window."));
        emit callbackRejected(QStringLiteral("already accepted"));
        return;
    }
    const QUrlQuery query(url);
    const QString state = query.queryItemValue(QStringLiteral("state"), QUrl::FullyDecoded);
    if (m_expectedState.isEmpty() || state != m_expectedState) {
        answer(socket, 400, "Bad Request",
               QStringLiteral("This sign-in link is not valid. Please try again from Kelvanto."));
        emit callbackRejected(state.isEmpty() ? QStringLiteral("missing state")
                                              : QStringLiteral("state mismatch"));
        return;
    }

    m_accepted = true;
    close();
    const QString error = query.queryItemValue(QStringLiteral("error"), QUrl::FullyDecoded);
    const QString code = query.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
    if (!error.isEmpty() || code.isEmpty()) {
        answer(
            socket, 200, "OK",
            QStringLiteral("Sign-in was not completed. You can close this window and return to Kelvanto."));
        emit authorizationFailed(error.isEmpty() ? QStringLiteral("no_code") : error);
        return;
    }
    answer(socket, 200, "OK",
           QStringLiteral("You are signed in. You can close this window and return to Kelvanto."));
    QVariantMap values;
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded)) values.insert(key, value);
    emit callbackReceived(values);
}

void LoopbackReplyHandler::answer(QTcpSocket* socket, int status, const QByteArray& reason,
                                  const QString& text) {
    const QByteArray body =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Kelvanto</title></head><body><p>" +
        text.toHtmlEscaped().toUtf8() + "</p></body></html>";
    QByteArray response =
        "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
        "\r\nContent-Type: text/html; charset=utf-8\r\nCache-Control: no-store\r\nConnection: "
        "close\r\nContent-Length: " +
        QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket->write(response);
    socket->disconnectFromHost();
}

void LoopbackReplyHandler::networkReplyFinished(QNetworkReply* reply) {
    const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusAttr.isValid() ? statusAttr.toInt() : 0;
    const QByteArray body = reply->readAll();
    const QJsonObject json = QJsonDocument::fromJson(body).object();
    if (status == 0) {
        emit tokenRequestFailed(QStringLiteral("Google could not be reached."));
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status < 200 || status >= 300) {
        // Only the error's name ("invalid_grant"): descriptions may echo what was sent.
        const QString name = json.value(QLatin1String("error")).toString();
        emit tokenRequestFailed(name.isEmpty()
                                    ? QStringLiteral("Google refused the sign-in (HTTP %1).").arg(status)
                                    : QStringLiteral("Google refused the sign-in (%1).").arg(name));
        return;
    }
    const QVariantMap values = json.toVariantMap();
    if (values.value(QStringLiteral("id_token")).toString().isEmpty()) {
        emit tokenRequestFailed(QStringLiteral("Google's answer held no identity token."));
        return;
    }
    emit tokenReplyReceived(values);
    emit tokensReceived(values);
}

}  // namespace kelvanto

#include "moc_loopback_reply_handler.cpp"
