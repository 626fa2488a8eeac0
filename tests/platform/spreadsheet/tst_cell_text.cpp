/*
 * Checks the conversions between what a spreadsheet stores and the text an importer sees. A cell's
 * number format, given as a code or a built-in number, is sorted into a NumberKind; that kind then
 * decides whether the number is written plainly or as a date, a time or both. The column and
 * escape checks cover the other text found in the sheet's XML. Bad input is answered with an empty
 * text, -1 or the unchanged string, depending on the function.
 */
#include "platform/spreadsheet/cell_text.h"

#include <QTest>

using namespace kelvanto;
using cell_text::NumberKind;

// Lets the enum travel through the QVariant-based test columns. The macro has to stand outside any
// namespace, hence the full name.
Q_DECLARE_METATYPE(cell_text::NumberKind)

// How cell values turn into text: the forms importers rely on.
class TestCellText : public QObject {
    Q_OBJECT
private slots:
    void plainNumber_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole number has no fraction") << 42.0 << QStringLiteral("42");
        // The sign of a negative zero is dropped, while the next row shows that a real negative
        // fraction keeps its sign.
        QTest::newRow("negative zero") << -0.0 << QStringLiteral("0");
        QTest::newRow("negative fraction") << -0.5 << QStringLiteral("-0.5");
        // The sum is stored as 0.30000000000000004; at 15 significant digits the tail disappears
        // and 0.3 is left.
        QTest::newRow("binary noise rounded to 15 digits") << 0.1 + 0.2 << QStringLiteral("0.3");
        QTest::newRow("large whole number") << 1234567890123.0 << QStringLiteral("1234567890123");
        QTest::newRow("huge number spelled out") << 1e20 << QStringLiteral("100000000000000000000");
        QTest::newRow("tiny number spelled out") << 2.5e-7 << QStringLiteral("0.00000025");
        // The first 15 digits end in 345 and the rest, 678, rounds them up to 346; zeros then fill
        // the places so that the size stays right.
        QTest::newRow("beyond 15 digits keeps 15")
            << 123456789012345678.0 << QStringLiteral("123456789012346000");
        QTest::newRow("negative huge") << -1.5e16 << QStringLiteral("-15000000000000000");
    }
    void plainNumber() {
        QFETCH(double, value);
        QFETCH(QString, text);
        QCOMPARE(cell_text::plainNumber(value), text);
    }

    void serialDates_data() {
        QTest::addColumn<double>("serial");
        QTest::addColumn<NumberKind>("kind");
        QTest::addColumn<bool>("from1904");
        QTest::addColumn<QString>("text");
        QTest::newRow("date") << 45356.0 << NumberKind::date << false << QStringLiteral("2024-03-05");
        // The whole part is the day and the fraction the time: 0.604166... of 24 hours is 14.5
        // hours, so 14:30.
        QTest::newRow("date and time")
            << 45356.604166666664 << NumberKind::dateTime << false << QStringLiteral("2024-03-05 14:30:00");
        QTest::newRow("time") << 0.3854166666666667 << NumberKind::time << false
                              << QStringLiteral("09:15:00");
        // 0.99999999 of a day is 86399.999 seconds, which rounds to 86400. The extra day has to
        // carry into the date, or the text would show midnight of the wrong day.
        QTest::newRow("rounds up to midnight")
            << 45356.99999999 << NumberKind::dateTime << false << QStringLiteral("2024-03-06 00:00:00");
        QTest::newRow("first day") << 1.0 << NumberKind::date << false << QStringLiteral("1900-01-01");
        // The 1900 system counts a 29 February 1900 that never existed as serial 60. Serials from
        // 61 on are therefore one ahead of the true day count, while serial 1 is not.
        QTest::newRow("after the false leap day")
            << 61.0 << NumberKind::date << false << QStringLiteral("1900-03-01");
        // In the 1904 system the count starts at 0, so zero is a valid date here.
        QTest::newRow("1904 system") << 0.0 << NumberKind::date << true << QStringLiteral("1904-01-01");
        QTest::newRow("negative is no date") << -1.0 << NumberKind::date << false << QString();
        // The last day of year 9999 is serial 2958465, so three million lies beyond it and gives
        // an empty text.
        QTest::newRow("past year 9999 is no date") << 3e6 << NumberKind::date << false << QString();
    }
    void serialDates() {
        QFETCH(double, serial);
        QFETCH(NumberKind, kind);
        QFETCH(bool, from1904);
        QFETCH(QString, text);
        QCOMPARE(cell_text::serialDateText(serial, kind, from1904), text);
    }

    void formatKinds_data() {
        QTest::addColumn<QString>("code");
        QTest::addColumn<NumberKind>("kind");
        QTest::newRow("General") << QStringLiteral("General") << NumberKind::plain;
        QTest::newRow("decimal") << QStringLiteral("0.00") << NumberKind::plain;
        // Neither the d in [Red] nor the locale part in brackets may count as a date letter.
        QTest::newRow("currency with locale")
            << QStringLiteral("[$£-809]#,##0.00;[Red]-[$£-809]#,##0.00") << NumberKind::plain;
        // The d, y and s stand inside quotes and are printed as they are, so the number stays
        // plain.
        QTest::newRow("quoted words") << QStringLiteral("0 \"days\"") << NumberKind::plain;
        QTest::newRow("iso date") << QStringLiteral("yyyy-mm-dd") << NumberKind::date;
        QTest::newRow("uk date") << QStringLiteral("dd/mm/yyyy") << NumberKind::date;
        // An m means months or minutes depending on its neighbours: next to years or alone it is a
        // month, after hours it is minutes, as in the time rows below.
        QTest::newRow("month and year") << QStringLiteral("mmm-yy") << NumberKind::date;
        QTest::newRow("month alone") << QStringLiteral("mmmm") << NumberKind::date;
        QTest::newRow("time") << QStringLiteral("h:mm AM/PM") << NumberKind::time;
        // Brackets around h mean hours that run past 24, so unlike a colour they do count as a
        // time.
        QTest::newRow("elapsed hours") << QStringLiteral("[h]:mm:ss") << NumberKind::time;
        QTest::newRow("date and time") << QStringLiteral("yyyy-mm-dd hh:mm:ss") << NumberKind::dateTime;
        // The format is 0\d; the backslash makes the d a plain letter.
        QTest::newRow("escaped letters") << QStringLiteral("0\\d") << NumberKind::plain;
        QTest::newRow("text") << QStringLiteral("@") << NumberKind::plain;
    }
    void formatKinds() {
        QFETCH(QString, code);
        QFETCH(NumberKind, kind);
        QCOMPARE(cell_text::kindOfFormatCode(code), kind);
    }

    // Built-in formats are stored as a bare number without a code, so their kinds have to be known
    // by number.
    void builtInFormats() {
        QCOMPARE(cell_text::kindOfBuiltInFormat(0), NumberKind::plain);
        QCOMPARE(cell_text::kindOfBuiltInFormat(14), NumberKind::date);
        QCOMPARE(cell_text::kindOfBuiltInFormat(21), NumberKind::time);
        QCOMPARE(cell_text::kindOfBuiltInFormat(22), NumberKind::dateTime);
        QCOMPARE(cell_text::kindOfBuiltInFormat(49), NumberKind::plain);
    }

    void columnLetters() {
        QCOMPARE(cell_text::columnFromLetters(u"A", 16384), 0);
        QCOMPARE(cell_text::columnFromLetters(u"AA", 16384), 26);
        // Letters count in base 26 with A as 1, and the result is zero-based: 24 * 676 + 6 * 26 +
        // 4 = 16384, less one is 16383, the last column allowed. XFE would be 16384 and is
        // refused.
        QCOMPARE(cell_text::columnFromLetters(u"XFD", 16384), 16383);
        QCOMPARE(cell_text::columnFromLetters(u"XFE", 16384), -1);
        QCOMPARE(cell_text::columnFromLetters(u"AAAA", 16384), -1);
        QCOMPARE(cell_text::columnFromLetters(u"", 16384), -1);
        // Only letters are taken; the caller has to cut the row number off a cell reference first.
        QCOMPARE(cell_text::columnFromLetters(u"A1", 16384), -1);
    }

    void xmlEscapes() {
        QCOMPARE(cell_text::unescapeXmlCharacters(QStringLiteral("a_x000D_b")), QStringLiteral("a\rb"));
        // _x005F_ stands for an underscore. The underscore it yields must not be joined with the
        // following x0041_ and read again, or the text would end up as A.
        QCOMPARE(cell_text::unescapeXmlCharacters(QStringLiteral("_x005F_x0041_")),
                 QStringLiteral("_x0041_"));
        QCOMPARE(cell_text::unescapeXmlCharacters(QStringLiteral("_xZZZZ_ stays")),
                 QStringLiteral("_xZZZZ_ stays"));
        const QString literal = QStringLiteral("code _x0041_ here");
        // Text that merely looks like an escape has to be protected before writing; otherwise
        // _x0041_ would come back as A.
        QCOMPARE(cell_text::unescapeXmlCharacters(cell_text::protectLiteralEscapes(literal)), literal);
    }
};

QTEST_GUILESS_MAIN(TestCellText)
#include "tst_cell_text.moc"
