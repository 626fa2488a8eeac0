/*
 * Checks the formatting functions for dates, relative times, money and counts through one table,
 * where each row holds a call and its expected text. Qt Test builds the table before init() runs,
 * so the calls are stored as lambdas and carried out later in formats(), once the clock is fixed.
 * Missing dates, amounts and counts give a dash, whereas the functions that take ISO text give an
 * empty string. The ISO rows expect London as the local time zone.
 */
#include "core/format.h"
#include "core/util/clock.h"

#include <QTest>
#include <QTimeZone>

#include <functional>

using namespace kelvanto;

// Every formatting rule in one table: a call and the text it must give.
class TstFormat : public QObject {
    Q_OBJECT

private slots:
    void init() {
        // Fixes the present at noon UTC on 15 June 2024. Without it the relative rows would change
        // their answer from day to day.
        Clock::setForTests([] { return now(); });
    }
    // An empty function takes the fixed clock away again.
    void cleanup() { Clock::setForTests({}); }

    void formats_data();
    void formats();

private:
    static QDateTime now() { return QDateTime(QDate(2024, 6, 15), QTime(12, 0), Qt::UTC); }
    // Counts back from the fixed moment and writes it as ISO text in UTC. Negative hours lie
    // ahead: ago(-5) is 17:00 on the same day.
    static QString ago(qint64 hours) { return now().addSecs(-hours * 3600).toString(Qt::ISODate); }
    static QString daysAgo(int days) { return ago(qint64(days) * 24); }
};

using Call = std::function<QString()>;
// Makes the function type known to Qt's meta-type system, which test columns and QFETCH depend on.
Q_DECLARE_METATYPE(Call)

void TstFormat::formats_data() {
    QTest::addColumn<Call>("call");
    QTest::addColumn<QString>("expected");
    // Each lambda has a type of its own. Passing it as a Call parameter converts it first, so the
    // value streamed in matches the column type.
    auto row = [](const char* name, Call c, const QString& expected) {
        QTest::newRow(name) << c << expected;
    };
    const QString dash = QStringLiteral("—");

    // Dates.
    row(
        "date none", [] { return formatDate(std::optional<QDateTime>()); }, dash);
    row(
        "date invalid", [] { return formatDate(QDateTime()); }, dash);
    row(
        "date no leading zero", [] { return formatDate(QDateTime(QDate(2024, 3, 5), QTime(9, 0))); },
        QStringLiteral("5 Mar 2024"));
    // The value's own fields are used without conversion. In a zone ahead of UTC, a conversion
    // would show 1 Jan 2024 instead.
    row(
        "date UTC keeps its UTC day",
        [] { return formatDate(QDateTime(QDate(2023, 12, 31), QTime(23, 30), Qt::UTC)); },
        QStringLiteral("31 Dec 2023"));
    row(
        "calendar date", [] { return formatDate(QDate(2021, 11, 30)); }, QStringLiteral("30 Nov 2021"));
    row(
        "calendar date invalid", [] { return formatDate(QDate()); }, dash);

    // The named shorter and longer forms of a day.
    row(
        "month name", [] { return shortMonthName(3); }, QStringLiteral("Mar"));
    // A month outside 1 to 12 gives an empty string, not the dash that stands for a missing date.
    row(
        "month name out of range", [] { return shortMonthName(13); }, QString());
    row(
        "full month name", [] { return fullMonthName(12); }, QStringLiteral("December"));
    row(
        "full month name out of range", [] { return fullMonthName(0); }, QString());
    row(
        "day and month", [] { return formatDayMonth(QDate(2025, 3, 7)); }, QStringLiteral("7 Mar"));
    row(
        "day and month invalid", [] { return formatDayMonth(QDate()); }, dash);
    // The time is padded to two digits and the day is not: 9:05 becomes 09:05, but the 7th stays
    // 7.
    row(
        "day, month and time", [] { return formatDayMonthTime(QDateTime(QDate(2025, 3, 7), QTime(9, 5))); },
        QStringLiteral("7 Mar 09:05"));
    row(
        "day, month and time invalid", [] { return formatDayMonthTime(QDateTime()); }, dash);
    row(
        "compact due time", [] { return formatDayMonthDotTime(QDateTime(QDate(2025, 1, 31), QTime(17, 0))); },
        QStringLiteral("31 Jan · 17:00"));
    row(
        "date with time", [] { return formatDateTime(QDateTime(QDate(2025, 3, 7), QTime(9, 5))); },
        QStringLiteral("7 Mar 2025 · 09:05"));
    // London is an hour ahead of UTC in June, so converting would give 1 Jul 2025 at 00:59. The
    // expected text proves that the fields are taken as they are.
    row(
        "date with time keeps a UTC value's fields",
        [] { return formatDateTime(QDateTime(QDate(2025, 6, 30), QTime(23, 59), Qt::UTC)); },
        QStringLiteral("30 Jun 2025 · 23:59"));
    row(
        "date with time invalid", [] { return formatDateTime(QDateTime()); }, dash);

    // ISO dates: shown in local time (London).
    row(
        "iso none", [] { return formatIsoDate(QString()); }, QString());
    row(
        "iso empty", [] { return formatIsoDate(QStringLiteral("")); }, QString());
    row(
        "iso unparsable", [] { return formatIsoDate(QStringLiteral("not a date")); }, QString());
    row(
        "iso date only", [] { return formatIsoDate(QStringLiteral("2024-01-02")); },
        QStringLiteral("2 Jan 2024"));
    // ISO text is converted, unlike the QDateTime rows above: 23:30 UTC plus one hour of summer
    // time is 00:30 on 1 August.
    row(
        "iso UTC late evening in summer is next day locally",
        [] { return formatIsoDate(QStringLiteral("2024-07-31T23:30:00Z")); }, QStringLiteral("1 Aug 2024"));
    // One o'clock at five hours ahead of UTC is 20:00 UTC on the day before, and London has no
    // summer time in February, so the 9th is shown.
    row(
        "iso with offset", [] { return formatIsoDate(QStringLiteral("2024-02-10T01:00:00+05:00")); },
        QStringLiteral("9 Feb 2024"));
    // A blank in place of the "T" and six decimals of a second must both be accepted.
    row(
        "iso lenient space and fraction",
        [] { return formatIsoDate(QStringLiteral("2024-05-06 10:00:00.123456")); },
        QStringLiteral("6 May 2024"));

    // ISO stamps with their local time of day.
    row(
        "stamp with time", [] { return formatIsoDateTime(QStringLiteral("2024-03-05T10:30:00+00:00")); },
        QStringLiteral("5 Mar 2024 · 10:30"));
    // 10:12:44 at +01:00 is also London's summer time, so the hour stays. The seconds are cut off,
    // not rounded.
    row(
        "stamp in summer time", [] { return formatIsoDateTime(QStringLiteral("2024-06-03T10:12:44+01:00")); },
        QStringLiteral("3 Jun 2024 · 10:12"));
    // Text without a time of day must not gain a made-up 00:00, so only the date is shown.
    row(
        "stamp that is only a day", [] { return formatIsoDateTime(QStringLiteral("2024-01-02")); },
        QStringLiteral("2 Jan 2024"));
    row(
        "stamp unparsable", [] { return formatIsoDateTime(QStringLiteral("soon")); }, QString());

    // Relative dates against the clock.
    row(
        "relative none", [] { return formatIsoRelative(QString()); }, QString());
    row(
        "relative unparsable", [] { return formatIsoRelative(QStringLiteral("yesterday")); }, QString());
    // Whole periods of 24 hours are counted, not calendar days: 23 hours before noon is 13:00 on
    // the previous date and still reads as today.
    row(
        "relative 23 hours ago", [] { return formatIsoRelative(ago(23)); }, QStringLiteral("today"));
    // One full period has passed and one hour is left over, so this is the first step to
    // yesterday.
    row(
        "relative 25 hours ago", [] { return formatIsoRelative(ago(25)); }, QStringLiteral("yesterday"));
    row(
        "relative 2 days", [] { return formatIsoRelative(daysAgo(2)); }, QStringLiteral("2d ago"));
    row(
        "relative 6 days", [] { return formatIsoRelative(daysAgo(6)); }, QStringLiteral("6d ago"));
    // Weeks begin at exactly seven days; the row above, at six, still counts in days.
    row(
        "relative 7 days", [] { return formatIsoRelative(daysAgo(7)); }, QStringLiteral("1w ago"));
    // Only full weeks count: 30 days are four weeks and two days. At 31 days, in the next row, the
    // unit changes to months.
    row(
        "relative 30 days", [] { return formatIsoRelative(daysAgo(30)); }, QStringLiteral("4w ago"));
    row(
        "relative 31 days", [] { return formatIsoRelative(daysAgo(31)); }, QStringLiteral("1mo ago"));
    // The last day before years begin. It shows 12mo rather than 1y, because the unit is chosen
    // from the days and not from the number of months.
    row(
        "relative 364 days", [] { return formatIsoRelative(daysAgo(364)); }, QStringLiteral("12mo ago"));
    row(
        "relative 365 days", [] { return formatIsoRelative(daysAgo(365)); }, QStringLiteral("1y ago"));
    // 800 days are two years of 365 days and 70 days more, and the rest is dropped.
    row(
        "relative 800 days", [] { return formatIsoRelative(daysAgo(800)); }, QStringLiteral("2y ago"));
    // A moment less than a day ahead still reads as today, which also covers stamps from a clock
    // that runs slightly fast.
    row(
        "relative 5 hours ahead", [] { return formatIsoRelative(ago(-5)); }, QStringLiteral("today"));
    // There is no wording for days to come, so the result is empty.
    row(
        "relative 2 days ahead", [] { return formatIsoRelative(daysAgo(-2)); }, QString());

    // Money.
    row(
        "money none", [] { return formatMoney(std::nullopt); }, dash);
    row(
        "money zero", [] { return formatMoney(0); }, QStringLiteral("£0"));
    // Rounding comes before grouping: 999.5 becomes 1000 and so needs a comma.
    row(
        "money half rounds up", [] { return formatMoney(999.5); }, QStringLiteral("£1,000"));
    row(
        "money groups", [] { return formatMoney(1234567); }, QStringLiteral("£1,234,567"));
    row(
        "money three digits no comma", [] { return formatMoney(999); }, QStringLiteral("£999"));
    row(
        "money negative", [] { return formatMoney(-1234); }, QStringLiteral("(£1,234)"));
    // The sign is taken from the amount before rounding, so the brackets stay although the figure
    // itself becomes 0.
    row(
        "money small negative", [] { return formatMoney(-0.4); }, QStringLiteral("(£0)"));
    // A half moves away from zero: 2.5 becomes 3, where rounding to the nearest even number would
    // give 2.
    row(
        "money negative half away from zero", [] { return formatMoney(-2.5); }, QStringLiteral("(£3)"));
    // Currencies other than GBP show their code and a blank in front of the figure. Pence are
    // rounded away, so 1234.56 becomes 1,235.
    row(
        "money other currency", [] { return formatMoney(1234.56, QStringLiteral("USD")); },
        QStringLiteral("USD 1,235"));
    // The code is compared with its case, so "gbp" isn't turned into the pound sign and is shown
    // as given.
    row(
        "money lower-case gbp is a code", [] { return formatMoney(5, QStringLiteral("gbp")); },
        QStringLiteral("gbp 5"));
    // The amount is far beyond a 32-bit integer, and every digit must still be written out.
    row(
        "money huge never exponent", [] { return formatMoney(12345678901234.0); },
        QStringLiteral("£12,345,678,901,234"));

    row(
        "money thousands", [] { return formatMoney(12500); }, QStringLiteral("£12,500"));
    row(
        "money negative millions", [] { return formatMoney(-2400000); }, QStringLiteral("(£2,400,000)"));

    // Counts.
    row(
        "count none", [] { return formatCount(std::nullopt); }, dash);
    row(
        "count groups", [] { return formatCount(1234567); }, QStringLiteral("1,234,567"));
    // Negative counts use brackets like money does, not a minus sign.
    row(
        "count negative", [] { return formatCount(-3); }, QStringLiteral("(3)"));
    row(
        "count zero", [] { return formatCount(0); }, QStringLiteral("0"));

    // Compact money, at and around each threshold.
    row(
        "compact none", [] { return formatMoneyCompact(std::nullopt); }, dash);
    row(
        "compact small", [] { return formatMoneyCompact(640); }, QStringLiteral("£640"));
    // The unit is chosen before rounding: 999.6 is below a thousand, so it stays in pounds and
    // rounds to 1000, with neither "k" nor a comma.
    row(
        "compact just under a thousand", [] { return formatMoneyCompact(999.6); }, QStringLiteral("£1000"));
    row(
        "compact one thousand", [] { return formatMoneyCompact(1000); }, QStringLiteral("£1k"));
    row(
        "compact thousands", [] { return formatMoneyCompact(12400); }, QStringLiteral("£12k"));
    // The same rule one step up: 999,600 is below a million, so it is divided by a thousand and
    // 999.6 rounds to 1000k.
    row(
        "compact just under a million", [] { return formatMoneyCompact(999600); }, QStringLiteral("£1000k"));
    row(
        "compact millions one place", [] { return formatMoneyCompact(1500000); }, QStringLiteral("£1.5m"));
    row(
        "compact one million", [] { return formatMoneyCompact(1000000); }, QStringLiteral("£1.0m"));
    // The number of decimals is also settled before rounding: 9.99 is below ten and gets one
    // place, which rounds to 10.0. From ten on there is none, as the next row shows.
    row(
        "compact carries within unit", [] { return formatMoneyCompact(9990000); }, QStringLiteral("£10.0m"));
    row(
        "compact ten millions no place", [] { return formatMoneyCompact(35000000); }, QStringLiteral("£35m"));
    row(
        "compact billions", [] { return formatMoneyCompact(1500000000); }, QStringLiteral("£1.5bn"));
    row(
        "compact ten billions", [] { return formatMoneyCompact(12000000000.0); }, QStringLiteral("£12bn"));
    // The threshold applies to the size without the sign; otherwise no negative amount would ever
    // reach millions.
    row(
        "compact negative", [] { return formatMoneyCompact(-2400000); }, QStringLiteral("(£2.4m)"));
    row(
        "compact negative small", [] { return formatMoneyCompact(-12.4); }, QStringLiteral("(£12)"));
}

// Runs the stored call here, after init() has set the clock, and compares the whole text.
void TstFormat::formats() {
    QFETCH(Call, call);
    QFETCH(QString, expected);
    QCOMPARE(call(), expected);
}

QTEST_GUILESS_MAIN(TstFormat)
#include "tst_format.moc"
