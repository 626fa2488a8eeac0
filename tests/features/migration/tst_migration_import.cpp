// The one-off upload of the local company import: the job is created on the backend only when
// it holds none, every row goes up under its own number with one retry, progress every 200 rows,
// and the flag is set only when no row failed.
#include "migration_test_env.h"
#include "write_ticket_for_tests.h"

#include <QJsonArray>
#include <QTimeZone>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

const QString kFlagMigrationImport = QStringLiteral("local_to_oracle_import_v1");
// One wildcard route takes the PUT of every row. A test that wants a different answer for one row
// adds a route for that exact path, which wins over this one.
const QString kRows = QStringLiteral("/imports/current/rows/*");

// Describes an import already finished locally, with the cursor at the total. The file name and
// the total are what the tests set against the backend's job, and the fixed UTC start keeps the
// JSON form the same on every run.
ImportJob job(qint64 total, const char* name = "leads.xlsx") {
    ImportJob j;
    j.sourceFileName = QString::fromLatin1(name);
    j.total = total;
    j.cursor = total;
    j.startedAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());
    j.hunterEnabled = true;
    j.hunterCreditBudget = 100;
    j.hunterCreditsUsed = 7;
    return j;
}

// Writes the job and its rows into the same box in one putAll: the job under kJobKey, the rows
// under the integers 0 to rows - 1. The row count is separate from j.total, so callers pass the
// same number twice to keep the two in step.
void storeImport(const ImportJob& j, int rows) {
    std::map<BoxKey, QVariant> entries;
    entries.emplace(BoxKey(BackendOracleImportRepository::kJobKey), j.toMap());
    for (int n = 0; n < rows; ++n) {
        ImportedCompany r(n, QStringLiteral("Company %1").arg(n), QString(), QString(), ImportStatus::done);
        // Pads the number with zeros to eight digits: row 12 gets "00000012".
        r.companyNumber = QStringLiteral("%1").arg(n, 8, 10, QLatin1Char('0'));
        entries.emplace(BoxKey(n), r.toMap());
    }
    HiveBoxes::importResultsBox().putAll(entries);
}

QJsonObject message(const char* text) {
    return QJsonObject{{QStringLiteral("message"), QString::fromLatin1(text)}};
}

// Keeps the order in which the requests arrived and lists a retried row once per attempt, so the
// size counts requests and not distinct rows.
QStringList rowPaths(const FakeBackend& backend) {
    QStringList out;
    for (const FakeRequest& r : backend.requestsTo("PUT", QStringLiteral("/imports/current/rows/*")))
        out.append(r.decodedPath);
    return out;
}

struct ProgressLog {
    QList<std::pair<int, int>> calls;
};

// The callback holds its own share of the log, so the log stays alive for as long as the upload
// keeps the callback, and the test reads the same object afterwards.
LocalToOracleMigration::Progress recorder(const std::shared_ptr<ProgressLog>& log) {
    return [log](int done, int all) { log->calls.append({done, all}); };
}

}  // namespace

class TestMigrationImport : public QObject {
    Q_OBJECT
    std::unique_ptr<MigrationTestEnv> env;

    // Base routes for a backend that accepts a complete upload. Tests that need another answer
    // call this first and then register the same method and path again, because the later
    // registration replaces the earlier one. In the other order their special reply would be lost.
    void backendHoldsNoJob() {
        env->backend.onJson("GET", QStringLiteral("/imports/current"), message("No import"), 404);
        env->backend.on("POST", QStringLiteral("/imports"),
                        FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}}));
        env->backend.on("PUT", kRows, FakeReply::empty(204));
    }

private slots:
    void initTestCase() { env = std::make_unique<MigrationTestEnv>(); }
    void init() { env->reset(); }
    void cleanupTestCase() { env.reset(); }

    // A job and two rows are waiting in the box, yet the flag alone ends the run. The result is
    // -1, which keeps "nothing was attempted" apart from 0, an upload of a job without rows.
    void doneBeforeGivesMinusOneWithoutARequest() {
        Preferences::setBool(kFlagMigrationImport, true);
        storeImport(job(2), 2);
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket())), -1);
        QVERIFY(env->backend.requests().isEmpty());
    }

    // With no job in the box there is nothing left to move, so the flag is set even though the
    // result is -1. Later loads then stop at the flag.
    void noLocalJobSetsTheFlag() {
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket())), -1);
        QVERIFY(Preferences::boolean(kFlagMigrationImport));
        QVERIFY(env->backend.requests().isEmpty());
    }

    // Four replies that all mean the backend has no job: a 404, a null job, an object without the
    // job key and a 200 with an empty body. Each must lead to the same POST and the same three
    // PUTs.
    void backendWithoutJobGetsTheJobThenTheRows_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("404") << 404 << QByteArray(R"({"message": "No import"})");
        QTest::newRow("job null") << 200 << QByteArray(R"({"job": null, "rows": []})");
        QTest::newRow("no job key") << 200 << QByteArray(R"({"rows": []})");
        QTest::newRow("empty body") << 200 << QByteArray();
    }
    void backendWithoutJobGetsTheJobThenTheRows() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        const ImportJob local = job(3);
        storeImport(local, 3);
        backendHoldsNoJob();
        // Replaces the 404 that backendHoldsNoJob() has just registered, so this must stay after
        // it.
        env->backend.on("GET", QStringLiteral("/imports/current"),
                        FakeReply::text(reply, status, "application/json"));

        QTest::ignoreMessage(QtDebugMsg, "[migration] import -> oracle: uploaded 3/3 rows.");
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket())), 3);

        const QList<FakeRequest> posts = env->backend.requestsTo("POST", QStringLiteral("/imports"));
        QCOMPARE(posts.size(), 1);
        // The job is created with an empty rows array. The rows follow one by one, so the size of
        // this request does not grow with the import.
        QCOMPARE(posts[0].json().toObject(), (QJsonObject{{QStringLiteral("job"), local.toBackendJson()},
                                                          {QStringLiteral("rows"), QJsonArray()}}));
        QCOMPARE(rowPaths(env->backend), (QStringList{QStringLiteral("/imports/current/rows/0"),
                                                      QStringLiteral("/imports/current/rows/1"),
                                                      QStringLiteral("/imports/current/rows/2")}));
        // The last request is the PUT of the third row, whose source row is 2 because numbering
        // starts at 0.
        const QJsonObject body = env->backend.last().json().toObject();
        QCOMPARE(body.value(QStringLiteral("sourceRow")).toInteger(), 2);
        QCOMPARE(body.value(QStringLiteral("raw")).toObject(),
                 env->imports->row(2)->toJson());  // the complete local form, unchanged
        // The comparison above has toJson() on one side, so a field lost there could go unnoticed.
        // The fixed count catches it, and must be changed on purpose when the row's JSON form
        // gains or loses a field.
        QCOMPARE(body.value(QStringLiteral("raw")).toObject().size(), 23);
        QVERIFY(Preferences::boolean(kFlagMigrationImport));
    }

    // The same job is recognised by file name and total, in either key style. The first reply has
    // cursor 1 while the local job stands at 2, and the upload still goes on, so the cursor plays
    // no part in the match.
    void backendHoldingTheSameJobSkipsThePost_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("local form") << QByteArray(R"({"job": {"source_file_name": "leads.xlsx", "total": 2,
                                                     "cursor": 1}, "rows": []})");
        QTest::newRow("camelCase") << QByteArray(R"({"job": {"sourceFileName": "leads.xlsx", "total": 2}})");
    }
    void backendHoldingTheSameJobSkipsThePost() {
        QFETCH(QByteArray, reply);
        storeImport(job(2), 2);
        backendHoldsNoJob();
        env->backend.on("GET", QStringLiteral("/imports/current"),
                        FakeReply::text(reply, 200, "application/json"));
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket())), 2);
        // A second POST is not wanted for a job the backend already has; both rows are still sent
        // under their own numbers.
        QCOMPARE(env->backend.count("POST", QStringLiteral("/imports")), 0);
        QCOMPARE(rowPaths(env->backend).size(), 2);
        QVERIFY(Preferences::boolean(kFlagMigrationImport));
    }

    // One differing value is enough to stop: the first case changes only the file name, the second
    // only the total (5 against 2). The message names the backend's import first and the local one
    // second.
    void backendHoldingAnotherImportStops_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("message");
        QTest::newRow("other file")
            << QByteArray(R"({"job": {"source_file_name": "other.xlsx", "total": 2}})")
            << QStringLiteral(
                   "The server already holds a different import (\"other.xlsx\", 2 rows), so this "
                   "computer's import (\"leads.xlsx\", 2 rows) was not uploaded.");
        QTest::newRow("other total")
            << QByteArray(R"({"job": {"source_file_name": "leads.xlsx", "total": 5}})")
            << QStringLiteral(
                   "The server already holds a different import (\"leads.xlsx\", 5 rows), so this "
                   "computer's import (\"leads.xlsx\", 2 rows) was not uploaded.");
    }
    void backendHoldingAnotherImportStops() {
        QFETCH(QByteArray, reply);
        QFETCH(QString, message);
        storeImport(job(2), 2);
        backendHoldsNoJob();
        env->backend.on("GET", QStringLiteral("/imports/current"),
                        FakeReply::text(reply, 200, "application/json"));
        const ApiException e = awaitFailure<ApiException>(env->migration().migrateImport(testTicket()));
        // The check itself was answered with 200, so the refusal is decided locally and carries
        // status 0 instead of an HTTP status.
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(e.message(), message);
        QCOMPARE(env->backend.requests().size(), 1);  // the check alone
        QVERIFY(!Preferences::boolean(kFlagMigrationImport));
    }

    // Two replies fail by their status and two arrive as 200 with a body that cannot be read as a
    // job: a string where the object belongs, and a list at the top level. Treating the last two
    // as "no job" would start an upload over an unknown state.
    void failedCheckSendsNothing_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("reply");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message": "Database down"})");
        QTest::newRow("unauthorised") << 401 << QByteArray(R"({"message": "Sign in again"})");
        QTest::newRow("unreadable job") << 200 << QByteArray(R"({"job": "yes"})");
        QTest::newRow("list reply") << 200 << QByteArray(R"([])");
    }
    void failedCheckSendsNothing() {
        QFETCH(int, status);
        QFETCH(QByteArray, reply);
        storeImport(job(2), 2);
        backendHoldsNoJob();
        env->backend.on("GET", QStringLiteral("/imports/current"),
                        FakeReply::text(reply, status, "application/json"));
        const ApiException e = awaitFailure<ApiException>(env->migration().migrateImport(testTicket()));
        // An HTTP failure keeps its own status, so 401 stays 401. An unreadable 200 is reported as
        // 0, since 200 would look like success.
        QCOMPARE(e.statusCode(), status == 200 ? 0 : status);
        QCOMPARE(env->backend.requests().size(), 1);
        QVERIFY(!Preferences::boolean(kFlagMigrationImport));
    }

    // Here the check gets no answer at all. Unlike the watch list and contacts uploads, which end
    // quietly, this one passes the failure on to its caller.
    void unreachableBackendFailsWithStatusZero() {
        storeImport(job(2), 2);
        env->useUnreachableBackend();
        QCOMPARE(awaitFailure<ApiException>(env->migration().migrateImport(testTicket())).statusCode(), 0);
        QVERIFY(!Preferences::boolean(kFlagMigrationImport));
        env->useReachableBackend();
    }

    // The rows belong to a job the backend must hold first, so a refused POST ends the run before
    // the first PUT and its status, 413, reaches the caller.
    void failedJobCreationSendsNoRows() {
        storeImport(job(2), 2);
        backendHoldsNoJob();
        env->backend.onJson("POST", QStringLiteral("/imports"), message("Too large"), 413);
        QCOMPARE(awaitFailure<ApiException>(env->migration().migrateImport(testTicket())).statusCode(), 413);
        QVERIFY(rowPaths(env->backend).isEmpty());
        QVERIFY(!Preferences::boolean(kFlagMigrationImport));
    }

    void progressEvery200RowsAndAtTheEnd() {
        storeImport(job(450), 450);
        backendHoldsNoJob();
        auto log = std::make_shared<ProgressLog>();
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket(), recorder(log)), 60000), 450);
        // With 450 rows the reports come after 200 and 400, and a last one at 450 covers the final
        // 50. The second number of each pair stays at the full total.
        QCOMPARE(log->calls, (QList<std::pair<int, int>>{{200, 450}, {400, 450}, {450, 450}}));
        const QStringList paths = rowPaths(env->backend);
        QCOMPARE(paths.size(), 450);
        QCOMPARE(paths.first(), QStringLiteral("/imports/current/rows/0"));
        QCOMPARE(paths.last(), QStringLiteral("/imports/current/rows/449"));
    }

    void rowRefusedOnceThenTakenCountsAsUploaded() {
        storeImport(job(3), 3);
        backendHoldsNoJob();
        // Shared between the test and the route's handler, so the attempts counted inside the
        // handler can be checked after the run.
        auto calls = std::make_shared<int>(0);
        env->backend.handle("PUT", QStringLiteral("/imports/current/rows/1"), [calls](const FakeRequest&) {
            // The first attempt raises the counter to 1 and gets a 500; the retry raises it to 2
            // and is taken.
            return ++*calls == 1 ? FakeReply::json(message("Busy"), 500) : FakeReply::empty(204);
        });
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket())), 3);
        QCOMPARE(*calls, 2);
        // Three rows and one retry make four requests, while the result above counts the row only
        // once.
        QCOMPARE(rowPaths(env->backend).size(), 4);
        QVERIFY(Preferences::boolean(kFlagMigrationImport));
    }

    // Rows 0 and 2 are taken and rows 1, 3 and 4 fail both attempts. The run still goes through
    // all five before it throws, so one bad row does not hold back those after it.
    void failingRowsEndWithTheRetryMessage() {
        storeImport(job(5), 5);
        backendHoldsNoJob();
        // These exact paths win over the wildcard from backendHoldsNoJob(), which goes on taking
        // rows 0 and 2.
        for (const char* n : {"1", "3", "4"})
            env->backend.onJson("PUT", QStringLiteral("/imports/current/rows/") + QLatin1String(n),
                                message("Bad row"), 500);
        auto log = std::make_shared<ProgressLog>();
        QTest::ignoreMessage(
            QtDebugMsg,
            "[migration] import -> oracle: uploaded 2/5 rows (3 failed — press Upload again to retry).");
        const ApiException e =
            awaitFailure<ApiException>(env->migration().migrateImport(testTicket(), recorder(log)));
        QCOMPARE(e.statusCode(), 0);
        QCOMPARE(
            e.message(),
            QStringLiteral("2 of 5 uploaded; 3 failed. Press \"Upload to server\" again to retry the rest."));
        QCOMPARE(rowPaths(env->backend).size(), 2 + 3 * 2);  // each failing row tried twice
        // Progress counts rows dealt with, not rows taken: it ends at 5 of 5 although three
        // failed. Five rows are too few for a report at 200, so only the closing one appears.
        QCOMPARE(log->calls, (QList<std::pair<int, int>>{{5, 5}}));
        QVERIFY(!Preferences::boolean(kFlagMigrationImport));

        // The next run sends every row again, each under its own number.
        env->backend.clearRequests();
        env->backend.on("PUT", kRows, FakeReply::empty(204));
        // Removing the exact routes lets the wildcard answer for these rows again.
        env->backend.removeRoute("PUT", QStringLiteral("/imports/current/rows/1"));
        env->backend.removeRoute("PUT", QStringLiteral("/imports/current/rows/3"));
        env->backend.removeRoute("PUT", QStringLiteral("/imports/current/rows/4"));
        // The result is 5, not 3, because no record of single rows survives a failed run. The
        // repeat is harmless to the count, as rows 0 and 2 go to the same paths as before.
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket())), 5);
        QCOMPARE(rowPaths(env->backend).size(), 5);
        QVERIFY(Preferences::boolean(kFlagMigrationImport));
    }

    // An import with no rows still creates its job and counts as done. The result is 0, not -1,
    // and no progress is reported, since the closing report would have been 0 of 0.
    void jobWithoutRowsGivesZero() {
        storeImport(job(0), 0);
        backendHoldsNoJob();
        auto log = std::make_shared<ProgressLog>();
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket(), recorder(log))), 0);
        QCOMPARE(env->backend.count("POST", QStringLiteral("/imports")), 1);
        QVERIFY(rowPaths(env->backend).isEmpty());
        QVERIFY(log->calls.isEmpty());
        QVERIFY(Preferences::boolean(kFlagMigrationImport));
    }

    // The check is held back for 200 ms, which leaves the first run waiting when the second
    // starts. The second comes from its own LocalToOracleMigration object, so the guard against
    // overlapping runs has to work across objects.
    void secondRunWhileOneRunsGivesMinusOne() {
        storeImport(job(1), 1);
        backendHoldsNoJob();
        env->backend.on("GET", QStringLiteral("/imports/current"),
                        FakeReply::json(message("No import"), 404).after(std::chrono::milliseconds(200)));
        // Needs a name because the task outlives this statement: a coroutine keeps only a pointer
        // to its object, and a temporary would be gone before the reply arrives.
        LocalToOracleMigration migration = env->migration();
        // QCoro tasks start when called, so the check is already on its way before the next line
        // runs.
        QCoro::Task<int> first = migration.migrateImport(testTicket());
        QCOMPARE(awaitTask(env->migration().migrateImport(testTicket()), 100), -1);
        // The first run is not disturbed by the second and uploads its single row. The task can
        // only be moved, not copied, into awaitTask.
        QCOMPARE(awaitTask(std::move(first)), 1);
        QCOMPARE(env->backend.count("GET", QStringLiteral("/imports/current")), 1);
        QCOMPARE(rowPaths(env->backend).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TestMigrationImport)
#include "tst_migration_import.moc"
