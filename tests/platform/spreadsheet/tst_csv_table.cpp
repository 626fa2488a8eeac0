#include "platform/spreadsheet/csv_table.h"
#include "spreadsheet_fixtures.h"

#include <QTest>

using namespace kelvanto;


// CSV both ways: lenient reading of what people save, RFC 4180 writing that reads back unchanged.
class TestCsvTable : public QObject {
    Q_OBJECT
private slots:
    void readsFiles_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<SheetRows>("rows");
        QTest::newRow("line feeds only") << QStringLiteral("lf_only.csv")
                                         << SheetRows{sheetRow({"name", "email"}), sheetRow({"Ann", "a@example.com"}),
                                                      sheetRow({"Bob", "b@example.com"})};
        QTest::newRow("byte-order mark and CR LF")
            << QStringLiteral("bom_crlf.csv")
            << SheetRows{sheetRow({"name", "email"}), sheetRow({"Ann", "a@example.com"}),
                         sheetRow({"Zoë", "z@example.com"})};
        QTest::newRow("quoted comma, line break and quote")
            << QStringLiteral("quoted.csv")
            << SheetRows{sheetRow({"name", "address", "quote"}),
                         sheetRow({"Acme, Ltd", "1 High St\r\nLeeds", "She said \"hi\""}),
                         sheetRow({" spaced ", " ", "last"})};
    }
    void readsFiles() {
        QFETCH(QString, file);
        QFETCH(SheetRows, rows);
        QCOMPARE(readCsv(fixtureBytes(file)), rows);
    }

    void readsEdgeCases_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<SheetRows>("rows");
        QTest::newRow("empty file") << QByteArray() << SheetRows{};
        QTest::newRow("only a byte-order mark") << QByteArray("\xEF\xBB\xBF") << SheetRows{};
        QTest::newRow("no final line break") << QByteArray("a,b") << SheetRows{sheetRow({"a", "b"})};
        QTest::newRow("blank line kept as an empty row")
            << QByteArray("a\r\n\r\nb\r\n") << SheetRows{sheetRow({"a"}), QStringList{}, sheetRow({"b"})};
        QTest::newRow("trailing empty field") << QByteArray("a,\n") << SheetRows{sheetRow({"a", ""})};
        QTest::newRow("old Mac line ends") << QByteArray("a\rb\r") << SheetRows{sheetRow({"a"}), sheetRow({"b"})};
        QTest::newRow("stray quote inside a field")
            << QByteArray("ab\"c,d\n") << SheetRows{sheetRow({"ab\"c", "d"})};
        QTest::newRow("unterminated quote runs to the end")
            << QByteArray("\"open,field\nmore") << SheetRows{sheetRow({"open,field\nmore"})};
        const QString mark(QChar(0xFEFF));
        QTest::newRow("U+FEFF starting a later field kept")
            << QByteArray(
                   "\xEF\xBB\xBF"
                   "a,\xEF\xBB\xBF\n\xEF\xBB\xBF\xEF\xBB\xBF"
                   "b\n")
            << SheetRows{{QStringLiteral("a"), mark}, {mark + mark + QLatin1Char('b')}};
        QTest::newRow("malformed UTF-8 replaced")
            << QByteArray("caf\xE9\n") << SheetRows{QStringList{QStringLiteral("caf\uFFFD")}};
    }
    void readsEdgeCases() {
        QFETCH(QByteArray, bytes);
        QFETCH(SheetRows, rows);
        QCOMPARE(readCsv(bytes), rows);
    }

    // Equal cells down a column may share one string; each still reads as its own bytes say, in
    // columns of few texts, of more distinct texts than are shared, and past the shared columns.
    void repeatedCellsReadAsWritten() {
        QByteArray bytes;
        SheetRows rows;
        const QString mark(QChar(0xFEFF));
        const QByteArrayList kinds{"open", "\"open\"", "", "\xEF\xBB\xBFopen", "caf\xE9", "\"a,b\""};
        const QStringList kindTexts{
            QStringLiteral("open"),        QStringLiteral("open"),      QString(),
            mark + QStringLiteral("open"), QStringLiteral("caf\uFFFD"), QStringLiteral("a,b")};
        for (int i = 0; i < 5000; ++i) {
            const QByteArray distinct = "p" + QByteArray::number(i);
            QByteArrayList cells{distinct, kinds[i % kinds.size()], QByteArray::number(i % 3)};
            QStringList texts{QString::fromLatin1(distinct), kindTexts[i % kinds.size()],
                              QString::number(i % 3)};
            if (i % 1000 == 7) {
                // A row wider than any column shared: its far cells repeat too.
                for (int c = 0; c < 300; ++c) {
                    cells.append(c % 2 ? "same" : distinct);
                    texts.append(c % 2 ? QStringLiteral("same") : QString::fromLatin1(distinct));
                }
            }
            if (i % 500 == 3) {
                cells = {kinds[i % kinds.size()]};
                texts = {kindTexts[i % kinds.size()]};
            }
            bytes += cells.join(',') + (i % 2 ? "\r\n" : "\n");
            rows.append(texts);
        }
        const SheetRows read = readCsv(bytes);
        QCOMPARE(read.size(), rows.size());
        for (qsizetype i = 0; i < rows.size(); ++i) QCOMPARE(read[i], rows[i]);
    }

    // The compact reader an import uses gives every row and cell readCsv gives, however the
    // quoting, line ends and bytes go wrong.
    void compactRowsMatchTheLists_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("CR LF, LF and CR mixed, blank lines between")
            << QByteArray("a,b\r\n\r\nc\n\nd\r\re\r\n\n");
        QTest::newRow("empty first fields") << QByteArray(",a\n,,\n\"\",x\n");
        QTest::newRow("quoted breaks, commas and doubled quotes")
            << QByteArray("\"x\r\ny\",\"a,b\",\"say \"\"hi\"\"\"\r\n");
        QTest::newRow("text after a closing quote") << QByteArray("\"ab\"cd,ef\ng,h\n");
        QTest::newRow("stray quotes") << QByteArray("ab\"c,\"\"\"\n\"\n");
        QTest::newRow("unterminated quote") << QByteArray("a,\"open\r\nrest");
        QTest::newRow("malformed UTF-8 at a cell's end") << QByteArray("caf\xC3,\xE2\x82\n\xF0\x9F\x98\n");
        QTest::newRow("byte-order marks, the file's and a cell's") << QByteArray(
            "\xEF\xBB\xBF\xEF\xBB\xBF"
            "a,\xEF\xBB\xBF\n");
        QTest::newRow("text outside the BMP and blanks kept") << QByteArray(" \xF0\x9F\x98\x80 ,\t\n");
        QTest::newRow("no final line break, trailing comma") << QByteArray("a,b,");
    }
    void compactRowsMatchTheLists() {
        QFETCH(QByteArray, bytes);
        const SheetRows lists = readCsv(bytes);
        const TextRows compact = readCsvTextRows(bytes);
        QCOMPARE(compact.rowCount(), lists.size());
        for (qsizetype r = 0; r < lists.size(); ++r) QCOMPARE(compact.row(r), lists[r]);
    }

    void compactRowsKeepTheLimits() {
        SpreadsheetLimits few;
        few.maxHeldBytes = 12;  // less than four cells take
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, readCsvTextRows(QByteArray("a,b\nc,d\n"), few));
        SpreadsheetLimits small;
        small.maxInputBytes = 4;
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, readCsvTextRows(QByteArray("a,b\nc,d\n"), small));
        SpreadsheetLimits threeRows;
        threeRows.maxRows = 3;
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, readCsvTextRows(QByteArray("a\n\n\n\n"), threeRows));
        QCOMPARE(readCsvTextRows(QByteArray("a\n\nb\n"), threeRows).rowCount(), 3);
    }

    void writesRfc4180() {
        const SheetRows rows{sheetRow({"plain", "with,comma", "with \"quote\"", "two\nlines"}), sheetRow({"", "x"})};
        QCOMPARE(writeCsv(rows),
                 QByteArray("plain,\"with,comma\",\"with \"\"quote\"\"\",\"two\nlines\"\r\n,x\r\n"));
    }

    void roundTrips_data() {
        QTest::addColumn<SheetRows>("rows");
        QTest::newRow("ordinary") << SheetRows{sheetRow({"name", "email"}), sheetRow({"Ann", "a@example.com"})};
        QTest::newRow("quotes, commas and line breaks")
            << SheetRows{sheetRow({"a \"b\"", "c,d", "e\r\nf", "g\rh", "i\nj"})};
        QTest::newRow("blanks kept") << SheetRows{sheetRow({" lead", "trail ", "  "})};
        QTest::newRow("one empty field") << SheetRows{sheetRow({""}), sheetRow({"x"})};
        QTest::newRow("empty row") << SheetRows{sheetRow({"x"}), QStringList{}, sheetRow({"y"})};
        QTest::newRow("formula-like text")
            << SheetRows{sheetRow({"=SUM(A1:A3)", "+44 20 7946 0000", "-5", "@home"})};
        QTest::newRow("unicode") << SheetRows{sheetRow({"Zoë", "日本", "😀"})};
        QTest::newRow("ragged") << SheetRows{sheetRow({"a", "b", "c"}), sheetRow({"d"})};
        const QString mark(QChar(0xFEFF));
        QTest::newRow("U+FEFF starting the first field") << SheetRows{{mark, mark + QLatin1Char('x')}};
    }
    void roundTrips() {
        QFETCH(SheetRows, rows);
        QCOMPARE(readCsv(writeCsv(rows)), rows);
    }

    void guardingFormulasIsAnOption() {
        const SheetRows rows{sheetRow({"=1+2", "+44", "-5", "@x", "plain"})};
        CsvWriteOptions guarded;
        guarded.guardFormulas = true;
        QCOMPARE(writeCsv(rows, guarded), QByteArray("'=1+2,'+44,'-5,'@x,plain\r\n"));
        QCOMPARE(writeCsv(rows), QByteArray("=1+2,+44,-5,@x,plain\r\n"));
    }

    void limits() {
        SpreadsheetLimits few;
        few.maxHeldBytes = 12;  // less than four cells take
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, readCsv(QByteArray("a,b\nc,d\n"), few));
        SpreadsheetLimits small;
        small.maxInputBytes = 4;
        QVERIFY_THROWS_EXCEPTION(SpreadsheetError, readCsv(QByteArray("a,b\nc,d\n"), small));
    }

    // Blank lines hold no cell but still cost a row each: they count against the row cap.
    void rowCapCountsBlankLines_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("fits");
        QTest::newRow("three rows fit") << QByteArray("a\n\nb\n") << true;
        QTest::newRow("blank LF lines") << QByteArray(4, '\n') << false;
        QTest::newRow("blank CR LF lines") << QByteArray("\r\n\r\n\r\n\r\n") << false;
        QTest::newRow("blank CR lines") << QByteArray(4, '\r') << false;
        QTest::newRow("blank lines after a row") << QByteArray("a,b\n\n\n\n") << false;
    }
    void rowCapCountsBlankLines() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, fits);
        SpreadsheetLimits threeRows;
        threeRows.maxRows = 3;
        try {
            QCOMPARE(readCsv(bytes, threeRows).size(), 3);
            QVERIFY2(fits, "read past the row cap");
        } catch (const SpreadsheetError& e) {
            QVERIFY2(!fits, qPrintable(e.message()));
            QCOMPARE(e.message(), QStringLiteral("The file is too large to read (more than 3 rows)."));
        }
    }
};

QTEST_GUILESS_MAIN(TestCsvTable)
#include "tst_csv_table.moc"
