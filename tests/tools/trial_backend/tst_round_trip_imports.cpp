// Every write the company import makes to the backend's import store (a start with its rows, a
// row's outcome, the job's progress, removed rows, a clear), made through the program's own
// repository against the trial backend, then read back as the import screen reads it on another
// computer: the job and rows hydrated from the backend alone.
#include "trial_round_trip.h"

#include "features/import/data/backend_oracle_import_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Each table row writes through one BackendOracleImportRepository, then calls
// importOnAnotherComputer, which starts a fresh computer, hydrates a second repository for the
// same account and hands back the job and the sorted rows for checking. The rows on failed writes
// put a fake answer over the backend's row route after the import has started, look at the pending
// and refused counts, then take the answer away before sending again. What they check in the end
// is therefore the backend's copy, not what the writing repository holds.
#define S(x) QStringLiteral(x)

// The import as another computer of the same account finds it.
struct ImportSeenElsewhere {
    // Empty when hydrating found no import, which is how the row that clears the import tells a
    // cleared one from a job with no rows.
    std::optional<ImportJob> job;
    QList<ImportedCompany> rows;
};

// Both the writing and the reading repository are made here with the same kUid, so the second
// computer counts as the same account and may find what the first one stored.
std::unique_ptr<BackendOracleImportRepository> importStoreOf(TrialRoundTrip& t) {
    auto repo = std::make_unique<BackendOracleImportRepository>(t.api());
    repo->setAccountSource([] { return TrialRoundTrip::kUid; });
    return repo;
}

// The order matters: the computer is made fresh before the second repository is built and
// hydrated, so the job and rows it returns come from the backend and not from anything the writer
// left locally.
ImportSeenElsewhere importOnAnotherComputer(TrialRoundTrip& t) {
    t.freshComputer();
    const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
    (void)awaitTask(repo->hydrate());
    // The rows are then sorted by sourceRow so that callers can index them: with rows 0 to 2
    // present, rows.at(1) is source row 1.
    ImportSeenElsewhere seen{repo->loadJob(), repo->allRows()};
    std::sort(seen.rows.begin(), seen.rows.end(),
              [](const ImportedCompany& a, const ImportedCompany& b) { return a.sourceRow < b.sourceRow; });
    return seen;
}

// Looks a row up by its sourceRow, not its position, since the two part once rows are removed. The
// pointer points into seen.rows, so seen has to outlive it; it is null when no row has that
// number.
const ImportedCompany* importRowOf(const ImportSeenElsewhere& seen, qint64 sourceRow) {
    for (const ImportedCompany& r : seen.rows)
        if (r.sourceRow == sourceRow) return &r;
    return nullptr;
}

// The total is the caller's to match with the rows it sends: freshImportRows gives three, so the
// callers pass 3. The cursor starts at 0, and both times are the same instant.
ImportJob freshImportJob(qint64 total) {
    ImportJob job;
    job.sourceFileName = S("prospects-round-trip.xlsx");
    job.total = total;
    job.cursor = 0;
    job.startedAt = QDateTime::currentDateTimeUtc();
    job.updatedAt = job.startedAt;
    return job;
}

// Source rows 0, 1 and 2, all pending, so that a later change of one stands out against the
// others. The last has nothing but a name, which takes empty values through the round trip as
// well.
QList<ImportedCompany> freshImportRows() {
    return {
        ImportedCompany(0, S("Harbour Lane Analytics"), S("Analytics"), S("Bristol"), ImportStatus::pending),
        ImportedCompany(1, S("Thistle Forge"), S("Metalwork"), S("Glasgow"), ImportStatus::pending),
        ImportedCompany(2, S("Quiet Co"), S(""), S(""), ImportStatus::pending)};
}

// The backend's row store out of reach (every row write waits) or refusing them, until taken away.
const QString kRowWrites = S("/imports/current/rows/*");
// Covers PUT on single rows and nothing else, so reads of the import still reach the stored copy.
// The status picks the case: after 503 the change waits and counts in pendingCount, after 500
// saveRow fails and the change counts in refusedCount.
void rowWritesAnswer(TrialRoundTrip& t, int status) {
    t.backend().on("PUT", kRowWrites, FakeReply::json(QJsonObject{{S("message"), S("Not now")}}, status));
}
// Has to name the same method and pattern as rowWritesAnswer; row writes then reach the trial's
// own import store again.
void rowWritesTaken(TrialRoundTrip& t) {
    t.backend().removeRoute("PUT", kRowWrites);
}

// The backend's own copy of one row, as it holds it now.
QJsonObject backendRow(TrialRoundTrip& t, qint64 sourceRow) {
    // Asks the API directly and not through a repository, so it shows what the backend holds even
    // while a repository still owes it a newer version.
    for (const QJsonValue& v :
         awaitTask(t.api().get(S("/imports/current"))).toObject().value(S("rows")).toArray())
        if (v.toObject().value(S("source_row")).toInteger() == sourceRow) return v.toObject();
    // With no such row the object is empty and its status reads as an empty string, so a check for
    // "pending" fails instead of passing by accident.
    return {};
}

// Built from source row 0, so saving it changes the row the import began with and adds no fourth
// one.
ImportedCompany matchedHarbourLane() {
    ImportedCompanyChanges found;
    found.status = ImportStatus::done;
    found.companyNumber = S("09876543");
    found.companyName = S("HARBOUR LANE ANALYTICS LTD");
    return freshImportRows().first().copyWith(found);
}

}  // namespace

// Only the data function is written here; by Qt Test's naming it feeds writeIsReadBack, which
// RoundTripTable has to supply. A failed QVERIFY or QCOMPARE inside a row's lambda returns from
// that lambda alone.
class TstRoundTripImports : public RoundTripTable {
    Q_OBJECT

private slots:
    void writeIsReadBack_data() {
        QTest::addColumn<RoundTripRow>("row");

        // The trial starts with a seeded import, so finding exactly three rows shows that the old
        // ones were replaced and not added to.
        QTest::newRow("start an import: another computer finds its job and every row, replacing the old one")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   awaitTask(repo->startJob(freshImportJob(3), freshImportRows()));
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QVERIFY(seen.job);
                   QCOMPARE(seen.job->sourceFileName, S("prospects-round-trip.xlsx"));
                   QCOMPARE(seen.job->total, qint64(3));
                   QCOMPARE(seen.rows.size(), qsizetype(3));
                   QCOMPARE(seen.rows.at(1).sourceName, S("Thistle Forge"));
                   QCOMPARE(seen.rows.at(1).status, ImportStatus::pending);
               });
        QTest::newRow("record a row's outcome: another computer shows the match")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   awaitTask(repo->startJob(freshImportJob(3), freshImportRows()));
                   ImportedCompanyChanges found;
                   found.status = ImportStatus::done;
                   found.companyNumber = S("09876543");
                   found.companyName = S("HARBOUR LANE ANALYTICS LTD");
                   found.companyStatus = S("active");
                   found.matchConfidence = 0.92;
                   // Only source row 0 is saved. Row 1 is checked below to be still pending, which
                   // shows that the outcome did not spill over to its neighbours.
                   awaitTask(repo->saveRow(freshImportRows().first().copyWith(found)));
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   const ImportedCompany* row = importRowOf(seen, 0);
                   QVERIFY(row);
                   QCOMPARE(row->status, ImportStatus::done);
                   QCOMPARE(row->companyNumber, std::optional<QString>(S("09876543")));
                   // Compared as whole percent, 0.92 giving 92, so a tiny floating-point
                   // difference from the trip through JSON cannot fail the row.
                   QCOMPARE(qRound(row->matchConfidence * 100), 92);
                   QCOMPARE(importRowOf(seen, 1)->status, ImportStatus::pending);
               });
        QTest::newRow("move the run on: another computer shows how far it got")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   const ImportJob job = freshImportJob(3);
                   awaitTask(repo->startJob(job, freshImportRows()));
                   ImportJobChanges on;
                   on.cursor = 2;
                   on.hunterCreditsUsed = 4;
                   // Only the job is saved, with no row touched. A cursor of 2 out of 3 is
                   // expected to leave the run unfinished on the other computer too.
                   awaitTask(repo->saveJob(job.copyWith(on)));
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QCOMPARE(seen.job->cursor, qint64(2));
                   QCOMPARE(seen.job->hunterCreditsUsed, qint64(4));
                   QVERIFY(seen.job->isUnfinished());
               });
        QTest::newRow("add rows to the run: another computer lists them, counted by the job")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   const ImportJob job = freshImportJob(3);
                   awaitTask(repo->startJob(job, freshImportRows()));
                   ImportJobChanges grown;
                   grown.total = 5;
                   // The new rows carry on the numbering at 3 and 4, and the job goes with them
                   // with its total raised from 3 to 5, so the count and the rows stay in step.
                   awaitTask(repo->appendRows(
                       {ImportedCompany(3, S("Acre Wind"), S("Energy"), S("Cardiff"), ImportStatus::pending),
                        ImportedCompany(4, S("Solway Coast"), S(""), S("Dumfries"), ImportStatus::pending)},
                       job.copyWith(grown)));
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QCOMPARE(seen.job->total, qint64(5));
                   QCOMPARE(seen.rows.size(), qsizetype(5));
                   QCOMPARE(importRowOf(seen, 4)->sourceName, S("Solway Coast"));
               });
        QTest::newRow("remove rows: another computer no longer lists them")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   awaitTask(repo->startJob(freshImportJob(3), freshImportRows()));
                   // The row that is left keeps its sourceRow of 1 although it is now the first in
                   // the list: removal does not renumber.
                   awaitTask(repo->removeRows({0, 2}));
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QCOMPARE(seen.rows.size(), qsizetype(1));
                   QCOMPARE(seen.rows.first().sourceRow, qint64(1));
               });
        QTest::newRow(
            "upload the stored rows over rows the backend has: another computer lists each once, as this "
            "one holds it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   awaitTask(repo->startJob(freshImportJob(3), freshImportRows()));
                   // Set only after startJob, so the backend already has all three rows and the
                   // later upload has to write over them.
                   rowWritesAnswer(t, 503);
                   awaitTask(repo->saveRow(matchedHarbourLane()));
                   QCOMPARE(repo->pendingCount(), 1);
                   rowWritesTaken(t);
                   int settled = 0;
                   // Keeps the latest count of rows settled; it must reach 3, the same as the
                   // number uploaded.
                   const auto onSent = [&settled](int done, int) { settled = done; };
                   const BackendOracleImportRepository::RowUpload upload =
                       awaitTask(repo->uploadRows(onSent));
                   // All three rows are sent, not just the one that was waiting, and the upload
                   // also settles that one, so pendingCount falls from 1 to 0.
                   QCOMPARE(upload.uploaded, 3);
                   QCOMPARE(upload.failed, 0);
                   QCOMPARE(settled, 3);
                   QCOMPARE(repo->pendingCount(), 0);
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QCOMPARE(seen.rows.size(), qsizetype(3));
                   QCOMPARE(seen.job->total, qint64(3));
                   QCOMPARE(importRowOf(seen, 0)->status, ImportStatus::done);
                   QCOMPARE(importRowOf(seen, 0)->companyNumber, std::optional<QString>(S("09876543")));
                   QCOMPARE(importRowOf(seen, 2)->sourceName, S("Quiet Co"));
               });
        QTest::newRow(
            "send again a row change that waited: the backend's row takes the newer outcome, and another "
            "computer shows it")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   awaitTask(repo->startJob(freshImportJob(3), freshImportRows()));
                   rowWritesAnswer(t, 503);
                   awaitTask(repo->saveRow(matchedHarbourLane()));
                   // The 503 did not make saveRow fail, yet the backend still has the old status:
                   // the newer outcome is held by this repository alone until it is sent again.
                   QCOMPARE(backendRow(t, 0).value(S("status")).toString(), S("pending"));
                   rowWritesTaken(t);
                   awaitTask(repo->resendPending());
                   QCOMPARE(repo->pendingCount(), 0);
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QCOMPARE(seen.rows.size(), qsizetype(3));
                   QCOMPARE(importRowOf(seen, 0)->status, ImportStatus::done);
                   QCOMPARE(importRowOf(seen, 0)->companyName,
                            std::optional<QString>(S("HARBOUR LANE ANALYTICS LTD")));
               });
        QTest::newRow(
            "send again a refused row change when asked: kept until then, and another computer shows it "
            "after")
            << RoundTripRow([](TrialRoundTrip& t) {
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   awaitTask(repo->startJob(freshImportJob(3), freshImportRows()));
                   rowWritesAnswer(t, 500);
                   // Unlike a 503, a 500 reaches the caller as an error. The change is still kept,
                   // under refusedCount.
                   QCOMPARE(TrialRoundTrip::statusOf(repo->saveRow(matchedHarbourLane())), 500);
                   QCOMPARE(repo->refusedCount(), 1);
                   rowWritesTaken(t);
                   // The route works again by now, so the count staying at 1 shows that a plain
                   // resend passes over refused changes; only the call with true below sends them.
                   awaitTask(repo->resendPending());
                   QCOMPARE(repo->refusedCount(), 1);
                   awaitTask(repo->resendPending(true));
                   QCOMPARE(repo->refusedCount(), 0);
                   QCOMPARE(repo->pendingCount(), 0);
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QCOMPARE(seen.rows.size(), qsizetype(3));
                   QCOMPARE(importRowOf(seen, 0)->status, ImportStatus::done);
               });
        QTest::newRow("clear the seeded import: another computer finds no import at all")
            << RoundTripRow([](TrialRoundTrip& t) {
                   // Checks that there is a seeded import to begin with, since otherwise the empty
                   // result at the end would prove nothing. This read also leaves the computer
                   // fresh, which is why the next repository hydrates before it clears.
                   QVERIFY(!importOnAnotherComputer(t).rows.isEmpty());
                   const std::unique_ptr<BackendOracleImportRepository> repo = importStoreOf(t);
                   (void)awaitTask(repo->hydrate());
                   awaitTask(repo->clear());
                   const ImportSeenElsewhere seen = importOnAnotherComputer(t);
                   QVERIFY(!seen.job);
                   QVERIFY(seen.rows.isEmpty());
               });
    }
};

// The class is declared in this source file, so its moc output has to be included here after it
// for the test's meta-object to be built.
QTEST_MAIN(TstRoundTripImports)
#include "tst_round_trip_imports.moc"
