// The readers of single reply fields that several models share: text that must be a JSON string,
// an optional nested object, and the string-or-none and number-or-none readings of a status reply,
// each for a missing, null, wrong-typed and empty field.
#include "core/util/json_read.h"
#include "core/util/strict_json.h"
#include "support/json_fixture.h"

#include <QTest>

using namespace kelvanto;
using kelvanto::test::jsonObject;
using namespace Qt::StringLiterals;

namespace {

using FieldReadersText = std::optional<QString>;
using FieldReadersNumber = std::optional<double>;

// What a nested reader makes of its object: the whole number under "n".
qint64 fieldReadersInner(const QJsonObject& o) {
    return strict::requiredInt(o, u"n"_s);
}

}  // namespace

class TstReplyFieldReaders : public QObject {
    Q_OBJECT

private slots:
    // Text that must arrive as a JSON string: absent is none (or the empty text), a string is
    // kept as it is, any other type fails the reply.
    void textMustBeAString_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<FieldReadersText>("text");
        QTest::newRow("missing") << QByteArray("{}") << false << FieldReadersText();
        QTest::newRow("null") << QByteArray(R"({"v": null})") << false << FieldReadersText();
        QTest::newRow("empty text stays") << QByteArray(R"({"v": ""})") << false << FieldReadersText(u""_s);
        QTest::newRow("blank text stays")
            << QByteArray(R"({"v": "  "})") << false << FieldReadersText(u"  "_s);
        QTest::newRow("text") << QByteArray(R"({"v": "Acme Ltd"})") << false
                              << FieldReadersText(u"Acme Ltd"_s);
        QTest::newRow("a number fails") << QByteArray(R"({"v": 12})") << true << FieldReadersText();
        QTest::newRow("a flag fails") << QByteArray(R"({"v": false})") << true << FieldReadersText();
        QTest::newRow("an object fails") << QByteArray(R"({"v": {}})") << true << FieldReadersText();
        QTest::newRow("a list fails") << QByteArray(R"({"v": ["a"]})") << true << FieldReadersText();
    }
    void textMustBeAString() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, fails);
        QFETCH(FieldReadersText, text);
        const QJsonObject o = jsonObject(reply);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::optString(o, u"v"_s));
            QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::string(o, u"v"_s));
            try {
                (void)strict::optString(o, u"v"_s);
            } catch (const strict::ReplyFormatError& e) {
                QCOMPARE(e.key(), u"v"_s);
            }
            return;
        }
        QCOMPARE(strict::optString(o, u"v"_s), text);
        QCOMPARE(strict::string(o, u"v"_s), text.value_or(QString()));
    }

    // An optional nested object: absent is none (an empty object for objectOrEmpty), an object is
    // read, a failure inside it names the path, any other type fails.
    void anOptionalObject_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("fails");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("failingKey");  // for the nested reader
        QTest::newRow("missing") << QByteArray("{}") << false << false << QString();
        QTest::newRow("null") << QByteArray(R"({"v": null})") << false << false << QString();
        QTest::newRow("empty object") << QByteArray(R"({"v": {}})") << false << true << u"v.n"_s;
        QTest::newRow("object") << QByteArray(R"({"v": {"n": 4}})") << false << true << QString();
        QTest::newRow("wrong inside") << QByteArray(R"({"v": {"n": "4"}})") << false << true << u"v.n"_s;
        QTest::newRow("text fails") << QByteArray(R"({"v": "x"})") << true << false << u"v"_s;
        QTest::newRow("empty text fails") << QByteArray(R"({"v": ""})") << true << false << u"v"_s;
        QTest::newRow("list fails") << QByteArray(R"({"v": []})") << true << false << u"v"_s;
        QTest::newRow("number fails") << QByteArray(R"({"v": 0})") << true << false << u"v"_s;
    }
    void anOptionalObject() {
        QFETCH(QByteArray, reply);
        QFETCH(bool, fails);
        QFETCH(bool, present);
        QFETCH(QString, failingKey);
        const QJsonObject o = jsonObject(reply);
        if (fails) {
            QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::optObject(o, u"v"_s));
            QVERIFY_THROWS_EXCEPTION(strict::ReplyFormatError, strict::objectOrEmpty(o, u"v"_s));
        } else {
            const std::optional<QJsonObject> inner = strict::optObject(o, u"v"_s);
            QCOMPARE(inner.has_value(), present);
            QCOMPARE(strict::objectOrEmpty(o, u"v"_s), inner.value_or(QJsonObject()));
        }
        std::optional<qint64> read;
        QString failedAt;
        try {
            read = strict::optNested(o, u"v"_s, &fieldReadersInner);
        } catch (const strict::ReplyFormatError& e) {
            failedAt = e.key();
        }
        QCOMPARE(failedAt, failingKey);
        if (failingKey.isEmpty()) QCOMPARE(read.has_value(), present);
        if (read) QCOMPARE(*read, 4);
    }

    // A status reply read without failing: a string or a number only as that type, none otherwise.
    void aStringOrANumberOrNone_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<FieldReadersText>("text");
        QTest::addColumn<FieldReadersNumber>("number");
        QTest::newRow("missing") << QByteArray("{}") << FieldReadersText() << FieldReadersNumber();
        QTest::newRow("null") << QByteArray(R"({"v": null})") << FieldReadersText() << FieldReadersNumber();
        QTest::newRow("empty text stays")
            << QByteArray(R"({"v": ""})") << FieldReadersText(u""_s) << FieldReadersNumber();
        QTest::newRow("text") << QByteArray(R"({"v": "full"})") << FieldReadersText(u"full"_s)
                              << FieldReadersNumber();
        QTest::newRow("text of a number is no number")
            << QByteArray(R"({"v": "97.5"})") << FieldReadersText(u"97.5"_s) << FieldReadersNumber();
        QTest::newRow("a number is no text")
            << QByteArray(R"({"v": 97.5})") << FieldReadersText() << FieldReadersNumber(97.5);
        QTest::newRow("zero") << QByteArray(R"({"v": 0})") << FieldReadersText() << FieldReadersNumber(0);
        QTest::newRow("a flag") << QByteArray(R"({"v": true})") << FieldReadersText() << FieldReadersNumber();
        QTest::newRow("an object") << QByteArray(R"({"v": {}})") << FieldReadersText()
                                   << FieldReadersNumber();
    }
    void aStringOrANumberOrNone() {
        QFETCH(QByteArray, reply);
        QFETCH(FieldReadersText, text);
        QFETCH(FieldReadersNumber, number);
        const QJsonValue v = jsonObject(reply).value(u"v"_s);
        QCOMPARE(json::stringOrNone(v), text);
        QCOMPARE(json::numberOrNone(v), number);
    }
};

QTEST_MAIN(TstReplyFieldReaders)
#include "tst_reply_field_readers.moc"
