// Numbers from outside become integers only when they fit: NaN, infinities and values beyond
// the integer's range read as missing instead of an undefined cast.
#include "core/util/json_read.h"
#include "support/json_fixture.h"

#include <QTest>

#include <limits>

using namespace kelvanto;
using kelvanto::test::jsonObject;

namespace {

using OptInt = std::optional<qint64>;

}  // namespace

// Checks how outside numbers become integers, at two levels. The truncated slot hands bare doubles
// to json::truncated at both integer widths, while the readers slot parses a small reply and puts
// its "total" through three lenient readers. Each slot ending in _data fills a table, and Qt Test
// runs the slot of the same name once per row, so a new case is a new row. An empty optional
// stands for a number that cannot be held.
class TstJsonNumbers : public QObject {
    Q_OBJECT

private slots:
    void truncated_data() {
        QTest::addColumn<double>("value");
        QTest::addColumn<OptInt>("asInt64");
        QTest::addColumn<std::optional<int>>("asInt");
        const double inf = std::numeric_limits<double>::infinity();
        // A double holds 2^63 exactly but not 2^63 - 1, which rounds up to this same value. A
        // check of "value <= max" done in doubles would therefore let it through to an undefined
        // cast.
        const double two63 = 9223372036854775808.0;
        QTest::newRow("fraction toward zero") << 41.9 << OptInt(41) << std::optional<int>(41);
        QTest::newRow("negative fraction toward zero") << -41.9 << OptInt(-41) << std::optional<int>(-41);
        QTest::newRow("huge") << 1e300 << OptInt() << std::optional<int>();
        QTest::newRow("huge negative") << -1e300 << OptInt() << std::optional<int>();
        QTest::newRow("NaN") << std::nan("") << OptInt() << std::optional<int>();
        QTest::newRow("infinity") << inf << OptInt() << std::optional<int>();
        QTest::newRow("2^63 is one past qint64") << two63 << OptInt() << std::optional<int>();
        // The range is lopsided: -2^63 is accepted while +2^63 is not, so the lower bound is
        // inclusive and the upper one exclusive.
        QTest::newRow("-2^63 is qint64's least")
            << -two63 << OptInt(std::numeric_limits<qint64>::min()) << std::optional<int>();
        QTest::newRow("2^31 fits qint64, not int")
            << 2147483648.0 << OptInt(2147483648LL) << std::optional<int>();
        // The value is above int's largest, yet cutting the fraction leaves 2147483647, which
        // fits. The limit applies to the number after the cut, not before.
        QTest::newRow("int's largest with a fraction")
            << 2147483647.5 << OptInt(2147483647LL) << std::optional<int>(2147483647);
    }
    void truncated() {
        QFETCH(double, value);
        QFETCH(OptInt, asInt64);
        QFETCH(std::optional<int>, asInt);
        QCOMPARE(json::truncated<qint64>(value), asInt64);
        QCOMPARE(json::truncated<int>(value), asInt);
    }

    // The lenient readers give the field's missing value for a number that does not fit.
    void readers_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<OptInt>("optInteger");
        QTest::addColumn<qint64>("wholeNumber");
        QTest::newRow("whole") << QByteArray(R"({"total": 12})") << OptInt(12) << qint64(12);
        // Numeric text counts as a number here: the spaces are ignored and 7.8 is cut to 7.
        QTest::newRow("numeric text") << QByteArray(R"({"total": " 7.8 "})") << OptInt(7) << qint64(7);
        QTest::newRow("huge number") << QByteArray(R"({"total": 1e300})") << OptInt() << qint64(0);
        QTest::newRow("huge negative number") << QByteArray(R"({"total": -1e300})") << OptInt() << qint64(0);
        QTest::newRow("huge numeric text") << QByteArray(R"({"total": "1e300"})") << OptInt() << qint64(0);
        QTest::newRow("words") << QByteArray(R"({"total": "many"})") << OptInt() << qint64(0);
        QTest::newRow("missing") << QByteArray(R"({})") << OptInt() << qint64(0);
    }
    void readers() {
        QFETCH(QByteArray, reply);
        QFETCH(OptInt, optInteger);
        QFETCH(qint64, wholeNumber);
        const QJsonObject o = jsonObject(reply);
        QCOMPARE(json::optInteger(o, QStringLiteral("total")), optInteger);
        // With no fallback given, integer() answers 0 where optInteger() answers none, so its
        // expected value comes from the same column.
        QCOMPARE(json::integer(o, QStringLiteral("total")), optInteger.value_or(0));
        QCOMPARE(json::wholeNumber(o.value(QLatin1String("total"))), wholeNumber);
    }
};

QTEST_APPLESS_MAIN(TstJsonNumbers)
#include "tst_json_numbers.moc"
