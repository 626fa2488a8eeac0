/*
 * Builds workbooks in memory with writeXlsx and checks them from two sides. Reading them back with
 * XlsxReader shows that the text survives; looking into the package parts with xlsxPartText shows
 * how it was stored, which the round trip alone can't tell. An XlsxSheet is given as name, header,
 * rows and column widths, with column kinds set afterwards where a test needs them. A header that
 * isn't empty comes back as row 0, before the data.
 */
#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "spreadsheet_fixtures.h"
#include "support/xlsx_parts.h"

#include <QRegularExpression>
#include <QTest>

using namespace kelvanto;

#ifndef KELVANTO_TEST_METATYPE_XLSX_COLUMN_KIND
#define KELVANTO_TEST_METATYPE_XLSX_COLUMN_KIND
// Lets the enum be a column of a test table and be fetched again. The guard keeps it to one
// declaration where several tests are compiled as one source file; a second would be a
// redefinition.
Q_DECLARE_METATYPE(kelvanto::XlsxColumnKind)
#endif

// Workbooks we write: several sheets, a styled header, widths, text cells unless a column is typed.
class TestXlsxWriter : public QObject {
    Q_OBJECT
private slots:
    void severalSheetsReadBack() {
        const QList<XlsxSheet> sheets{
            {QStringLiteral("Companies"),
             sheetRow({"Source name", "Company number"}),
             SheetRows{sheetRow({"Acme", "01234567"}), sheetRow({"Beta", ""})},
             {}},
            {QStringLiteral("Officers"), sheetRow({"Company number", "Director/Officer"}), SheetRows{}, {}},
            {QStringLiteral("Contacts"), sheetRow({"Email"}), SheetRows{sheetRow({"a@example.com"})}, {}},
        };
        XlsxReader reader(writeXlsx(sheets));
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("Companies"), QStringLiteral("Officers"),
                                                   QStringLiteral("Contacts")}));
        QCOMPARE(reader.readSheet(0), (SheetRows{sheetRow({"Source name", "Company number"}),
                                                 sheetRow({"Acme", "01234567"}), sheetRow({"Beta", ""})}));
        // A sheet with a header and no data still has one row.
        QCOMPARE(reader.readSheet(1), SheetRows{sheetRow({"Company number", "Director/Officer"})});
        QCOMPARE(reader.readSheet(2), (SheetRows{sheetRow({"Email"}), sheetRow({"a@example.com"})}));
    }

    void textComesBackUnchanged_data() {
        QTest::addColumn<QString>("text");
        QTest::newRow("formula-like") << QStringLiteral("=SUM(A1:A3)");
        QTest::newRow("leading zeros") << QStringLiteral("00123");
        QTest::newRow("number-like") << QStringLiteral("1e5");
        QTest::newRow("date-like") << QStringLiteral("2024-03-05");
        QTest::newRow("blanks around") << QStringLiteral("  both  ");
        // An XML reader turns a literal CR LF into a single newline, so the carriage return has to
        // be written in some escaped form to come back.
        QTest::newRow("CR LF inside") << QStringLiteral("one\r\ntwo");
        // XML 1.0 has no way to hold this character, not even as a reference, so it too depends on
        // an escape that the reader undoes.
        QTest::newRow("control character") << QStringLiteral("bell\x07");
        // The text looks like the escape for "A". It must be protected when written, or it would
        // read back as "A stays".
        QTest::newRow("literal escape run") << QStringLiteral("_x0041_ stays");
        QTest::newRow("markup") << QStringLiteral("<b>&amp;</b>");
        QTest::newRow("unicode") << QString::fromUtf8("Zoë 日本 😀");
    }
    void textComesBackUnchanged() {
        QFETCH(QString, text);
        // The header is empty, so no header row is written and the text is row 0.
        const QByteArray bytes = writeXlsx({{QStringLiteral("S"), {}, SheetRows{{text}}, {}}});
        QCOMPARE(XlsxReader(bytes).readSheet(0), SheetRows{{text}});
    }

    void everyCellIsText() {
        const QByteArray bytes =
            writeXlsx({{QStringLiteral("S"), sheetRow({"h"}), SheetRows{sheetRow({"=1+2", "42", "TRUE"})}, {}}});
        const QString sheet = xlsxPartText(bytes, "xl/worksheets/sheet1.xml");
        QVERIFY(!sheet.isEmpty());
        QVERIFY(!sheet.contains(QLatin1String("<f>")));
        // One header cell and three data cells make four. The blank after the c keeps elements
        // such as cols out of the count.
        QCOMPARE(sheet.count(QLatin1String("<c ")), 4);
        // Text may be stored in the cell or in the shared strings; both are accepted as long as
        // they add up to all four cells.
        QCOMPARE(sheet.count(QLatin1String("t=\"inlineStr\"")) + sheet.count(QLatin1String("t=\"s\"")), 4);
    }

    // A typed column writes what it can hold exactly as a number or date, and anything else as
    // the text it is; the reader gives every cell back as the text that went in.
    void typedColumns_data() {
        QTest::addColumn<XlsxColumnKind>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("cellType");  // "number", "date" or "text" in the sheet's markup
        QTest::addColumn<QString>("value");     // the number the cell holds, for numbers and dates
        using K = XlsxColumnKind;
        // The last argument is empty for text cells, where the test doesn't look at the stored
        // value.
        const auto row = [](const char* tag, K kind, const char* text, const char* type, const char* value) {
            QTest::newRow(tag) << kind << QString::fromUtf8(text) << QString::fromUtf8(type)
                               << QString::fromUtf8(value);
        };
        row("whole number", K::number, "42", "number", "42");
        row("negative decimal", K::number, "-3.5", "number", "-3.5");
        row("zero", K::number, "0", "number", "0");
        // As a number this would read back as 123. The same goes for 1e5, which would become
        // 100000, and +7, which would lose its sign.
        row("leading zeros stay text", K::number, "00123", "text", "");
        row("exponent stays text", K::number, "1e5", "text", "");
        row("plus sign stays text", K::number, "+7", "text", "");
        // Spreadsheet programs keep 15 significant digits, so the sixteenth would be lost if this
        // were stored as a number.
        row("16 digits stay text", K::number, "1234567890123456", "text", "");
        row("formula-like stays text", K::number, "=1+2", "text", "");
        row("no number stays text", K::number, "n/a", "text", "");
        // Dates are stored as day numbers: 1 March 2024 is 45352, so 5 March is 45356.
        row("date", K::date, "2024-03-05", "date", "45356");
        // Day 1 is 1 January 1900, and the format counts a 29 February 1900 that never was.
        // January's 31 days and those 29 make 60, so 1 March is 61, the first date past the false
        // day.
        row("first countable date", K::date, "1900-03-01", "date", "61");
        row("date before 1900 stays text", K::date, "1856-10-01", "text", "");
        row("no such day stays text", K::date, "2024-02-30", "text", "");
        row("other date form stays text", K::date, "5 March 2024", "text", "");
        row("date and time stay text", K::date, "2024-03-05 10:00", "text", "");
        row("text column keeps a number as text", K::text, "42", "text", "");
    }
    void typedColumns() {
        QFETCH(XlsxColumnKind, kind);
        QFETCH(QString, text);
        QFETCH(QString, cellType);
        QFETCH(QString, value);
        // The header is row 1 and the data row 2, so the value under test lands in cell B2, beside
        // a plain text label.
        XlsxSheet sheet{
            QStringLiteral("S"), sheetRow({"Label", "Value"}), SheetRows{{QStringLiteral("x"), text}}, {}};
        sheet.columnKinds = {XlsxColumnKind::text, kind};
        const QByteArray bytes = writeXlsx({sheet});

        // Whatever form the cell took, the reader must give the original text: 45356 with its date
        // style reads as 2024-03-05 again.
        QCOMPARE(XlsxReader(bytes).readSheet(0).value(1), (QStringList{QStringLiteral("x"), text}));

        const QString markup = xlsxPartText(bytes, "xl/worksheets/sheet1.xml");
        // The first group takes the attributes after the reference, the second the content up to
        // the nearest closing tag, so the match can't run on into another cell.
        static const QRegularExpression cellB2(QStringLiteral("<c r=\"B2\"([^>]*)>(.*?)</c>"));
        const QRegularExpressionMatch cell = cellB2.match(markup);
        QVERIFY2(cell.hasMatch(), qPrintable(markup));
        const QString attributes = cell.captured(1);
        // A cell without a type is a number, so only text carries one. A date is a number too and
        // is told apart by its style alone, as the next check shows.
        QCOMPARE(attributes.contains(QLatin1String(" t=")), cellType == QLatin1String("text"));
        QCOMPARE(attributes.contains(QLatin1String(" s=")), cellType == QLatin1String("date"));
        if (cellType != QLatin1String("text"))
            QCOMPARE(cell.captured(2), QStringLiteral("<v>%1</v>").arg(value));
        QVERIFY(!markup.contains(QLatin1String("<f>")));
        if (cellType == QLatin1String("date"))
            QVERIFY(
                xlsxPartText(bytes, "xl/styles.xml").contains(QLatin1String("formatCode=\"yyyy-mm-dd\"")));
    }

    void headerStyleAndWidths() {
        // One width is given for two columns: the first is set to 30 and the second has to be
        // fitted to its header.
        const QByteArray bytes = writeXlsx({{QStringLiteral("S"), sheetRow({"Name", "A much longer header text"}),
                                             SheetRows{sheetRow({"x", "y"})}, QList<double>{30}}});
        const QString sheet = xlsxPartText(bytes, "xl/worksheets/sheet1.xml");
        QVERIFY(sheet.contains(QLatin1String("<pane ")));       // the header stays in view
        QVERIFY(sheet.contains(QLatin1String("width=\"30.")));  // as asked
        QVERIFY(sheet.contains(QLatin1String("width=\"27.")));  // fitted to 25 characters
        QVERIFY(xlsxPartText(bytes, "xl/styles.xml").contains(QLatin1String("<b/>")));
    }

    void sheetNamesAreMadeValid() {
        // Characters a sheet name can't have become underscores. The second name then differs from
        // the first only in case, which counts as the same name, so it gets " (2)". The empty one
        // is named after its position, and the last is cut from 40 characters to the 31 allowed.
        const QByteArray bytes = writeXlsx({{QStringLiteral("a/b:c*d?[e]"), {}, {}, {}},
                                            {QStringLiteral("A/B:C*D?[E]"), {}, {}, {}},
                                            {QString(), {}, {}, {}},
                                            {QStringLiteral("x").repeated(40), {}, {}, {}}});
        QCOMPARE(XlsxReader(bytes).sheetNames(),
                 (QStringList{QStringLiteral("a_b_c_d__e_"), QStringLiteral("A_B_C_D__E_ (2)"),
                              QStringLiteral("Sheet3"), QStringLiteral("x").repeated(31)}));
    }

    void longTextIsCut() {
        const QString longText = QStringLiteral("y").repeated(40000);
        const SheetRows back =
            XlsxReader(writeXlsx({{QStringLiteral("S"), {}, SheetRows{{longText}}, {}}})).readSheet(0);
        // A cell can hold 32,767 characters, so the rest of the 40,000 is dropped without an
        // error.
        QCOMPARE(back.value(0).value(0).size(), 32767);
    }

    void noSheetsGivesOneEmptySheet() {
        // A workbook must have at least one sheet, so an empty list still gives a package that
        // opens.
        XlsxReader reader(writeXlsx({}));
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("Sheet1")});
        QCOMPARE(reader.readSheet(0), SheetRows{});
    }
};

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsx_writer.moc"
