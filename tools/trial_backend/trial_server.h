#pragma once

#include "fake_backend.h"

#include <QHash>
#include <QPointer>
#include <QThread>

#include <functional>
#include <memory>

class QTcpSocket;

namespace kelvanto::trial {

// The trial backend's HTTP server. The store and its rules answer on a thread of their own, one
// request at a time in the order they came, so they need no locks; the server's thread only reads
// requests and writes replies. A request that takes long there (the whole staging list of a
// hundred thousand people) then holds only the requests queued behind it, never /health: the
// routes given to answerAtOnce are answered on the server's thread as they come, so the program
// never takes a busy backend for one that is down.
class TrialServer : public test::FakeBackend {
public:
    TrialServer();
    ~TrialServer() override;

    // Runs `work` on the store's thread and waits for it. Everything the routes' handlers use is
    // made here: the store, its seed and rules (a rule's network client belongs to that thread).
    // Routes are added here only, before the server listens.
    void onStoreThread(const std::function<void()>& work);

    // Answered with `reply` on the server's own thread, never queued behind the store.
    void answerAtOnce(const QByteArray& method, const QString& path, const test::FakeReply& reply);

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    struct Waiting {
        std::shared_ptr<QHttpServerResponder> responder;
        QPointer<QTcpSocket> socket;
    };
    void finish(quint64 ticket, const test::FakeReply& reply);

    QThread m_storeThread;
    std::unique_ptr<QObject> m_storeContext;   // lives on the store's thread; work is posted to it
    QHash<QString, test::FakeReply> m_atOnce;  // "METHOD /path"
    QHash<quint64, Waiting> m_waiting;         // requests the store is answering, by ticket
    quint64 m_nextTicket = 1;
};

}  // namespace kelvanto::trial
