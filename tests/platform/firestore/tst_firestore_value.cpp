// The Cloud Firestore value codec: each kind to and from its wire form, and time stamps kept to
// the microsecond.
#include "platform/firestore/firestore_value.h"

#include <QJsonDocument>
#include <QTest>

using namespace kelvanto::firestore;

// Qt Test runs each `_data` function first, then its partner once per row, with QFETCH picking up
// the columns by name.
class TstFirestoreValue : public QObject {
    Q_OBJECT
private slots:
    void wireForm_data() {
        QTest::addColumn<Value>("value");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("null") << Value::null() << QByteArray(R"({"nullValue":null})");
        QTest::newRow("boolean") << Value::boolean(true) << QByteArray(R"({"booleanValue":true})");
        // The number is 2^53 + 1, which a double cannot hold: sent as a JSON number it could come
        // back as 9007199254740992. Text keeps the last digit.
        QTest::newRow("integer as text, no digit lost")
            << Value::integer(9007199254740993LL) << QByteArray(R"({"integerValue":"9007199254740993"})");
        QTest::newRow("double") << Value::number(-32.5) << QByteArray(R"({"doubleValue":-32.5})");
        QTest::newRow("string") << Value::string(QStringLiteral("Acme £"))
                                << QByteArray(R"({"stringValue":"Acme £"})");
        QTest::newRow("timestamp with microseconds")
            << Value::timestamp(*Timestamp::parse(QStringLiteral("2024-03-05T10:20:30.123456Z")))
            << QByteArray(R"({"timestampValue":"2024-03-05T10:20:30.123456Z"})");
        QTest::newRow("array")
            << Value::array({Value::string(QStringLiteral("a")), Value::integer(2)})
            << QByteArray(R"({"arrayValue":{"values":[{"stringValue":"a"},{"integerValue":"2"}]}})");
        QTest::newRow("map") << Value::map({{QStringLiteral("k"), Value::boolean(false)}})
                             << QByteArray(R"({"mapValue":{"fields":{"k":{"booleanValue":false}}}})");
    }
    void wireForm() {
        QFETCH(Value, value);
        QFETCH(QByteArray, wire);
        // The wire form is compared as compact bytes, so a changed type name or a number in place
        // of text fails. The next check reads the same bytes back, so neither direction can drift
        // alone.
        QCOMPARE(QJsonDocument(value.toJson()).toJson(QJsonDocument::Compact), wire);
        QCOMPARE(Value::fromJson(QJsonDocument::fromJson(wire).object()), value);
    }

    void timestampParsing_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("utc");
        QTest::newRow("no fraction") << QStringLiteral("2024-03-05T10:20:30Z")
                                     << QStringLiteral("2024-03-05T10:20:30.000000Z");
        QTest::newRow("milliseconds")
            << QStringLiteral("2024-03-05T10:20:30.7Z") << QStringLiteral("2024-03-05T10:20:30.700000Z");
        // Rounding 999999999 ns would carry into the next second and give 10:20:31.000000; cutting
        // gives 999999 microseconds and leaves the second as it was.
        QTest::newRow("nanoseconds are cut, not rounded") << QStringLiteral("2024-03-05T10:20:30.999999999Z")
                                                          << QStringLiteral("2024-03-05T10:20:30.999999Z");
        // 11:20:30 at one hour ahead of UTC is 10:20:30 in UTC, and the single microsecond has to
        // survive the shift.
        QTest::newRow("offset") << QStringLiteral("2024-03-05T11:20:30.000001+01:00")
                                << QStringLiteral("2024-03-05T10:20:30.000001Z");
        // This moment lies 500000 microseconds before the epoch. Splitting a negative count with
        // plain division would truncate towards zero and give the wrong second, so the text has to
        // come back unchanged.
        QTest::newRow("before 1970") << QStringLiteral("1969-12-31T23:59:59.500000Z")
                                     << QStringLiteral("1969-12-31T23:59:59.500000Z");
    }
    void timestampParsing() {
        QFETCH(QString, text);
        QFETCH(QString, utc);
        const auto t = Timestamp::parse(text);
        QVERIFY(t.has_value());
        QCOMPARE(t->toString(), utc);
    }

    void unparsableTimestampIsNone() {
        QVERIFY(!Timestamp::parse(QStringLiteral("yesterday")).has_value());
        // Well formed but out of range: there is no month 13, so matching the shape alone is not
        // enough.
        QVERIFY(!Timestamp::parse(QStringLiteral("2024-13-05T10:20:30Z")).has_value());
    }

    // The name is a full resource path, and the id is what follows its last slash, here `abc123`
    // after `groups/`.
    void documentIdIsLastSegment() {
        const Document d = Document::fromJson(
            QJsonDocument::fromJson(
                R"({"name":"projects/p/databases/(default)/documents/groups/abc123","fields":{"shared":{"booleanValue":true}},
                "updateTime":"2024-01-01T00:00:00.000001Z"})")
                .object());
        QCOMPARE(d.id(), QStringLiteral("abc123"));
        QVERIFY(d.fields.value(QStringLiteral("shared")).toBool());
        // The remainder leaves only the fraction of the second, so .000001 gives 1; a stamp cut to
        // milliseconds would give 0.
        QCOMPARE(d.updateTime->micros() % 1000000, 1);
    }
};

QTEST_GUILESS_MAIN(TstFirestoreValue)
#include "tst_firestore_value.moc"
