// Filing imported rows into a group, on the Cloud Firestore emulator: the group gets the numbers
// by an array-union add, only companies not yet watched go to the watch list, and the filed rows
// leave the import.
#include "features/groups/group_test_env.h"
#include "import_screen_env.h"

#include "features/import/widgets/import_review_sheets.h"

#include <QApplication>
#include <QPushButton>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Each test stores an import through the env, files rows with a controller's fileToGroup, then
// checks three places: the group, the bulk posts to the watch list, and what is left in the import
// store. The groups come from GroupTestEnv while the import and the watch list talk to the env's
// fake backend, and the two meet in the group repository, which is built on both. init() therefore
// builds the group side first and waits until g1 has been read, since a test looks the group up by
// id straight away.
class TestImportFiling : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupTestEnv> groupsEnv;
    std::unique_ptr<ImportScreenEnv> env;
    // Declared after the two environments it borrows the api and the mirror box from, so it is
    // also destroyed before them.
    std::unique_ptr<OracleMirroredGroupRepository> groups;

    // Stores the job with its cursor at its total, so it counts as finished and no run has rows
    // left to work. The window owns the controller, which goes when the env is torn down.
    ImportScreenController* controllerWith(const QList<ImportedCompany>& rows) {
        env->storeImport(jobOf(rows.size(), rows.size()), rows);
        auto* c = new ImportScreenController(
            {env->store.get(), env->service.get(), env->watchlist.get(), groups.get(), env->companies.get(), env->api.get()},
            env->window.get());
        return c;
    }

    // Numbers run from 01000000 to 01000009; an n above 10 would give nine characters instead of
    // eight.
    QList<ImportedCompany> matchedRows(int n) {
        QList<ImportedCompany> rows;
        for (int i = 0; i < n; ++i) rows.append(matchedRow(i, u"Co %1"_s.arg(i), u"0100000%1"_s.arg(i), 0.95));
        return rows;
    }

    // Returns a copy of the group as the repository has it at that moment, or a default Group for
    // an unknown id. Checks that wait for a change must call it again on each try.
    Group groupNamed(const QString& id) {
        for (const Group& g : groups->currentGroups())
            if (g.id == id) return g;
        return {};
    }

    // Holds only what was posted since init() cleared the recorded requests.
    QList<QJsonObject> watchlistPosts() const {
        QList<QJsonObject> out;
        for (const FakeRequest& r : env->backend.requestsTo("POST", u"/watchlist/bulk"_s)) out.append(r.json().toObject());
        return out;
    }

private slots:
    // The group picker of "Move to group" reads the groups itself: the watch list, which reads
    // them otherwise, may never have been opened in this run. A group of one says "1 company".
    void thePickerReadsTheGroupsItself() {
        groupsEnv->putGroup(u"g2"_s, u"Solar"_s, u"bob"_s, false, {u"08000000"_s});
        auto bobs = std::make_unique<OracleMirroredGroupRepository>(groupsEnv->storeFor(u"bob"_s).release(),
                                                                    *env->api, groupsEnv->mirrorBox());
        // Bob's repository has not been told to watch, so it starts empty and whatever the picker
        // lists is its own reading.
        QVERIFY(bobs->currentGroups().isEmpty());
        QPointer<OracleMirroredGroupRepository> repo(bobs.get());
        // Kept as a task and not awaited yet: it ends only once a group is clicked, which happens
        // below.
        auto picking = pickOrCreateGroup(env->window.get(), repo);
        // Searches afresh on each try, as the sheet, and the button within it, may appear only
        // after the groups have been read.
        const auto entry = [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (w->objectName() == u"groupPickerSheet"_s && w->isVisible())
                    return w->findChild<QPushButton*>(u"group_g2"_s);
            // The cast gives both returns one type; a bare nullptr would not match the deduced
            // QPushButton*.
            return static_cast<QPushButton*>(nullptr);
        };
        QTRY_VERIFY_WITH_TIMEOUT(entry() != nullptr, 10000);
        QCOMPARE(entry()->text(), u"Solar  ·  1 company"_s);
        entry()->click();
        const std::optional<Group> picked = awaitTask(std::move(picking));
        QVERIFY(picked);
        QCOMPARE(picked->id, u"g2"_s);
    }

    void init() {
        groupsEnv = std::make_unique<GroupTestEnv>();
        groupsEnv->putGroup(u"g1"_s, u"Wind farms"_s, u"alice"_s, false, {u"09000000"_s});
        env = std::make_unique<ImportScreenEnv>();
        groups = std::make_unique<OracleMirroredGroupRepository>(groupsEnv->storeFor(u"alice"_s).release(), *env->api,
                                                                 groupsEnv->mirrorBox());
        groups->watchGroups();
        QVERIFY(ImportScreenEnv::waitFor([this] { return groups->currentGroups().size() == 1; }));
        env->backend.clearRequests();
    }
    // The repository goes first because it uses the env's api and the group environment's mirror
    // box.
    void cleanup() {
        groups.reset();
        env.reset();
        groupsEnv.reset();
    }

    // Filing a technology's last row takes its chip away, and its filter with it: the list never
    // shows nothing with no chip left to clear. A technology with rows left keeps its filter.
    void filingATechnologysLastRowClearsItsFilter() {
        QList<ImportedCompany> rows = matchedRows(3);
        rows[0].sourceTechnology = u"Wind"_s;
        rows[1].sourceTechnology = u"Solar"_s;
        // The leading space is deliberate: rows 1 and 2 must share one "Solar" chip.
        rows[2].sourceTechnology = u" Solar"_s;
        ImportScreenController* c = controllerWith(rows);
        QCOMPARE(c->technologies(), (QStringList{u"Solar"_s, u"Wind"_s}));
        ImportFilter onlyWind;
        onlyWind.technology = u"Wind"_s;
        c->setFilter(onlyWind);
        awaitTask(c->fileToGroup({env->store->allRows().at(0)}, groupNamed(u"g1"_s), {}));
        QCOMPARE(c->technologies(), QStringList{u"Solar"_s});
        QCOMPARE(c->filter().technology, QString());
        QCOMPARE(c->filteredCount(), 2);

        ImportFilter onlySolar;
        onlySolar.technology = u"Solar"_s;
        c->setFilter(onlySolar);
        // Row 0 has left, so at(0) is now row 1. Row 2, spelt " Solar", remains and must still
        // pass the "Solar" filter, hence a count of 1.
        awaitTask(c->fileToGroup({env->store->allRows().at(0)}, groupNamed(u"g1"_s), {}));
        QCOMPARE(c->filter().technology, u"Solar"_s);
        QCOMPARE(c->filteredCount(), 1);
    }

    void aBulkFilingReportsItsStepsAndEmptiesTheImport() {
        ImportScreenController* c = controllerWith(matchedRows(10));
        QStringList steps;
        ImportScreenController::Progress onProgress = [&](int done, int total) {
            steps.append(u"%1/%2"_s.arg(done).arg(total));
        };
        const int n = awaitTask(c->fileToGroup(env->store->allRows(), groupNamed(u"g1"_s), onProgress));
        QCOMPARE(n, 10);
        // Progress opens at 0 and moves in batches of four, the last one holding the remaining two
        // rows.
        QCOMPARE(steps, (QStringList{u"0/10"_s, u"4/10"_s, u"8/10"_s, u"10/10"_s}));
        QVERIFY(env->store->allRows().isEmpty());
        // One member from init() plus ten filed. The new list arrives through the watch, so it is
        // polled for.
        QTRY_COMPARE(groupNamed(u"g1"_s).companyNumbers.size(), 11);
        QCOMPARE(groupNamed(u"g1"_s).companyNumbers.first(), u"09000000"_s);
        QCOMPARE(watchlistPosts().size(), 1);
    }

    void aWatchedCompanyInTheGroupKeepsItsRecordAndLeavesTheImport() {
        // 09000000 is in the group and on the watch list with a note and a tick.
        WatchedCompany watched(u"09000000"_s, u"OLD NAME LTD"_s, QDateTime(QDate(2024, 1, 2), QTime(9, 0), Qt::UTC));
        watched.notes = u"Call in March"_s;
        watched.validated = true;
        // Replaces the empty watch list the env answers with, and has to be in place before the
        // filing reads it.
        env->backend.onJson("GET", u"/watchlist"_s, QJsonArray{QJsonObject::fromVariantMap(watched.toMap())});
        QList<ImportedCompany> rows{matchedRow(0, u"Old name"_s, u"09000000"_s, 0.95),
                                    matchedRow(1, u"New one"_s, u"01000001"_s, 0.95)};
        ImportScreenController* c = controllerWith(rows);
        const int n = awaitTask(c->fileToGroup(rows, groupNamed(u"g1"_s), {}));
        // Both rows count as filed, though one adds nothing to the group.
        QCOMPARE(n, 2);
        QTRY_COMPARE(groupNamed(u"g1"_s).companyNumbers, (QStringList{u"09000000"_s, u"01000001"_s}));
        const QList<QJsonObject> posts = watchlistPosts();
        QCOMPARE(posts.size(), 1);
        // Searches the whole body as text, so the check does not depend on where the numbers sit
        // in it.
        const QString sent = QString::fromUtf8(QJsonDocument(posts.first()).toJson());
        QVERIFY(sent.contains(u"01000001"_s));
        QVERIFY(!sent.contains(u"09000000"_s));
        QVERIFY(env->store->allRows().isEmpty());
    }

    void aMemberAddedByAColleagueMeanwhileStays() {
        ImportScreenController* c = controllerWith(matchedRows(2));
        const Group before = groupNamed(u"g1"_s);  // read before the colleague's change
        // A colleague adds a company from another computer; this one has not seen it yet.
        groupsEnv->putGroup(u"g1"_s, u"Wind farms"_s, u"alice"_s, false, {u"09000000"_s, u"07777777"_s});
        awaitTask(c->fileToGroup(env->store->allRows(), before, {}));
        // Writing back the list held in `before` would have dropped 07777777; adding only the two
        // new numbers keeps it.
        QTRY_COMPARE(groupsEnv->stored(), QStringList{u"Wind farms=09000000,07777777,01000000,01000001"_s});
    }

    void aRowFiledAheadOfTheRunDoesNotComeBack() {
        QList<ImportedCompany> rows;
        const QStringList names = env->registerNames(4);
        for (int i = 0; i < 4; ++i) rows.append(ImportedCompany(i, names[i], {}, {}, ImportStatus::pending));
        rows[3] = matchedRow(3, names[3], u"01000003"_s, 0.95);
        // The cursor stays at 0, so the run still has row 3 ahead of it. controllerWith() would
        // store the job as finished, which is why the controller is built by hand here.
        env->storeImport(jobOf(4, 0), rows);
        auto* c = new ImportScreenController(
            {env->store.get(), env->service.get(), env->watchlist.get(), groups.get(), env->companies.get(), env->api.get()},
            env->window.get());
        awaitTask(c->fileToGroup({rows[3]}, groupNamed(u"g1"_s), {}));
        awaitTask(env->service->run());
        // The run passes the gap left by row 3 and still reaches the total, without saving that
        // row again.
        QCOMPARE(env->store->loadJob()->cursor, qint64(4));
        QVERIFY(!env->store->row(3));
        QCOMPARE(env->store->allRows().size(), 3);
    }
};

QTEST_MAIN(TestImportFiling)
#include "tst_import_filing.moc"
