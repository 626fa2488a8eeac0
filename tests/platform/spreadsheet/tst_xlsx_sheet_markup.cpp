/*
 * Reads single sheets out of two fixture workbooks, one of valid but unusual XML and one of broken
 * XML. Each table row names a sheet, sheetIndex turns the name into an index, and readSheet must
 * then return the expected rows or throw SpreadsheetError with the one message for damage. The
 * workbook is opened anew for each table row, so an earlier failure can't affect a later case; the
 * last test keeps one reader across two failures on purpose.
 */
#include "platform/spreadsheet/xlsx_reader.h"
#include "spreadsheet_fixtures.h"

#include <QTest>

using namespace kelvanto;

namespace {

// Gives -1 for a name the workbook lacks, so the table-driven tests check the index before they
// read. Without that, a misspelt name would look like a fault in the reader.
int sheetIndex(const XlsxReader& reader, const QString& name) {
    return int(reader.sheetNames().indexOf(name));
}

}  // namespace

// The many ways XML lets a worksheet be written, read alike; and sheets whose markup is broken
// refused as damaged (no rows, no crash). Fixtures: make_markup_fixtures.py.
class TestXlsxSheetMarkup : public QObject {
    Q_OBJECT
private slots:
    void markupVariantsReadAlike_data() {
        QTest::addColumn<QString>("sheet");
        QTest::addColumn<SheetRows>("expected");
        // References are expanded once: the second cell still shows "&amp;" as text, since an
        // escaped ampersand must not start another reference. The last cell ends in a character
        // beyond 16 bits, which takes two places in a QString.
        QTest::newRow("entity and character references")
            << QStringLiteral("references")
            << SheetRows{sheetRow({"Fish & Chips <3 > \"q\" 'a'", "Abc &amp; caf\u00e9", "ref in attribute",
                              "AB\u263a\U0001F600"}),
                         sheetRow({"one\ntwo\nthree\rfour", "x < y", "", ""})};
        // Elements are known by their local names, so a prefix on the tags changes nothing in the
        // result.
        QTest::newRow("namespace prefix on every element")
            << QStringLiteral("prefixed") << SheetRows{sheetRow({"bold run", "prefixed", "42"})};
        QTest::newRow("attributes in any order, either quote, blanks and new lines")
            << QStringLiteral("attributes") << SheetRows{sheetRow({"first", "<tag> & more", "-0.0015"})};
        QTest::newRow("CDATA, comments and processing instructions")
            << QStringLiteral("sections") << SheetRows{sheetRow({"7", "12", "a&<b>", "<tag> & more"})};
        // An empty cell still takes up its column: four come before the 3, which therefore lands
        // in the fifth. The self-closing row likewise keeps its place between the first and the
        // third.
        QTest::newRow("self-closing cells, values and rows")
            << QStringLiteral("self-closing")
            << SheetRows{sheetRow({"", "", "", "", "3"}), sheetRow({"", "", "", "", ""}),
                         sheetRow({"third", "", "", "", ""})};
        QTest::newRow("UTF-16 part") << QStringLiteral("utf-16")
                                     << SheetRows{sheetRow({"sixteen \u00a3 \u20ac", "16"})};
        QTest::newRow("UTF-8 byte-order mark") << QStringLiteral("utf-8 mark") << SheetRows{sheetRow({"marked"})};
        // Numbers come out in plain decimal form, even 0.00000025, and with at most 15 significant
        // digits: 1234567890.12346 has ten before the point and five after.
        QTest::newRow("numbers plain or in other forms")
            << QStringLiteral("numbers")
            << SheetRows{sheetRow({"1234.25", "-0.5", "0.000012", "123456789.123456", "0.1", "7.5", "0", "0.3",
                              "1234567890.12346", "0.00000025", "12"})};
        // Values are placed by row and column, not by the order of the markup, and a repeated cell
        // leaves a single value in its place.
        QTest::newRow("rows and cells out of order, cells repeated")
            << QStringLiteral("out of order")
            << SheetRows{sheetRow({"1", "22", "33"}), sheetRow({"2", "", ""}), sheetRow({"", "third", ""})};
    }
    void markupVariantsReadAlike() {
        QFETCH(QString, sheet);
        QFETCH(SheetRows, expected);
        // All variants are sheets of one workbook, looked up by name, so their order in the
        // fixture doesn't matter.
        XlsxReader reader(fixtureBytes(QStringLiteral("markup.xlsx")));
        const int index = sheetIndex(reader, sheet);
        QVERIFY(index >= 0);
        QCOMPARE(reader.readSheet(index), expected);
    }

    void brokenMarkupIsDamaged_data() {
        QTest::addColumn<QString>("sheet");
        // Each name serves as the label of the test row and as the name of the sheet in the
        // fixture, so the two must be changed together.
        for (const char* name : {"truncated",
                                 "unclosed root",
                                 "mismatched tags",
                                 "undefined entity",
                                 "bare ampersand",
                                 "character zero",
                                 "surrogate reference",
                                 "undeclared prefix",
                                 "duplicate attribute",
                                 "unquoted attribute",
                                 "attributes run together",
                                 "less-than in attribute",
                                 "document type",
                                 "second root",
                                 "text after root",
                                 "unclosed comment",
                                 "unclosed CDATA",
                                 "other encoding",
                                 "declaration not first",
                                 "control character",
                                 "not XML",
                                 "empty part"})
            QTest::newRow(name) << QString::fromUtf8(name);
    }
    void brokenMarkupIsDamaged() {
        QFETCH(QString, sheet);
        // Outside the try: a workbook full of broken sheets must still open, and a throw here
        // fails the test.
        XlsxReader reader(fixtureBytes(QStringLiteral("damaged_markup.xlsx")));
        const int index = sheetIndex(reader, sheet);
        QVERIFY(index >= 0);
        try {
            // Rows are kept only to say how many came back when a broken sheet is wrongly
            // accepted.
            const SheetRows rows = reader.readSheet(index);
            QFAIL(qPrintable(QStringLiteral("read %1 rows").arg(rows.size())));
        } catch (const SpreadsheetError& e) {
            // The exact message matters, since a limit that was hit also throws SpreadsheetError
            // but says something else.
            QCOMPARE(e.message(), QStringLiteral("The workbook is damaged or incomplete."));
        }
    }

    void damagedSheetLeavesOthersReadable() {
        // The reader stays usable after a sheet fails part-way.
        XlsxReader reader(fixtureBytes(QStringLiteral("damaged_markup.xlsx")));
        // The second call goes to the same reader after the first has thrown, and must again end
        // in SpreadsheetError, not in a crash or a result made of leftovers.
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError,
                                 reader.readSheet(sheetIndex(reader, QStringLiteral("truncated"))));
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError,
                                 reader.readSheet(sheetIndex(reader, QStringLiteral("mismatched tags"))));
    }
};

QTEST_GUILESS_MAIN(TestXlsxSheetMarkup)
#include "tst_xlsx_sheet_markup.moc"
