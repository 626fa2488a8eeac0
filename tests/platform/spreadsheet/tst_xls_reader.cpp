#include "platform/spreadsheet/workbook_reader.h"
#include "platform/spreadsheet/xls_reader.h"
#include "spreadsheet_fixtures.h"

#include <QTest>

using namespace kelvanto;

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
};

QTEST_GUILESS_MAIN(TestXlsReader)
#include "tst_xls_reader.moc"
