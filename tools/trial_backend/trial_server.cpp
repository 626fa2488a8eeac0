#include "trial_server.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QMetaObject>
#include <QTcpSocket>

namespace kelvanto::trial {

using test::FakeReply;
using test::FakeRequest;

TrialServer::TrialServer() : m_storeContext(std::make_unique<QObject>()) {
    m_storeThread.setObjectName(QStringLiteral("trial store"));
    m_storeContext->moveToThread(&m_storeThread);
    m_storeThread.start();
}

TrialServer::~TrialServer() {
    // What the store's thread made is ended there: the rules' network clients belong to it.
    QMetaObject::invokeMethod(
        m_storeContext.get(), [this] { m_storeContext.reset(); }, Qt::BlockingQueuedConnection);
    m_storeThread.quit();
    m_storeThread.wait();
}

void TrialServer::onStoreThread(const std::function<void()>& work) {
    QMetaObject::invokeMethod(m_storeContext.get(), work, Qt::BlockingQueuedConnection);
}

void TrialServer::answerAtOnce(const QByteArray& method, const QString& path, const FakeReply& reply) {
    m_atOnce.insert(QString::fromLatin1(method.toUpper()) + QLatin1Char(' ') + path, reply);
}

bool TrialServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) {
    const FakeRequest r = receive(request);
    auto responder = std::make_shared<QHttpServerResponder>(makeResponder(request, socket));
    if (const auto at = m_atOnce.constFind(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
        at != m_atOnce.cend()) {
        respond(responder, *at, socket);
        return true;
    }
    const quint64 ticket = m_nextTicket++;
    m_waiting.insert(ticket, Waiting{responder, socket});
    // The routes are read on the store's thread only: none is added once the server listens.
    QMetaObject::invokeMethod(
        m_storeContext.get(),
        [this, ticket, r] {
            const FakeReply reply = replyTo(r);
            QMetaObject::invokeMethod(
                this, [this, ticket, reply] { finish(ticket, reply); }, Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
    return true;
}

void TrialServer::finish(quint64 ticket, const FakeReply& reply) {
    const Waiting waiting = m_waiting.take(ticket);
    // The client may have given up and closed the connection meanwhile: nobody to answer.
    if (waiting.socket) respond(waiting.responder, reply, waiting.socket);
}

}  // namespace kelvanto::trial
