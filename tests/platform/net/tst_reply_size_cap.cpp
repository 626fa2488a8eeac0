// Replies larger than their cap are aborted while they arrive, by the helper itself and by the
// cloud clients that use it.
#include "platform/firebase_auth/firebase_auth_error.h"
#include "platform/firebase_auth/identity_toolkit_client.h"
#include "platform/firestore/firestore_client.h"
#include "platform/net/reply_size_cap.h"
#include "support/await_task.h"
#include "support/fake_backend.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using namespace kelvanto;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;
using kelvanto::test::FakeBackend;
using kelvanto::test::FakeReply;

namespace {

// Answers every request with `body`, with or without its length announced; without one the
// body ends when the connection closes.
class RawServer : public QTcpServer {
public:
    RawServer(QByteArray body, bool announceLength) : m_body(std::move(body)), m_announce(announceLength) {
        connect(this, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting sockets, so the queue is
            // emptied each time.
            while (QTcpSocket* socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_request += socket->readAll();
                    // The request may arrive in pieces. Nothing is sent until the blank line that
                    // ends its headers has been seen.
                    if (!m_request.contains("\r\n\r\n")) return;
                    QByteArray head =
                        "HTTP/1.1 200 OK\r\nContent-Type: application/octet-stream\r\n"
                        "Connection: close\r\n";
                    if (m_announce) head += "Content-Length: " + QByteArray::number(m_body.size()) + "\r\n";
                    socket->write(head + "\r\n" + m_body);
                    // Closes only after the pending bytes are written. For a reply without a
                    // length, this close is what tells the client that the body is complete.
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QByteArray m_body;
    bool m_announce;
    QByteArray m_request;
};

// The address is taken by value because the coroutine is suspended while it still needs it. The
// manager and the flag are plain pointers, so the caller has to keep both alive until the task
// ends.
QCoro::Task<QByteArray> fetchCapped(QNetworkAccessManager* nam, QUrl url, qint64 cap, bool* tooLarge) {
    QNetworkReply* reply = nam->get(QNetworkRequest(url));
    // Set before the first wait, so no part of the reply can arrive before the cap is watching.
    capReplySize(reply, cap);
    co_await qCoro(reply).waitForFinished();
    *tooLarge = replyTooLarge(reply);
    // Read before the reply is handed to deleteLater(), as the body is a copy that outlives it.
    const QByteArray body = reply->readAll();
    reply->deleteLater();
    co_return body;
}

// One byte more than 32 MiB, 33554433 in all: the smallest reply that breaks the default cap. It
// is built once and used by both client tests.
const QByteArray kOverDefaultCap(32 * 1024 * 1024 + 1, 'a');

}  // namespace

class TstReplySizeCap : public QObject {
    Q_OBJECT

private slots:
    // The cap is inclusive: 4096 bytes pass and 4097 do not. An announced length can give a reply
    // away from its headers, while an unannounced one can only be caught by counting the bytes as
    // they come, so both forms are tried.
    void abortsPastTheCap_data() {
        QTest::addColumn<bool>("announced");
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("tooLarge");
        QTest::newRow("announced, at the cap") << true << 4096 << false;
        QTest::newRow("announced, over the cap") << true << 4097 << true;
        QTest::newRow("unannounced, at the cap") << false << 4096 << false;
        QTest::newRow("unannounced, far over the cap") << false << 1024 * 1024 << true;
    }
    void abortsPastTheCap() {
        QFETCH(bool, announced);
        QFETCH(int, size);
        QFETCH(bool, tooLarge);
        RawServer server(QByteArray(size, 'b'), announced);
        // No port is given, so the system picks a free one and the address below asks the server
        // for it.
        QVERIFY(server.listen(QHostAddress::LocalHost));
        QNetworkAccessManager nam;
        const QUrl url(QStringLiteral("http://127.0.0.1:%1/file").arg(server.serverPort()));
        bool aborted = false;
        const QByteArray body = awaitTask(fetchCapped(&nam, url, 4096, &aborted));
        QCOMPARE(aborted, tooLarge);
        // Only a complete reply has a known size. How much of an aborted one had arrived depends
        // on timing, so it is not checked.
        if (!tooLarge) QCOMPARE(body.size(), size);
    }

    void capText_data() {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        // The largest unit that divides the cap evenly is used, in steps of 1024: 8192 is 8 KB,
        // while 1000 is no multiple of 1024 and stays in bytes.
        QTest::newRow("megabytes") << qint64(32 * 1024 * 1024) << QStringLiteral("32 MB");
        QTest::newRow("kilobytes") << qint64(8192) << QStringLiteral("8 KB");
        QTest::newRow("bytes") << qint64(1000) << QStringLiteral("1000 bytes");
    }
    void capText() {
        QFETCH(qint64, bytes);
        QFETCH(QString, text);
        QCOMPARE(replyCapText(bytes), text);
    }

    void firestoreReplyPastTheCapFails() {
        FakeBackend backend;
        QVERIFY(backend.start());
        // The status is 200, so the size alone can make the call fail. The body is not JSON
        // either, so the code checked below also shows that the cap is reported and not a parsing
        // error.
        backend.on("GET", QStringLiteral("/v1/**"),
                   FakeReply::text(kOverDefaultCap, 200, "application/json"));
        firestore::ClientOptions o;
        o.baseUrl = backend.baseUrl();
        o.projectId = QStringLiteral("demo-kelvanto");
        // No cap is set in the options, so this tests the client's default.
        firestore::Client client(o);
        const auto e =
            awaitFailure<firestore::FirestoreException>(client.getDocument(QStringLiteral("groups/g1")));
        QCOMPARE(e.code(), QStringLiteral("RESOURCE_EXHAUSTED"));
        QCOMPARE(e.message(), QStringLiteral("Cloud Firestore sent a reply larger than 32 MB."));
    }

    void signInReplyPastTheCapFails() {
        FakeBackend backend;
        QVERIFY(backend.start());
        // The pattern takes a POST to whatever path the client builds for the emulator address.
        backend.on("POST", QStringLiteral("/**"), FakeReply::text(kOverDefaultCap, 200, "application/json"));
        const QString host = QStringLiteral("127.0.0.1:%1").arg(backend.port());
        IdentityToolkitClient client(FirebaseAuthEndpoints::forEmulator(host, QStringLiteral("key")));
        const auto e = awaitFailure<FirebaseAuthException>(
            client.signInWithPassword(QStringLiteral("ann@example.co.uk"), QStringLiteral("secret1")));
        // The sign-in client has no code of its own for this case; it reports an internal error,
        // and the message names the cap.
        QCOMPARE(e.code(), authcode::internalError);
        QCOMPARE(e.message(), QStringLiteral("The sign-in service sent a reply larger than 32 MB."));
    }
};

QTEST_GUILESS_MAIN(TstReplySizeCap)
#include "tst_reply_size_cap.moc"
