// The import store's outbox and owner: writes made while the backend cannot be reached are kept,
// sent in order for the account that made them, and never undone by an older backend copy.
#include "import_store_env.h"

using namespace kelvanto;
using namespace Qt::StringLiterals;
using namespace kelvanto::test;

// Follows a write the backend did not accept through its life: stored locally, queued, replayed by
// hydrate() or resendPending(), and dropped once taken or discarded. init() gives each test a
// fresh ImportStoreEnv, so the local box, the queue and the fake backend's request log are shared
// only within one test. Assertions compare that log, the pending count and the stored rows. Where
// the log must show the replay alone, clearRequests() has to run after the set-up and before the
// replay. The current account is a plain field that tests change in place.
class TestImportOutbox : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportStoreEnv> env;

    // Gives one entry per matching request, so comparing the result with a one-element list proves
    // both whose token was used and that the write went out once.
    QStringList tokensOf(const QByteArray& method, const QString& route) const {
        QStringList out;
        for (const FakeRequest& r : env->backend.requestsTo(method, route))
            out.append(QString::fromLatin1(r.header("Authorization")));
        return out;
    }

private slots:
    void init() { env = std::make_unique<ImportStoreEnv>(); }
    void cleanup() { env.reset(); }

    void offlineRowIsSentByHydrateAndKept() {
        // The start is sent while the backend answers. Had it been left waiting, the later row and
        // job saves would travel inside it instead of queuing as two writes of their own.
        awaitTask(env->repo->startJob(
            importJob(2), {importRow(0, QStringLiteral("A")), importRow(1, QStringLiteral("B"))}));
        env->offline();
        const ImportedCompany done = importRow(1, QStringLiteral("B"), ImportStatus::done);
        awaitTask(env->repo->saveRow(done));  // unreachable: swallowed
        awaitTask(env->repo->saveJob(importJob(2, 2)));
        QCOMPARE(env->repo->pendingCount(), 2);

        env->online();
        env->backend.clearRequests();
        // The backend still has the older copy; once the waiting writes are in, it has the new one.
        env->serveImport(importJob(2, 2), {importRow(0, QStringLiteral("A")), done});
        const ImportHydration h = awaitTask(env->repo->hydrate());
        // The row goes before the job, in the order they were saved. Only the first two entries
        // are compared, which leaves room for hydrate's own requests after the replay.
        QCOMPARE(env->log().mid(0, 2),
                 (QStringList{u"PUT /imports/current/rows/1"_s, u"PUT /imports/current/job"_s}));
        QVERIFY(!h.tookBackendCopy);
        QCOMPARE(env->repo->row(1), std::optional<ImportedCompany>(done));
        QCOMPARE(env->repo->pendingCount(), 0);
    }

    void hydrateKeepsTheLocalCopyWhileWritesWait() {
        // Put straight into the box, so this older job queues nothing and the saveJob below is the
        // one write that waits.
        env->box().put(BackendOracleImportRepository::kJobKey, importJob(5, 4).toMap());
        // A 503 is treated like an unreachable backend: the write stays queued and the awaiting
        // caller gets no exception.
        env->backend.on("PUT", QStringLiteral("/imports/current/job"), FakeReply::empty(503));
        awaitTask(env->repo->saveJob(importJob(5, 5)));
        // The served job stands at cursor 1 and the local one at 5, so taking the backend's copy
        // would undo four rows of progress.
        env->serveImport(importJob(5, 1), {});
        QVERIFY(!awaitTask(env->repo->hydrate()).tookBackendCopy);
        QCOMPARE(env->repo->loadJob()->cursor, 5);
        // The choice falls before any reading: with a write still waiting, hydrate does not even
        // ask for the meta.
        QCOMPARE(env->backend.count("GET", QStringLiteral("/imports/current/meta")), 0);
    }

    // A start that could not go yet carries the rows as they are when it goes: the rows changed
    // meanwhile are neither queued behind it nor a reason to send the whole import again.
    void aWaitingStartGoesOnceWithTheRowsAsTheyAreThen_data() {
        QTest::addColumn<bool>("offline");
        QTest::newRow("backend unreachable") << true;
        QTest::newRow("backend busy (503)") << false;
    }
    void aWaitingStartGoesOnceWithTheRowsAsTheyAreThen() {
        QFETCH(bool, offline);
        if (offline)
            env->offline();
        else
            env->backend.on("POST", QStringLiteral("/imports"), FakeReply::empty(503));
        awaitTask(env->repo->startJob(
            importJob(2), {importRow(0, QStringLiteral("A")), importRow(1, QStringLiteral("B"))}));
        awaitTask(env->repo->saveRow(importRow(0, QStringLiteral("A"), ImportStatus::failed)));
        awaitTask(env->repo->saveRow(importRow(0, QStringLiteral("A"), ImportStatus::done)));
        awaitTask(env->repo->saveRow(importRow(1, QStringLiteral("B"), ImportStatus::done)));
        awaitTask(env->repo->saveJob(importJob(2, 2)));
        // Unreachable, no request arrives at all. Busy, the one from startJob arrives and is
        // turned down, and the four saves after it do not try the start again.
        QCOMPARE(env->backend.count("POST", QStringLiteral("/imports")), offline ? 0 : 1);
        QCOMPARE(env->repo->pendingCount(), 1);

        env->online();
        // Replaces the 503 set for the busy case. For the unreachable case online() is what lets
        // the start through.
        env->backend.on("POST", QStringLiteral("/imports"), FakeReply::empty(201));
        env->backend.clearRequests();
        awaitTask(env->repo->resendPending());  // the backend is back
        QCOMPARE(env->log(), QStringList{u"POST /imports"_s});
        const QJsonObject body = env->backend.requests().first().json().toObject();
        // The job was started with importJob(2), and cursor 2 comes from the saveJob made while
        // the start waited. The body is therefore built when it is sent, not when it is queued.
        QCOMPARE(body[u"job"_s][u"cursor"_s].toInt(), 2);
        QStringList statuses;
        for (const QJsonValue& r : body[u"rows"_s].toArray())
            statuses.append(r[u"raw"_s][u"status"_s].toString());
        // Row 0 was saved as failed and then as done, and only its latest state travels.
        QCOMPARE(statuses, (QStringList{u"done"_s, u"done"_s}));
        QCOMPARE(env->repo->pendingCount(), 0);
    }

    void offlineRemovalsGoOutBeforeHydrateReads_data() {
        QTest::addColumn<bool>("clearAll");
        QTest::newRow("clear") << true;
        QTest::newRow("filed rows removed") << false;
    }
    void offlineRemovalsGoOutBeforeHydrateReads() {
        QFETCH(bool, clearAll);
        const QList<ImportedCompany> rows{importRow(0, QStringLiteral("A")),
                                          importRow(1, QStringLiteral("B"))};
        awaitTask(env->repo->startJob(importJob(2, 2), rows));
        env->offline();
        if (clearAll)
            awaitTask(env->repo->clear());
        else
            awaitTask(env->repo->removeRows({0, 1}));
        env->online();
        env->backend.clearRequests();
        // A backend that honours the removal has nothing left to give back.
        env->backend.handle(
            "GET", QStringLiteral("/imports/current/meta"), [this, clearAll](const FakeRequest&) {
                // Either form of DELETE counts, on the import itself or on a path below it. Read
                // before the removal arrives, this route would still report the job and two rows,
                // and hydrate could bring them back.
                const bool removed =
                    !env->backend.requestsTo("DELETE", QStringLiteral("/imports/current/**")).isEmpty() ||
                    !env->backend.requestsTo("DELETE", QStringLiteral("/imports/current")).isEmpty();
                QJsonObject meta;
                // Clearing takes the job away as well, while removing both rows leaves a job with
                // a row count of 0.
                meta.insert(QStringLiteral("job"), removed && clearAll
                                                       ? QJsonValue(QJsonValue::Null)
                                                       : QJsonValue(importJob(2, 2).toJson()));
                meta.insert(QStringLiteral("rowCount"), removed ? 0 : 2);
                return FakeReply::json(meta);
            });
        awaitTask(env->repo->hydrate());
        QVERIFY(env->repo->allRows().isEmpty());
        QVERIFY(env->log().first().startsWith(QStringLiteral("DELETE")));
    }

    void writeOwedAtACrashIsSentAfterRestart() {
        env->offline();
        awaitTask(env->repo->saveRow(importRow(3, QStringLiteral("Acme"), ImportStatus::done)));
        env->reopen();  // the program ends before the backend took the write
        env->online();
        // The queue has to come from storage here, because reopen() stands for a new start of the
        // program and nothing held in memory may be relied on.
        awaitTask(env->repo->resendPending());
        QCOMPARE(env->log(), QStringList{u"PUT /imports/current/rows/3"_s});
        QCOMPARE(env->repo->row(3)->status, ImportStatus::done);
        QCOMPARE(env->repo->pendingCount(), 0);
    }

    void refusalDuringReplayIsLoggedOnceAndKeptUntilDiscarded() {
        env->offline();
        awaitTask(env->repo->saveRow(importRow(3, QStringLiteral("Acme"))));
        env->online();
        // Unlike a 503, a 422 is an answer that says no. The write is kept but marked as refused,
        // and plain resends pass it by.
        env->backend.on("PUT", QStringLiteral("/imports/current/rows/3"),
                        FakeReply::json(QJsonObject(), 422));
        awaitTask(
            env->repo->saveRow(importRow(4, QStringLiteral("Beta"))));  // the caller's own write went in
        awaitTask(env->repo->resendPending());
        // One attempt in total over the save of row 4 and the plain resend that follows it.
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/imports/current/rows/3")), 1);
        // Passing true offers refused writes again, which makes the second attempt. It is refused
        // too, yet the log below still holds one entry.
        awaitTask(env->repo->resendPending(true));
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/imports/current/rows/3")), 2);
        int logged = 0;
        for (const ErrorEntry& e : ErrorLog::instance().entries())
            if (e.source == QLatin1String("Import")) ++logged;
        QCOMPARE(logged, 1);
        QCOMPARE(env->repo->refusedCount(), 1);

        // Drops the queued write only, so the pending count falls from 1 to 0 without touching the
        // row.
        env->repo->discardRefused();
        QCOMPARE(env->repo->pendingCount(), 0);
        QCOMPARE(env->repo->row(3)->sourceName, QStringLiteral("Acme"));  // the local copy stays
    }

    // Filed rows whose removal the backend refused stay filed: the removal is kept, so opening
    // the screen does not take the backend's copy with the rows back, and it goes again then.
    void aRefusedRemovalKeepsTheRowsOutOfTheNextOpening() {
        const QList<ImportedCompany> rows{importRow(0, QStringLiteral("A")),
                                          importRow(1, QStringLiteral("B"))};
        awaitTask(env->repo->startJob(importJob(2, 2), rows));
        env->backend.on("DELETE", QStringLiteral("/imports/current/rows/1"),
                        FakeReply::json(QJsonObject(), 500));
        // The refusal may reach the caller as an exception. It is let go here because the test is
        // about what the next hydrate does.
        try {
            awaitTask(env->repo->removeRows({1}));
        } catch (const ApiException&) {
        }
        env->serveImport(importJob(2, 2), rows);  // the backend still holds both
        QVERIFY(!awaitTask(env->repo->hydrate()).tookBackendCopy);
        QCOMPARE(env->repo->allRows().size(), 1);
        // One attempt by removeRows and one by hydrate, as the log is not cleared in between.
        QCOMPARE(env->backend.count("DELETE", QStringLiteral("/imports/current/rows/1")), 2);
    }

    void anotherAccountNeitherSeesNorSendsTheImport() {
        awaitTask(env->repo->startJob(
            importJob(2), {importRow(0, QStringLiteral("A")), importRow(1, QStringLiteral("B"))}));
        env->offline();
        awaitTask(env->repo->saveRow(importRow(1, QStringLiteral("B"), ImportStatus::done)));
        env->online();
        env->backend.clearRequests();

        // The store is neither reopened nor told of the change, so the owner has to be compared
        // with the current account on each read.
        env->account = QStringLiteral("bob");
        QVERIFY(!env->repo->loadJob());
        QVERIFY(env->repo->allRows().isEmpty());
        QVERIFY(!env->repo->row(0));
        // Bob's own backend import replaces the box; Alice's waiting write stays unsent.
        env->serveImport(importJob(1, 0, QStringLiteral("bob.xlsx")),
                         {importRow(0, QStringLiteral("Bob's"))});
        // Alice's queued write does not count as waiting for Bob. If it did, hydrate would keep a
        // local copy that he cannot see.
        QVERIFY(awaitTask(env->repo->hydrate()).tookBackendCopy);
        QCOMPARE(env->repo->loadJob()->sourceFileName, QStringLiteral("bob.xlsx"));
        QCOMPARE(env->backend.count("PUT", QStringLiteral("/imports/current/**")), 0);

        env->reopen();
        env->account = QStringLiteral("alice");
        QVERIFY(!env->repo->loadJob());  // the box is Bob's now
        awaitTask(env->repo->resendPending());
        // The write outlives both the restart and the loss of Alice's local import, and goes out
        // once under her own token.
        QCOMPARE(tokensOf("PUT", QStringLiteral("/imports/current/rows/1")),
                 QStringList{u"Bearer token-alice"_s});
    }

    void unownedImportIsAdoptedByTheFirstAccount() {
        // Written past the repository, so the box holds a job with no owner recorded.
        env->box().put(BackendOracleImportRepository::kJobKey, importJob(1).toMap());
        // Reading is enough to claim the box, so this call must come before the switch to Bob.
        QVERIFY(env->repo->loadJob());  // alice opens it first
        env->account = QStringLiteral("bob");
        QVERIFY(!env->repo->loadJob());
    }
};

QTEST_GUILESS_MAIN(TestImportOutbox)
#include "tst_import_outbox.moc"
