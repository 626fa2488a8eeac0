/*
 * Opens small fixture workbooks with XlsxReader and compares the cells, given back as text, with
 * rows built by sheetRow. The work has two stages: the constructor takes the package bytes and
 * makes the sheet names available, then readSheet parses one sheet by its index from zero.
 * Failures at either stage arrive as SpreadsheetError, so the tests on bad files also say which
 * stage should refuse. Limits are handed to the constructor but may only bite later, while rows
 * are being read.
 */
#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "spreadsheet_fixtures.h"

#include <QTest>

using namespace kelvanto;


// Reading xlsx workbooks made by other programs (openpyxl, LibreOffice, hand-made packages).
class TestXlsxReader : public QObject {
    Q_OBJECT
private slots:
    void sharedStringsNumbersDatesAndBooleans() {
        XlsxReader reader(fixtureBytes(QStringLiteral("values.xlsx")));
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("Values"), QStringLiteral("Second")}));
        const SheetRows rows = reader.readSheet(0);
        QCOMPARE(rows.size(), 5);
        // The widest row has nine places, so the shorter rows below are filled out to nine with
        // empty strings.
        QCOMPARE(rows[0],
                 sheetRow({"Name", "Count", "Amount", "Joined", "Seen at", "Active", "Note", "Money", "Time"}));
        // A date without a time reads as the date alone, a date with one gets the time after a
        // blank, and a time alone has no date. Booleans become the words TRUE and FALSE.
        QCOMPARE(rows[1], sheetRow({"Acme Ltd", "42", "3.14", "2024-03-05", "2024-03-05 14:30:00", "TRUE",
                               "café – £5", "1234.5", "09:15:00"}));
        // The blanks around "padded" are part of the text and must survive.
        QCOMPARE(rows[2], sheetRow({"Beta plc", "-7", "-0.5", "1999-12-31", "2000-01-01 00:00:01", "FALSE",
                               "  padded  ", "", ""}));
        QCOMPARE(rows[3], sheetRow({"Gamma", "1234567890123", "0.3", "", "", "", "line one\nline two", "", ""}));
        // Large numbers come out as plain digits, here a one followed by twenty zeros, not in
        // exponent form.
        QCOMPARE(rows[4], sheetRow({"Delta", "0", "100000000000000000000", "", "", "", "Acme Ltd", "", ""}));
    }

    void laterSheetsByIndex() {
        XlsxReader reader(fixtureBytes(QStringLiteral("values.xlsx")));
        QCOMPARE(reader.readSheet(1), SheetRows{sheetRow({"only", "on", "sheet two"})});
        // The workbook has sheets 0 and 1. Index 2 is one past the end and gives no rows instead
        // of throwing.
        QCOMPARE(reader.readSheet(2), SheetRows{});
    }

    void inlineStringsAndCachedResults() {
        XlsxReader reader(fixtureBytes(QStringLiteral("inline_strings.xlsx")));
        const SheetRows expected{
            sheetRow({"plain inline", "rich run  ", "carriage\rreturn"}),
            sheetRow({"no reference", "cached text", "#N/A"}),  // a formula without a result is empty
            sheetRow({"TRUE", "0.0025", "7"})};
        QCOMPARE(reader.readSheet(0), expected);
    }

    void formulasGiveTheirCachedValues() {
        XlsxReader reader(fixtureBytes(QStringLiteral("libreoffice_formulas.xlsx")));
        // Results of formulas follow the same rules as typed values: 5 as a number, x2 as text and
        // TRUE as a boolean.
        const SheetRows expected{sheetRow({"a", "b", "sum", "text"}), sheetRow({"2", "3", "5", "x2"}),
                                 sheetRow({"10", "0.5", "5", "TRUE"})};
        QCOMPARE(reader.readSheet(0), expected);
    }

    void emptySheetHasNoRows() {
        XlsxReader reader(fixtureBytes(QStringLiteral("empty_first_sheet.xlsx")));
        QCOMPARE(reader.readSheet(0), SheetRows{});
        // A sheet without rows is no failure, and the same reader goes on to the next one.
        QCOMPARE(reader.readSheet(1).size(), 3);
    }

    void raggedRowsArePadded() {
        XlsxReader reader(fixtureBytes(QStringLiteral("ragged.xlsx")));
        // The second row reaches the fourth column, so all rows are padded to four. The third
        // holds nothing but keeps its place; dropping it would move "row four" from index 3 to
        // index 2.
        const SheetRows expected{sheetRow({"one", "", "", ""}), sheetRow({"a", "b", "", "d"}), sheetRow({"", "", "", ""}),
                                 sheetRow({"", "row four", "", ""})};
        QCOMPARE(reader.readSheet(0), expected);
    }

    void declaredGridIsIgnored() {
        // A1:XFD1048576 declared, whole columns styled, two values held.
        XlsxReader reader(fixtureBytes(QStringLiteral("huge_dimension.xlsx")));
        // The result is two rows of one column: only places up to the last held value count, not
        // the declared range or the column styles.
        QCOMPARE(reader.readSheet(0), (SheetRows{sheetRow({"header"}), sheetRow({"value"})}));
    }

    void textStartingWithU_FEFFIsKept() {
        // Shared strings, as another writer stores text.
        const QString mark(QChar(0xFEFF));
        // The mark stands alone, first and last. A decoder that takes a leading U+FEFF for a
        // byte-order mark would lose it in the first two cells but not in the third.
        const SheetRows rows{{mark, mark + QStringLiteral("x"), QStringLiteral("y") + mark}};
        XlsxReader reader(writeXlsx({{QStringLiteral("Marks"), {}, rows, {}}}));
        QCOMPARE(reader.readSheet(0), rows);
    }

    // The column names and types here must match the QFETCH lines of the test below. failsOnOpen
    // tells whether the constructor must already refuse the file.
    void hostileFilesFailClearly_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<bool>("failsOnOpen");
        QTest::addColumn<QString>("message");
        QTest::newRow("random bytes")
            << QStringLiteral("garbage.xlsx") << true << QStringLiteral("The file is not an Excel workbook.");
        QTest::newRow("cut short") << QStringLiteral("truncated.xlsx") << true
                                   << QStringLiteral("The file is not an Excel workbook.");
        // The package itself opens, as sheet markup is not parsed until readSheet is called.
        QTest::newRow("broken sheet XML") << QStringLiteral("bad_xml.xlsx") << false
                                          << QStringLiteral("The workbook is damaged or incomplete.");
        QTest::newRow("zip bomb") << QStringLiteral("zip_bomb.xlsx") << false
                                  << QStringLiteral(
                                         "The workbook is too large to read (it unpacks to too much data).");
        // Either refusal is right here, so the message is left null and the test then checks the
        // exception type alone.
        QTest::newRow("zip bomb hiding its size")
            << QStringLiteral("zip_bomb_lying_sizes.xlsx") << false << QString();  // damaged or too large
        // Padding to the last cell would take 17 billion places: past the memory bound at once.
        QTest::newRow("values in the far corner")
            << QStringLiteral("far_corner.xlsx") << false
            << QStringLiteral(
                   "The workbook is too large to read (its rows would take more than 1536 MB of memory).");
        // Each row of a few bytes pads out to 16,384 places: far more memory than the file paid for.
        QTest::newRow("one value per row in the last column")
            << QStringLiteral("wide_rows.xlsx") << false
            << QStringLiteral(
                   "The workbook is too large to read (its few values are spread over far too many empty "
                   "cells).");
        // The grid is counted as rows arrive, so the size is noticed before the broken end.
        QTest::newRow("too wide before a damaged end")
            << QStringLiteral("wide_rows_then_damage.xlsx") << false
            << QStringLiteral(
                   "The workbook is too large to read (its few values are spread over far too many empty "
                   "cells).");
        QTest::newRow("tag with thousands of attributes")
            << QStringLiteral("many_attributes.xlsx") << false
            << QStringLiteral("The workbook is damaged or incomplete.");
    }
    void hostileFilesFailClearly() {
        QFETCH(QString, file);
        QFETCH(bool, failsOnOpen);
        QFETCH(QString, message);
        try {
            // Construction is inside the try because some rows fail here and others only in
            // readSheet. An exception of another type is not caught and fails the test.
            XlsxReader reader(fixtureBytes(file));
            QVERIFY2(!failsOnOpen, "opening should have failed");
            (void)reader.readSheet(0);
            QFAIL("reading should have failed");
        } catch (const SpreadsheetError& e) {
            if (!message.isEmpty()) QCOMPARE(e.message(), message);
        }
    }

    void limitsApplyWhileStreaming() {
        // A real workbook read under tight bounds: each bound stops it with its own message.
        SpreadsheetLimits littleMemory;
        // The five rows of this workbook need more than 256 bytes, so reading stops although the
        // file itself is sound.
        littleMemory.maxHeldBytes = 256;
        XlsxReader reader(fixtureBytes(QStringLiteral("values.xlsx")), littleMemory);
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, reader.readSheet(0));

        SpreadsheetLimits fewRows;
        // Five rows against a bound of three: the reader must throw, not return the first three.
        fewRows.maxRows = 3;
        XlsxReader shortReader(fixtureBytes(QStringLiteral("values.xlsx")), fewRows);
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, shortReader.readSheet(0));

        SpreadsheetLimits smallInput;
        // The size of the input is checked in the constructor, so no sheet has to be read for this
        // one to throw.
        smallInput.maxInputBytes = 100;
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError,
                                 XlsxReader(fixtureBytes(QStringLiteral("values.xlsx")), smallInput));
    }
};

// Makes a main function with a core application and no GUI. The moc file is included after it
// because the Q_OBJECT class lives in this source file.
QTEST_GUILESS_MAIN(TestXlsxReader)
#include "tst_xlsx_reader.moc"
