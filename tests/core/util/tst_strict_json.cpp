// The strict reply reader: text forms without exponents, numbers only from JSON numbers and only
// when they fit, flags only from true, and a failure that names the key and is logged once.
#include "core/api/api_exception.h"
#include "core/diagnostics/error_log.h"
#include "core/util/strict_json.h"
#include "support/json_fixture.h"

#include <QTest>

using namespace kelvanto;
using kelvanto::test::jsonObject;
using namespace Qt::StringLiterals;

namespace {

using OptIntStrictJson = std::optional<qint64>;
using OptText = std::optional<QString>;

}  // namespace

// Drives the strict readers, which take a parsed object and a key and either return a value or
// throw ReplyFormatError. The slots go from single fields (text, integers, flags) to lists, where
// the error's key grows into a path, and end with readReply, which runs a reader over a whole
// reply and records its failure in the error log. Throughout, a null member is treated like an
// absent one, and what varies by reader is whether a wrong type fails or falls back.
class TstStrictJson : public QObject {
    Q_OBJECT

private slots:
    void textForm_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<OptText>("text");
        QTest::newRow("absent") << QByteArray("{}") << OptText();
        QTest::newRow("null") << QByteArray(R"({"v": null})") << OptText();
        // Empty text is a value, not an absence: the optional is filled and holds an empty string.
        QTest::newRow("empty text stays") << QByteArray(R"({"v": ""})") << OptText(u""_s);
        QTest::newRow("whole number") << QByteArray(R"({"v": 123})") << OptText(u"123"_s);
        QTest::newRow("decimal") << QByteArray(R"({"v": 1500.5})") << OptText(u"1500.5"_s);
        // The text is the shortest one that reads back as the same double, not the longer digits
        // of its stored binary value.
        QTest::newRow("shortest decimal") << QByteArray(R"({"v": 0.1})") << OptText(u"0.1"_s);
        // Usual number formatting would switch to an exponent at this size; here all 22 digits are
        // written out.
        QTest::newRow("large, no exponent")
            << QByteArray(R"({"v": 1e21})") << OptText(u"1000000000000000000000"_s);
        QTest::newRow("small, no exponent") << QByteArray(R"({"v": 1.5e-7})") << OptText(u"0.00000015"_s);
        // The sign of a negative zero is dropped, so the text is "0" and never "-0".
        QTest::newRow("negative zero") << QByteArray(R"({"v": -0.0})") << OptText(u"0"_s);
        QTest::newRow("flag") << QByteArray(R"({"v": false})") << OptText(u"false"_s);
        // Lists become compact JSON, which is why the space after the comma is gone.
        QTest::newRow("list") << QByteArray(R"({"v": [1, "a"]})") << OptText(u"[1,\"a\"]"_s);
    }
    void textForm() {
        QFETCH(QByteArray, reply);
        QFETCH(OptText, text);
        QCOMPARE(strict::optText(jsonObject(reply), u"v"_s), text);
    }

    // Integers come only from JSON numbers that fit 64 bits, cut toward zero.
    void integers_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<OptIntStrictJson>("value");  // none: the reading fails
        QTest::newRow("fraction cut toward zero") << QByteArray(R"({"v": 3.9})") << OptIntStrictJson(3);
        // Cutting toward zero gives -3, where rounding down would give -4.
        QTest::newRow("negative fraction") << QByteArray(R"({"v": -3.9})") << OptIntStrictJson(-3);
        // The lenient readers accept numeric text, but here a string fails even when it holds a
        // plain number.
        QTest::newRow("text of a number") << QByteArray(R"({"v": "7"})") << OptIntStrictJson();
        QTest::newRow("flag") << QByteArray(R"({"v": true})") << OptIntStrictJson();
        QTest::newRow("too large") << QByteArray(R"({"v": 1e300})") << OptIntStrictJson();
        // One past the largest 64-bit value, so it must fail rather than wrap or be clamped.
        QTest::newRow("2^63") << QByteArray(R"({"v": 9223372036854775808})") << OptIntStrictJson();
        QTest::newRow("object") << QByteArray(R"({"v": {}})") << OptIntStrictJson();
    }
    void integers() {
        QFETCH(QByteArray, reply);
        QFETCH(OptIntStrictJson, value);
        const QJsonObject o = jsonObject(reply);
        // A row with a value must be read alike by both readers; a row without one goes on to the
        // checks that all three readers throw.
        if (value) {
            QCOMPARE(strict::requiredInt(o, u"v"_s), *value);
            QCOMPARE(strict::optInt(o, u"v"_s), value);
            return;
        }
        QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::requiredInt(o, u"v"_s));
        QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::optInt(o, u"v"_s));
        // The fallback covers only an absent or null member. A wrong type or a number too large
        // still throws instead of quietly becoming 0.
        QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::integer(o, u"v"_s, 0));
    }

    void absentNumbers() {
        const QJsonObject o = jsonObject(R"({"n": null})");
        // The two calls cover null and missing members, with different fallbacks to show that the
        // caller's own argument is what comes back.
        QCOMPARE(strict::integer(o, u"n"_s, 4), 4);
        QCOMPARE(strict::integer(o, u"missing"_s, 5), 5);
        QCOMPARE(strict::optNumber(o, u"n"_s), std::optional<double>());
        // requiredInt has no fallback to give, so null fails here although integer() accepts it
        // for the same key.
        QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::requiredInt(o, u"n"_s));
    }

    // The two readers differ on everything that is not a JSON boolean: flag is true only for true,
    // and flagDefaultTrue is false only for false. The number 1 and the text "true" therefore give
    // false from the first and true from the second, and neither reader throws.
    void flags_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("flag");
        QTest::addColumn<bool>("flagDefaultTrue");
        QTest::newRow("absent") << QByteArray("{}") << false << true;
        QTest::newRow("null") << QByteArray(R"({"v": null})") << false << true;
        QTest::newRow("true") << QByteArray(R"({"v": true})") << true << true;
        QTest::newRow("false") << QByteArray(R"({"v": false})") << false << false;
        QTest::newRow("text true") << QByteArray(R"({"v": "true"})") << false << true;
        QTest::newRow("one") << QByteArray(R"({"v": 1})") << false << true;
    }
    void flags() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, flag);
        QFETCH(bool, flagDefaultTrue);
        QCOMPARE(strict::flag(jsonObject(reply), u"v"_s), flag);
        QCOMPARE(strict::flagDefaultTrue(jsonObject(reply), u"v"_s), flagDefaultTrue);
    }

    // One bad element fails the whole list, and the failure says where.
    void failureNamesTheKeyPath() {
        const QJsonObject o = jsonObject(R"({"items": [{"id": 1}, {"id": 2}, {"id": "3"}]})");
        // This reader knows only its own key, "id". The list reader has to put "items[2]." in
        // front as the failure passes through it.
        const auto read = [](const QJsonObject& item) { return strict::requiredInt(item, u"id"_s); };
        try {
            (void)strict::objects(o, u"items"_s, strict::NonList::empty, read);
            QFAIL("the list was read");
        } catch (const strict::ReplyFormatError& e) {
            // Positions count from zero: ids 1 and 2 read well, and the third element fails
            // because its id is the string "3".
            QCOMPARE(e.key(), u"items[2].id"_s);
            QVERIFY(e.message().contains(u"\"items[2].id\""_s));
        }
        // NonList::empty excuses only a member that is not a list at all. Inside a real list, an
        // element that is not an object still fails the whole reading.
        const QJsonObject notObject = jsonObject(R"({"items": [{"id": 1}, 5]})");
        QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError,
                                 strict::objects(notObject, u"items"_s, strict::NonList::empty, read));
    }

    void nonListMembers_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("strictFails");  // under NonList::emptyIfAbsent
        QTest::newRow("absent") << QByteArray("{}") << false;
        QTest::newRow("null") << QByteArray(R"({"items": null})") << false;
        QTest::newRow("text") << QByteArray(R"({"items": "x"})") << true;
        QTest::newRow("object") << QByteArray(R"({"items": {}})") << true;
    }
    void nonListMembers() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, strictFails);
        const QJsonObject o = jsonObject(reply);
        // Under NonList::empty every row reads as an empty list, even text or an object. The
        // emptyIfAbsent mode allows that only for absent and null, and throws for the other two
        // rows.
        QVERIFY(strict::array(o, u"items"_s, strict::NonList::empty).isEmpty());
        if (strictFails)
            QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError,
                                     strict::array(o, u"items"_s, strict::NonList::emptyIfAbsent));
        else
            QVERIFY(strict::array(o, u"items"_s, strict::NonList::emptyIfAbsent).isEmpty());
    }

    // A malformed reply is logged once, with method and path and never the reply itself.
    void readReplyLogsOnce() {
        // The log is one shared instance, so earlier entries must be cleared or the exact counts
        // below would not hold.
        ErrorLog::resetForTests();
        // The "id" is text, which makes requiredInt fail, while the "secret" value is a marker
        // that must not turn up anywhere in the log's text.
        const QJsonObject reply = jsonObject(R"({"secret": "do-not-log", "id": "x"})");
        const auto read = [](const QJsonObject& o) { return strict::requiredInt(o, u"id"_s); };
        bool threw = false;
        try {
            (void)strict::readReply(u"GET"_s, u"/things/1"_s, reply, read);
        } catch (const ApiException&) {
            // This handler stands before the one for ReplyFormatError, so if that type ever
            // derived from ApiException the failure would land here and fail the test.
            QFAIL("a malformed reply must not read as a transport failure");
        } catch (const strict::ReplyFormatError& e) {
            threw = true;
            QCOMPARE(e.key(), u"id"_s);
        }
        QVERIFY(threw);
        const QList<ErrorEntry> entries = ErrorLog::instance().entries();
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().source, u"API"_s);
        // The detail joins method and path with one space; the offending key appears in the
        // message instead.
        QCOMPARE(entries.first().detail, std::optional<QString>(u"GET /things/1"_s));
        QVERIFY(entries.first().message.contains(u"\"id\""_s));
        QVERIFY(!ErrorLog::instance().asText().contains(u"do-not-log"_s));

        // A reply whose root is a list rather than an object fails in the same way and is logged
        // too, which brings the count to two.
        QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError,
                                 strict::readReply(u"GET"_s, u"/things"_s, QJsonValue(QJsonArray()), read));
        QCOMPARE(ErrorLog::instance().entries().size(), 2);
    }
};

QTEST_GUILESS_MAIN(TstStrictJson)
#include "tst_strict_json.moc"
