// The import store's local reads of the box "import_results": the job under its own key, the rows
// under their numbers, in row order, also after the box is opened again from disk.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "support/fake_backend.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

#include <memory>

using namespace kelvanto;
using kelvanto::test::FakeBackend;

namespace {

ImportedCompany row(qint64 n, const char* name) {
    return ImportedCompany(n, QString::fromLatin1(name), QString(), QString(), ImportStatus::pending);
}

QList<qint64> numbersOf(const QList<ImportedCompany>& rows) {
    QList<qint64> out;
    for (const ImportedCompany& r : rows) out.append(r.sourceRow);
    return out;
}

}  // namespace

class TestImportLocalReads : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BoxStore> m_store;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BackendOracleImportRepository> m_repo;

    Box& box() { return HiveBoxes::importResultsBox(); }
    void openStore() {
        m_store = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_store);
    }
    void closeStore() {
        HiveBoxes::reset();
        m_store.reset();
    }

private slots:
    void init() {
        m_dir = std::make_unique<QTemporaryDir>();
        openStore();
        // Local reads never reach the backend: an address where nothing listens proves it.
        m_api = std::make_unique<ApiClient>(ApiClientOptions{FakeBackend::refusedUrl()});
        m_repo = std::make_unique<BackendOracleImportRepository>(*m_api);
    }
    void cleanup() {
        m_repo.reset();
        m_api.reset();
        closeStore();
        m_dir.reset();
    }

    void emptyBoxHasNoJobAndNoRows() {
        QVERIFY(!m_repo->loadJob());
        QVERIFY(m_repo->allRows().isEmpty());
        QVERIFY(!m_repo->row(0));
    }

    void jobLivesUnderItsOwnKey() {
        QCOMPARE(BackendOracleImportRepository::kJobKey, qint64(4294967280LL));
        ImportJob job;
        job.sourceFileName = QStringLiteral("leads.xlsx");
        job.total = 3;
        job.cursor = 1;
        box().put(BackendOracleImportRepository::kJobKey, job.toMap());
        QCOMPARE(m_repo->loadJob(), std::optional<ImportJob>(job));
        QVERIFY(m_repo->allRows().isEmpty());  // the job is never a row
        QVERIFY(!m_repo->row(BackendOracleImportRepository::kJobKey));
    }

    void rowsComeInRowOrderWhateverTheWriteOrder() {
        ImportJob job;
        job.total = 4;
        box().put(BackendOracleImportRepository::kJobKey, job.toMap());
        for (qint64 n : {3, 0, 12, 2}) box().put(n, row(n, "Acme").toMap());
        QCOMPARE(numbersOf(m_repo->allRows()), (QList<qint64>{0, 2, 3, 12}));
        QCOMPARE(m_repo->row(12)->sourceName, QStringLiteral("Acme"));
        QVERIFY(!m_repo->row(5));
    }

    void entriesThatAreNoMapsAreSkipped() {
        box().put(1, row(1, "Acme").toMap());
        box().put(2, QStringLiteral("not a record"));
        box().put(BackendOracleImportRepository::kJobKey, 42);
        QCOMPARE(numbersOf(m_repo->allRows()), (QList<qint64>{1}));
        QVERIFY(!m_repo->row(2));
        QVERIFY(!m_repo->loadJob());
    }

    void rowsReadBackAfterReopening() {
        ImportedCompany r = row(7, "Acme Widgets");
        r.status = ImportStatus::needsReview;
        r.companyNumber = QStringLiteral("01234567");
        r.matchConfidence = 0.755;
        r.sicCodes = {QStringLiteral("25620")};
        r.processedAt = QDateTime(QDate(2024, 5, 6), QTime(10, 30), QTimeZone::utc());
        CompanyContact c;
        c.email = QStringLiteral("jane@acme.co.uk");
        c.confidence = 91;
        r.hunterContacts = {c};
        box().put(r.sourceRow, r.toMap());
        ImportJob job;
        job.sourceFileName = QStringLiteral("leads.xlsx");
        job.total = 8;
        box().put(BackendOracleImportRepository::kJobKey, job.toMap());

        closeStore();
        openStore();
        QCOMPARE(m_repo->row(7), std::optional<ImportedCompany>(r));
        QCOMPARE(m_repo->loadJob(), std::optional<ImportJob>(job));
    }
};

QTEST_GUILESS_MAIN(TestImportLocalReads)
#include "tst_import_local_reads.moc"
