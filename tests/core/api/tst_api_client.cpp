/*
 * Drives a real ApiClient against an in-process FakeBackend and checks three things: what the
 * caller receives, what request arrived, and what ErrorLog recorded. init() gives a test an empty
 * log, a started backend and a client for its address; a test that needs other time-outs or size
 * caps builds another client. The usual path is to script a reply with on() or onJson(), run the
 * request through awaitTask() or awaitFailure(), and then compare the result, the backend's last
 * request and the log entries. Client and backend share one thread, so the waiting helpers must
 * let both make progress. Because the log is shared by the whole process, the entry counts hold
 * only after init() has reset it.
 */
#include "await_task.h"
#include "fake_backend.h"
#include "write_ticket_for_tests.h"

#include "core/api/api_client.h"
#include "core/api/api_path.h"
#include "core/api/strict_requests.h"
#include "core/diagnostics/error_log.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {
// authorizationHeader() compares against this exact token, so the two must change together.
QCoro::Task<std::optional<QString>> fixedToken() { co_return QStringLiteral("token-abc"); }
// An empty optional is a valid answer from a token source; the request then goes out without an
// Authorization header.
QCoro::Task<std::optional<QString>> noUser() { co_return std::nullopt; }
QCoro::Task<std::optional<QString>> brokenTokenSource() {
    throw std::runtime_error("token source failed");
    // Never reached, but it makes the function a coroutine. Without it the throw would leave the
    // call itself instead of being stored in the task and rethrown to whoever awaits it.
    co_return std::nullopt;
}
}  // namespace

// QtTest runs init() and cleanup() around each test function and around each row of a data table,
// so rows share neither backend nor client.
class TestApiClient : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> backend;
    // Declared after the backend, so that on destruction the client goes first, the same order as
    // in cleanup().
    std::unique_ptr<ApiClient> api;

    // Only the receive time-out varies between callers; the size caps stay at the defaults of
    // ApiClientOptions. Tests of the caps change the options themselves.
    std::unique_ptr<ApiClient> clientFor(const QUrl& base, std::chrono::milliseconds receive = 2s) {
        ApiClientOptions o;
        o.baseUrl = base;
        o.receiveTimeout = receive;
        o.connectTimeout = 2s;
        o.pingTimeout = 1s;
        return std::make_unique<ApiClient>(o);
    }

private slots:
    void init() {
        // The log is one instance for the whole process. Entries left by an earlier row would
        // break the tests that expect exactly one entry.
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        // The backend must be listening before its address is handed to the client on the next
        // line.
        QVERIFY(backend->start());
        api = clientFor(backend->baseUrl());
    }
    void cleanup() {
        // The client is dropped while its backend still exists, so its connections close before
        // the server side goes away.
        api.reset();
        backend.reset();
    }

    // Failures become one ApiException and exactly one log entry naming method and path.
    void failureMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("message");
        QTest::newRow("message field") << 404 << QByteArray(R"({"message":"Not found"})") << "Not found";
        // A message that is not a string is still used, turned into text: 42 becomes "42".
        QTest::newRow("numeric message") << 409 << QByteArray(R"({"message":42})") << "42";
        // The body is no JSON object, so there is no message to take and the text is built from
        // the status.
        QTest::newRow("non-object body") << 500 << QByteArray("<html>oops</html>")
                                         << "The server answered with status 500.";
        // Only the "message" key counts; other keys such as "error" do not reach the user.
        QTest::newRow("object without message") << 500 << QByteArray(R"({"error":"x"})")
                                                << "The server answered with status 500.";
        // A null message is treated like a missing one, not as an empty text.
        QTest::newRow("null message") << 503 << QByteArray(R"({"message":null})")
                                      << "The server answered with status 503.";
    }
    void failureMessages() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(QString, message);
        // The content type is the same for each row, even the HTML one, so the differences in the
        // message come from the body and status alone.
        backend->on("GET", QStringLiteral("/leads/board"), FakeReply::text(body, status, "application/json"));
        const auto e = awaitFailure<ApiException>(api->get(QStringLiteral("/leads/board")));
        QCOMPARE(e.statusCode(), status);
        QCOMPARE(e.message(), message);
        // For the first row this reads "ApiException(404): Not found".
        QCOMPARE(e.toString(), QStringLiteral("ApiException(%1): %2").arg(status).arg(message));
        const auto entries = ErrorLog::instance().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].source, QStringLiteral("API"));
        // The detail is optional; value_or() turns a missing one into a failed comparison instead
        // of reading an empty optional.
        QCOMPARE(entries[0].detail.value_or(QString()), QStringLiteral("GET /leads/board"));
        QCOMPARE(entries[0].statusCode.value_or(-1), status);
        // The log may name the path but not the server's address.
        QVERIFY(!entries[0].message.contains(QLatin1String("127.0.0.1")));
    }

    void backendDown() {
        auto down = clientFor(FakeBackend::refusedUrl());
        // The query value is a marker word: the check below looks for it in the log to show that
        // query values are not written there.
        const auto e = awaitFailure<ApiException>(down->get(QStringLiteral("/health"), {{QStringLiteral("q"), QStringLiteral("secret")}}));
        // Status 0 means that no HTTP status came back, as opposed to a failure the server
        // reported.
        QCOMPARE(e.statusCode(), 0);
        QVERIFY(!e.message().isEmpty());
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
        const QString logged = ErrorLog::instance().asText();
        QVERIFY2(!logged.contains(QLatin1String("secret")) && !logged.contains(QLatin1String("127.0.0.1")),
                 qPrintable(logged));
        // ping never fails and never logs.
        QVERIFY(!awaitTask(down->ping()).has_value());
        // Still the one entry from get(); the failed ping added none.
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    void hangingReplyTimesOut() {
        // Replaces the client from init(), whose 2 s wait would only make the test slower.
        api = clientFor(backend->baseUrl(), 300ms);
        FakeReply hang;
        hang.hang = true;
        backend->on("GET", QStringLiteral("/slow"), hang);
        ErrorLog::resetForTests();
        const auto e = awaitFailure<ApiException>(api->get(QStringLiteral("/slow")));
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.message(), QStringLiteral("The request timed out."));
        // The log's one line names the request that timed out.
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
        QCOMPARE(ErrorLog::instance().entries().first().message,
                 QStringLiteral("The request timed out. — GET /slow"));
        // A longer time-out for one request lets a slow reply through.
        backend->on("GET", QStringLiteral("/slow"), FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}).after(500ms));
        // The reply comes after 500 ms, beyond the client's own 300 ms, so this passes only if the
        // 3 s given here replaces the client's limit for this request.
        const QJsonValue v = awaitTask(api->get(QStringLiteral("/slow"), {}, 3s));
        QCOMPARE(v.toObject().value(QLatin1String("ok")).toBool(), true);
    }

    // The client gives up and drops the connection before a slow reply is due; the reply's turn
    // comes while a later request is answered, and must find nobody to write to, not a freed socket.
    void aReplyDueAfterTheClientGaveUp() {
        // The client gives up on the first request after 150 ms, while its reply is due at 300 ms.
        api = clientFor(backend->baseUrl(), 150ms);
        backend->on("GET", QStringLiteral("/late"), FakeReply::json(QJsonObject{}).after(300ms));
        const auto e = awaitFailure<ApiException>(api->get(QStringLiteral("/late")));
        QCOMPARE(e.message(), QStringLiteral("The request timed out."));
        // Sent at about 150 ms and answered 600 ms later, this request keeps the event loop
        // running well past the moment when the first reply falls due.
        backend->on("GET", QStringLiteral("/later"), FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}).after(600ms));
        const QJsonValue v = awaitTask(api->get(QStringLiteral("/later"), {}, 3s));
        QCOMPARE(v.toObject().value(QLatin1String("ok")).toBool(), true);
    }

    void ping_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("status");
        QTest::newRow("object") << QByteArray(R"({"status":"degraded","db":"up"})") << "degraded";
        // Neither "OK", which is not JSON, nor the list below has a status field to read; a
        // success status alone is enough to report "ok".
        QTest::newRow("not an object") << QByteArray("OK") << "ok";
        QTest::newRow("list") << QByteArray("[1,2]") << "ok";
    }
    void ping() {
        QFETCH(QByteArray, body);
        QFETCH(QString, status);
        // A token is on offer, so the missing Authorization header checked below is ping()'s own
        // doing and not the lack of a token.
        api->setTokenSource(fixedToken);
        backend->on("GET", QStringLiteral("/health"), FakeReply::text(body, 200, "application/json"));
        const auto result = awaitTask(api->ping());
        QVERIFY(result.has_value());
        QCOMPARE(result->value(QStringLiteral("status")).toString(), status);
        QVERIFY(!backend->last().hasHeader("Authorization"));
    }

    void postDefaultsToEmptyObjectAndEmptyRepliesReadAsNull() {
        backend->on("POST", QStringLiteral("/things"), FakeReply::empty(201));
        // No body is given here. The request still carries "{}", so the server has a JSON object
        // to parse.
        const QJsonValue v = awaitTask(api->post(testTicket(), QStringLiteral("/things")));
        // An empty body on a success status is not a parse error; it reads as JSON null.
        QVERIFY(v.isNull());
        QCOMPARE(backend->last().body, QByteArray("{}"));
        QCOMPARE(backend->last().header("Content-Type"), QByteArray("application/json"));

        backend->on("DELETE", QStringLiteral("/things/1"), FakeReply::empty(204));
        QVERIFY(awaitTask(api->del(testTicket(), QStringLiteral("/things/1"))).isNull());

        backend->on("PUT", QStringLiteral("/things/1"), FakeReply::json(QJsonObject{{QStringLiteral("id"), 1}}));
        const QJsonValue put = awaitTask(
            api->put(testTicket(), QStringLiteral("/things/1"), QJsonObject{{QStringLiteral("a"), 2}}));
        QCOMPARE(put.toObject().value(QLatin1String("id")).toInt(), 1);
        // The line above checks the reply that came back; this one checks the body that was sent.
        QCOMPARE(backend->last().json().toObject().value(QLatin1String("a")).toInt(), 2);
    }

    // A write whose reply is not read (the client's write(), strict::sendOnly) succeeds on any
    // success status whatever the reply holds, and still fails on a failure status.
    void writesWhoseReplyIsNotReadTakeAnySuccess_data() {
        QTest::addColumn<QString>("via");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("contentType");
        QTest::addColumn<int>("failure");  // the status it fails with; -1 when it succeeds
        // Both routes run the same six cases, which gives twelve rows, so a difference between
        // them shows up as a row failing for one route only.
        for (const char* via : {"client", "sendOnly"}) {
            const QString v = QString::fromLatin1(via);
            QTest::addRow("%s: PUT answered 200 \"OK\"", via) << v << QByteArray("PUT") << 200 << QByteArray("OK")
                                                               << QByteArray("text/plain") << -1;
            QTest::addRow("%s: POST answered 201 with a page", via)
                << v << QByteArray("POST") << 201 << QByteArray("<html><body>Created</body></html>")
                << QByteArray("text/html") << -1;
            QTest::addRow("%s: DELETE answered 200 \"OK\"", via)
                << v << QByteArray("DELETE") << 200 << QByteArray("OK") << QByteArray("text/plain") << -1;
            // get() fails on a reply that is not valid JSON, as converterFailures() shows. Here it
            // must not matter, because the write has already been accepted.
            QTest::addRow("%s: PUT answered 200 with bad JSON", via)
                << v << QByteArray("PUT") << 200 << QByteArray("{\"ok\":") << QByteArray("application/json") << -1;
            QTest::addRow("%s: PUT answered 204", via)
                << v << QByteArray("PUT") << 204 << QByteArray() << QByteArray("application/json") << -1;
            // The same "OK" body as the first case, so only the status separates success from
            // failure.
            QTest::addRow("%s: PUT refused 500 \"OK\"", via)
                << v << QByteArray("PUT") << 500 << QByteArray("OK") << QByteArray("text/plain") << 500;
        }
    }
    void writesWhoseReplyIsNotReadTakeAnySuccess() {
        QFETCH(QString, via);
        QFETCH(QByteArray, method);
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, contentType);
        QFETCH(int, failure);
        const QString path = QStringLiteral("/deals/7");
        backend->on(method, path, FakeReply::text(reply, status, contentType));
        const QJsonObject body{{QStringLiteral("title"), QStringLiteral("Renewal")}};
        // The task is kept in a variable so that both routes go through the same checks. It can
        // only be moved, hence the std::move() when it is awaited.
        QCoro::Task<void> write =
            via == QLatin1String("client")
                ? api->write(testTicket(), method, path, body)
                : strict::sendOnly(testTicket(), QPointer<ApiClient>(api.get()), method, path, body);
        // The marker -1 stands for success; the log must then stay empty, since a reply that is
        // not read is no error.
        if (failure < 0) {
            awaitTask(std::move(write));
            QCOMPARE(ErrorLog::instance().entries().size(), 0);
        } else {
            const auto e = awaitFailure<ApiException>(std::move(write));
            QCOMPARE(e.statusCode(), failure);
            QCOMPARE(e.message(), QStringLiteral("The server answered with status %1.").arg(failure));
            QCOMPARE(ErrorLog::instance().entries().size(), 1);
        }
        // Exactly one request, also after the 500: a failed write is not sent again.
        QCOMPARE(backend->requestsTo(method, path).size(), 1);
        // DELETE is handed the same body as the others but sends none; PUT and POST send it as
        // compact JSON.
        QCOMPARE(backend->last().body, method == "DELETE" ? QByteArray() : QByteArray(R"({"title":"Renewal"})"));
    }

    // The bytes come back as they were sent, with no JSON parsing, and an empty reply gives an
    // empty array instead of an error.
    void getBytes() {
        backend->on("GET", QStringLiteral("/documents/empty"), FakeReply::empty(200));
        QCOMPARE(awaitTask(api->getBytes(QStringLiteral("/documents/empty"))), QByteArray());
        backend->on("GET", QStringLiteral("/documents/pdf"), FakeReply::text("%PDF-1.4 bytes", 200, "application/pdf"));
        QCOMPARE(awaitTask(api->getBytes(QStringLiteral("/documents/pdf"))), QByteArray("%PDF-1.4 bytes"));
    }

    // A reply past the cap fails with one clear, logged error instead of being held whole.
    void replyPastTheDefaultCapFails() {
        // Serving 32 MB can take the fake server longer than the usual short receive time-out.
        api = clientFor(backend->baseUrl(), 60s);
        // One byte over the cap: 32 * 1024 * 1024 + 1 is 33,554,433 bytes.
        backend->on("GET", QStringLiteral("/companies/export"),
                    FakeReply::text(QByteArray(32 * 1024 * 1024 + 1, 'a'), 200, "application/json"));
        const auto e = awaitFailure<ApiException>(api->get(QStringLiteral("/companies/export")));
        // The server did answer 200, but the refusal is the client's own, so no HTTP status is
        // reported.
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.message(), QStringLiteral("The server's reply is larger than 32 MB."));
        const auto entries = ErrorLog::instance().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries[0].detail.value_or(QString()), QStringLiteral("GET /companies/export"));
    }

    // JSON replies and filing downloads have caps of their own; a body of exactly the cap passes.
    void replyCaps_data() {
        QTest::addColumn<bool>("download");
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("failure");
        QTest::newRow("JSON at its cap") << false << 1024 << QString();
        QTest::newRow("JSON one byte over")
            << false << 1025 << QStringLiteral("The server's reply is larger than 1 KB.");
        // 4096 bytes would break the 1024-byte JSON cap and pass only because downloads are
        // measured against 8192.
        QTest::newRow("download past the JSON cap") << true << 4096 << QString();
        QTest::newRow("download past its own cap")
            << true << 8193 << QStringLiteral("The server's reply is larger than 8 KB.");
    }
    void replyCaps() {
        QFETCH(bool, download);
        QFETCH(int, size);
        QFETCH(QString, failure);
        // Starts from the current client's options, so the backend's address and the time-outs
        // carry over and only the caps change.
        ApiClientOptions o = api->options();
        o.maxReplyBytes = 1024;
        o.maxDownloadBytes = 8192;
        api = std::make_unique<ApiClient>(o);
        // A JSON text of exactly `size` bytes.
        const QByteArray body = '"' + QByteArray(size - 2, 'x') + '"';
        const QString path = QStringLiteral("/documents/d1/pdf");
        backend->on("GET", path, FakeReply::text(body, 200, "application/json"));
        if (failure.isEmpty()) {
            // A download returns the body with its quotes, while get() returns the parsed string
            // without them: a body of 1024 bytes gives 1022 characters.
            if (download)
                QCOMPARE(awaitTask(api->getBytes(path)), body);
            else
                QCOMPARE(awaitTask(api->get(path)).toString().size(), size - 2);
            // A reply of exactly the cap's size must pass without a trace in the log.
            QVERIFY(ErrorLog::instance().entries().isEmpty());
        } else {
            const auto e = download ? awaitFailure<ApiException>(api->getBytes(path))
                                    : awaitFailure<ApiException>(api->get(path));
            QCOMPARE(e.message(), failure);
            QCOMPARE(ErrorLog::instance().entries().size(), 1);
        }
    }

    // A collection that grows with the user's data: an import of 36,000 rows of about a kilobyte,
    // some 38 MB, past the ordinary cap. It loads as a collection, read and converted off this
    // thread; as an ordinary reply it is refused.
    void aCollectionPastTheOrdinaryCapLoads() {
        // The fake backend serves tens of megabytes on this same thread: generous waits.
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        o.receiveTimeout = 60s;
        o.connectTimeout = 60s;
        api = std::make_unique<ApiClient>(o);
        QByteArray reply = "{\"job\":{\"total\":36000},\"rows\":[";
        for (int i = 0; i < 36'000; ++i) {
            if (i > 0) reply += ',';
            // The 960 filler bytes bring a row to a little over 1,000 bytes, so 36,000 rows come
            // to more than the cap's 33,554,432 bytes.
            reply += "{\"source_row\":" + QByteArray::number(i) + ",\"source_name\":\"Example Trading " +
                     QByteArray::number(i) + " Limited\",\"notes\":\"" + QByteArray(960, 'n') + "\"}";
        }
        reply += "]}";
        // Guards the test itself: with a smaller reply the refusal below would not happen, and
        // loading it as a collection would prove nothing.
        QVERIFY(reply.size() > kMaxReplyBytes);
        const QString path = QStringLiteral("/imports/current");
        backend->on("GET", path, FakeReply::text(reply, 200, "application/json"));

        const auto e = awaitFailure<ApiException>(api->get(path), 120'000);
        QCOMPARE(e.message(), QStringLiteral("The server's reply is larger than 32 MB."));

        // Remembered so that the converter can tell which thread it runs on.
        const QThread* caller = QThread::currentThread();
        // The converter returns only the number of rows. Its throw on the wrong thread would fail
        // the request, and with it the test, because a plain comparison there could not end the
        // test function from another thread.
        const auto rows = awaitTask(
            api->getCollection(path,
                               [caller](const QJsonValue& value) {
                                   if (QThread::currentThread() == caller)
                                       throw std::runtime_error("read on the caller's thread");
                                   return value.toObject().value(QStringLiteral("rows")).toArray().size();
                               }),
            120'000);
        QCOMPARE(rows, 36'000);
        QCOMPARE(ErrorLog::instance().entries().size(), 1);  // the ordinary refusal alone
    }

    // The collection cap has its own size; past it the reply fails as a refusal for its size, which
    // no caller takes for an unreachable server.
    void collectionCap_data() {
        QTest::addColumn<int>("size");
        QTest::addColumn<QString>("failure");
        // 8192 bytes are over the ordinary cap of 1024 and exactly at the collection cap, so this
        // row checks that the limit itself is still allowed.
        QTest::newRow("past the ordinary cap, within its own") << 8192 << QString();
        QTest::newRow("one byte past its own")
            << 8193 << QStringLiteral("The server's reply is larger than 8 KB.");
    }
    void collectionCap() {
        QFETCH(int, size);
        QFETCH(QString, failure);
        ApiClientOptions o = api->options();
        // Kept far below the row sizes, so a collection that was measured against the ordinary cap
        // by mistake would fail at once.
        o.maxReplyBytes = 1024;
        o.maxCollectionReplyBytes = 8192;
        api = std::make_unique<ApiClient>(o);
        const QByteArray body = '"' + QByteArray(size - 2, 'x') + '"';
        const QString path = QStringLiteral("/watchlist");
        backend->on("GET", path, FakeReply::text(body, 200, "application/json"));
        // Counts the characters between the quotes: a body of 8192 bytes gives 8190.
        const auto length = [](const QJsonValue& v) { return v.toString().size(); };
        if (failure.isEmpty()) {
            QCOMPARE(awaitTask(api->getCollection(path, length)), size - 2);
            return;
        }
        // Waits for the more specific exception type, which lets callers tell a refusal for size
        // from other failures.
        const auto e = awaitFailure<ReplyTooLarge>(api->getCollection(path, length));
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.message(), failure);
        // A refused connection also has status 0, as backendDown() shows, so the status alone
        // cannot decide this.
        QVERIFY(!isUnreachable(e));
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
        QCOMPARE(ErrorLog::instance().entries()[0].detail.value_or(QString()),
                 QStringLiteral("GET /watchlist"));
    }

    // What fails while a collection is read off this thread is reported here, once, as get()'s is.
    void collectionReadFailures_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("converterThrows");
        QTest::addColumn<QString>("message");
        // The text breaks off inside the list. The user gets a general message here, not the
        // parser's own.
        QTest::newRow("not JSON") << QByteArray("{\"rows\": [") << false
                                  << QStringLiteral("The server's reply could not be read.");
        QTest::newRow("the converter refuses it")
            << QByteArray("{\"rows\": 3}") << true << QStringLiteral("rows is not a list");
    }
    void collectionReadFailures() {
        QFETCH(QByteArray, body);
        QFETCH(bool, converterThrows);
        QFETCH(QString, message);
        const QString path = QStringLiteral("/contact-lists/4/members");
        backend->on("GET", path, FakeReply::text(body, 200, "application/json"));
        // The flag is captured by value because the converter runs on another thread.
        const auto read = [converterThrows](const QJsonValue& v) {
            if (converterThrows) throw std::runtime_error("rows is not a list");
            return v.toObject().size();
        };
        // The converter throws a plain std::runtime_error on the other thread; the caller still
        // gets an ApiException, with the thrown text as its message.
        const auto e = awaitFailure<ApiException>(api->getCollection(path, read));
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.message(), message);
        QCOMPARE(ErrorLog::instance().entries().size(), 1);
    }

    void authorizationHeader() {
        // This one scripted reply answers the four requests below; between them only the token
        // source changes.
        backend->onJson("GET", QStringLiteral("/me"), QJsonObject{});
        awaitTask(api->get(QStringLiteral("/me")));
        QVERIFY(!backend->last().hasHeader("Authorization"));  // no token source

        // A source can be replaced on a living client, and the next request already asks the new
        // one.
        api->setTokenSource(noUser);
        awaitTask(api->get(QStringLiteral("/me")));
        QVERIFY(!backend->last().hasHeader("Authorization"));

        api->setTokenSource(brokenTokenSource);  // swallowed: sent without the header
        awaitTask(api->get(QStringLiteral("/me")));
        QVERIFY(!backend->last().hasHeader("Authorization"));

        api->setTokenSource(fixedToken);
        awaitTask(api->get(QStringLiteral("/me")));
        QCOMPARE(backend->last().header("Authorization"), QByteArray("Bearer token-abc"));
    }

    // The rule in these rows: https may carry the token to a remote host, plain http only to this
    // machine.
    void tokenOnlyToSafeAddresses_data() {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("https") << "https://api.example.com" << true;
        QTest::newRow("loopback http") << "http://127.0.0.1:8080" << true;
        QTest::newRow("localhost http") << "http://localhost:8080" << true;
        QTest::newRow("ipv6 loopback") << "http://[::1]:8080" << true;
        QTest::newRow("remote http") << "http://api.example.com" << false;
        // An address in a private range is still reached over a network, where plain http can be
        // read, so it is treated like a remote one.
        QTest::newRow("private range http") << "http://10.0.0.5" << false;
        // A loopback host is not enough by itself; the scheme has to qualify too.
        QTest::newRow("ftp") << "ftp://127.0.0.1" << false;
    }
    void tokenOnlyToSafeAddresses() {
        QFETCH(QString, url);
        QFETCH(bool, allowed);
        // Asks the rule directly and sends no request, so the example hosts are not contacted.
        QCOMPARE(ApiClient::mayCarryToken(QUrl(url)), allowed);
    }

    void redirectToAnotherOriginIsNotFollowed() {
        // A second backend listens on a port of its own, and a different port is enough to make
        // another origin.
        FakeBackend other;
        QVERIFY(other.start());
        // This address would answer if it were asked, so the count of zero below shows that the
        // client did not go there.
        other.onJson("GET", QStringLiteral("/stolen"), QJsonObject{});
        // With a token set, a followed redirect could hand it to the other server.
        api->setTokenSource(fixedToken);
        backend->on("GET", QStringLiteral("/moved"),
                    FakeReply::redirect(QUrl(other.baseUrl().toString() + QStringLiteral("/stolen"))));
        const auto e = awaitFailure<ApiException>(api->get(QStringLiteral("/moved")));
        Q_UNUSED(e);
        QCOMPARE(other.requests().size(), 0);

        // Within the same origin the redirect is followed.
        backend->on("GET", QStringLiteral("/old"), FakeReply::redirect(QUrl(backend->baseUrl().toString() + QStringLiteral("/new"))));
        backend->onJson("GET", QStringLiteral("/new"), QJsonObject{{QStringLiteral("here"), true}});
        const QJsonValue v = awaitTask(api->get(QStringLiteral("/old")));
        QCOMPARE(v.toObject().value(QLatin1String("here")).toBool(), true);
    }

    void pathSegmentsAndQueryValuesAreEncoded() {
        // The star stands for the middle segment, whose encoded form the test does not have to
        // spell out.
        backend->onJson("GET", QStringLiteral("/companies/*/officers"), QJsonArray{});
        // The id holds a slash, "..", a question mark and a hash. Unescaped, these would lead to
        // another path, begin the query or cut off the rest.
        const QString path = apiPath({QStringLiteral("companies"), QStringLiteral("12/../admin?x#y"), QStringLiteral("officers")});
        awaitTask(api->get(path, {{QStringLiteral("email"), QStringLiteral("jo+crm@x.com")},
                                  {QStringLiteral("q"), QStringLiteral("a&b=c d")}}));
        const FakeRequest r = backend->last();
        QCOMPARE(r.path.split(QLatin1Char('/')).size(), 4);  // "", companies, one segment, officers
        // Section 0 is the empty text before the leading slash and section 1 is "companies", so
        // section 2 is the id. Decoding it must give back the original exactly.
        QCOMPARE(QUrl::fromPercentEncoding(r.path.section(QLatin1Char('/'), 2, 2).toUtf8()),
                 QStringLiteral("12/../admin?x#y"));
        QCOMPARE(r.queryValue(QStringLiteral("email")), QStringLiteral("jo+crm@x.com"));
        // Unescaped, the "&" would end the value after "a" and start another parameter.
        QCOMPARE(r.queryValue(QStringLiteral("q")), QStringLiteral("a&b=c d"));

        // "." and ".." can never become a segment.
        for (const QString& bad : {QString(), QStringLiteral("."), QStringLiteral("..")}) {
            bool threw = false;
            try {
                // apiPath() throws directly from the call, not through a task, so an ordinary try
                // block is enough and no request is made.
                apiPath({QStringLiteral("companies"), bad});
            } catch (const ApiException& e) {
                // The status must be 0, since the path is refused before a server is involved.
                threw = e.statusCode() == 0;
            }
            QVERIFY2(threw, qPrintable(bad));
        }
    }

    void converterFailures() {
        backend->onJson("GET", QStringLiteral("/leads/board"), QJsonObject{{QStringLiteral("stages"), QJsonArray{}}});
        // The reply is an object with the single key "stages", so the converter returns 1.
        const int n = awaitTask(api->get(QStringLiteral("/leads/board"),
                                         [](const QJsonValue& v) { return int(v.toObject().size()); }));
        QCOMPARE(n, 1);

        // The return type is written out because the lambda only throws; otherwise it would be
        // deduced as void and not as a value to return.
        const auto e = awaitFailure<ApiException>(api->get(QStringLiteral("/leads/board"), [](const QJsonValue&) -> int {
            throw std::runtime_error("stages is not a list");
        }));
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.message(), QStringLiteral("stages is not a list"));
        const auto entries = ErrorLog::instance().entries();
        QCOMPARE(entries.size(), 1);
        // For a failing converter the detail holds the type of the exception, not the method and
        // path that a failed request leaves there.
        QCOMPARE(entries[0].detail.value_or(QString()), QStringLiteral("std::runtime_error"));

        // A 200 reply that is not JSON also fails with status 0.
        backend->on("GET", QStringLiteral("/garbled"), FakeReply::text("{not json", 200, "application/json"));
        QCOMPARE(awaitFailure<ApiException>(api->get(QStringLiteral("/garbled"))).statusCode(), 0);
    }

    // A request body goes out in pieces; with Nagle's algorithm on, the last piece would wait for
    // the server's delayed acknowledgement on every request of a kept-alive connection.
    void connectionsCarryingABodySendWithoutDelay() {
#ifdef Q_OS_LINUX
        backend->on("POST", QStringLiteral("/big"), FakeReply::json(QJsonObject()));
        // 200,000 characters are too many for a single TCP segment, so the body really is sent in
        // several pieces.
        const QJsonObject body{{QStringLiteral("text"), QString(200'000, QLatin1Char('x'))}};
        // The connection is kept alive after the reply, so its socket is still open for the scan
        // below.
        awaitTask(api->post(testTicket(), QStringLiteral("/big"), body));
        // The client's end of each connection is the socket whose peer is the backend's port.
        const int port = backend->baseUrl().port();
        int connections = 0;
        const QDir fds(QStringLiteral("/proc/self/fd"));
        // On Linux this directory holds one link for each open descriptor, named by its number.
        // Links to sockets point at no real file, and QDir lists such entries only with the System
        // filter.
        for (const QString& name : fds.entryList(QDir::Files | QDir::System)) {
            const int fd = name.toInt();
            // Large enough for an address of whichever family the descriptor turns out to have.
            sockaddr_storage peer{};
            socklen_t length = sizeof peer;
            // Fails for descriptors that are not sockets and for sockets without a peer, such as
            // the backend's listening one; those are passed over.
            if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length) != 0) continue;
            // The port is stored in network byte order, hence ntohs(). The backend's own end of
            // the connection has the client's port as its peer, so it is skipped here.
            if (peer.ss_family != AF_INET || ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port) != port)
                continue;
            int noDelay = 0;
            // getpeername() has overwritten the length with the size of the address, so it must be
            // set again for the option's value.
            length = sizeof noDelay;
            QCOMPARE(getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &noDelay, &length), 0);
            QVERIFY2(noDelay != 0, "a connection to the backend still holds back short pieces");
            ++connections;
        }
        // Without this count the test would also pass if the scan found no connection at all.
        QCOMPARE(connections, 1);
#else
        QSKIP("Linux only");
#endif
    }

    void manyRequestsInFlight() {
        // The delay keeps replies outstanding while further requests are sent, so they overlap
        // instead of finishing one by one.
        backend->on("GET", QStringLiteral("/n/*"), FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}).after(50ms));
        std::vector<QCoro::Task<QJsonValue>> tasks;
        // A QCoro task starts running when it is created, so the twenty requests are under way
        // before the first one is awaited.
        for (int i = 0; i < 20; ++i) tasks.push_back(api->get(apiPath({QStringLiteral("n"), QString::number(i)})));
        // Awaited in the order of sending, whatever order the replies come in; a task that
        // finished earlier keeps its result until its turn.
        for (auto& t : tasks) QVERIFY(awaitTask(std::move(t)).toObject().value(QLatin1String("ok")).toBool());
        // Twenty requests for twenty calls: none was dropped, merged or sent twice.
        QCOMPARE(backend->requests().size(), 20);
    }
};

// The client and the fake backend need an event loop but no windows, so the test runs on a core
// application without a display.
QTEST_GUILESS_MAIN(TestApiClient)
#include "tst_api_client.moc"
