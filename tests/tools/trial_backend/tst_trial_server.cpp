/*
 * Tests the trial backend over real HTTP: a test starts a server whose store runs on a thread of
 * its own, sends it requests through QNetworkAccessManager, and cleanup() takes it down.
 * startServer() builds, seeds and extends the store on the store's thread, and the server starts
 * listening after that; cleanup() destroys the store on the same thread before the server goes.
 * One test holds the store's thread on a semaphore to see that /health still answers. The other
 * two are driven by data tables: they send uploads and compare what later GETs read back.
 */
#include "rules/import_rules.h"
#include "rules/person_import_rules.h"
#include "trial_server.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSemaphore>
#include <QtTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

const QByteArray kServerSeed = R"({
  "GET /health": {"status": "ok", "version": "trial"},
  "GET /things": {"things": [{"id": 1, "name": "a"}], "total": 1},
  "GET /person-import": {"rows": [], "counts": {}}
})";

// One request of the company import's store, as the program sends it.
struct ImportCall {
    QByteArray method;
    QString path;
    // A default-made QJsonValue is null, not undefined, and call() would send null as {}. A
    // request without a body therefore has to spell out QJsonValue::Undefined, as the DELETE rows
    // below do.
    QJsonValue body;  // undefined: none
};
using ImportCalls = QList<ImportCall>;

QJsonObject importJobBody(qint64 total, qint64 cursor) {
    return QJsonObject{{QStringLiteral("sourceFileName"), QStringLiteral("prospects.xlsx")},
                       {QStringLiteral("total"), total},
                       {QStringLiteral("cursor"), cursor},
                       {QStringLiteral("startedAt"), QStringLiteral("2026-12-17T09:00:00Z")}};
}

// A row's backend body: its number and its local form under "raw".
QJsonObject importRowBody(qint64 sourceRow, const QString& name) {
    // The number is written twice: as sourceRow for the request and as source_row inside raw. The
    // whole import is expected to give back just the raw part, so row 2 reads as source_row 2 with
    // its name.
    return QJsonObject{{QStringLiteral("sourceRow"), sourceRow},
                       {QStringLiteral("raw"), QJsonObject{{QStringLiteral("source_row"), sourceRow},
                                                           {QStringLiteral("name"), name}}}};
}

ImportCall importStart(qint64 total) {
    return {"POST", QStringLiteral("/imports"),
            QJsonObject{{QStringLiteral("job"), importJobBody(total, 0)}, {QStringLiteral("rows"), QJsonArray()}}};
}

ImportCall importRowPut(qint64 sourceRow, const QString& name) {
    return {"PUT", QStringLiteral("/imports/current/rows/%1").arg(sourceRow), importRowBody(sourceRow, name)};
}

}  // namespace

// Lets QTest carry the list through addColumn and QFETCH. The macro specialises a Qt template, so
// it has to stand outside the namespace above.
Q_DECLARE_METATYPE(ImportCalls)

// The trial backend's server: its store answers on a thread of its own, /health at once.
class TestTrialServer : public QObject {
    Q_OBJECT

    std::unique_ptr<trial::TrialServer> server;
    // Built on the server and used on the server's store thread, so it is created and destroyed
    // there through onStoreThread(), and has to go before the server does.
    std::unique_ptr<trial::TrialStore> store;
    QNetworkAccessManager nam;
    // Starts with no permits, so the /slow rule blocks the store's thread until the test calls
    // release(). slowHeld records that a release is still owed, which lets cleanup() pay it when a
    // check fails midway.
    QSemaphore slowMayAnswer;
    bool slowHeld = false;

    QNetworkReply* get(const QString& path) {
        QNetworkRequest request(server->baseUrl().resolved(QUrl(path)));
        // Twice the 10 seconds the tests wait. A request held on purpose must not be aborted in
        // the meantime, because an aborted reply also counts as finished.
        request.setTransferTimeout(20000);
        return nam.get(request);
    }

    QNetworkReply* post(const QString& path, const QJsonObject& body) {
        QNetworkRequest request(server->baseUrl().resolved(QUrl(path)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
        request.setTransferTimeout(20000);
        return nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    }

    // Sends one request and waits for its answer: the status and the reply's JSON.
    std::pair<int, QJsonValue> call(const QByteArray& method, const QString& path, const QJsonValue& body) {
        QNetworkRequest request(server->baseUrl().resolved(QUrl(path)));
        request.setTransferTimeout(20000);
        QByteArray bytes;
        // Undefined sends neither a body nor a content type. An array goes out as an array;
        // anything else passes through toObject(), so null or a plain value would become {}.
        if (!body.isUndefined()) {
            request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
            bytes = body.isArray() ? QJsonDocument(body.toArray()).toJson(QJsonDocument::Compact)
                                   : QJsonDocument(body.toObject()).toJson(QJsonDocument::Compact);
        }
        QNetworkReply* reply = nam.sendCustomRequest(request, method, bytes);
        const std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
            reply, [](QNetworkReply* r) { r->deleteLater(); });
        // qWaitFor runs this thread's event loop, which the network manager needs to make
        // progress. A timeout gives -1, which falls outside the 200 to 299 the callers accept.
        if (!QTest::qWaitFor([reply] { return reply->isFinished(); }, 20000)) return {-1, QJsonValue()};
        const QJsonDocument doc = QJsonDocument::fromJson(reply->readAll());
        return {statusOf(reply), doc.isArray() ? QJsonValue(doc.array()) : QJsonValue(doc.object())};
    }

    // Gives 0 when no HTTP answer came, for example after an abort, since the missing attribute
    // converts to 0; a comparison with 200 then fails.
    static int statusOf(QNetworkReply* reply) {
        return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    }

    // A server as the program runs it: the store made on its thread with the seed and the person
    // import's rules, a request that waits on the store's thread until the test lets it go, and
    // /health answered apart.
    void startServer() {
        server = std::make_unique<trial::TrialServer>();
        std::optional<QJsonValue> health;
        // The lambda fills locals by reference and health is read straight afterwards, so this
        // relies on onStoreThread() returning only once the work has run.
        server->onStoreThread([&] {
            store = std::make_unique<trial::TrialStore>(*server);
            store->addSeed(QJsonDocument::fromJson(kServerSeed).object());
            trial::installPersonImportRules(*store);
            trial::installImportRules(*store);
            // Other paths return nullopt and are left to the rest of the store. /slow blocks
            // inside the rule itself, so the whole store thread stands still, which is the busy
            // state the health test needs.
            store->addRule([this](const FakeRequest& r) -> std::optional<FakeReply> {
                if (r.path != QLatin1String("/slow")) return std::nullopt;
                slowMayAnswer.acquire();
                return FakeReply::json(QJsonObject{{QStringLiteral("slow"), true}});
            });
            health = store->seeded("GET", QStringLiteral("/health"));
        });
        QVERIFY(health.has_value());
        server->answerAtOnce("GET", QStringLiteral("/health"), FakeReply::json(*health));
        QVERIFY(server->start());
    }

private slots:
    void cleanup() {
        // A request still held would keep the store's thread from ending.
        if (slowHeld) slowMayAnswer.release();
        slowHeld = false;
        // The release above has to come first: work handed to the store's thread cannot run while
        // that thread is blocked in acquire(). A test that never made a server skips this step.
        if (server) server->onStoreThread([this] { store.reset(); });
        server.reset();
    }

    void healthIsAnsweredWhileTheStoreIsBusy() {
        startServer();
        // Set before the request goes out: a failing check below returns from the test at once,
        // and cleanup() must still know that the thread needs releasing.
        slowHeld = true;
        QNetworkReply* slow = get(QStringLiteral("/slow"));
        QNetworkReply* queued = get(QStringLiteral("/things"));
        QNetworkReply* health = get(QStringLiteral("/health"));
        QTRY_VERIFY_WITH_TIMEOUT(health->isFinished(), 10000);
        QCOMPARE(statusOf(health), 200);
        QCOMPARE(
            QJsonDocument::fromJson(health->readAll()).object().value(QStringLiteral("status")).toString(),
            QStringLiteral("ok"));
        // The store answers one request at a time, in the order they came.
        QVERIFY(!slow->isFinished());
        // /things has nothing of its own to wait for, so finding it unfinished shows that it
        // queues behind the held /slow.
        QVERIFY(!queued->isFinished());

        slowMayAnswer.release();
        slowHeld = false;
        QTRY_VERIFY_WITH_TIMEOUT(slow->isFinished() && queued->isFinished(), 10000);
        QCOMPARE(statusOf(slow), 200);
        QCOMPARE(statusOf(queued), 200);
        QCOMPARE(QJsonDocument::fromJson(queued->readAll()).object().value(QStringLiteral("total")).toInt(),
                 1);
        for (QNetworkReply* r : {slow, queued, health}) r->deleteLater();
    }

    // The staging list is written out by hand for speed: every kind of value reads back as sent.
    void stagingListReadsBackWhatWasUploaded_data() {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QJsonValue>("value");
        QTest::newRow("plain") << QStringLiteral("fullName") << QJsonValue(QStringLiteral("Ann Lee"));
        QTest::newRow("quotes and backslash")
            << QStringLiteral("fullName") << QJsonValue(QStringLiteral("Ann \"Nan\" O\\Lee"));
        // JSON requires an escape for everything below U+0020, of which \x1f is the last. The
        // space after it matters in C++ too: a hex escape swallows all the hex digits that follow,
        // and the e of "end" is one.
        QTest::newRow("control characters")
            << QStringLiteral("position") << QJsonValue(QStringLiteral("Buyer\n\tHead\r\x01\x1f end"));
        // The emoji is one code point but two UTF-16 units in a QString, so a writer that goes
        // unit by unit must keep the pair together.
        QTest::newRow("accents and beyond the first plane")
            << QStringLiteral("organisation") << QJsonValue(QString::fromUtf8("Zoë Café Ltd 😀 ✓"));
        QTest::newRow("empty text") << QStringLiteral("position") << QJsonValue(QString());
        // Beyond the 32-bit limit of 2147483647, so it would not survive being written as an int.
        QTest::newRow("whole number") << QStringLiteral("rank") << QJsonValue(12345678901.0);
        QTest::newRow("fraction") << QStringLiteral("rank") << QJsonValue(-1.25);
        QTest::newRow("true") << QStringLiteral("vip") << QJsonValue(true);
        QTest::newRow("false") << QStringLiteral("vip") << QJsonValue(false);
        QTest::newRow("null") << QStringLiteral("phoneWork") << QJsonValue(QJsonValue::Null);
        QTest::newRow("list") << QStringLiteral("tags") << QJsonValue(QJsonArray{1, QStringLiteral("x")});
        QTest::newRow("object") << QStringLiteral("extra")
                                << QJsonValue(QJsonObject{{QStringLiteral("k"), QStringLiteral("v\"")}});
    }

    void stagingListReadsBackWhatWasUploaded() {
        QFETCH(QString, field);
        QFETCH(QJsonValue, value);
        startServer();
        const QJsonObject row{{QStringLiteral("emailWork"), QStringLiteral("ann@lee.example")},
                              {field, value}};
        // The file name is given once for the upload but read back on the staged row, so its
        // quotes have to be escaped there as well.
        const QJsonObject upload{{QStringLiteral("sourceFileName"), QStringLiteral("people \"new\".csv")},
                                 {QStringLiteral("rows"), QJsonArray{row}}};
        QNetworkReply* sent = post(QStringLiteral("/person-import/upload"), upload);
        QTRY_VERIFY_WITH_TIMEOUT(sent->isFinished(), 10000);
        QCOMPARE(statusOf(sent), 200);
        QNetworkReply* read = get(QStringLiteral("/person-import"));
        QTRY_VERIFY_WITH_TIMEOUT(read->isFinished(), 10000);
        // Checked before the contents, because one badly escaped text makes the whole listing
        // unreadable; without this the fault would show merely as a list of 0 rows.
        QJsonParseError error;
        const QJsonObject listing = QJsonDocument::fromJson(read->readAll(), &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        const QJsonArray rows = listing.value(QStringLiteral("rows")).toArray();
        QCOMPARE(rows.size(), 1);
        const QJsonObject staged = rows.first().toObject();
        // Type counts as well as value, so false, null and empty text stay distinct. A dropped
        // field would read as undefined, which does not equal the null that the "null" row
        // expects.
        QCOMPARE(staged.value(field), value);
        QCOMPARE(staged.value(QStringLiteral("sourceFileName")).toString(),
                 QStringLiteral("people \"new\".csv"));
        QCOMPARE(staged.value(QStringLiteral("status")).toString(), QStringLiteral("staged"));
        QCOMPARE(listing.value(QStringLiteral("counts")).toObject().value(QStringLiteral("staged")).toInt(),
                 1);
        QCOMPARE(
            listing.value(QStringLiteral("counts")).toObject().value(QStringLiteral("processed")).toInt(), 0);
        sent->deleteLater();
        read->deleteLater();
    }

    // Every request "Upload to server" and the import's store make, over HTTP as the program sends
    // them, and what the program reads back: the import's meta (its job's total and cursor, and the
    // number of rows) and the whole import in the rows' local form.
    void importStoreAnswersTheUploadsRequests_data() {
        QTest::addColumn<ImportCalls>("calls");
        QTest::addColumn<QString>("readPath");
        QTest::addColumn<QJsonObject>("expected");
        const QJsonValue none(QJsonValue::Null);
        const QString meta = QStringLiteral("/imports/current/meta");
        const QString current = QStringLiteral("/imports/current");
        QTest::newRow("nothing imported: the meta says no job")
            << ImportCalls{} << meta
            << QJsonObject{{QStringLiteral("job"), none}, {QStringLiteral("rowCount"), 0}};
        QTest::newRow("nothing imported: the whole import says no job")
            << ImportCalls{} << current
            << QJsonObject{{QStringLiteral("job"), none}, {QStringLiteral("rows"), QJsonArray()}};
        QTest::newRow("the upload's start: the job, no rows yet")
            << ImportCalls{importStart(3)} << meta
            << QJsonObject{{QStringLiteral("job"), importJobBody(3, 0)}, {QStringLiteral("rowCount"), 0}};
        // Row 2 is sent before row 0, yet 0 is expected first: the import is listed by number, not
        // by arrival. The job's cursor stays at 0, as sending rows does not move it.
        QTest::newRow("each row under its number, read back in its local form")
            << ImportCalls{importStart(3), importRowPut(2, QStringLiteral("Harbour")),
                           importRowPut(0, QStringLiteral("Thistle"))}
            << current
            << QJsonObject{{QStringLiteral("job"), importJobBody(3, 0)},
                           {QStringLiteral("rows"),
                            QJsonArray{importRowBody(0, QStringLiteral("Thistle")).value(QStringLiteral("raw")),
                                       importRowBody(2, QStringLiteral("Harbour")).value(QStringLiteral("raw"))}}};
        QTest::newRow("a row sent again is counted once, as last sent")
            << ImportCalls{importStart(3), importRowPut(2, QStringLiteral("Harbour")),
                           importRowPut(2, QStringLiteral("Harbour Lane"))}
            << current
            << QJsonObject{{QStringLiteral("job"), importJobBody(3, 0)},
                           {QStringLiteral("rows"),
                            QJsonArray{importRowBody(2, QStringLiteral("Harbour Lane")).value(QStringLiteral("raw"))}}};
        QTest::newRow("the job's progress: the meta's total and cursor follow it")
            << ImportCalls{importStart(3), importRowPut(1, QStringLiteral("Harbour")),
                           {"PUT", QStringLiteral("/imports/current/job"), importJobBody(3, 2)}}
            << meta
            << QJsonObject{{QStringLiteral("job"), importJobBody(3, 2)}, {QStringLiteral("rowCount"), 1}};
        // Two rows less one leaves a rowCount of 1, while the job's total stays 3: the total is
        // what the start declared, not a count of the rows held.
        QTest::newRow("a removed row leaves the count")
            << ImportCalls{importStart(3), importRowPut(1, QStringLiteral("Harbour")),
                           importRowPut(2, QStringLiteral("Thistle")),
                           {"DELETE", QStringLiteral("/imports/current/rows/1"), QJsonValue(QJsonValue::Undefined)}}
            << meta << QJsonObject{{QStringLiteral("job"), importJobBody(3, 0)}, {QStringLiteral("rowCount"), 1}};
        QTest::newRow("a clear leaves no import")
            << ImportCalls{importStart(3), importRowPut(1, QStringLiteral("Harbour")),
                           {"DELETE", current, QJsonValue(QJsonValue::Undefined)}}
            << meta << QJsonObject{{QStringLiteral("job"), none}, {QStringLiteral("rowCount"), 0}};
        // Nothing clears the first import in between, so the second start alone must drop row 1:
        // the total goes from 3 to 5 and the rowCount back to 0.
        QTest::newRow("a new start replaces the import and its rows")
            << ImportCalls{importStart(3), importRowPut(1, QStringLiteral("Harbour")), importStart(5)}
            << meta << QJsonObject{{QStringLiteral("job"), importJobBody(5, 0)}, {QStringLiteral("rowCount"), 0}};
    }

    void importStoreAnswersTheUploadsRequests() {
        QFETCH(ImportCalls, calls);
        QFETCH(QString, readPath);
        QFETCH(QJsonObject, expected);
        startServer();
        // Later calls build on earlier ones, so the first one refused ends the case under its own
        // name instead of surfacing as an odd difference in the final read.
        for (const ImportCall& c : calls) {
            const auto [status, reply] = call(c.method, c.path, c.body);
            QVERIFY2(status >= 200 && status < 300,
                     qPrintable(QStringLiteral("%1 %2 answered %3").arg(QString::fromLatin1(c.method), c.path).arg(status)));
        }
        const auto [status, reply] = call("GET", readPath, QJsonValue(QJsonValue::Undefined));
        QCOMPARE(status, 200);
        QCOMPARE(reply.toObject(), expected);
    }
};

QTEST_GUILESS_MAIN(TestTrialServer)
#include "tst_trial_server.moc"
