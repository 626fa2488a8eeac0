#include "platform/spreadsheet/workbook_reader.h"
#include "platform/spreadsheet/xls_reader.h"
#include "platform/spreadsheet/xls_records.h"
#include "platform/spreadsheet/xlsx_reader.h"
#include "spreadsheet_fixtures.h"

#include <QDir>
#include <QTest>

using namespace kelvanto;

// libgsf loses a few bytes of a compound-file directory it rejects as damaged (some of the fuzz
// findings below): its leak, not ours. The sanitizer's quick unwinding of a leak stops at GLib's
// allocator, so that is named too; nothing else here allocates with GLib.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgsf-1.so\nleak:libglib-2.0.so\n";
}

Q_DECLARE_METATYPE(kelvanto::SpreadsheetLimits)

namespace {

// The text of the cell at a reference such as "B12" ("" when the sheet has no such cell).
QString cellAt(const SheetRows& rows, const QString& ref) {
    qsizetype split = 0;
    while (split < ref.size() && ref[split].isLetter()) ++split;
    const int column = ref[0].unicode() - u'A';
    const int r = ref.mid(split).toInt() - 1;
    return rows.value(r).value(column);
}

// The bytes with the one place where `from` occurs replaced by `to` (of the same length).
QByteArray patched(QByteArray bytes, const QByteArray& from, const QByteArray& to) {
    const qsizetype at = bytes.indexOf(from);
    if (at < 0 || bytes.indexOf(from, at + 1) >= 0 || from.size() != to.size())
        qFatal("the patch does not fit its fixture");
    bytes.replace(at, to.size(), to);
    return bytes;
}

QByteArray le16(int v) {
    const char bytes[] = {char(v & 0xFF), char((v >> 8) & 0xFF)};
    return QByteArray(bytes, 2);
}

QByteArray le32(quint32 v) {
    return le16(int(v & 0xFFFF)) + le16(int(v >> 16));
}

QByteArray utf16(const QString& s) {
    QByteArray out;
    for (QChar c : s) out += le16(c.unicode());
    return out;
}

// Every sheet of a workbook, for comparing two readers.
QList<SheetRows> allSheets(WorkbookReader& reader) {
    QList<SheetRows> out;
    for (int i = 0; i < reader.sheetNames().size(); ++i) out.append(reader.readSheet(i));
    return out;
}

}  // namespace

// Reading the older binary workbooks (.xls) that LibreOffice saved.
class TestXlsReader : public QObject {
    Q_OBJECT
private slots:
    void readsTextNumbersAndDates() {
        XlsReader reader(fixtureBytes(QStringLiteral("values.xls")));
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("Values"), QStringLiteral("Second")}));
        const SheetRows rows = reader.readSheet(0);
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].size(), 9);
        QCOMPARE(rows[0].first(), QStringLiteral("Name"));
        QCOMPARE(rows[1][0], QStringLiteral("Acme Ltd"));
        QCOMPARE(rows[1][1], QStringLiteral("42"));
        QCOMPARE(rows[1][2], QStringLiteral("3.14"));
        QCOMPARE(rows[1][3], QStringLiteral("2024-03-05"));
        QCOMPARE(rows[1][4], QStringLiteral("2024-03-05 14:30:00"));
        QCOMPARE(rows[1][6], QString::fromUtf8("café – £5"));
        QCOMPARE(rows[2][1], QStringLiteral("-7"));
        QCOMPARE(rows[3][1], QStringLiteral("1234567890123"));
        QCOMPARE(rows[3][2], QStringLiteral("0.3"));
        QCOMPARE(rows[3][6], QStringLiteral("line one\nline two"));
        QCOMPARE(rows[3][7], QString());  // padded
        QCOMPARE(reader.readSheet(1),
                 (SheetRows{{QStringLiteral("only"), QStringLiteral("on"), QStringLiteral("sheet two")}}));
    }

    // Booleans are saved as formulas (TRUE(), FALSE()) whose results are the booleans.
    void booleansReadAsWords() {
        XlsReader reader(fixtureBytes(QStringLiteral("values.xls")));
        const SheetRows rows = reader.readSheet(0);
        QCOMPARE(rows[1][5], QStringLiteral("TRUE"));
        QCOMPARE(rows[2][5], QStringLiteral("FALSE"));
    }

    void emptyFirstSheet() {
        XlsReader reader(fixtureBytes(QStringLiteral("empty_first_sheet.xls")));
        QCOMPARE(reader.readSheet(0), SheetRows{});
        QCOMPARE(reader.readSheet(1).value(1),
                 (QStringList{QStringLiteral("a@example.com"), QStringLiteral("Ann")}));
    }

    void openPicksTheReaderByContent() {
        const auto reader = WorkbookReader::open(fixtureBytes(QStringLiteral("values.xls")));
        QCOMPARE(reader->sheetNames().size(), 2);
        QCOMPARE(sniffSpreadsheetFormat(fixtureBytes(QStringLiteral("values.xlsx"))),
                 SpreadsheetFormat::xlsx);
        QCOMPARE(sniffSpreadsheetFormat(fixtureBytes(QStringLiteral("lf_only.csv"))),
                 SpreadsheetFormat::unknown);
    }

    // Saved results of formulas, constants and numbers of every kind the files hold. The
    // constants file has the boolean and error results as constants instead of formulas.
    void cellTexts_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<QString>("cell");
        QTest::addColumn<QString>("expected");
        const struct {
            const char* name;
            const char* cell;
            const char* expected;
        } cells[] = {
            {"number formula", "B2", "2500"},
            {"fraction formula", "B3", "0.125"},
            {"text formula", "B4", "Acme"},
            {"true formula", "B5", "TRUE"},
            {"false formula", "B6", "FALSE"},
            {"division by zero", "B7", "#DIV/0!"},
            {"missing value", "B8", "#N/A"},
            {"wrong type", "B9", "#VALUE!"},
            {"formula giving empty text", "B10", ""},
            {"date formula", "B11", "2024-03-05"},
            {"date-time formula", "B12", "2024-03-05 14:30:00"},
            {"true constant", "B13", "TRUE"},
            {"false constant", "B14", "FALSE"},
            {"custom date format", "B15", "1999-12-31"},
            {"time", "B16", "09:15:00"},
            {"huge number", "B17", "100000000000000000000"},
            {"tiny number", "B18", "0.000125"},
            {"text outside ASCII", "B19", "café – £5"},
            {"packed whole number", "A20", "42"},
            {"packed negative number", "B20", "-7"},
            {"packed hundredths", "C20", "3.14"},
            {"packed large whole number", "D20", "1234567"},
            {"packed fraction", "E20", "0.5"},
            {"number too large to pack", "F20", "1234567890123"},
            {"inexact sum", "G20", "0.3"},
            {"negative hundredths", "H20", "-123456.78"},
            {"largest packed whole number", "I20", "536870911"},
            {"past the largest packed whole number", "J20", "536870912"},
            {"single packed number", "B21", "17"},
            {"single packed fraction", "D21", "-0.25"},
            {"single packed hundredths", "F21", "99.99"},
        };
        for (const char* fixture : {"formula_results.xls", "constants.xls"})
            for (const auto& c : cells)
                QTest::addRow("%s: %s", fixture, c.name)
                    << QString::fromLatin1(fixture) << QString::fromLatin1(c.cell)
                    << QString::fromUtf8(c.expected);
    }
    void cellTexts() {
        QFETCH(QString, fixture);
        QFETCH(QString, cell);
        QFETCH(QString, expected);
        XlsReader reader(fixtureBytes(fixture));
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("Results")});
        const SheetRows rows = reader.readSheet(0);
        QCOMPARE(rows.size(), 21);
        QCOMPARE(cellAt(rows, cell), expected);
    }

    // The same workbook saved as .xls and as .xlsx reads the same, cell for cell.
    void sameTextsAsTheXlsxReader_data() {
        QTest::addColumn<QString>("name");
        for (const char* name : {"formula_results", "long_strings", "dates_1904", "sheet_order", "values"})
            QTest::newRow(name) << QString::fromLatin1(name);
    }
    void sameTextsAsTheXlsxReader() {
        QFETCH(QString, name);
        XlsReader xls(fixtureBytes(name + QStringLiteral(".xls")));
        XlsxReader xlsx(fixtureBytes(name + QStringLiteral(".xlsx")));
        QCOMPARE(xls.sheetNames(), xlsx.sheetNames());
        const QList<SheetRows> fromXls = allSheets(xls);
        const QList<SheetRows> fromXlsx = allSheets(xlsx);
        for (qsizetype s = 0; s < fromXls.size(); ++s)
            for (qsizetype r = 0; r < std::max(fromXls[s].size(), fromXlsx[s].size()); ++r)
                QCOMPARE(fromXls[s].value(r), fromXlsx[s].value(r));
    }

    // Texts far longer than one record go on in continuation records, each opening with the
    // width of the characters that follow: shared texts and formula results alike.
    void longTextsAcrossRecords() {
        XlsReader reader(fixtureBytes(QStringLiteral("long_strings.xls")));
        const SheetRows rows = reader.readSheet(0);
        QCOMPARE(rows.size(), 10);
        for (int i = 1; i <= 8; ++i) {
            const QString latin =
                QStringLiteral("row %1 café ").arg(i) + QStringLiteral("abcdefghij").repeated(30 + 70 * i);
            const QString wide =
                QStringLiteral("row %1 – Ω ").arg(i) + QStringLiteral("ЖИТЬ ").repeated(20 + 60 * i);
            QCOMPARE(rows[i - 1], (QStringList{latin, wide, QStringLiteral("short %1").arg(i)}));
        }
        QCOMPARE(rows[8][0],
                 QStringLiteral("longer than a record: ") + QStringLiteral("0123456789").repeated(2000));
        // Formula results as long: the text record after the formula goes on the same way.
        QCOMPARE(rows[9], (QStringList{QStringLiteral("xyz").repeated(4000),
                                       QStringLiteral("Ж").repeated(5000), QString()}));
    }

    // The shared-string table split the ways writers split it.
    void sharedStringsAcrossSegments_data() {
        QTest::addColumn<QList<QByteArray>>("segments");
        QTest::addColumn<QStringList>("expected");
        const QByteArray head = le32(2) + le32(2);
        const QByteArray abc = le16(3) + '\0' + "abc";
        QTest::newRow("one segment") << QList<QByteArray>{head + abc + le16(2) + '\1' +
                                                          utf16(QStringLiteral("Ωx"))}
                                     << QStringList{QStringLiteral("abc"), QStringLiteral("Ωx")};
        QTest::newRow("narrow text going on wide")
            << QList<QByteArray>{head + le16(5) + '\0' + "ab", '\1' + utf16(QStringLiteral("Ωyz")), abc}
            << QStringList{QStringLiteral("abΩyz"), QStringLiteral("abc")};
        QTest::newRow("wide text going on narrow")
            << QList<QByteArray>{head + le16(4) + '\1' + utf16(QStringLiteral("Ωa")), QByteArray("\0bc", 3),
                                 abc}
            << QStringList{QStringLiteral("Ωabc"), QStringLiteral("abc")};
        QTest::newRow("split between texts: no flag byte")
            << QList<QByteArray>{head + abc, le16(3) + '\0' + "def"}
            << QStringList{QStringLiteral("abc"), QStringLiteral("def")};
        QTest::newRow("split after a text's header")
            << QList<QByteArray>{head + le16(3) + '\0', QByteArray("\0xyz", 4), abc}
            << QStringList{QStringLiteral("xyz"), QStringLiteral("abc")};
        QTest::newRow("split inside formatting runs")
            << QList<QByteArray>{head + le16(2) + '\x08' + le16(2) + "ab" + QByteArray(5, '\x7F'),
                                 QByteArray(3, '\x7F') + abc}
            << QStringList{QStringLiteral("ab"), QStringLiteral("abc")};
        QTest::newRow("split inside phonetic data")
            << QList<QByteArray>{head + le16(2) + '\x04' + le32(6) + "ab" + QByteArray(2, '\x7F'),
                                 QByteArray(4, '\x7F') + abc}
            << QStringList{QStringLiteral("ab"), QStringLiteral("abc")};
        QTest::newRow("fewer texts than announced")
            << QList<QByteArray>{le32(9) + le32(9) + abc} << QStringList{QStringLiteral("abc")};
    }
    void sharedStringsAcrossSegments() {
        QFETCH(QList<QByteArray>, segments);
        QFETCH(QStringList, expected);
        const QList<QByteArrayView> views(segments.cbegin(), segments.cend());
        bool overLimit = true;
        QCOMPARE(xls::readSharedStrings(views, 100, &overLimit), expected);
        QVERIFY(!overLimit);
    }

    void sharedStringsThatRunOut() {
        const QByteArray head = le32(1) + le32(1);
        bool overLimit = false;
        const QByteArray tooFew = head + le16(9) + '\0' + "abc";
        const QList<QByteArrayView> cut{QByteArrayView(tooFew)};
        QVERIFY_THROWS_EXCEPTION(xls::DamagedRecord, xls::readSharedStrings(cut, 100, &overLimit));
        const QByteArray noFlag = head + le16(5) + '\0' + "abc";
        const QList<QByteArrayView> emptyNext{QByteArrayView(noFlag), QByteArrayView()};
        QVERIFY_THROWS_EXCEPTION(xls::DamagedRecord, xls::readSharedStrings(emptyNext, 100, &overLimit));
        const QByteArray three = le32(3) + le32(3) + QByteArray(le16(1) + '\0' + "a").repeated(3);
        QCOMPARE(xls::readSharedStrings({QByteArrayView(three)}, 2, &overLimit).size(), 2);
        QVERIFY(overLimit);
    }

    // A workbook counting its days from 1904: the same dates as one counting from 1900.
    void datesFrom1904() {
        XlsReader reader(fixtureBytes(QStringLiteral("dates_1904.xls")));
        QCOMPARE(reader.readSheet(0),
                 (SheetRows{sheetRow({"when", "at"}), sheetRow({"2024-03-05", "2024-03-05 14:30:00"}),
                            sheetRow({"1904-01-02", "2024-03-06"})}));
    }

    void sheetsInWorkbookOrder() {
        XlsReader reader(fixtureBytes(QStringLiteral("sheet_order.xls")));
        QCOMPARE(reader.sheetNames(), (QStringList{QStringLiteral("Zulu"), QStringLiteral("Alpha"),
                                                   QStringLiteral("Mike"), QStringLiteral("Bravo")}));
        QCOMPARE(reader.readSheet(3), SheetRows{sheetRow({"fourth"})});
        QCOMPARE(reader.readSheet(1), SheetRows{});
        QCOMPARE(reader.readSheet(2), SheetRows{sheetRow({"third", "sheet"})});
        QCOMPARE(reader.readSheet(0), SheetRows{sheetRow({"first sheet"})});
        QCOMPARE(reader.readSheet(4), SheetRows{});
    }

    void limits_data() {
        QTest::addColumn<QString>("fixture");
        QTest::addColumn<SpreadsheetLimits>("limits");
        QTest::addColumn<QString>("message");
        SpreadsheetLimits bytes;
        bytes.maxInputBytes = 4096;
        QTest::newRow("file") << QStringLiteral("formula_results.xls") << bytes
                              << QStringLiteral("The workbook is too large to read (more than 0 MB).");
        // Its texts fit; its grid of 21 rows by 10 columns does not.
        SpreadsheetLimits memory;
        memory.maxHeldBytes = 4096;
        QTest::newRow("memory of the rows")
            << QStringLiteral("formula_results.xls") << memory
            << QStringLiteral(
                   "The workbook is too large to read (its rows would take more than 4 KB of memory).");
        SpreadsheetLimits rows;
        rows.maxRows = 20;
        QTest::newRow("rows") << QStringLiteral("formula_results.xls") << rows
                              << QStringLiteral("The workbook is too large to read (more than 20 rows).");
        SpreadsheetLimits texts;
        texts.maxHeldBytes = 1024;
        QTest::newRow("shared texts")
            << QStringLiteral("long_strings.xls") << texts
            << QStringLiteral(
                   "The workbook is too large to read (its texts would take more than 1 KB of memory).");
    }
    void limits() {
        QFETCH(QString, fixture);
        QFETCH(SpreadsheetLimits, limits);
        QFETCH(QString, message);
        try {
            XlsReader reader(fixtureBytes(fixture), limits);
            (void)reader.readSheet(0);
            QFAIL("read past the limit");
        } catch (const SpreadsheetError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    // Files we refuse with their own message rather than as damaged.
    void refusedWorkbooks_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("message");
        const QByteArray results = fixtureBytes(QStringLiteral("formula_results.xls"));
        // The first record (BOF) names the version: 0x0600 for Excel 97, 0x0500 before it.
        QTest::newRow("Excel 95 workbook")
            << patched(results, QByteArrayLiteral("\x09\x08\x10\x00\x00\x06\x05\x00"),
                       QByteArrayLiteral("\x09\x08\x10\x00\x00\x05\x05\x00"))
            << QStringLiteral(
                   "The workbook is in an old Excel format (Excel 95 or earlier). Save it as .xlsx and try "
                   "again.");
        // The date system record turned into the record that announces encryption.
        QTest::newRow("password") << patched(results, QByteArrayLiteral("\x22\x00\x02\x00\x00\x00"),
                                             QByteArrayLiteral("\x2F\x00\x02\x00\x00\x00"))
                                  << QStringLiteral("The workbook is protected with a password.");
    }
    void refusedWorkbooks() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, message);
        try {
            XlsReader reader(bytes);
            QFAIL("opened");
        } catch (const SpreadsheetError& e) {
            QCOMPARE(e.message(), message);
        }
    }

    void damagedFilesFail_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("mustFail");
        const QByteArray header = QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1");
        const QByteArray real = fixtureBytes(QStringLiteral("values.xls"));
        QTest::newRow("only the signature") << header << true;
        QTest::newRow("signature then noise") << header + QByteArray(4096, '\x5A') << true;
        // A cut file may still hold whole sheets; what counts is a clean answer, never a crash.
        QTest::newRow("cut short") << real.left(real.size() / 2) << false;
        QTest::newRow("cut to the header block") << real.left(512) << true;

        // Records of a real file bent out of shape. The sheet record of "Results" is
        // 85 00 0F 00, then where its records start; the first cell (A1) is a shared text.
        const QByteArray results = fixtureBytes(QStringLiteral("formula_results.xls"));
        const QByteArray sheetRecord = QByteArrayLiteral("\x85\x00\x0F\x00");
        const qsizetype at = results.indexOf(sheetRecord) + 4;
        QTest::newRow("sheet starting past the end")
            << QByteArray(results).replace(at, 4, le32(0x7FFFFFF0)) << true;
        QTest::newRow("sheet starting inside the workbook's own records")
            << QByteArray(results).replace(at, 4, le32(0)) << true;
        const QByteArray firstCell = QByteArrayLiteral("\xFD\x00\x0A\x00\x00\x00\x00\x00");
        QTest::newRow("record longer than the stream")
            << patched(results, firstCell, QByteArrayLiteral("\xFD\x00\xF0\xFF\x00\x00\x00\x00")) << true;
        QTest::newRow("number record too short for its number")
            << patched(results, firstCell, QByteArrayLiteral("\x03\x02\x0A\x00\x00\x00\x00\x00")) << true;

        // Two sheets claiming the same records: "Mike" pointed at the records of "Zulu".
        QByteArray order = fixtureBytes(QStringLiteral("sheet_order.xls"));
        const QByteArray fourLetterSheet = QByteArrayLiteral("\x85\x00\x0C\x00");
        const qsizetype zulu = order.indexOf(fourLetterSheet) + 4;
        const qsizetype mike = order.indexOf(fourLetterSheet, zulu) + 4;
        QTest::newRow("two sheets at one place") << order.replace(mike, 4, order.mid(zulu, 4)) << true;
    }
    void damagedFilesFail() {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, mustFail);
        bool failed = false;
        try {
            XlsReader reader(bytes);
            for (int i = 0; i < reader.sheetNames().size(); ++i) (void)reader.readSheet(i);
        } catch (const SpreadsheetError& e) {
            failed = true;
            QCOMPARE(e.message(), QStringLiteral("The workbook is damaged or incomplete."));
        }
        if (mustFail) QVERIFY(failed);
    }

    // Inputs the fuzzer found to crash, hang or leak: each now reads or fails with a message.
    void fuzzFindingsReadCleanly_data() {
        QTest::addColumn<QString>("name");
        const QDir dir(QStringLiteral(KELVANTO_SPREADSHEET_FIXTURES "/fuzz/xls"));
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
            QTest::addRow("%s", qPrintable(name)) << QStringLiteral("fuzz/xls/") + name;
    }
    void fuzzFindingsReadCleanly() {
        QFETCH(QString, name);
        try {
            XlsReader reader(fixtureBytes(name));
            for (int i = 0; i < reader.sheetNames().size(); ++i) (void)reader.readSheet(i);
        } catch (const SpreadsheetError& e) {
            QVERIFY(!e.message().isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xls_reader.moc"
