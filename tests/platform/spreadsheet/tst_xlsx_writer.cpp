#include "platform/spreadsheet/xlsx_reader.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "spreadsheet_fixtures.h"
#include "support/xlsx_parts.h"

#include <QTest>

using namespace kelvanto;


// Workbooks we write: several sheets, a styled header, widths, and text cells only.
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
        QTest::newRow("CR LF inside") << QStringLiteral("one\r\ntwo");
        QTest::newRow("control character") << QStringLiteral("bell\x07");
        QTest::newRow("literal escape run") << QStringLiteral("_x0041_ stays");
        QTest::newRow("markup") << QStringLiteral("<b>&amp;</b>");
        QTest::newRow("unicode") << QString::fromUtf8("Zoë 日本 😀");
    }
    void textComesBackUnchanged() {
        QFETCH(QString, text);
        const QByteArray bytes = writeXlsx({{QStringLiteral("S"), {}, SheetRows{{text}}, {}}});
        QCOMPARE(XlsxReader(bytes).readSheet(0), SheetRows{{text}});
    }

    void everyCellIsText() {
        const QByteArray bytes =
            writeXlsx({{QStringLiteral("S"), sheetRow({"h"}), SheetRows{sheetRow({"=1+2", "42", "TRUE"})}, {}}});
        const QString sheet = xlsxPartText(bytes, "xl/worksheets/sheet1.xml");
        QVERIFY(!sheet.isEmpty());
        QVERIFY(!sheet.contains(QLatin1String("<f>")));
        QCOMPARE(sheet.count(QLatin1String("<c ")), 4);
        QCOMPARE(sheet.count(QLatin1String("t=\"inlineStr\"")) + sheet.count(QLatin1String("t=\"s\"")), 4);
    }

    void headerStyleAndWidths() {
        const QByteArray bytes = writeXlsx({{QStringLiteral("S"), sheetRow({"Name", "A much longer header text"}),
                                             SheetRows{sheetRow({"x", "y"})}, QList<double>{30}}});
        const QString sheet = xlsxPartText(bytes, "xl/worksheets/sheet1.xml");
        QVERIFY(sheet.contains(QLatin1String("<pane ")));       // the header stays in view
        QVERIFY(sheet.contains(QLatin1String("width=\"30.")));  // as asked
        QVERIFY(sheet.contains(QLatin1String("width=\"27.")));  // fitted to 25 characters
        QVERIFY(xlsxPartText(bytes, "xl/styles.xml").contains(QLatin1String("<b/>")));
    }

    void sheetNamesAreMadeValid() {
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
        QCOMPARE(back.value(0).value(0).size(), 32767);
    }

    void noSheetsGivesOneEmptySheet() {
        XlsxReader reader(writeXlsx({}));
        QCOMPARE(reader.sheetNames(), QStringList{QStringLiteral("Sheet1")});
        QCOMPARE(reader.readSheet(0), SheetRows{});
    }
};

QTEST_GUILESS_MAIN(TestXlsxWriter)
#include "tst_xlsx_writer.moc"
