// The import's files: the picked sheet in, results out as a workbook or CSV, an export back in.
// Input workbooks were made by openpyxl (tests/fixtures/import/make_import_fixtures.py).
#include "await_task.h"
#include "core/util/spreadsheet.h"
#include "features/import/data/import_io.h"
#include "platform/spreadsheet/spreadsheet_error.h"
#include "xlsx_parts.h"

#include <QFile>
#include <QRegularExpression>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// Checks the import's way in and out on bytes held in memory: fixture workbooks are parsed, and
// rows built here are written as a workbook or CSV and read again. Written workbooks are examined
// at two levels, as cell texts through allSheets and as raw markup where the kind of a cell
// matters. Column positions are given as plain indexes, with row 0 as the header, so a moved
// export column breaks several tests at once. Nothing is shared between tests, and a fixture that
// cannot be opened stops the whole run, since later checks would mean little.
QByteArray fixture(const char* name) {
    QFile file(QStringLiteral(KELVANTO_IMPORT_FIXTURES "/") + QString::fromLatin1(name));
    if (!file.open(QIODevice::ReadOnly)) qFatal("missing fixture %s", name);
    return file.readAll();
}

// A matched row with one officer and no contacts, used both as input and as the expected result of
// a round trip. Its confidence of 0.875 does not fit a whole percent, so the rounding shows.
ImportedCompany fullRow() {
    ImportedCompany r(0, u"Acme Wind"_s, u"Wind"_s, u"Kent"_s, ImportStatus::needsReview);
    r.companyName = u"ACME WIND LIMITED"_s;
    r.companyNumber = u"SC123456"_s;
    r.companyStatus = u"active"_s;
    r.dateOfCreation = QDateTime(QDate(2019, 7, 1), QTime(0, 0));
    r.accountsNextDue = QDateTime(QDate(2025, 3, 31), QTime(0, 0));
    r.sicCodes = {u"35110"_s, u"70100"_s};
    r.registeredOfficeAddress = u"1 Kentish Town Rd, London"_s;
    r.matchConfidence = 0.875;
    r.error = u"Check the region"_s;
    r.hunterDomain = u"acmewind.co.uk"_s;
    Officer o;
    o.name = u"SMITH, Jane"_s;
    o.role = u"director"_s;
    o.appointedOn = QDate(2019, 7, 1);
    o.nationality = u"British"_s;
    r.officers = {o};
    return r;
}

}  // namespace

class TestImportIo : public QObject {
    Q_OBJECT

private slots:
    // The guessed positions go straight into sourceRows, as 0, 1 and 2 for this header. With the
    // flag set, the first row returned is a company and not the header.
    void readsTheFirstSheetWithRows() {
        const SheetPreview p = awaitTask(ImportIo::parseSpreadsheet(fixture("names_on_second_sheet.xlsx")));
        QCOMPARE(p.header, (QStringList{u"Company"_s, u"Type"_s, u"Location"_s}));
        QCOMPARE(p.dataRowCount(), 4);
        const ColumnGuess g = ImportIo::guessColumns(p.header);
        const QList<SourceRow> rows = ImportIo::sourceRows(p.rows, true, g.name, g.technology, g.region);
        QCOMPARE(rows.size(), 4);
        QCOMPARE(rows[0], (SourceRow{u"Acme Wind Ltd"_s, u"Onshore wind"_s, u"North Yorkshire"_s}));
        QCOMPARE(rows[1], (SourceRow{u"Beta Solar"_s, QString(), QString()}));  // a short row
        // A row without a name is still returned, which keeps the count at 4; callers have to deal
        // with the empty name.
        QCOMPARE(rows[2].name, QString());
        QCOMPARE(rows[3].name, u"12345"_s);
        // Columns not chosen or past the row's end give empty texts.
        QCOMPARE(ImportIo::sourceRows(p.rows, false, 7, -1, -1).first(), SourceRow());
    }

    // The bytes begin like a zip file, so they may pass a first look and fail deeper in the
    // reader. Awaiting the task rethrows its error here, and the error counts just if it has a
    // message; one of another type would fail the test.
    void unreadableBytesRaiseTheReadersError() {
        bool raised = false;
        try {
            awaitTask(ImportIo::parseSpreadsheet(QByteArray("PK\x03\x04 not really a workbook")));
        } catch (const SpreadsheetError& e) {
            raised = !e.message().isEmpty();
        }
        QVERIFY(raised);
    }

    // The three numbers are positions in the header counted from 0, and -1 means that no column
    // fits.
    void columnGuesses_data() {
        QTest::addColumn<QStringList>("header");
        QTest::addColumn<int>("name");
        QTest::addColumn<int>("technology");
        QTest::addColumn<int>("region");
        QTest::newRow("company, type, location")
            << QStringList{u"Company"_s, u"Type"_s, u"Location"_s} << 0 << 1 << 2;
        QTest::newRow("project and sector, no region")
            << QStringList{u"Name of project"_s, u"Sector"_s} << 0 << 1 << -1;
        // One column may serve two purposes: position 0 is taken for the name and again for the
        // technology, and "County" gives the region.
        QTest::newRow("company type is both name and technology")
            << QStringList{u"Company type"_s, u"County"_s} << 0 << 0 << 1;
        QTest::newRow("nothing known") << QStringList{u"A"_s, u"B"_s} << 0 << -1 << -1;
        // "Entity" at 1 and "Company" at 2 both fit the name, and the position decides, so 1 is
        // expected. "Notes" fits nothing and is passed over.
        QTest::newRow("leftmost wins, whatever the keyword order")
            << QStringList{u"Notes"_s, u"Entity"_s, u"Company"_s, u"Fuel"_s} << 1 << 3 << -1;
    }
    void columnGuesses() {
        QFETCH(QStringList, header);
        QFETCH(int, name);
        QFETCH(int, technology);
        QFETCH(int, region);
        QCOMPARE(ImportIo::guessColumns(header), (ColumnGuess{name, technology, region}));
    }

    // With no companies each sheet still has exactly one row, its header, so the result remains a
    // workbook with the expected layout.
    void workbookHasThreeSheetsWithHeadersEvenWithoutRows() {
        const QList<NamedSheet> sheets = allSheets(ImportIo::buildXlsx({}));
        QCOMPARE(sheets.size(), 3);
        QCOMPARE(sheets[0].name, u"Companies"_s);
        QCOMPARE(sheets[0].rows, SheetRows{ImportIo::companyHeaders()});
        QCOMPARE(sheets[1].name, u"Officers"_s);
        QCOMPARE(sheets[1].rows, SheetRows{ImportIo::officerHeaders()});
        QCOMPARE(sheets[2].name, u"Contacts"_s);
        QCOMPARE(sheets[2].rows, SheetRows{ImportIo::contactHeaders()});
    }

    void exportThenRestoreKeepsWhatCanBeRestored() {
        ImportedCompany zero(1, u"No match"_s, QString(), QString(), ImportStatus::failed);
        // Older than the dates a spreadsheet counts: written as text, restored all the same.
        zero.dateOfCreation = QDateTime(QDate(1862, 5, 14), QTime(0, 0));
        const QByteArray bytes = ImportIo::buildXlsx({fullRow(), zero});
        const QList<NamedSheet> sheets = allSheets(bytes);
        // Column 17 is the confidence as a whole percent: 0.875 times 100 is 87.5, rounded up to
        // 88.
        QCOMPARE(sheets[0].rows[1][17], u"88"_s);
        // A confidence of 0 is written as an empty cell, and an empty cell is read back as 0.0
        // further down.
        QCOMPARE(sheets[0].rows[2][17], QString());
        QCOMPARE(sheets[0].rows[1][6], u"2019-07-01"_s);
        // The match status in a reader's words, and read back from them.
        QCOMPARE(sheets[0].rows[1][16], u"Needs review"_s);
        QCOMPARE(sheets[0].rows[2][16], u"Failed"_s);

        const QList<ImportedCompany> back = awaitTask(ImportIo::parseExportedWorkbook(bytes));
        QCOMPARE(back.size(), 2);
        ImportedCompany expected = fullRow();
        // The workbook kept 88, so 0.88 comes back and the third decimal is lost. It is the one
        // field of the full row that changes on the way; the comparison below covers the rest.
        expected.matchConfidence = 0.88;
        QCOMPARE(back[0], expected);
        QCOMPARE(back[1].matchConfidence, 0.0);
        QCOMPARE(back[1].dateOfCreation, zero.dateOfCreation);
        QCOMPARE(back[1].sourceRow, 1);
    }

    // Dates and figures are dates and numbers in the workbook; names, numbers that are
    // identifiers and codes stay text.
    void workbookCellKinds_data() {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("number");  // the cell's number, or empty for a text cell
        const QString companies = u"xl/worksheets/sheet1.xml"_s;
        QTest::newRow("company number is text") << companies << u"E2"_s << QString();
        // A date cell holds a count of days: 1 January 2019 is day 43466, and 1 July comes 181
        // days later, giving 43647.
        QTest::newRow("incorporated is a date") << companies << u"G2"_s << u"43647"_s;
        QTest::newRow("SIC codes are text") << companies << u"H2"_s << QString();
        QTest::newRow("accounts next due is a date") << companies << u"J2"_s << u"45747"_s;
        QTest::newRow("hunter credits is a number") << companies << u"P2"_s << u"3"_s;
        // Column R is the 18th, the same one that is read as index 17 elsewhere, and row 2 is the
        // first below the header.
        QTest::newRow("match confidence is a number") << companies << u"R2"_s << u"88"_s;
        QTest::newRow("officer appointed is a date")
            << u"xl/worksheets/sheet2.xml"_s << u"E2"_s << u"43647"_s;
        QTest::newRow("contact confidence is a number")
            << u"xl/worksheets/sheet3.xml"_s << u"H2"_s << u"91"_s;
        QTest::newRow("contact phone is text") << u"xl/worksheets/sheet3.xml"_s << u"L2"_s << QString();
    }
    void workbookCellKinds() {
        QFETCH(QString, part);
        QFETCH(QString, cell);
        QFETCH(QString, number);
        // The full row has neither credits nor contacts, so both are added here; otherwise the
        // cells P2, H2 and L2 of the table would have no value to check.
        ImportedCompany r = fullRow();
        r.hunterCreditsUsed = 3;
        CompanyContact c;
        c.email = u"jane@acmewind.co.uk"_s;
        c.confidence = 91;
        c.phoneNumber = u"01234 567890"_s;
        r.hunterContacts = {c};
        const QByteArray bytes = ImportIo::buildXlsx({r});
        const QString markup = xlsxPartText(bytes, part.toUtf8().constData());
        // Captures the cell's attributes and its content. The quotes around the reference keep
        // "E2" from matching "E20".
        const QRegularExpression pattern(u"<c r=\"%1\"([^>]*)>(.*?)</c>"_s.arg(cell));
        const QRegularExpressionMatch m = pattern.match(markup);
        QVERIFY2(m.hasMatch(), qPrintable(markup));
        // A cell without a type attribute is a number in this format, so the attribute must be
        // present for text cells and absent for numbers and dates.
        QCOMPARE(m.captured(1).contains(u" t="_s), number.isEmpty());
        if (!number.isEmpty()) QCOMPARE(m.captured(2), u"<v>%1</v>"_s.arg(number));
    }

    // The company was never matched and has no number or matched name. Its officers and contacts
    // therefore have an empty first column, and the typed name is what ties them to their company.
    void officersAndContactsOfAnUnmatchedCompanyGoUnderItsSourceName() {
        ImportedCompany r(0, u"Typed Name"_s, QString(), QString(), ImportStatus::failed);
        Officer o;
        o.name = u"SMITH, Jane"_s;
        r.officers = {o};
        CompanyContact c;
        c.email = u"jane@example.com"_s;
        c.firstName = u"Jane"_s;
        c.confidence = 91;
        ContactSource s;
        s.uri = u"https://example.com/team"_s;
        s.lastSeenOn = u"2024-01-02"_s;
        c.sources = {s};
        r.hunterContacts = {c};
        const QList<NamedSheet> sheets = allSheets(ImportIo::buildXlsx({r}));
        QCOMPARE(sheets[1].rows[1].mid(0, 3), (QStringList{QString(), u"Typed Name"_s, u"SMITH, Jane"_s}));
        QCOMPARE(sheets[2].rows[1].mid(0, 4),
                 (QStringList{QString(), u"Typed Name"_s, u"jane@example.com"_s, u"Jane"_s}));
        // A source is written as its address followed by the day it was last seen in brackets.
        QCOMPARE(sheets[2].rows[1][13], u"https://example.com/team (2024-01-02)"_s);
        // The company's own row repeats the contact in short form, with the first name alone when
        // there is no last name.
        QCOMPARE(sheets[0].rows[1][14], u"Jane <jane@example.com>"_s);
    }

    void aFormulaLikeNameIsATextCell() {
        ImportedCompany r(0, u"=1+1"_s, QString(), QString(), ImportStatus::pending);
        r.error = QString(40000, u'x');  // longer than a cell holds: cut, not lost
        const QByteArray bytes = ImportIo::buildXlsx({r});
        const QString sheet = xlsxPartText(bytes, "xl/worksheets/sheet1.xml");
        // Without this check an empty text, from a part that was not found, would pass the search
        // for formulas below.
        QVERIFY(!sheet.isEmpty());
        QVERIFY(!sheet.contains(u"<f>"_s));
        const QList<NamedSheet> sheets = allSheets(bytes);
        // The name is unchanged in a workbook, where the cell's kind already makes it text. The
        // CSV has no cell kinds and puts an apostrophe in front instead.
        QCOMPARE(sheets[0].rows[1][0], u"=1+1"_s);
        // Column 18, the last, holds the error: of 40000 characters the 32767 that fit in a cell
        // are left.
        QCOMPARE(sheets[0].rows[1][18].size(), 32767);
    }

    void restoresAnExportMadeElsewhere() {
        const QList<ImportedCompany> rows =
            awaitTask(ImportIo::parseExportedWorkbook(fixture("restore_export.xlsx")));
        QCOMPARE(rows.size(), 3);  // the blank row is left out
        QCOMPARE(rows[0].companyNumber, std::optional<QString>(u"SC123456"_s));
        QCOMPARE(rows[0].status, ImportStatus::done);
        QCOMPARE(rows[0].matchConfidence, 0.88);
        QCOMPARE(rows[0].sicCodes, (QStringList{u"35110"_s, u"70100"_s}));
        QCOMPARE(rows[0].dateOfCreation->date(), QDate(2019, 7, 1));
        QCOMPARE(rows[0].officers.size(), 2);
        // Officers come from a sheet of their own and are joined to their company again, here with
        // the date of leaving.
        QCOMPARE(rows[0].officers[1].resignedOn, std::optional<QDate>(QDate(2021, 3, 4)));
        QCOMPARE(rows[1].companyNumber, std::nullopt);    // "../x" is no company number
        QCOMPARE(rows[1].status, ImportStatus::done);  // "Done", the label an export writes
        QCOMPARE(rows[1].matchConfidence, 0.0);
        QCOMPARE(rows[1].error, std::optional<QString>(u"Not found"_s));
        // Source rows are numbered from 0, so the third company returned has 2.
        QCOMPARE(rows[2].sourceRow, 2);
        QCOMPARE(rows[2].status, ImportStatus::needsReview);
    }

    void workbookWithoutCompaniesGivesTheFormatError() {
        // Stays empty if nothing is thrown, so a missing error fails the comparison just as a
        // wrong text does.
        QString message;
        try {
            awaitTask(ImportIo::parseExportedWorkbook(fixture("no_companies_sheet.xlsx")));
        } catch (const ImportFormatError& e) {
            message = e.message();
        }
        QCOMPARE(message,
                 QString::fromUtf8("No \"Companies\" sheet found \u2014 is this a Kelvanto export?"));
    }

    void csvQuotesAndNeutralisesFormulas() {
        // Each pair is a source name and the exact field expected for it. A comma, quote or line
        // break puts the field in quotes, with inner quotes doubled. A leading =, +, - or @ gets
        // an apostrophe, which goes inside the quotes when both apply. The phone number shows that
        // harmless texts get it too.
        const QList<std::pair<QString, QString>> cases{
            {u"Acme, Ltd"_s, u"\"Acme, Ltd\""_s},
            {u"The \"Best\" Co"_s, u"\"The \"\"Best\"\" Co\""_s},
            {u"Line\nbreak"_s, u"\"Line\nbreak\""_s},
            {u"=HYPERLINK(\"x\")"_s, u"\"'=HYPERLINK(\"\"x\"\")\""_s},
            {u"+44 20 7946 0000"_s, u"'+44 20 7946 0000"_s},
            {u"-x"_s, u"'-x"_s},
            {u"@x"_s, u"'@x"_s},
            {u"Café"_s, u"Café"_s},
        };
        QList<ImportedCompany> rows;
        // The size before the append serves as the row number, so rows are numbered 0, 1, 2 in the
        // order of the cases.
        for (const auto& [name, field] : cases)
            rows.append(ImportedCompany(rows.size(), name, {}, {}, ImportStatus::pending));
        const QByteArray csv = ImportIo::buildCsv(rows);
        QVERIFY(!csv.startsWith("\xEF\xBB\xBF"));
        QVERIFY(csv.startsWith("Source name,Source technology,Source region,Matched name,Company number,"));
        const QString text = QString::fromUtf8(csv);
        // Records end in CR LF, so splitting on that pair leaves the bare line feed inside the
        // quoted case alone. A final line end would give one empty piece, which is dropped.
        QStringList lines = text.split(u"\r\n"_s);
        if (lines.last().isEmpty()) lines.removeLast();
        // One header and eight cases make 9 records; case i is therefore found in record i + 1.
        QCOMPARE(lines.size(), 1 + cases.size());
        for (qsizetype i = 0; i < cases.size(); ++i)
            QVERIFY2(lines[i + 1].startsWith(cases[i].second + u','), qPrintable(lines[i + 1]));
        // Nineteen columns need 18 commas. Counting them works because no header text contains a
        // comma itself.
        QCOMPARE(lines[0].count(u','), 18);
    }
};

// No widgets are used here, so the tests run without a GUI application.
QTEST_GUILESS_MAIN(TestImportIo)
#include "tst_import_io.moc"
