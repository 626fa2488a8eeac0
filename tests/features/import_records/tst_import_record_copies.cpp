// Copies of import rows and jobs: which fields a copy may change, and which of them can be cleared.
#include "features/import/data/import_records.h"

#include <QTest>
#include <QTimeZone>

using namespace kelvanto;

#ifndef KELVANTO_TEST_METATYPE_KELVANTO_IMPORTEDCOMPANY  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_KELVANTO_IMPORTEDCOMPANY
// QTest::addColumn and QFETCH move each cell through QVariant, so both types need a metatype. A
// second declaration of the same type in one translation unit would not compile, so any other test
// that declares ImportedCompany has to use this same guard name.
Q_DECLARE_METATYPE(kelvanto::ImportedCompany)
#endif
Q_DECLARE_METATYPE(kelvanto::ImportedCompanyChanges)

namespace {

// The zone is given outright, so these stamps name the same instant whatever zone the machine runs
// in.
QDateTime utc(int y, int m, int d) {
    return QDateTime(QDate(y, m, d), QTime(0, 0), QTimeZone::utc());
}

// The texts, the date and the confidence start with real values, so a copy that wrongly cleared or
// dropped one would differ from the expected row.
ImportedCompany base() {
    ImportedCompany r(5, QStringLiteral("Acme"), QStringLiteral("CNC"), QStringLiteral("North"),
                      ImportStatus::failed);
    r.companyNumber = QStringLiteral("01234567");
    r.companyName = QStringLiteral("ACME LIMITED");
    r.processedAt = utc(2024, 5, 6);
    r.error = QStringLiteral("No candidates");
    r.hunterDomain = QStringLiteral("acme.co.uk");
    r.hunterError = QStringLiteral("Rate limited");
    r.matchConfidence = 0.4;
    return r;
}

}  // namespace

// rowCopy runs once for each row that rowCopy_data adds, and each run starts from a fresh base().
class TestImportRecordCopies : public QObject {
    Q_OBJECT
private slots:
    void rowCopy_data();
    void rowCopy();
    void jobCopyChangesOnlyItsFourFields();
};

void TestImportRecordCopies::rowCopy_data() {
    QTest::addColumn<ImportedCompanyChanges>("changes");
    QTest::addColumn<ImportedCompany>("expected");

    QTest::newRow("nothing given keeps everything") << ImportedCompanyChanges{} << base();

    ImportedCompany cleared = base();
    cleared.error.reset();
    // The error has three cases: left out, it keeps "No candidates"; given as clearText(), it
    // becomes none; given a text, it takes that text. The domain and finder error below are
    // cleared in the same way.
    QTest::newRow("error given as none clears it") << ImportedCompanyChanges{.error = clearText()} << cleared;

    cleared = base();
    cleared.hunterDomain.reset();
    QTest::newRow("domain given as none clears it")
        << ImportedCompanyChanges{.hunterDomain = clearText()} << cleared;

    cleared = base();
    cleared.hunterError.reset();
    QTest::newRow("finder error given as none clears it")
        << ImportedCompanyChanges{.hunterError = clearText()} << cleared;

    // For these two fields std::nullopt is the same as leaving them out, so copyWith has no way to
    // clear them, unlike the error.
    QTest::newRow("name given as none keeps the name")
        << ImportedCompanyChanges{.companyName = std::nullopt, .processedAt = std::nullopt} << base();

    ImportedCompany changed = base();
    changed.status = ImportStatus::done;
    changed.companyName = QStringLiteral("ACME WIDGETS LIMITED");
    changed.matchConfidence = 0.92;
    changed.error = QStringLiteral("Checked by hand");
    changed.sicCodes = {QStringLiteral("62012")};
    changed.accountsOverdue = true;
    // Designated initialisers must follow the order in which ImportedCompanyChanges declares its
    // members, so reordering that struct breaks these rows.
    QTest::newRow("given values replace")
        << ImportedCompanyChanges{.status = ImportStatus::done,
                                  .companyName = QStringLiteral("ACME WIDGETS LIMITED"),
                                  .sicCodes = QStringList{QStringLiteral("62012")},
                                  .accountsOverdue = true,
                                  .matchConfidence = 0.92,
                                  .error = std::optional<QString>(QStringLiteral("Checked by hand"))}
        << changed;

    changed = base();
    changed.sicCodes.clear();
    changed.hunterCreditsUsed = 0;
    QTest::newRow("empty list and zero are values, not absence")
        << ImportedCompanyChanges{.sicCodes = QStringList(), .hunterCreditsUsed = 0} << changed;
}

void TestImportRecordCopies::rowCopy() {
    QFETCH(ImportedCompanyChanges, changes);
    QFETCH(ImportedCompany, expected);
    const ImportedCompany copy = base().copyWith(changes);
    // The whole row is compared, so a field that was not asked to change must still hold its value
    // from base().
    QCOMPARE(copy, expected);
    // The source fields never change.
    QCOMPARE(copy.sourceRow, 5);
    QCOMPARE(copy.sourceName, QStringLiteral("Acme"));
    QCOMPARE(copy.sourceTechnology, QStringLiteral("CNC"));
    QCOMPARE(copy.sourceRegion, QStringLiteral("North"));
}

void TestImportRecordCopies::jobCopyChangesOnlyItsFourFields() {
    // The fields hold values other than those given below, such as total 10 against 12 and cursor
    // 2 against 5, so each replacement shows.
    ImportJob job;
    job.sourceFileName = QStringLiteral("a.xlsx");
    job.total = 10;
    job.cursor = 2;
    job.startedAt = utc(2024, 1, 1);
    job.updatedAt = utc(2024, 1, 2);
    job.hunterEnabled = true;
    job.hunterCreditBudget = 50;
    job.hunterCreditsUsed = 3;

    QCOMPARE(job.copyWith({}), job);
    const ImportJob copy =
        job.copyWith({.total = 12, .cursor = 5, .updatedAt = utc(2024, 1, 3), .hunterCreditsUsed = 9});
    // Starting from the original job makes the file name, start time, switch and budget part of
    // the check: they must come through unchanged.
    ImportJob expected = job;
    expected.total = 12;
    expected.cursor = 5;
    expected.updatedAt = utc(2024, 1, 3);
    expected.hunterCreditsUsed = 9;
    QCOMPARE(copy, expected);
}

QTEST_GUILESS_MAIN(TestImportRecordCopies)
#include "tst_import_record_copies.moc"
