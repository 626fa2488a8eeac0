/*
 * Feeds excelRows with stored workbooks, raw bytes and workbooks made by writeXlsx, and compares
 * the complete cell texts. The tests cover three things: what a readable file gives, that unusable
 * input ends in an empty list, and that written data survives a round trip. Each expected table is
 * built with row(), so a cell is always compared as text, whatever type it had in the sheet.
 */
#include "core/util/spreadsheet.h"
#include "platform/spreadsheet/xlsx_writer.h"
#include "spreadsheet_fixtures.h"

#include <QTest>

using namespace kelvanto;

namespace {

// Decodes each literal as UTF-8, which the non-ASCII cells such as "Zoë" depend on.
QStringList row(std::initializer_list<const char*> cells) {
    QStringList out;
    for (const char* c : cells) out.append(QString::fromUtf8(c));
    return out;
}

}  // namespace

// excelRows: the first sheet with rows, padded; nothing at all for what cannot be read.
class TestExcelRows : public QObject {
    Q_OBJECT
private slots:
    void firstSheetWithRows_data() {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QList<QStringList>>("rows");
        // One expected table serves both file formats, so the .xls and .xlsx readings must agree
        // with each other too.
        const QList<QStringList> people{row({"email", "name"}), row({"a@example.com", "Ann"}),
                                        row({"b@example.com", "Bob"})};
        QTest::newRow("xlsx, empty first sheet") << QStringLiteral("empty_first_sheet.xlsx") << people;
        QTest::newRow("xls, empty first sheet") << QStringLiteral("empty_first_sheet.xls") << people;
        // The widest row has four cells, so "one" gains three empty ones. The blank third row
        // stays in the result, which keeps "row four" at index 3.
        QTest::newRow("ragged rows padded")
            << QStringLiteral("ragged.xlsx")
            << QList<QStringList>{row({"one", "", "", ""}), row({"a", "b", "", "d"}), row({"", "", "", ""}),
                                  row({"", "row four", "", ""})};
        // Trailing spaces and a bare carriage return must survive. Booleans, numbers and error
        // values arrive as their text.
        QTest::newRow("inline strings")
            << QStringLiteral("inline_strings.xlsx")
            << QList<QStringList>{row({"plain inline", "rich run  ", "carriage\rreturn"}),
                                  row({"no reference", "cached text", "#N/A"}), row({"TRUE", "0.0025", "7"})};
    }
    void firstSheetWithRows() {
        QFETCH(QString, file);
        QFETCH(QList<QStringList>, rows);
        QCOMPARE(excelRows(fixtureBytes(file)), rows);
    }

    void firstRowIsTheHeaderAsWritten() {
        const QList<QStringList> rows = excelRows(fixtureBytes(QStringLiteral("values.xlsx")));
        // A failed QCOMPARE returns from the test, so the indexing below is reached only when
        // there are five rows.
        QCOMPARE(rows.size(), 5);
        QCOMPARE(rows[0].value(0), QStringLiteral("Name"));
        QCOMPARE(rows[1].mid(0, 4), row({"Acme Ltd", "42", "3.14", "2024-03-05"}));
        for (const QStringList& r : rows) QCOMPARE(r.size(), 9);
    }

    void unreadableGivesNoRows_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("nothing") << QByteArray();
        QTest::newRow("random bytes") << fixtureBytes(QStringLiteral("garbage.xlsx"));
        QTest::newRow("CSV text") << fixtureBytes(QStringLiteral("lf_only.csv"));
        QTest::newRow("cut short") << fixtureBytes(QStringLiteral("truncated.xlsx"));
        QTest::newRow("broken XML") << fixtureBytes(QStringLiteral("bad_xml.xlsx"));
        QTest::newRow("zip bomb") << fixtureBytes(QStringLiteral("zip_bomb.xlsx"));
        QTest::newRow("zip bomb hiding its size")
            << fixtureBytes(QStringLiteral("zip_bomb_lying_sizes.xlsx"));
        QTest::newRow("values in the far corner") << fixtureBytes(QStringLiteral("far_corner.xlsx"));
        // Eight signature bytes are followed by 2048 filler bytes: a right beginning alone must
        // not produce rows.
        QTest::newRow("xls signature then noise")
            << QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1") + QByteArray(2048, '\x01');
        // This workbook is well formed but blank, and it gives the same empty list as a damaged
        // one, so callers cannot tell the two apart by the result.
        QTest::newRow("workbook without a value") << writeXlsx({{QStringLiteral("Blank"), {}, {}, {}}});
    }
    void unreadableGivesNoRows() {
        QFETCH(QByteArray, bytes);
        QCOMPARE(excelRows(bytes), QList<QStringList>{});
    }

    void hugeDeclaredGridGivesTheRealRows() {
        // The parentheses around the expected list are needed, because the preprocessor would
        // otherwise split the macro argument at the comma inside the braces.
        QCOMPARE(excelRows(fixtureBytes(QStringLiteral("huge_dimension.xlsx"))),
                 (QList<QStringList>{row({"header"}), row({"value"})}));
    }

    void workbookWeWriteReadsBack() {
        // These are the cells a round trip could change: leading zeros, text that looks like a
        // formula, an empty cell, a line break and a non-ASCII letter.
        const QList<QStringList> data{row({"Name", "Number", "Note"}), row({"Acme", "00123", "=1+1"}),
                                      row({"Zoë", "", "two\nlines"})};
        // The first row goes in as the header and the remainder as the body, and reading puts the
        // header back at index 0, so the result equals data as a whole.
        const QByteArray bytes = writeXlsx({{QStringLiteral("Companies"), data.first(), data.mid(1), {}}});
        QCOMPARE(excelRows(bytes), data);
    }
};

QTEST_GUILESS_MAIN(TestExcelRows)
#include "tst_excel_rows.moc"
