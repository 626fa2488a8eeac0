// The import store's writes and hydrate against the fake backend, on a real SQLite file.
#include "import_store_env.h"

#include <QThreadPool>

#include <algorithm>

using namespace kelvanto;
using namespace Qt::StringLiterals;
using namespace kelvanto::test;

// Seeds an import through the repository or straight into its box, runs writes or a hydrate as
// coroutine tasks, and then compares what different observers see: the requests the fake backend
// recorded, the writes still waiting in the outbox, and the rows read back. Where decoded rows
// held in memory could drift from the stored ones, a second repository on the same box gives the
// answer to compare with. The environment is rebuilt for each case and owns the API client, box
// store, account and repository that the tests share. Several tests depend on exact timing, so a
// task may be started, disturbed and only then awaited.
class TestImportStore : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportStoreEnv> env;

private slots:
    // Qt Test calls this before each test function and again before each data row, so no case
    // starts with another's environment.
    void init() { env = std::make_unique<ImportStoreEnv>(); }
    // Runs after a failed case too. Without it the old environment would live until the assignment
    // in init(), after the new one had been built, and the two would overlap on the process-wide
    // HiveBoxes.
    void cleanup() { env.reset(); }

    // Awaits each write before starting the next, so the log has one fixed order. Comparing the
    // whole log also catches a request sent twice or one too many.
    void everyWriteSendsItsExactBody() {
        const ImportJob job = importJob(2);
        const QList<ImportedCompany> rows{importRow(0, QStringLiteral("Acme Ltd")),
                                          importRow(1, QStringLiteral("Beta"))};
        awaitTask(env->repo->startJob(job, rows));
        // 0.875 is 7/8, which a double holds exactly, so the trip through JSON text cannot round
        // it.
        const ImportedCompany done =
            rows[1].copyWith({.status = ImportStatus::done, .matchConfidence = 0.875});
        awaitTask(env->repo->saveRow(done));
        const ImportJob moved = job.copyWith({.cursor = 2});
        awaitTask(env->repo->saveJob(moved));
        awaitTask(env->repo->removeRows({0}));
        awaitTask(env->repo->clear());

        QCOMPARE(env->log(), (QStringList{u"POST /imports"_s, u"PUT /imports/current/rows/1"_s,
                                          u"PUT /imports/current/job"_s, u"DELETE /imports/current/rows/0"_s,
                                          u"DELETE /imports/current"_s}));
        const QList<FakeRequest>& sent = env->backend.requests();
        // The expected body is built with the same toBackendJson and toBackendRow conversions, so
        // this comparison covers the envelope: one object with the job and both rows, in order.
        QJsonObject start;
        start.insert(QStringLiteral("job"), job.toBackendJson());
        start.insert(QStringLiteral("rows"), QJsonArray{rows[0].toBackendRow(), rows[1].toBackendRow()});
        QCOMPARE(sent[0].json().toObject(), start);
        QCOMPARE(sent[1].json().toObject(), done.toBackendRow());
        // Names the nested key literally. The comparison above would still pass if toBackendRow
        // put the confidence somewhere else, because both sides would move together.
        QCOMPARE(sent[1].json()[QStringLiteral("raw")][QStringLiteral("match_confidence")].toDouble(), 0.875);
        QCOMPARE(sent[2].json().toObject(), moved.toBackendJson());
        // A removal carries its row number in the path alone.
        QVERIFY(sent[3].body.isEmpty());
        QCOMPARE(env->repo->pendingCount(), 0);
        QVERIFY(!env->repo->loadJob());
    }

    // A row saved while a reader holds the decoded rows waits beside them until a worker has
    // copied them for the store alone. Asked for once that copy is made but before the store
    // takes it (the reader gone by then), the rows show the saved row, and go on showing it.
    void aRowSavedWhileTheRowsAreCopiedStaysSaved() {
        QList<ImportedCompany> rows;
        for (int i = 0; i < 6; ++i) rows.append(importRow(i, u"Company %1"_s.arg(i)));
        awaitTask(env->repo->startJob(importJob(6), rows));
        // QList shares its data implicitly: while this second handle exists, changing the
        // repository's list in place would detach and copy all the rows first.
        QList<ImportedCompany> share = env->repo->allRows();
        ImportedCompany saved = importRow(2, u"Saved 2"_s, ImportStatus::done);
        saved.companyNumber = u"01000002"_s;
        // A QCoro task runs at once up to its first suspension, so the save is already under way
        // here although nothing has awaited it yet.
        QCoro::Task<void> saving = env->repo->saveRow(saved);
        share = QList<ImportedCompany>();              // the reader lets go
        // Blocks this thread until the pool is idle without running the event loop, so a result
        // that is handed back through that loop cannot arrive before the next check.
        QThreadPool::globalInstance()->waitForDone();  // the copy is made, not taken yet
        QCOMPARE(env->repo->rowsView().at(2), saved);
        awaitTask(std::move(saving));
        // Delivers whatever is still queued for this thread, so the checks below also cover the
        // state after the copy has been taken.
        QCoreApplication::processEvents();
        QCOMPARE(env->repo->row(2), std::optional<ImportedCompany>(saved));
        QCOMPARE(env->repo->rowsView().at(2), saved);
        BackendOracleImportRepository fresh(*env->api);
        fresh.setAccountSource([this] { return env->account; });
        QCOMPARE(env->repo->allRows(), fresh.allRows());
    }

    // Each data row is a script played in order on an import of rows 0 to 5. A save without a
    // status stores the row as done.
    void theDecodedRowsFollowEveryWrite_data() {
        QTest::addColumn<QStringList>("writes");
        // Whether a reader (the screen's list, a worker) holds a share of the rows meanwhile.
        QTest::addColumn<bool>("held");
        QTest::newRow("a row saved in place") << QStringList{u"save 2"_s} << false;
        // Leaves a gap after row 5 and then fills part of it: 7 has to land between 5 and 9, not
        // at the end.
        QTest::newRow("a row appended") << QStringList{u"save 9"_s, u"save 7"_s} << false;
        // After the removals rows 0, 2, 3 and 5 remain, so row 5 sits at index 3. A save that took
        // the row number for an index would miss it.
        QTest::newRow("rows removed") << QStringList{u"remove 1"_s, u"remove 4"_s, u"save 5"_s} << false;
        // Row 3 has to come back between 2 and 4, and row 4 must still be found after positions
        // have shifted twice.
        QTest::newRow("a row removed and saved again")
            << QStringList{u"remove 3"_s, u"save 3"_s, u"save 4"_s} << false;
        QTest::newRow("the job saved") << QStringList{u"job"_s, u"save 0"_s} << false;
        QTest::newRow("a fresh start") << QStringList{u"start"_s, u"save 1"_s} << false;
        // The list then holds a single row whose number, 2, is not its position, 0.
        QTest::newRow("cleared, then a row") << QStringList{u"clear"_s, u"save 2"_s} << false;
        // Row 2 is saved twice, so the second save meets a row that was already changed while the
        // reader held its share.
        QTest::newRow("rows saved in place while held")
            << QStringList{u"save 2"_s, u"save 4"_s, u"save 2"_s} << true;
        QTest::newRow("saved in place while held, then appended and removed")
            << QStringList{u"save 1"_s, u"save 8"_s, u"save 3"_s, u"remove 1"_s, u"save 5"_s} << true;
        QTest::newRow("saved in place while held, then a fresh start")
            << QStringList{u"save 0"_s, u"start"_s, u"save 1"_s} << true;
        QTest::newRow("a row saved in one status, then another")
            << QStringList{u"save 2 failed"_s, u"save 4 needsReview"_s, u"save 2 duplicate"_s} << false;
        QTest::newRow("the same, while held")
            << QStringList{u"save 2 failed"_s, u"save 4 needsReview"_s, u"save 2 retriable"_s} << true;
        QTest::newRow("rows appended on a worker, then one saved")
            << QStringList{u"save 1 failed"_s, u"append 6 7"_s, u"save 7 skipped"_s} << false;
        QTest::newRow("rows appended on a worker while held, then removed")
            << QStringList{u"save 1 failed"_s, u"append 6 7"_s, u"remove 6"_s, u"save 0 needsReview"_s}
            << true;
    }
    // Plays the script, noting the row PUTs it should cause, then checks three things: the
    // requests sent, the repository's answers against those of a newly built one, and the reader's
    // share.
    void theDecodedRowsFollowEveryWrite() {
        QFETCH(QStringList, writes);
        QFETCH(bool, held);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 6; ++i) rows.append(importRow(i, u"Company %1"_s.arg(i)));
        awaitTask(env->repo->startJob(importJob(6), rows));
        QCOMPARE(env->repo->allRows().size(), 6);  // read once before the writes
        const QList<ImportedCompany> share = held ? env->repo->allRows() : QList<ImportedCompany>();
        // Each row PUT, in order, with the row as it was saved just before it.
        QList<std::pair<QString, QJsonObject>> putsWanted;
        // Marks where the script's requests begin, so the seeding startJob is left out of the
        // comparison.
        const qsizetype sentBefore = env->backend.requests().size();
        for (const QString& w : writes) {
            const qint64 n = w.section(u' ', 1).toLongLong();
            if (w.startsWith(u"save")) {
                const QString status = w.section(u' ', 2);
                ImportedCompany r =
                    importRow(n, u"Saved %1"_s.arg(n),
                              status.isEmpty() ? ImportStatus::done : importStatusFromWire(status));
                // Pads to eight characters with a leading zero: row 2 gives 0 followed by 1000002,
                // that is 01000002.
                r.companyNumber = u"0%1"_s.arg(1000000 + n);
                r.sicCodes = QStringList{u"35110"_s};
                r.matchConfidence = 0.9;
                awaitTask(env->repo->saveRow(r));
                putsWanted.append({u"/imports/current/rows/%1"_s.arg(n), r.toBackendRow()});
            } else if (w.startsWith(u"remove")) {
                awaitTask(env->repo->removeRows({n}));
            } else if (w.startsWith(u"append")) {
                // Two rows after the last, in two statuses, with the job that counts them.
                const qint64 second = w.section(u' ', 2).toLongLong();
                const QList<ImportedCompany> added{
                    importRow(n, u"Added %1"_s.arg(n), ImportStatus::duplicate),
                    importRow(second, u"Added %1"_s.arg(second))};
                awaitTask(env->repo->appendRows(added, importJob(second + 1)));
                for (const ImportedCompany& r : added)
                    putsWanted.append({u"/imports/current/rows/%1"_s.arg(r.sourceRow), r.toBackendRow()});
            } else if (w == u"job") {
                awaitTask(env->repo->saveJob(importJob(6, 3)));
            } else if (w == u"start") {
                // Adds nothing to the wanted PUTs: a fresh start sends its rows inside the one
                // POST.
                awaitTask(
                    env->repo->startJob(importJob(2), {importRow(0, u"New"_s), importRow(1, u"Newer"_s)}));
            } else if (w == u"clear") {
                awaitTask(env->repo->clear());
            }
        }
        QList<std::pair<QString, QJsonObject>> putsSent;
        const QList<FakeRequest>& sent = env->backend.requests();
        // The path prefix ends in "rows/", so the PUT of the job is not counted as a row.
        for (qsizetype i = sentBefore; i < sent.size(); ++i)
            if (sent[i].method == "PUT" && sent[i].path.startsWith(u"/imports/current/rows/"))
                putsSent.append({sent[i].path, sent[i].json().toObject()});
        QCOMPARE(putsSent, putsWanted);
        // A repository of its own reads the box afresh.
        BackendOracleImportRepository fresh(*env->api);
        // Reads under the same account as the environment's repository, so both look at the same
        // import.
        fresh.setAccountSource([this] { return env->account; });
        // Asks for single rows before the new repository has been asked for its whole list; the
        // same loop after allRows() covers lookups once it has. The range runs past both ends: no
        // script goes above row 9, so 10 is a miss that both must report alike.
        for (qint64 n = -1; n <= 10; ++n) QCOMPARE(env->repo->row(n), fresh.row(n));
        QCOMPARE(env->repo->allRows(), fresh.allRows());
        for (qint64 n = -1; n <= 10; ++n) QCOMPARE(env->repo->row(n), fresh.row(n));
        QCOMPARE(env->repo->highestRowNumber(), fresh.highestRowNumber());
        // The counts kept through the writes (handed over by the worker after a large one) are a
        // fresh count's, for every row and for the rows under a smaller total.
        for (const qint64 below : {qint64(11), qint64(3)}) {
            // Counts by looking up each row number below the limit, independently of statusCounts.
            // A limit of 11 takes in rows 0 to 10; a limit of 3 takes in only 0, 1 and 2, so rows
            // stored at or above the limit must not be counted.
            BackendOracleImportRepository::StatusCounts want;
            for (qint64 n = 0; n < below; ++n)
                if (const std::optional<ImportedCompany> r = fresh.row(n)) {
                    ++want.rows;
                    ++want.byStatus[r->status];
                }
            const BackendOracleImportRepository::StatusCounts kept = env->repo->statusCounts(below);
            QCOMPARE(kept.rows, want.rows);
            QCOMPARE(kept.byStatus, want.byStatus);
            QCOMPARE(fresh.statusCounts(below).byStatus, want.byStatus);
        }
        // Had a save written through the shared data, the reader's list would now show the saved
        // rows instead of those the import started with.
        if (held) QCOMPARE(share, rows);  // the reader's share is as it was
    }

    // The one-off upload queues its rows a batch at a time, each sent before the next is queued,
    // so its count rises from the first batch on; a row filed meanwhile keeps its waiting removal
    // and is not sent.
    void theUploadQueuesAndSendsABatchAtATime() {
        // Ten more than one batch, so a second, short batch must follow.
        const int n = BackendOracleImportRepository::kUploadBatch + 10;
        QList<ImportedCompany> rows;
        for (int i = 0; i < n; ++i) rows.append(importRow(i, u"Company %1"_s.arg(i)));
        awaitTask(env->repo->startJob(importJob(n), rows));
        env->backend.clearRequests();
        // The 503 keeps the removal waiting in the outbox to the end of the test, where it is
        // looked for.
        env->backend.on("DELETE", u"/imports/current/rows/*"_s, FakeReply::empty(503));
        int queuedAtFirst = -1;
        int lastDone = 0;
        int allHeard = 0;
        std::optional<QCoro::Task<void>> filing;
        const auto onSent = [&](int done, int all) {
            // Read once, at the first report and before the removal is queued. Had all rows been
            // queued up front, about kUploadBatch + 9 would still wait here; with one batch at a
            // time it is less than kUploadBatch.
            if (queuedAtFirst < 0) queuedAtFirst = env->repo->pendingCount();
            // Files the last row, which belongs to the second batch, while the first is still
            // being sent. The task is kept outside the callback so that the test can await it
            // after the upload.
            if (!filing) filing.emplace(env->repo->removeRows({qint64(n - 1)}));
            lastDone = done;
            allHeard = all;
        };
        const BackendOracleImportRepository::RowUpload upload =
            awaitTask(env->repo->uploadRows(onSent), 120000);
        QVERIFY(filing);
        awaitTask(std::move(*filing));
        QVERIFY2(queuedAtFirst < BackendOracleImportRepository::kUploadBatch,
                 qPrintable(QString::number(queuedAtFirst)));
        QCOMPARE(upload.failed, 0);
        // The filed row counts as dealt with, so the totals reach n although only n - 1 PUTs go
        // out.
        QCOMPARE(upload.uploaded, n);
        QCOMPARE(lastDone, n);
        QCOMPARE(allHeard, n);
        QCOMPARE(env->backend.count("PUT", u"/imports/current/rows/*"_s), n - 1);
        QCOMPARE(env->backend.count("PUT", u"/imports/current/rows/%1"_s.arg(n - 1)), 0);
        // Reads the outbox straight from the box, so the check does not rest on the repository's
        // own count.
        const QList<ImportWrite> waiting = ImportOutbox(env->box()).pendingFor(env->account);
        QCOMPARE(waiting.size(), 1);
        QCOMPARE(waiting.first().method, QByteArray("DELETE"));
        QCOMPARE(waiting.first().sourceRow, qint64(n - 1));
    }

    // Sent rows leave the outbox a few hundred at a time. An upload cut off part way leaves exactly
    // the rows it did not send (none sent again after a restart), and a row saved again while its
    // sent write still waited to leave keeps its newer write, which goes with the new body.
    void anUploadCutOffLeavesExactlyTheUnsentRows() {
        const int n = 400;
        const int sentBeforeCut = 300;  // past one removal of sent rows, with more set aside
        QList<ImportedCompany> rows;
        for (int i = 0; i < n; ++i) rows.append(importRow(i, u"Company %1"_s.arg(i)));
        awaitTask(env->repo->startJob(importJob(n), rows));
        env->backend.clearRequests();
        const ImportedCompany renamed = importRow(3, u"Renamed"_s);
        std::optional<QCoro::Task<void>> saving;
        // Report 10 comes after row 3 has gone out with its old body, so the rename is a second
        // write for a row already sent. At report 300 the backend goes away, which leaves rows 300
        // to 399 unsent.
        const auto onSent = [&](int done, int) {
            if (done == 10) saving.emplace(env->repo->saveRow(renamed));
            if (done == sentBeforeCut) env->offline();
        };
        const BackendOracleImportRepository::RowUpload upload =
            awaitTask(env->repo->uploadRows(onSent), 120000);
        QVERIFY(saving);
        awaitTask(std::move(*saving));
        QCOMPARE(upload.uploaded, sentBeforeCut);
        QCOMPARE(upload.failed, n - sentBeforeCut);
        // Exactly 300 PUTs means that the renamed row 3 has not been sent a second time yet; it
        // must be among the waiting writes.
        QCOMPARE(env->backend.count("PUT", u"/imports/current/rows/*"_s), sentBeforeCut);

        // Row 3 and the 100 rows from 300 to 399, so 101 writes, listed in ascending order to
        // match the sorted result below.
        QList<qint64> expected{3};
        for (qint64 i = sentBeforeCut; i < n; ++i) expected.append(i);
        const auto waitingRows = [&] {
            QList<qint64> out;
            for (const ImportWrite& w : ImportOutbox(env->box()).pendingFor(env->account)) out.append(w.sourceRow);
            // Sorted because the comparison is about which rows wait, not the order in which the
            // outbox returns them.
            std::sort(out.begin(), out.end());
            return out;
        };
        QCOMPARE(waitingRows(), expected);
        QCOMPARE(env->repo->pendingCount(), int(expected.size()));

        // Opens the stored files again, so the second comparison shows that the removals of sent
        // rows reached the disk and not only memory.
        env->reopen();
        QCOMPARE(waitingRows(), expected);
        env->online();
        // False is enough here: these writes failed for want of a connection and were not refused
        // by the backend.
        awaitTask(env->repo->resendPending(false), 120000);
        QCOMPARE(env->repo->pendingCount(), 0);
        // 300 before the cut and 101 after it make 401, one for each row and a second for row 3.
        QCOMPARE(env->backend.count("PUT", u"/imports/current/rows/*"_s), n + 1);
        for (int i = 0; i < n; ++i)
            QCOMPARE(env->backend.count("PUT", u"/imports/current/rows/%1"_s.arg(i)), i == 3 ? 2 : 1);
        // Each match overwrites the one before, so the loop ends with the last body sent for row
        // 3, which must be the renamed one.
        QJsonObject lastOfRow3;
        for (const FakeRequest& r : env->backend.requests())
            if (r.path == u"/imports/current/rows/3"_s) lastOfRow3 = r.json().toObject();
        QCOMPARE(lastOfRow3, renamed.toBackendRow());
    }

    void aBoxOpenedAgainIsReadAgain() {
        awaitTask(env->repo->startJob(importJob(2), {importRow(0, u"Acme"_s), importRow(1, u"Beta"_s)}));
        // Makes the repository read its rows before the swap, so an answer remembered from the old
        // box would show up below.
        QCOMPARE(env->repo->row(1)->sourceName, u"Beta"_s);
        // The files change while the boxes are closed; the same repository reads the new box.
        HiveBoxes::reset();
        env->store.reset();
        {
            BoxStore other(env->dir->path());
            other.open(u"import_results"_s).put(1, importRow(1, u"Changed"_s).toMap());
        }
        env->store = std::make_unique<BoxStore>(env->dir->path());
        HiveBoxes::openAll(*env->store);
        QCOMPARE(env->repo->row(1)->sourceName, u"Changed"_s);
        QCOMPARE(env->repo->allRows().size(), 2);
    }

    // A 500 reaches the caller as an exception, yet the row stays stored locally and its write is
    // kept as refused. A 503 is treated differently in the removal test further down: there the
    // call returns normally and the write simply waits.
    void refusedRowWriteReachesTheCallerWithTheRowStoredAndIsKept() {
        env->backend.on("PUT", QStringLiteral("/imports/current/rows/4"),
                        FakeReply::json(QJsonObject(), 500));
        bool thrown = false;
        try {
            awaitTask(env->repo->saveRow(importRow(4, QStringLiteral("Acme"))));
        } catch (const ApiException& e) {
            thrown = e.statusCode() == 500;
        }
        QVERIFY(thrown);
        // The local copy is not rolled back when the backend says no.
        QCOMPARE(env->repo->row(4)->sourceName, QStringLiteral("Acme"));
        QCOMPARE(env->repo->refusedCount(), 1);

        // Other writes pass it by without sending it again; asked for, it goes again.
        awaitTask(env->repo->saveRow(importRow(5, QStringLiteral("Beta"))));
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/imports/current/rows/4")), 1);
        env->backend.on("PUT", QStringLiteral("/imports/current/rows/4"), FakeReply::empty(204));
        // True includes refused writes. The count of 2 is the first attempt plus this one.
        awaitTask(env->repo->resendPending(true));
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/imports/current/rows/4")), 2);
        QCOMPARE(env->repo->pendingCount(), 0);
    }

    // The backend takes a write and answers with a body that is no JSON: the write is done, and
    // nothing is kept to send again.
    void aWriteTakenWithAReplyThatIsNoJsonLeavesTheOutbox_data() {
        QTest::addColumn<QByteArray>("method");
        QTest::newRow("a row saved") << QByteArray("PUT");
        QTest::newRow("rows filed") << QByteArray("DELETE");
    }
    // A reply that cannot be parsed must not be taken for a failed write, or the same PUT or
    // DELETE would go out again later.
    void aWriteTakenWithAReplyThatIsNoJsonLeavesTheOutbox() {
        QFETCH(QByteArray, method);
        // Put straight into the box, which sends nothing, so the write under test is the only
        // request for the row.
        env->box().put(4, importRow(4, QStringLiteral("Acme")).toMap());
        env->backend.on(method, QStringLiteral("/imports/current/rows/4"), FakeReply::text("OK", 200));
        if (method == "PUT")
            awaitTask(env->repo->saveRow(importRow(4, QStringLiteral("Acme Wind"))));
        else
            awaitTask(env->repo->removeRows({4}));
        QCOMPARE(env->backend.count(method, QStringLiteral("/imports/current/rows/4")), 1);
        QCOMPARE(env->repo->pendingCount(), 0);
        QCOMPARE(env->repo->refusedCount(), 0);
    }

    // An empty list is a no-op, and one removal that fails for now does not stop those after it.
    void removeRowsOfNothingSendsNothingAndGoesOnAfterAWaitingOne() {
        awaitTask(env->repo->removeRows({}));
        QVERIFY(env->backend.requests().isEmpty());

        for (qint64 n : {1, 2, 3}) env->box().put(n, importRow(n, QStringLiteral("Acme")).toMap());
        env->backend.on("DELETE", QStringLiteral("/imports/current/rows/1"), FakeReply::empty(503));
        // The job is kept in the same box as the rows, under kJobKey. Passed among the row
        // numbers, it must cause no request of its own.
        awaitTask(env->repo->removeRows({1, 2, BackendOracleImportRepository::kJobKey}));
        QCOMPARE(env->log(),
                 (QStringList{u"DELETE /imports/current/rows/1"_s, u"DELETE /imports/current/rows/2"_s}));
        // Only row 3 is left: row 1 is gone locally although its DELETE got the 503.
        QCOMPARE(env->repo->allRows().size(), 1);
        QCOMPARE(env->repo->pendingCount(), 1);  // the 503 waits for a later send
    }

    // "meta" is the short reply asked for first, "full" the whole copy. "gets" is 1 where the
    // first settles the matter and 2 where the whole copy has to be fetched as well.
    void hydrateReplies_data() {
        QTest::addColumn<QByteArray>("meta");
        QTest::addColumn<QByteArray>("full");
        QTest::addColumn<bool>("took");
        QTest::addColumn<QList<qint64>>("rows");
        QTest::addColumn<int>("gets");
        // The local copy: a job of total 3, cursor 1, with rows 0 and 1.
        QTest::newRow("no import on the backend keeps a local-only import")
            << QByteArray(R"({"job": null, "rowCount": 0})") << QByteArray() << false << QList<qint64>{0, 1}
            << 1;
        // Total 3, cursor 1 and two rows match the local copy on all three values, so the rows are
        // not fetched.
        QTest::newRow("copies that agree cost one GET")
            << QByteArray(R"({"job": {"total": 3, "cursor": 1}, "rowCount": 2})") << QByteArray() << false
            << QList<qint64>{0, 1} << 1;
        // The cursor is 2 against the local 1, so the whole copy is fetched. Of its five entries
        // 7, "x" and null are dropped; rows 2 and 0 are stored and read back in row order, as 0
        // and 2.
        QTest::newRow("a different copy replaces the local one, skipping non-object rows")
            << QByteArray(R"({"job": {"total": 3, "cursor": 2}, "rowCount": 3})")
            << QByteArray(R"({"job": {"source_file_name": "other.xlsx", "total": 3, "cursor": 2,
                              "updated_at": "2024-05-02T08:15:00.000Z"},
                              "rows": [{"source_row": 2, "source_name": "C"}, 7, "x", null,
                                       {"source_row": 0, "source_name": "A"}]})")
            << true << QList<qint64>{0, 2} << 2;
        // The total of 9 differs from the local 3 and leads to the second GET, but without a job
        // in that reply there is nothing to put in place of the local rows.
        QTest::newRow("a full reply without a job keeps the local copy")
            << QByteArray(R"({"job": {"total": 9}})") << QByteArray(R"({"job": null, "rows": []})") << false
            << QList<qint64>{0, 1} << 2;
    }
    void hydrateReplies() {
        QFETCH(QByteArray, meta);
        QFETCH(QByteArray, full);
        QFETCH(bool, took);
        QFETCH(QList<qint64>, rows);
        QFETCH(int, gets);
        // Seeds the local copy directly in the box, so nothing waits in the outbox and no request
        // precedes the hydrate.
        env->box().put(BackendOracleImportRepository::kJobKey, importJob(3, 1).toMap());
        for (qint64 n : {0, 1}) env->box().put(n, importRow(n, QStringLiteral("Local")).toMap());
        env->backend.onJson("GET", QStringLiteral("/imports/current/meta"),
                            QJsonDocument::fromJson(meta).object());
        // Cases that should stop after the short reply set up no answer for the whole copy.
        if (!full.isEmpty())
            env->backend.onJson("GET", QStringLiteral("/imports/current"),
                                QJsonDocument::fromJson(full).object());

        const ImportHydration h = awaitTask(env->repo->hydrate());
        QCOMPARE(h.tookBackendCopy, took);
        QList<qint64> stored;
        for (const ImportedCompany& r : env->repo->allRows()) stored.append(r.sourceRow);
        QCOMPARE(stored, rows);
        // The first pattern counts the GETs below /imports/current, such as the meta one, and the
        // second the GET of the path itself; the sum is what the hydrate cost.
        QCOMPARE(env->backend.count("GET", QStringLiteral("/imports/current/**")) +
                     env->backend.count("GET", QStringLiteral("/imports/current")),
                 gets);
        if (took) {
            QCOMPARE(env->repo->loadJob()->sourceFileName, QStringLiteral("other.xlsx"));
            QCOMPARE(h.backendUpdatedAt, std::optional<QDateTime>(QDateTime::fromString(
                                             QStringLiteral("2024-05-02T08:15:00.000Z"), Qt::ISODateWithMs)));
            // Taken whole: it is still there after a restart.
            env->reopen();
            QCOMPARE(env->repo->allRows().size(), rows.size());
        }
    }

    // The backend's copy of an import grows with its rows: it is read with the collection's room,
    // past the cap of ordinary replies; past its own the hydrate fails, for the screen to say so,
    // and the local copy stays.
    void theBackendsCopyHasTheCollectionsRoom() {
        // Starts from the current options, so only the two size caps differ from the environment's
        // usual client.
        ApiClientOptions o = env->api->options();
        o.maxReplyBytes = 4 * 1024;
        o.maxCollectionReplyBytes = 64 * 1024;
        // The repository works on the client it was built with, so it goes before that client is
        // replaced; open() then sets up one on the new client.
        env->repo.reset();
        env->api = std::make_unique<ApiClient>(o);
        env->open();
        env->box().put(BackendOracleImportRepository::kJobKey, importJob(3, 1).toMap());
        env->backend.onJson("GET", QStringLiteral("/imports/current/meta"),
                            QJsonObject{{u"job"_s, QJsonObject{{u"total"_s, 150}, {u"cursor"_s, 150}}},
                                        {u"rowCount"_s, 150}});
        // Each row takes at least 50 bytes of JSON. So 150 rows come to over 7,500 bytes, past the
        // 4 KB cap but well within 64 KB, while 2000 rows come to over 100,000 and break the
        // larger cap of 65,536.
        const auto serve = [this](int rows) {
            QJsonArray list;
            for (int i = 0; i < rows; ++i)
                list.append(
                    QJsonObject{{u"source_row"_s, i}, {u"source_name"_s, u"Company %1 Limited"_s.arg(i)}});
            env->backend.onJson("GET", QStringLiteral("/imports/current"),
                                QJsonObject{{u"job"_s, QJsonObject{{u"total"_s, rows}, {u"cursor"_s, rows}}},
                                            {u"rows"_s, list}});
        };
        serve(150);
        QVERIFY(awaitTask(env->repo->hydrate()).tookBackendCopy);
        QCOMPARE(env->repo->allRows().size(), 150);

        // The local copy now matches the old short reply, so that reply has to change too, or the
        // hydrate would stop there and never ask for the large one.
        env->backend.onJson("GET", QStringLiteral("/imports/current/meta"),
                            QJsonObject{{u"job"_s, QJsonObject{{u"total"_s, 2000}, {u"cursor"_s, 2000}}},
                                        {u"rowCount"_s, 2000}});
        serve(2000);
        QCOMPARE(awaitFailure<ReplyTooLarge>(env->repo->hydrate()).message(),
                 QStringLiteral("The server's reply is larger than 64 KB."));
        // Still the 150 rows taken earlier: the failed fetch has replaced nothing.
        QCOMPARE(env->repo->allRows().size(), 150);
    }

    // Both a 500 and a lost connection end as "no copy taken" instead of an exception, and the
    // local job survives. A reply over the size cap is the exception to this: the test above
    // expects that one to reach the caller.
    void hydrateSwallowsBackendFailures() {
        env->box().put(BackendOracleImportRepository::kJobKey, importJob(3, 1).toMap());
        env->backend.on("GET", QStringLiteral("/imports/current/meta"), FakeReply::json(QJsonObject(), 500));
        QVERIFY(!awaitTask(env->repo->hydrate()).tookBackendCopy);
        env->offline();
        QVERIFY(!awaitTask(env->repo->hydrate()).tookBackendCopy);
        QCOMPARE(env->repo->loadJob()->total, 3);
    }
};

QTEST_GUILESS_MAIN(TestImportStore)
#include "tst_import_store.moc"
