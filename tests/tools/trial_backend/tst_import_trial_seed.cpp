// The trial stack's finished company import, read as the import screen reads it: the store taken
// from the trial backend in every status a run leaves, the exported workbook beside it restoring
// the same rows, and the rows the run found already known sitting in a trial group.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/data/import_io.h"
#include "platform/box_store/box_store.h"
#include "rules/trial_rules.h"
#include "trial_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

// Loads a finished company import from a seeded backend and checks it against its job totals, an
// exported workbook and the trial groups, then clears it. Each test starts from hydrated(), which
// makes the repository fetch the import and returns its rows in source order. The repository works
// through the ApiClient, and the boxes are opened before it is created. init() builds this chain
// anew for each test and cleanup() takes it down in reverse.
class TstImportTrialSeed : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // From here on the members are rebuilt for each test. The temporary folder above lasts as long
    // as the test object, so the box store opens the same folder each time.
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<trial::TrialStore> m_trial;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BoxStore> m_boxes;
    std::unique_ptr<BackendOracleImportRepository> m_repo;

    QList<ImportedCompany> hydrated() {
        // Has to finish before allRows(), which returns at once with what the repository holds and
        // does no waiting.
        awaitTask(m_repo->hydrate());
        QList<ImportedCompany> rows = m_repo->allRows();
        // Sorting by source row lets the tests rely on position: first() and last() are the ends
        // of the source, and row i can be paired with row i of the workbook.
        std::sort(rows.begin(), rows.end(),
                  [](const auto& a, const auto& b) { return a.sourceRow < b.sourceRow; });
        return rows;
    }

private slots:
    void init() {
        ErrorLog::resetForTests();
        m_backend = std::make_unique<FakeBackend>();
        m_trial = std::make_unique<trial::TrialStore>(*m_backend);
        QString error;
        QVERIFY2(m_trial->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        trial::installTrialRules(*m_trial);
        QVERIFY(m_backend->start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend->baseUrl()});
        m_boxes = std::make_unique<BoxStore>(m_dir.path());
        // The boxes are reached through static functions and rest on the store passed in here, so
        // they must be open before the repository is used.
        HiveBoxes::openAll(*m_boxes);
        m_repo = std::make_unique<BackendOracleImportRepository>(*m_api);
        m_repo->setAccountSource([] { return u"admin"_s; });
    }
    void cleanup() {
        m_repo.reset();
        // Let go of the boxes while the store they were opened on still exists; the next line
        // destroys it.
        HiveBoxes::reset();
        m_boxes.reset();
        m_api.reset();
        m_trial.reset();
        m_backend.reset();
    }

    void theFinishedImportLoadsInEveryStatusARunLeaves() {
        const QList<ImportedCompany> rows = hydrated();
        const std::optional<ImportJob> job = m_repo->loadJob();
        QVERIFY(job);
        QCOMPARE(job->total, 40);
        // A cursor equal to the total means the run got through all its rows.
        QCOMPARE(job->cursor, 40);
        QVERIFY(!job->isUnfinished());
        QVERIFY(job->hunterEnabled);
        QCOMPARE(rows.size(), 40);
        QCOMPARE(rows.first().sourceRow, 0);
        // Source rows count from 0, so 40 rows end at 39.
        QCOMPARE(rows.last().sourceRow, 39);

        QSet<ImportStatus> statuses;
        int officers = 0, domains = 0, contacts = 0, dissolved = 0, markup = 0;
        qint64 credits = 0;
        for (const ImportedCompany& r : rows) {
            statuses.insert(r.status);
            // Adding a bool adds 1 or 0, so these counters hold numbers of rows, not of officers
            // or contacts: a row with three officers adds 1.
            officers += !r.officers.isEmpty();
            domains += r.hunterDomain.has_value();
            contacts += !r.hunterContacts.isEmpty();
            dissolved += r.companyStatus == u"dissolved"_s;
            markup += r.sourceName.contains(u'<');
            credits += r.hunterCreditsUsed;
            // A finished run leaves every row with its outcome (a row waiting to retry would show
            // the run as paused); a row that was looked up has its source name, a failed one why.
            QVERIFY(r.isProcessed());
            if (r.status != ImportStatus::skipped) QVERIFY(!r.sourceName.trimmed().isEmpty());
            if (r.status == ImportStatus::failed || r.status == ImportStatus::duplicate)
                QVERIFY(r.error.has_value());
        }
        // Equality of the sets demands all five statuses and rules out any other. The parentheses
        // around the expected set keep the macro from splitting it at its commas.
        QCOMPARE(statuses,
                 (QSet<ImportStatus>{ImportStatus::done, ImportStatus::needsReview, ImportStatus::failed,
                                     ImportStatus::skipped, ImportStatus::duplicate}));
        QVERIFY(officers > 10);
        // Fewer rows with contacts than with a domain means at least one domain was found without
        // contacts, a case the seed must contain.
        QVERIFY(domains > 3 && contacts > 1 && contacts < domains);
        QVERIFY(dissolved > 0);
        QCOMPARE(markup, 1);  // shown as plain text
        // The credits noted row by row must add up to the total kept on the job.
        QCOMPARE(credits, job->hunterCreditsUsed);
    }

    void theExportedWorkbookRestoresTheSameRows() {
        const QList<ImportedCompany> stored = hydrated();
        QFile f(QStringLiteral(KELVANTO_TRIAL_SAMPLES) + u"/import_finished_export.xlsx"_s);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QList<ImportedCompany> restored = awaitTask(ImportIo::parseExportedWorkbook(f.readAll()));
        // A failed QCOMPARE leaves the test function, so restored[i] below stays in range.
        QCOMPARE(restored.size(), stored.size());
        for (qsizetype i = 0; i < stored.size(); ++i) {
            const ImportedCompany& a = stored[i];
            const ImportedCompany& b = restored[i];
            QCOMPARE(b.sourceName.trimmed(), a.sourceName.trimmed());
            QCOMPARE(b.sourceTechnology, a.sourceTechnology);
            QCOMPARE(b.sourceRegion, a.sourceRegion);
            QCOMPARE(b.status, a.status);
            QCOMPARE(b.companyNumber, a.companyNumber);
            QCOMPARE(b.companyName, a.companyName);
            QCOMPARE(b.companyStatus, a.companyStatus);
            QCOMPARE(b.sicCodes, a.sicCodes);
            QCOMPARE(b.registeredOfficeAddress, a.registeredOfficeAddress);
            QCOMPARE(b.dateOfCreation, a.dateOfCreation);
            QCOMPARE(b.accountsNextDue, a.accountsNextDue);
            QCOMPARE(b.hunterDomain, a.hunterDomain);
            QCOMPARE(b.error, a.error);
            // Confidence is compared in whole percent, since an exact comparison of doubles would
            // fail on rounding: 0.874 and 0.87 both give 87.
            QCOMPARE(qRound(b.matchConfidence * 100), qRound(a.matchConfidence * 100));
            QCOMPARE(b.officers.size(), a.officers.size());
            // The sizes were found equal just above, so when a has an officer b has one too and
            // first() is valid on both.
            if (!a.officers.isEmpty()) QCOMPARE(b.officers.first().name, a.officers.first().name);
        }
    }

    void theRowsFoundKnownAreInATrialGroup() {
        QFile f(QStringLiteral(KELVANTO_TRIAL_GROUPS));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QSet<QString> grouped;
        // Numbers from all groups go into one set, as it doesn't matter which group holds a
        // company. Unreadable JSON gives an empty set, and the first duplicate row then fails the
        // test.
        for (const QJsonValue& g : QJsonDocument::fromJson(f.readAll()).object().value(u"groups"_s).toArray())
            for (const QJsonValue& n : g.toObject().value(u"companyNumbers"_s).toArray())
                grouped.insert(n.toString());
        int known = 0;
        for (const ImportedCompany& r : hydrated()) {
            if (r.status != ImportStatus::duplicate) continue;
            ++known;
            QVERIFY2(grouped.contains(r.companyNumber.value_or(QString())), qPrintable(r.sourceName));
        }
        // Without a single duplicate row the loop would check nothing and still pass.
        QVERIFY(known > 0);
    }

    void clearingOnTheTrialBackendLeavesNoImport() {
        // Shows there was an import to clear, so the emptiness checked below is the work of
        // clear().
        QCOMPARE(hydrated().size(), 40);
        awaitTask(m_repo->clear());
        QVERIFY(m_repo->allRows().isEmpty());
        // What a second computer would find.
        const QJsonValue meta = awaitTask(m_api->get(u"/imports/current/meta"_s));
        // Asked of the backend directly, past the repository's own rows. The job must be sent as
        // an explicit null: a missing key reads as undefined, for which isNull() is false.
        QVERIFY(meta.toObject().value(u"job"_s).isNull());
        QCOMPARE(meta.toObject().value(u"rowCount"_s).toInt(), 0);
    }
};

QTEST_MAIN(TstImportTrialSeed)
#include "tst_import_trial_seed.moc"
