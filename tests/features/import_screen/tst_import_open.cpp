// The import screen's first open reads the stored rows and works out its list on workers, the
// loading view showing meanwhile: the screen closed while its rows are still read, and a run
// saving rows while they are read. The imports are large enough for the read to take a while.
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/spawn.h"
#include "features/import/import_results_logic.h"
#include "features/import/widgets/import_results_list.h"
#include "features/import/widgets/import_results_view.h"
#include "import_screen_env.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

QList<qint64> listedRowsOf(ImportResultsModel* model) {
    QList<qint64> out;
    for (int i = 0; i < model->rowCount(); ++i) out.append(model->rowAt(i)->sourceRow);
    return out;
}

}  // namespace

class TestImportOpen : public QObject {
    Q_OBJECT

    std::unique_ptr<ImportScreenEnv> env;

    // An import as an earlier session left it in the box; the backend's copy is not taken.
    void storeLocally(const ImportJob& job, const QList<ImportedCompany>& rows) {
        std::map<BoxKey, QVariant> puts;
        for (const ImportedCompany& r : rows) puts.emplace(r.sourceRow, r.toMap());
        puts.emplace(BackendOracleImportRepository::kJobKey, job.toMap());
        HiveBoxes::importResultsBox().putAll(puts);
        env->backend.onJson("GET", u"/imports/current/meta"_s,
                            QJsonObject{{u"job"_s, QJsonValue()}, {u"rowCount"_s, 0}});
    }

    // Rows already worked: matched, or failed.
    static QList<ImportedCompany> workedRows(int n) {
        QList<ImportedCompany> rows;
        rows.reserve(n);
        for (int i = 0; i < n; ++i)
            rows.append(i % 3
                            ? ImportedCompany(i, u"Row %1"_s.arg(i), u"Solar PV"_s, {}, ImportStatus::failed)
                            : matchedRow(i, u"Row %1"_s.arg(i), u"0%1"_s.arg(7000000 + i), 0.9));
        return rows;
    }

    // The program started again over the same files: nothing of the rows in memory.
    void restart() {
        env->closeStore();
        env->openStore();
    }

    // What a repository of its own reads from the box.
    QList<ImportedCompany> freshRows() {
        BackendOracleImportRepository fresh(*env->api);
        fresh.setAccountSource([this] { return env->account; });
        return fresh.allRows();
    }

    static constexpr int kRows = 5000;

private slots:
    void init() { env = std::make_unique<ImportScreenEnv>(); }
    void cleanup() { env.reset(); }

    void closingTheScreenWhileItsRowsAreReadLeavesThemWhole() {
        storeLocally(jobOf(kRows, kRows), workedRows(kRows));
        restart();
        QPointer<ImportScreen> screen = new ImportScreen(env->services());
        env->navigator->push(screen);
        QTRY_VERIFY(env->store->readingRows());
        // Nothing read on this thread: the loading view shows, and the list is empty.
        QVERIFY(screen->controller()->loading());
        QCOMPARE(screen->controller()->rows().size(), 0);
        QCOMPARE(screen->resultsView()->model()->rowCount(), 0);
        env->navigator->pop();
        QTRY_VERIFY(!screen);
        QTRY_VERIFY(!env->store->readingRows());
        // The store took the rows and writes as before; the next open shows every row.
        awaitTask(env->store->saveRow(matchedRow(1, u"Row 1"_s, u"07000001"_s, 0.95)));
        ImportScreen* again = env->openScreen();
        ImportResultsModel* model = again->resultsView()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        const QList<ImportedCompany> all = freshRows();
        QCOMPARE(all.size(), kRows);
        // Read back over several batches as they were stored, but for the row saved since.
        const QList<ImportedCompany> stored = workedRows(kRows);
        QCOMPARE(all.first(), stored.first());
        QCOMPARE(all.sliced(2), stored.sliced(2));
        QList<qint64> want;
        for (const ImportedCompany& r : all) want.append(r.sourceRow);
        QCOMPARE(listedRowsOf(model), want);
        QCOMPARE(*model->rowAt(1), all.at(1));
        QCOMPARE(again->controller()->counts().failed, import_results::countsOf(all).failed);
    }

    // A run going on while the screen opens saves rows while they are read: each shows as it now
    // stands, and the chips count it.
    void rowsARunSavesWhileTheScreenOpensShowAsTheyNowStand() {
        const QStringList names = env->registerNames(6);
        QList<ImportedCompany> rows = workedRows(kRows);
        for (int i = 0; i < 6; ++i)
            rows[kRows - 6 + i] =
                ImportedCompany(kRows - 6 + i, names[i], u"Onshore Wind"_s, QString(), ImportStatus::pending);
        storeLocally(jobOf(kRows, kRows - 6), rows);
        restart();
        QSignalSpy saved(env->service.get(), &ImportService::rowSaved);
        auto* screen = new ImportScreen(env->services());
        env->navigator->push(screen);
        QTRY_VERIFY(env->store->readingRows());
        spawn(env->service->run(), u"Test"_s);
        QVERIFY(ImportScreenEnv::waitFor([&] { return screen->controller()->openDone(); }, 60000));
        QTRY_VERIFY_WITH_TIMEOUT(!env->service->isRunning(), 20000);
        QCOMPARE(saved.size(), 6);
        QTRY_COMPARE(screen->controller()->progress().processed, qint64(kRows));
        QCoreApplication::processEvents();

        ImportScreenController* c = screen->controller();
        ImportResultsModel* model = screen->resultsView()->model();
        const QList<ImportedCompany> all = freshRows();
        QCOMPARE(all.size(), kRows);
        QVERIFY(std::none_of(all.begin(), all.end(),
                             [](const ImportedCompany& r) { return r.status == ImportStatus::pending; }));
        QList<ImportedCompany> listed;
        for (int i = 0; i < model->rowCount(); ++i) listed.append(*model->rowAt(i));
        QCOMPARE(listed, all);
        const ImportCounts n = c->counts(), want = import_results::countsOf(all);
        QCOMPARE(QList<qint64>({n.all, n.done, n.needsReview, n.failed, n.retriable, n.duplicate}),
                 QList<qint64>(
                     {want.all, want.done, want.needsReview, want.failed, want.retriable, want.duplicate}));
        QCOMPARE(c->sicCodes(), import_results::sicCodesOf(all));
        QCOMPARE(c->technologies(), import_results::technologiesOf(all));
        QTRY_COMPARE(env->store->pendingCount(), 0);  // the run's last writes have gone
    }

    // Rows saved while the screen's list is still shared (with the store, or a worker reading
    // it) show at once in the list, the row look-up and the chips, and stay as saved once the
    // screen has a list of its own: whatever comes between the saves.
    void rowsSavedWhileTheListIsSharedShowAtOnce_data() {
        QTest::addColumn<QString>("between");
        QTest::newRow("nothing") << QString();
        QTest::newRow("the same row saved again") << u"again"_s;
        QTest::newRow("every row asked for") << u"whole"_s;
        QTest::newRow("the rows read again") << u"reread"_s;
    }
    void rowsSavedWhileTheListIsSharedShowAtOnce() {
        QFETCH(QString, between);
        storeLocally(jobOf(kRows, kRows), workedRows(kRows));
        restart();
        ImportScreen* screen = env->openScreen();
        ImportScreenController* c = screen->controller();
        ImportResultsModel* model = screen->resultsView()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QCOMPARE(model->rowCount(), kRows);
        const QList<ImportedCompany> held = c->rows();  // a reader's share, as a worker's
        // Row n (failed before) saved matched, as the run saves it and says so: shown at once.
        const auto save = [&](qint64 n, const QString& name) {
            const ImportedCompany saved = matchedRow(n, name, u"0%1"_s.arg(8000000 + n), 0.95);
            awaitTask(env->store->saveRow(saved));
            emit env->service->rowSaved(n);
            QCOMPARE(*model->rowAt(int(n)), saved);
            QCOMPARE(*c->filteredAt(int(n)), saved);
        };
        save(1, u"Saved 1"_s);
        if (QTest::currentTestFailed()) return;
        if (between == u"again") save(1, u"Saved again 1"_s);
        if (QTest::currentTestFailed()) return;
        if (between == u"whole") {
            save(4, u"Saved 4"_s);
            if (QTest::currentTestFailed()) return;
            QCOMPARE(c->rows().at(4).sourceName, u"Saved 4"_s);  // every row, asked for now
            QCOMPARE(c->rows().at(1).sourceName, u"Saved 1"_s);
        }
        if (between == u"reread") c->invalidateRows();
        save(2, u"Saved 2"_s);
        if (QTest::currentTestFailed()) return;
        QCOMPARE(c->counts().failed, import_results::countsOf(freshRows()).failed);

        // Once nobody else holds the rows as they were, the screen shows them as stored.
        QTRY_VERIFY(held.isDetached());
        QCOMPARE(held, workedRows(kRows));
        const QList<ImportedCompany> all = freshRows();
        QCOMPARE(all.at(1).sourceName, between == u"again" ? u"Saved again 1"_s : u"Saved 1"_s);
        QList<ImportedCompany> listed;
        for (int i = 0; i < model->rowCount(); ++i) listed.append(*model->rowAt(i));
        QCOMPARE(listed, all);
        QCOMPARE(c->rows(), all);
        const ImportCounts n = c->counts(), want = import_results::countsOf(all);
        QCOMPARE(QList<qint64>({n.all, n.done, n.failed}), QList<qint64>({want.all, want.done, want.failed}));
    }
};

QTEST_MAIN(TestImportOpen)
#include "tst_import_open.moc"
