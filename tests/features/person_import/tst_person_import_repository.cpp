// The person-import service against the fake backend: what each operation sends, the upload in
// chunks with its progress and sums, and how replies are read.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/person_import/data/person_import_repository.h"
#include "pool_hold.h"
#include "strict_repository_test.h"
#include "write_ticket_for_tests.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QScopeGuard>
#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

using Op = RepositoryOp<PersonImportRepository*>;
// Every lambda has a type of its own, while a QTest column holds a single type. This wraps them
// all as Op so that they can share the "call" column.
template <typename F>
Op op(F call) {
    return repositoryOp<PersonImportRepository*>(call);
}

QList<PersonImportRow> peoplePersonImportRepository(int n) {
    QList<PersonImportRow> rows;
    for (int i = 0; i < n; ++i) {
        PersonImportRow r;
        r.emailWork = u"p%1@x.com"_s.arg(i);
        rows.append(r);
    }
    return rows;
}

using Progress = QList<std::pair<qint64, qint64>>;

}  // namespace

// The backend, client and repository are made once and shared by the test functions; init() wipes
// the backend's routes and requests in between. A test that changes the client itself has to undo
// that on its own.
class TstPersonImportRepository : public QObject {
    Q_OBJECT

    FakeBackend m_backend;
    // Members are destroyed in reverse order, so the repository goes before the client it was
    // built on, and the client before the backend.
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PersonImportRepository> m_repo;

private slots:
    void initTestCase() {
        // The backend starts first because the client's options take its base address on the next
        // line.
        QVERIFY(m_backend.start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend.baseUrl()});
        m_repo = std::make_unique<PersonImportRepository>(*m_api);
    }
    // QTest runs this before each test function and again before each data row, so request counts
    // start at zero every time. The fallback answers any path without a route with {}, which is
    // what lets requests() run its operations without setting up replies.
    void init() {
        m_backend.clearRoutes();
        m_backend.clearRequests();
        m_backend.setFallback(FakeReply::json(QJsonObject()));
        ErrorLog::resetForTests();
    }

    void requests_data() {
        QTest::addColumn<Op>("call");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("query");
        QTest::addColumn<QJsonValue>("body");
        using R = PersonImportRepository*;
        // Adds one table row. The query comes last with an empty default because just one
        // operation sends one, and kNoBody marks the requests that must carry no body.
        auto row = [](const char* name, Op call, const char* method, const char* path, QJsonValue body,
                      QString query = {}) {
            QTest::newRow(name) << call << QByteArray(method) << QString::fromLatin1(path) << query << body;
        };
        row("list", op([](R r) { return r->listStaged(); }), "GET", "/person-import", kNoBody);
        // An operation without arguments still posts an empty JSON object, not an empty body. The
        // premap start and cancel calls do the same.
        row("reconcile sends {}", op([](R r) { return r->reconcile(testTicket()); }), "POST",
            "/person-import/reconcile", json("{}"));
        row("start premap", op([](R r) { return r->startPremap(testTicket()); }), "POST",
            "/person-import/premap", json("{}"));
        row("premap status", op([](R r) { return r->premapStatus(); }), "GET", "/person-import/premap/status",
            kNoBody);
        row("cancel premap", op([](R r) { return r->cancelPremap(testTicket()); }), "POST",
            "/person-import/premap/cancel", json("{}"));
        row("clear premap", op([](R r) { return r->clearPremap(testTicket(), u"acme.com"_s); }), "POST",
            "/person-import/premap/clear", json(R"({"domain": "acme.com"})"));
        // The ids go out in the caller's order, 3 before 1, not sorted. Though it is a POST, this
        // call takes no write ticket, and neither does the domain check at the end of the table.
        row("aggregate", op([](R r) {
                return r->aggregate({3, 1});
            }),
            "POST", "/person-import/aggregate", json(R"({"ids": [3, 1]})"));
        row("auto-resolve", op([](R r) { return r->autoResolve(testTicket(), {u"a.com"_s}); }), "POST",
            "/person-import/auto-resolve", json(R"({"domains": ["a.com"]})"));
        // The term holds the two characters that are easiest to lose in a query: a bare & would
        // end the value at "Marks ", and a bare + can be read as a space.
        row("register search: a term with & arrives whole",
            op([](R r) { return r->chSearch(u"Marks & Spencer+"_s); }), "GET", "/person-import/ch-search",
            kNoBody, u"q=Marks & Spencer+"_s);
        // The call passes nothing about watching, so addToWatch: true here is the default of
        // acceptDomain().
        row("accept with a name",
            op([](R r) { return r->acceptDomain(testTicket(), u"01"_s, u"a.com"_s, u"Acme"_s); }), "POST",
            "/person-import/accept-domain",
            json(R"({"companyNumber": "01", "companyName": "Acme", "domain": "a.com", "addToWatch": true})"));
        // Without a name the companyName key is left out altogether; it is not sent as null or as
        // an empty text.
        row("accept without a name: three keys",
            op([](R r) { return r->acceptDomain(testTicket(), u"01"_s, u"a.com"_s); }), "POST",
            "/person-import/accept-domain",
            json(R"({"companyNumber": "01", "domain": "a.com", "addToWatch": true})"));
        row("unaccept", op([](R r) { return r->unacceptDomain(testTicket(), u"01"_s, u"a.com"_s, false); }),
            "POST", "/person-import/unaccept-domain",
            json(R"({"companyNumber": "01", "domain": "a.com", "removeWatch": false})"));
        row("mark not found", op([](R r) { return r->markNotFound(testTicket(), {u"a.com"_s}); }), "POST",
            "/person-import/mark-notfound", json(R"({"domains": ["a.com"]})"));
        row("unmark not found", op([](R r) { return r->unmarkNotFound(testTicket(), {u"a.com"_s}); }), "POST",
            "/person-import/unmark-notfound", json(R"({"domains": ["a.com"]})"));
        // Both flags are defaults: addToWatch is true and chLookup false. The list is optional,
        // and the next row shows that listId appears once a list is given.
        row("process without a list: no listId", op([](R r) {
                return r->processBatch(testTicket(), {1, 2});
            }),
            "POST", "/person-import/process",
            json(R"({"ids": [1, 2], "addToWatch": true, "chLookup": false})"));
        row("process into a list", op([](R r) { return r->processBatch(testTicket(), {1}, 7); }), "POST",
            "/person-import/process",
            json(R"({"ids": [1], "addToWatch": true, "chLookup": false, "listId": 7})"));
        row("quick import preview", op([](R r) { return r->quickImportPreview(); }), "GET",
            "/person-import/quick-import/preview", kNoBody);
        row("quick import without a list", op([](R r) { return r->quickImport(testTicket()); }), "POST",
            "/person-import/quick-import", json(R"({"addToWatch": true})"));
        row("quick import into a list", op([](R r) { return r->quickImport(testTicket(), 4); }), "POST",
            "/person-import/quick-import", json(R"({"addToWatch": true, "listId": 4})"));
        row("quick import all mapping", op([](R r) { return r->quickImportAllMapping(); }), "GET",
            "/person-import/quick-import-all/mapping", kNoBody);
        row("quick import all", op([](R r) {
                return r->quickImportAll(testTicket(), {5, 6});
            }),
            "POST", "/person-import/quick-import-all", json(R"({"ids": [5, 6], "addToWatch": true})"));
        // The enum goes out as its wire name in lower case, not as a number.
        row("set status by wire name",
            op([](R r) { return r->setStatus(testTicket(), {1}, PersonImportStatus::excluded); }), "POST",
            "/person-import/set-status", json(R"({"ids": [1], "status": "excluded"})"));
        row("delete", op([](R r) { return r->deleteRows(testTicket(), {9}); }), "POST",
            "/person-import/delete", json(R"({"ids": [9]})"));
        row("check domain", op([](R r) { return r->checkDomain(u"a.com"_s); }), "POST",
            "/person-import/check-domain", json(R"({"domain": "a.com"})"));
    }
    // Runs one operation from the table and compares the request that reached the backend. The
    // reply's content is not looked at here; readsReplies() covers that.
    void requests() {
        QFETCH(Op, call);
        QFETCH(QByteArray, method);
        QFETCH(QString, path);
        QFETCH(QString, query);
        QFETCH(QJsonValue, body);
        awaitTask(call(m_repo.get()));
        // Exactly one request is expected, so an operation that repeats itself or makes an extra
        // call fails here before last() is read.
        QCOMPARE(m_backend.requests().size(), 1);
        const FakeRequest sent = m_backend.last();
        QCOMPARE(sent.method, method);
        QCOMPARE(sent.path, path);
        // Decoding the query fully allows a comparison with plain text, but it would look the same
        // whether or not the & had been encoded.
        QCOMPARE(sent.query.toString(QUrl::FullyDecoded), query);
        // Asking for the value of q settles that: with an unencoded &, q would hold just the part
        // before it.
        if (!query.isEmpty()) QCOMPARE(sent.queryValue(u"q"_s), u"Marks & Spencer+"_s);
        // Undefined is the value of kNoBody, and such a request must have an empty body, not even
        // {}.
        if (body.isUndefined())
            QVERIFY(sent.body.isEmpty());
        else
            QCOMPARE(sent.json(), body);
    }

    // A chunk holds at most 500 rows, so 1001 rows make 500, 500 and 1. Progress is the running
    // number of rows sent, reported once per chunk together with the full count; with no rows
    // there is neither a request nor a report.
    void uploadChunks_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QList<int>>("chunks");
        QTest::addColumn<Progress>("progress");
        QTest::newRow("none: nothing sent, zeros") << 0 << QList<int>{} << Progress{};
        QTest::newRow("500: one request") << 500 << QList<int>{500} << Progress{{500, 500}};
        QTest::newRow("1001: three requests")
            << 1001 << QList<int>{500, 500, 1} << Progress{{500, 1001}, {1000, 1001}, {1001, 1001}};
    }
    void uploadChunks() {
        QFETCH(int, rows);
        QFETCH(QList<int>, chunks);
        QFETCH(Progress, progress);
        // Each reply's own total disagrees with its counts: the sums are of the fields.
        m_backend.onJson("POST", u"/person-import/upload"_s,
                         json(R"({"inserted": 2, "updated": 3, "skippedNoEmail": 1, "total": 100})"));
        Progress seen;
        // The callback writes to the local list by reference, which is sound because awaitTask()
        // finishes the upload within this statement.
        const PersonUploadResult sum = awaitTask(m_repo->uploadStaged(
            testTicket(), peoplePersonImportRepository(rows),
            [&](qint64 sent, qint64 all) {
                seen.append({sent, all});
            },
            u"people.csv"_s));
        const auto sent = m_backend.requestsTo("POST", u"/person-import/upload"_s);
        QCOMPARE(sent.size(), chunks.size());
        for (int i = 0; i < chunks.size(); ++i) {
            const QJsonObject body = sent[i].json().toObject();
            QCOMPARE(body.value(u"sourceFileName"_s).toString(), u"people.csv"_s);
            const QJsonArray sentRows = body.value(u"rows"_s).toArray();
            QCOMPARE(sentRows.size(), chunks[i]);
            QCOMPARE(sentRows.first().toObject(),
                     (QJsonObject{{u"emailWork"_s, u"p%1@x.com"_s.arg(i * 500)}}));
        }
        QCOMPARE(seen, progress);
        const qint64 n = chunks.size();
        // With three chunks the sums are 6, 9, 3 and 300: each field is added up across the
        // replies, and the total is not worked out from the other three. With no chunks they are
        // all zero.
        QCOMPARE(sum, (PersonUploadResult{2 * n, 3 * n, n, 100 * n}));
    }

    // The window's thread only sends: with every worker busy, an upload sends nothing until one is
    // free, and then each chunk goes as the same JSON text its body object gives.
    void eachChunksJsonIsWrittenOnAWorker() {
        // Takes the pool's workers before the upload starts; taken any later, a worker could
        // already have written the first chunk.
        PoolHold hold;
        int sends = 0;  // every request asks for its token first, as it starts
        // Stands in for the token lookup so that starts can be counted. Returning nullopt means
        // that there is no token to send.
        m_api->setTokenSource([&sends]() -> QCoro::Task<std::optional<QString>> {
            ++sends;
            co_return std::nullopt;
        });
        // The client is shared by the whole class and the token source refers to the local
        // counter, so it must be taken off however this function ends. A failing QCOMPARE returns
        // early, and the guard covers that too.
        const auto restore = qScopeGuard([&] { m_api->setTokenSource({}); });
        m_backend.onJson("POST", u"/person-import/upload"_s, json(R"({"inserted": 1})"));
        const QList<PersonImportRow> people = peoplePersonImportRepository(1001);
        // A QCoro task starts running at once, so by the next line the upload has gone as far as
        // it can without a worker. The quotes in the file name check that the text is escaped as
        // QJsonDocument would do it.
        QCoro::Task<PersonUploadResult> upload =
            m_repo->uploadStaged(testTicket(), people, {}, u"people \"new\".csv"_s);
        // Read before the workers are freed and before the event loop runs again, which makes it
        // the number of requests sent from this thread alone.
        const int sentAtOnce = sends;
        hold.release();
        QCOMPARE(awaitTask(std::move(upload)).inserted, 3);
        // Compared only after the upload has ended, so that a failure here does not return with
        // the upload still under way.
        QCOMPARE(sentAtOnce, 0);
        QCOMPARE(sends, 3);
        const auto sent = m_backend.requestsTo("POST", u"/person-import/upload"_s);
        QCOMPARE(sent.size(), 3);
        for (int c = 0; c < 3; ++c) {
            QJsonArray chunk;
            // Rebuilds the rows of chunk c from the same people. The limit matters for the last
            // chunk, which runs from 1000 to 1001 and holds one row.
            for (int i = c * 500; i < std::min(1001, (c + 1) * 500); ++i) chunk.append(people[i].toJson());
            const QJsonObject body{{u"sourceFileName"_s, u"people \"new\".csv"_s}, {u"rows"_s, chunk}};
            // Compares bytes, not parsed values, so key order and spacing count as well: compact
            // form with sorted keys, which puts "rows" ahead of "sourceFileName".
            QCOMPARE(sent[c].body, QJsonDocument(body).toJson(QJsonDocument::Compact));
        }
    }

    // 1200 rows would make three chunks of 500, 500 and 200. The second is answered with status
    // 500, so the upload throws, the third is never sent, and what the first chunk stored is not
    // reported as a result.
    void uploadStopsAtAFailedChunk() {
        int calls = 0;
        // The handler counts as it answers, and the second call alone gets the error.
        m_backend.handle("POST", u"/person-import/upload"_s, [&](const FakeRequest&) {
            return ++calls == 2 ? FakeReply::json(json(R"({"message": "boom"})"), 500)
                                : FakeReply::json(json(R"({"inserted": 1})"));
        });
        Progress seen;
        bool failed = false;
        try {
            awaitTask(m_repo->uploadStaged(
                testTicket(), peoplePersonImportRepository(1200),
                [&](qint64 sent, qint64 all) {
                    seen.append({sent, all});
                },
                u"p.csv"_s));
        } catch (const ApiException& e) {
            // Any other status leaves the flag false. An exception that is not an ApiException is
            // not caught here and fails the test by itself.
            failed = e.statusCode() == 500;
        }
        QVERIFY(failed);
        QCOMPARE(calls, 2);
        // Progress is reported after a chunk has been accepted, so the failed one adds no entry.
        QCOMPARE(seen, (Progress{{500, 1200}}));
    }

    // A company number that is empty or missing means no match, whatever "confident" says. A
    // number sent as a JSON number is taken as text, 1234 giving "1234", while the flag counts
    // only as a real true.
    void checkDomain_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<bool>("found");
        QTest::addColumn<QString>("number");
        QTest::addColumn<bool>("confident");
        QTest::newRow("empty number: none") << uR"({"companyNumber": ""})"_s << false << QString() << false;
        QTest::newRow("missing number: none") << uR"({"confident": true})"_s << false << QString() << false;
        QTest::newRow("number as a JSON number")
            << uR"({"companyNumber": 1234, "confident": true})"_s << true << u"1234"_s << true;
        QTest::newRow("confident as text")
            << uR"({"companyNumber": "01", "confident": "true"})"_s << true << u"01"_s << false;
    }
    void checkDomain() {
        QFETCH(QString, reply);
        QFETCH(bool, found);
        QFETCH(QString, number);
        QFETCH(bool, confident);
        m_backend.onJson("POST", u"/person-import/check-domain"_s, json(reply.toUtf8().constData()));
        const std::optional<DomainCheck> check = awaitTask(m_repo->checkDomain(u"a.com"_s));
        QCOMPARE(check.has_value(), found);
        // Without a match there is nothing further to compare; the number and flag in those rows
        // are just fillers.
        if (!check) return;
        QCOMPARE(check->companyNumber, number);
        QCOMPARE(check->confident, confident);
    }

    void readsReplies() {
        // Here "rows" is an object and not a list, which reads as an empty listing and not as an
        // error. The missing counts come out as zeros.
        m_backend.onJson("GET", u"/person-import"_s, json(R"({"rows": {"id": 1}})"));
        const PersonImportListing empty = awaitTask(m_repo->listStaged());
        QVERIFY(empty.rows.isEmpty());
        QCOMPARE(empty.counts, PersonImportCounts{});

        // Answers the same path anew for the next read. Ids 2 and 1 are given out of order to show
        // that the listing keeps the reply's order.
        m_backend.onJson(
            "GET", u"/person-import"_s,
            json(R"({"rows": [{"id": 2, "emailKey": "b@x"}, {"id": 1}], "counts": {"staged": 2}})"));
        const PersonImportListing listing = awaitTask(m_repo->listStaged());
        QCOMPARE(listing.rows.size(), 2);
        QCOMPARE(listing.rows[0].id, 2);
        QCOMPARE(listing.counts.staged, 2);

        // The reply has no "hints" key at all, which must give an empty map.
        m_backend.onJson("POST", u"/person-import/auto-resolve"_s,
                         json(R"({"resolved": [], "unresolved": ["x"]})"));
        QVERIFY(awaitTask(m_repo->autoResolve(testTicket(), {u"x"_s})).hints.isEmpty());

        m_backend.onJson("POST", u"/person-import/premap/clear"_s, json(R"({"cleared": 5})"));
        // The repository unwraps the one field that matters, so the caller gets the number 5 and
        // not an object. The preview below works the same way with "matched".
        QCOMPARE(awaitTask(m_repo->clearPremap(testTicket(), u"x"_s)), 5);
        m_backend.onJson("GET", u"/person-import/quick-import/preview"_s, json(R"({"matched": 3})"));
        QCOMPARE(awaitTask(m_repo->quickImportPreview()), 3);
        m_backend.onJson("POST", u"/person-import/reconcile"_s, json(R"({"backfilled": 3, "repaired": 1})"));
        const ReconcileResult reconciled = awaitTask(m_repo->reconcile(testTicket()));
        QCOMPARE(reconciled.backfilled, 3);
        QCOMPARE(reconciled.repaired, 1);
        m_backend.onJson(
            "GET", u"/person-import/ch-search"_s,
            json(R"({"candidates": [{"companyNumber": "02", "title": "B"}, {"companyNumber": "01"}]})"));
        const QList<ChCandidate> found = awaitTask(m_repo->chSearch(u"b"_s));
        QCOMPARE(found.size(), 2);
        QCOMPARE(found[0].title, u"B"_s);
        // The optional field stays nullopt when the reply leaves it out; it does not become an
        // empty text.
        QCOMPARE(found[1].companyStatus, std::nullopt);
    }

    // The staging list grows with every upload: it is read with the collection's room, past the
    // cap of ordinary replies, and refused only past its own.
    void theStagingListHasTheCollectionsRoom() {
        // A client of its own with small limits keeps the test data small and leaves the shared
        // client as it was.
        ApiClientOptions o{m_backend.baseUrl()};
        o.maxReplyBytes = 4 * 1024;
        o.maxCollectionReplyBytes = 64 * 1024;
        ApiClient api(o);
        PersonImportRepository repo(api);
        QJsonArray rows;
        // Each row takes more than 40 bytes, so 200 rows come to over 8 KB: past the ordinary
        // limit of 4 KB, yet well within the 64 KB for collections.
        for (int i = 0; i < 200; ++i)
            rows.append(QJsonObject{{u"id"_s, i + 1}, {u"emailKey"_s, u"person%1@example.co.uk"_s.arg(i)}});
        m_backend.onJson("GET", u"/person-import"_s, QJsonObject{{u"rows"_s, rows}});
        QCOMPARE(awaitTask(repo.listStaged()).rows.size(), 200);
        // Grows the same array to 2000 rows, over 80 KB, which passes the collection limit. The
        // message must name that limit, not the ordinary one.
        for (int i = 200; i < 2000; ++i)
            rows.append(QJsonObject{{u"id"_s, i + 1}, {u"emailKey"_s, u"person%1@example.co.uk"_s.arg(i)}});
        m_backend.onJson("GET", u"/person-import"_s, QJsonObject{{u"rows"_s, rows}});
        QCOMPARE(awaitFailure<ReplyTooLarge>(repo.listStaged()).message(),
                 u"The server's reply is larger than 64 KB."_s);
    }

    // The texts many staged people hold alike are kept once for the whole listing, whatever the
    // threads that read them; each row still reads its own values.
    void listingSharesRepeatedTexts_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // One table row for each optional text that tends to repeat. A key added here also needs
        // an entry in the map of fields in the test below.
        for (const char* key : {"organisation", "position", "companyName", "companyStatus", "listName",
                                "premapName", "premapKind", "sourceFileName", "uploadedAt"})
            QTest::newRow(key) << QString::fromLatin1(key) << u"Tamar Bridge Software"_s;
    }
    void listingSharesRepeatedTexts() {
        QFETCH(QString, key);
        QFETCH(QString, value);
        QJsonArray rows;
        for (int i = 0; i < 3000; ++i) {
            const QString email = u"person%1@tamarbridge.co.uk"_s.arg(i);
            QJsonObject o{{u"id"_s, i + 1}, {u"emailKey"_s, email}, {u"emailWork"_s, email}};
            // Row 7 alone gets a different text, to show that sharing does not spread one row's
            // value over the others.
            o.insert(key, i == 7 ? u"Another One"_s : value);
            rows.append(o);
        }
        m_backend.onJson("GET", u"/person-import"_s, QJsonObject{{u"rows"_s, rows}});
        const PersonImportListing listing = awaitTask(m_repo->listStaged());
        QCOMPARE(listing.rows.size(), 3000);
        // Leads from the JSON key to the member it is read into, so one test body serves every
        // key. A key missing here would give a null member pointer, which must not be used.
        const QHash<QString, std::optional<QString> StagedPerson::*> fields{
            {u"organisation"_s, &StagedPerson::organisation}, {u"position"_s, &StagedPerson::position},
            {u"companyName"_s, &StagedPerson::companyName},   {u"companyStatus"_s, &StagedPerson::companyStatus},
            {u"listName"_s, &StagedPerson::listName},         {u"premapName"_s, &StagedPerson::premapName},
            {u"premapKind"_s, &StagedPerson::premapKind},     {u"sourceFileName"_s, &StagedPerson::sourceFileName},
            {u"uploadedAt"_s, &StagedPerson::uploadedAt}};
        const auto field = fields.value(key);
        // Refers to the text inside the listing, so the listing has to outlive it. It is the copy
        // that the other rows are compared with.
        const QString& first = *(listing.rows.first().*field);
        QCOMPARE(first, value);
        QCOMPARE(listing.rows[7].*field, std::optional<QString>(u"Another One"_s));
        for (const StagedPerson& p : listing.rows) {
            // Ids start at 1, so the odd row at index 7 has id 8.
            if (p.id == 8) continue;
            QCOMPARE(p.*field, std::optional<QString>(value));
            // Equal texts would pass the comparison above even as separate copies. isSharedWith()
            // asks whether both use the same storage.
            QVERIFY2((p.*field)->isSharedWith(first), qPrintable(u"row %1"_s.arg(p.id)));
        }
        // A work e-mail equal to the key is the key's text.
        for (const StagedPerson& p : listing.rows) {
            QCOMPARE(p.emailWork, std::optional<QString>(p.emailKey));
            QVERIFY2(p.emailWork->isSharedWith(p.emailKey), qPrintable(u"row %1"_s.arg(p.id)));
        }
    }

    void malformedRepliesFail() {
        m_backend.onJson("GET", u"/person-import"_s, json(R"({"rows": [{"emailKey": "no id"}]})"));
        const strict::ReplyFormatError noId = readFailure(m_repo->listStaged());
        // The error's key gives the whole path to the fault, with the row's index, so a bad row
        // can be found in a long reply. A field at the top level, as in the next case, is named by
        // its key alone.
        QCOMPARE(noId.key(), u"rows[0].id"_s);
        m_backend.onJson("GET", u"/person-import/premap/status"_s, json(R"({"done": "4"})"));
        QCOMPARE(readFailure(m_repo->premapStatus()).key(), u"done"_s);
    }
};

QTEST_MAIN(TstPersonImportRepository)
#include "tst_person_import_repository.moc"
