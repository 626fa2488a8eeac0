// A long list in a collection reply read on several threads: the reply is taken apart around the
// list only where a scan can be sure of its shape, and whatever the reply holds, the reading gives
// exactly what reading it whole gives: the same rows, or the same failure naming the same place.
#include "core/api/strict_requests.h"
#include "core/util/json_list_split.h"

#include <QTest>

using namespace kelvanto;
using namespace Qt::StringLiterals;

namespace {

// Both readings build their rows through readListedItem, so any difference between them comes from
// how the reply was taken apart and not from how an element is read.
struct ListedItem {
    qint64 id = 0;
    QString name;
};

ListedItem readListedItem(const QJsonObject& o) {
    return {strict::requiredInt(o, u"id"_s), strict::string(o, u"name"_s)};
}

// The rows and the reply's other member in one text, to compare two readings.
QString describeListing(const QJsonObject& rest, QList<ListedItem> items) {
    QString out = u"total="_s + QString::number(strict::integer(rest, u"total"_s, -1));
    // Rows are written in list order, so elements put together in the wrong order would change the
    // text. Two rows named a and b with a total of 2 give "total=2;1:a;2:b".
    for (const ListedItem& item : items) out += u";"_s + QString::number(item.id) + u":"_s + item.name;
    return out;
}

// "ok: …", "unreadable" or "format: <where>".
template <typename Read>
QString outcomeOf(Read read) {
    // Turning exceptions into text lets one comparison cover success and failure alike. An
    // exception of any other type is not caught and fails the test.
    try {
        return u"ok: "_s + read();
    } catch (const kelvanto::detail::UnreadableReply&) {
        return u"unreadable"_s;
    } catch (const strict::ReplyFormatError& e) {
        return u"format: "_s + e.key();
    }
}

// The reference reading: the complete body is parsed once and the list is taken from the resulting
// object. A parse failure is thrown as UnreadableReply, so that outcomeOf words it the same way
// for both readings.
QString readWhole(const QByteArray& body) {
    return outcomeOf([&] {
        QJsonValue reply;
        if (!ApiClient::parseReply(body, &reply)) throw kelvanto::detail::UnreadableReply();
        const QJsonObject o = strict::replyObject(reply);
        return describeListing(o, strict::objects(o, u"rows"_s, strict::NonList::empty, &readListedItem));
    });
}

// Each name holds an escaped quote followed by "]}", and each row has a nested list, so a scan
// that merely counts brackets would cut the elements wrongly. Row 0 is named n"0]} once decoded.
// The line break after each comma adds white space between elements.
QByteArray manyRows(int count) {
    QByteArray out = "{\"total\": " + QByteArray::number(count) + ", \"rows\": [";
    for (int i = 0; i < count; ++i) {
        if (i) out += ",\n ";
        out += "{\"id\": " + QByteArray::number(i) + ", \"name\": \"n\\\"" + QByteArray::number(i) +
               "]}\", \"tags\": [{\"t\": [1, {}]}]}";
    }
    return out + "]}";
}

}  // namespace

// Each reply in the table is scanned with splitJsonList, then read whole and read through
// readCollectionList. The table fixes only how many elements the scan finds; the two readings are
// checked against each other, so a row does not say whether its reply is readable. The second test
// looks at the pieces of one split in detail.
class TstCollectionListReading : public QObject {
    Q_OBJECT

private slots:
    void readsAsTheWholeReplyReads_data() {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<int>("split");  // elements the scan delimits; -1: read whole
        QTest::newRow("plain")
            << QByteArray("{\"rows\":[{\"id\":1,\"name\":\"a\"},{\"id\":2,\"name\":\"b\"}],\"total\":2}")
            << 2;
        QTest::newRow("spaces, members around, brackets and quotes in strings")
            << QByteArray(
                   " { \"total\" : 5 , \"rows\" : [ {\"id\":1,\"name\":\"[}{\\\"x\"} ,\n"
                   " {\"id\":2} ] , \"more\": {\"a\":[1,\"]\"]} } \n")
            << 2;
        // An empty list is still split, into 0 elements, which differs from -1, where the scan
        // gave up.
        QTest::newRow("empty list") << QByteArray("{\"rows\":[],\"total\":0}") << 0;
        QTest::newRow("empty object") << QByteArray("{}") << -1;
        QTest::newRow("nested lists")
            << QByteArray("{\"rows\":[{\"id\":1,\"tags\":[{\"a\":\"]\"}],\"name\":\"x\"}]}") << 1;
        QTest::newRow("text beyond ASCII")
            << QByteArray("{\"rows\":[{\"id\":1,\"name\":\"Zoë 😀 \\u00e9\"}]}") << 1;
        QTest::newRow("member absent") << QByteArray("{\"total\":1}") << -1;
        QTest::newRow("member not a list") << QByteArray("{\"rows\":{\"id\":1}}") << -1;
        QTest::newRow("member null") << QByteArray("{\"rows\":null}") << -1;
        // With the member given twice, the scan does not choose between them and leaves the reply
        // to the whole reading.
        QTest::newRow("member twice") << QByteArray("{\"rows\":[{\"id\":1}],\"rows\":[{\"id\":2}]}") << -1;
        QTest::newRow("member named with escapes") << QByteArray("{\"r\\u006fws\":[{\"id\":3}]}") << -1;
        // The scan marks where elements begin and end without judging their type, so the bare 2
        // counts as one of three.
        QTest::newRow("an element not an object") << QByteArray("{\"rows\":[{\"id\":1},2,{\"id\":3}]}") << 3;
        QTest::newRow("an element read wrongly") << QByteArray("{\"rows\":[{\"id\":1},{\"id\":\"x\"}]}") << 2;
        // The stray comma lies inside an element whose braces still balance, so the scan counts
        // two and the fault is left to the parser. A stray comma between elements, as in the next
        // row, makes the scan decline.
        QTest::newRow("an element's text broken") << QByteArray("{\"rows\":[{\"id\":1},{\"id\":1,}]}") << 2;
        QTest::newRow("a comma too many") << QByteArray("{\"rows\":[{\"id\":1},]}") << -1;
        QTest::newRow("no comma") << QByteArray("{\"rows\":[{\"id\":1} {\"id\":2}]}") << -1;
        QTest::newRow("text after the object") << QByteArray("{\"rows\":[]} x") << -1;
        // The broken value lies outside the list, so one element is still delimited and the error
        // must surface when the rest is parsed.
        QTest::newRow("the rest broken") << QByteArray("{\"rows\":[{\"id\":1}],\"total\":tru}") << 1;
        QTest::newRow("unclosed") << QByteArray("{\"rows\":[{\"id\":1}") << -1;
        QTest::newRow("a list, not an object") << QByteArray("[{\"id\":1}]") << -1;
        QTest::newRow("empty reply") << QByteArray("") << -1;
        QTest::newRow("five thousand rows") << manyRows(5000) << 5000;
    }
    void readsAsTheWholeReplyReads() {
        QFETCH(QByteArray, reply);
        QFETCH(int, split);
        const std::optional<JsonListSplit> taken = splitJsonList(reply, "rows"_L1);
        // A declined split becomes -1, which no element count can be.
        QCOMPARE(taken ? int(taken->elements.size()) : -1, split);
        const QString whole = readWhole(reply);
        const QString inParallel = outcomeOf([&] {
            // describeListing receives the rest of the reply and the finished rows, the same two
            // things readWhole passes to it, so both texts are made alike.
            return strict::readCollectionList(reply, u"rows"_s, strict::NonList::empty, &readListedItem,
                                              &describeListing);
        });
        QCOMPARE(inParallel, whole);
    }

    // What the scan hands the parser: each element's own text, and the rest with the list emptied.
    void takesTheListOutOfTheReply() {
        // "rows" also occurs here as a value, and a string holds "],"; neither may be taken for
        // the member or for the end of the list.
        const QByteArray reply =
            "{\"a\": [1], \"rows\": [ {\"id\":1} , {\"id\":2,\"x\":\"],\"} ], \"b\": \"rows\"}";
        const std::optional<JsonListSplit> taken = splitJsonList(reply, "rows"_L1);
        // Ends the test on a declined split, so the optional is not dereferenced when empty.
        QVERIFY(taken);
        // Everything between the list's brackets is dropped, spaces included, while the text
        // around it stays byte for byte. The empty brackets keep the rest valid JSON.
        QCOMPARE(taken->rest, QByteArray("{\"a\": [1], \"rows\": [], \"b\": \"rows\"}"));
        QCOMPARE(int(taken->elements.size()), 2);
        const auto text = [&](int i) {
            // The pair holds offsets into the original reply, with the end excluded. The first
            // element runs from 21 to 29, which are the 8 bytes of {"id":1} without the spaces
            // around them.
            const auto [from, to] = taken->elements[size_t(i)];
            return reply.mid(from, to - from);
        };
        QCOMPARE(text(0), QByteArray("{\"id\":1}"));
        QCOMPARE(text(1), QByteArray("{\"id\":2,\"x\":\"],\"}"));
    }
};

QTEST_GUILESS_MAIN(TstCollectionListReading)
#include "tst_collection_list_reading.moc"
