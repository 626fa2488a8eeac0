/*
 * Exercises a store that keeps each box in an SQLite file of its own, from key order and value
 * round trips to damage, failed writes, a killed process and file permissions. Many tests write
 * through one BoxStore, close it, and open a second one on the same folder, so that what they
 * compare has come from the file and not from memory. Tests with an onFile column run once with
 * values in memory and once with values left in the file, and expect the same answers. runSql
 * plants damage behind the store's back. The executable also serves as the writer process of the
 * kill test, so its arguments are looked at before Qt Test gets them.
 */
#include "core/cache/hive_boxes.h"
#include "platform/box_store/box_store.h"
#include "support/box_write_failure.h"

#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <cstdio>
#include <thread>

using namespace kelvanto;
using namespace Qt::StringLiterals;
using kelvanto::test::BoxWriteFailure;

namespace {

// Gives the keys as text in the box's own order, so one comparison covers both content and order.
QStringList keysOf(const Box& box) {
    QStringList out;
    for (const BoxKey& k : box.keys()) out.append(k.toString());
    return out;
}

// A file that cannot be opened gives an empty array, just as an empty file does, so a caller that
// must tell the two apart has to check the file first.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// One statement on a box file through a connection of its own, as another program would.
void runSql(const QString& file, const QString& sql) {
    // Qt registers connections by name for the whole process. The name is removed again at the
    // end, so the next call can use it afresh.
    const QString connection = QStringLiteral("tst_box_store_sql");
    {
        // The inner block ends the lives of the query and the database handle before
        // removeDatabase() runs; with either still alive, Qt warns that the connection is in use.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(file);
        // On failure QVERIFY records the error and returns from this helper alone; the test that
        // called it carries on.
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY2(q.exec(sql), qPrintable(sql));
    }
    QSqlDatabase::removeDatabase(connection);
}

// The rows of a test that reads a box whose values are kept in memory or left in the file.
void valuesKeptEitherWay() {
    // The column's name and type have to match the QFETCH(bool, onFile) in the tests that use
    // these rows.
    QTest::addColumn<bool>("onFile");
    QTest::newRow("values in memory") << false;
    QTest::newRow("values left in the file") << true;
}
BoxValues valuesFrom(bool onFile) {
    return onFile ? BoxValues::onFile : BoxValues::inMemory;
}

// The permission bits outside the owner's. Permissions masked with this give zero when neither the
// group nor others can do anything with the file.
constexpr QFileDevice::Permissions kGroupOrOther = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                                   QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;

}  // namespace

// Each test makes its own temporary folder, so boxes of the same name in different tests never
// meet. The folder is declared ahead of the stores: locals are destroyed in reverse order, so the
// stores close their files before the folder is deleted.
class TestBoxStore : public QObject {
    Q_OBJECT

private slots:
    void keysWalkIntegersFirstThenTexts() {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"));
        box.put(QStringLiteral("b"), 1);
        // This key does not fit a signed 32-bit number. Cut down to one it would become -16 and
        // sort before -1, so its place in the list shows that keys keep 64 bits.
        box.put(qint64(4294967280), 2);
        box.put(QStringLiteral("A"), 3);
        box.put(7, 4);
        box.put(-1, 5);
        QList<QString> order;
        for (const BoxKey& k : box.keys()) order.append(k.toString());
        // Insertion order would give b, 4294967280, A, 7, -1, and comparing the numbers as text
        // would put 4294967280 before 7, so neither can pass for the order wanted here.
        QCOMPARE(order, (QList<QString>{QStringLiteral("-1"), QStringLiteral("7"), QStringLiteral("4294967280"),
                                        QStringLiteral("A"), QStringLiteral("b")}));
        // The same order after a reopen.
        store.closeAll();
        BoxStore again(dir.path());
        QList<QString> reopened;
        for (const BoxKey& k : again.open(QStringLiteral("watchlist")).keys()) reopened.append(k.toString());
        QCOMPARE(reopened, order);
    }

    // The highest whole-number key, at all or under a bound, as the key order gives it; the same
    // after a reopen.
    void highestWholeNumberKey_data() {
        QTest::addColumn<QList<qint64>>("numbers");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QVariant>("below");     // invalid: no bound
        QTest::addColumn<QVariant>("expected");  // invalid: none
        const QVariant none;
        QTest::newRow("an empty box") << QList<qint64>{} << QStringList{} << none << none;
        QTest::newRow("texts alone") << QList<qint64>{} << QStringList{u""_s, u"a"_s} << none << none;
        QTest::newRow("numbers before texts, the empty text too")
            << QList<qint64>{-5, 3, 7} << QStringList{u""_s, u"a"_s} << none << QVariant(qint64(7));
        // A bound above all the keys acts like no bound: 1000 over the keys 1 and 2 gives 2.
        QTest::newRow("under a bound above every key")
            << QList<qint64>{1, 2} << QStringList{u"t"_s} << QVariant(qint64(1000)) << QVariant(qint64(2));
        QTest::newRow("under a bound between keys")
            << QList<qint64>{-5, 3, 7, 4294967280} << QStringList{u"x"_s} << QVariant(qint64(4294967280))
            << QVariant(qint64(7));
        // The bound is exclusive: with the keys 1, 3 and 7 and a bound of 7 the answer is 3.
        QTest::newRow("under a bound that is a key")
            << QList<qint64>{1, 3, 7} << QStringList{} << QVariant(qint64(7)) << QVariant(qint64(3));
        // Nothing lies below 3 here, and the text key is no substitute, so the answer is none and
        // not some default number.
        QTest::newRow("under the lowest key")
            << QList<qint64>{3, 7} << QStringList{u"a"_s} << QVariant(qint64(3)) << none;
        // The highest below zero is -2, the nearest to the bound, not -9, the largest in size.
        QTest::newRow("negative keys under zero")
            << QList<qint64>{-9, -2, 4} << QStringList{} << QVariant(qint64(0)) << QVariant(qint64(-2));
    }
    void highestWholeNumberKey() {
        QFETCH(QList<qint64>, numbers);
        QFETCH(QStringList, texts);
        QFETCH(QVariant, below);
        QFETCH(QVariant, expected);
        // An invalid QVariant would turn into 0 through toLongLong(), and 0 is a real bound in the
        // last row. Validity is therefore tested first, and "none" travels as nullopt.
        const std::optional<qint64> bound =
            below.isValid() ? std::optional(below.toLongLong()) : std::nullopt;
        const std::optional<qint64> want =
            expected.isValid() ? std::optional(expected.toLongLong()) : std::nullopt;
        QTemporaryDir dir;
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("import_results"));
            // Texts go in ahead of the numbers, the reverse of the key order, so the answer cannot
            // lean on the order of insertion.
            for (const QString& t : texts) box.put(t, t);
            for (const qint64 n : numbers) box.put(n, n);
            QCOMPARE(box.highestIntKey(bound), want);
        }
        BoxStore again(dir.path());
        QCOMPARE(again.open(QStringLiteral("import_results")).highestIntKey(bound), want);
    }

    void valuesRoundTripAndReadsSeeWrites() {
        QTemporaryDir dir;
        // Pasted into a statement as text, this key would close the string literal and begin a
        // statement of its own. It has to pass through as plain data, quotes and all.
        const QString hostileKey = QStringLiteral("x'); DROP TABLE entries; -- \"quoted\"");
        // One value of each kind a record can mix: text, whole number, fraction, bool, list and
        // nested map. The company number is text because its leading zeros have to survive.
        const QVariantMap record{{QStringLiteral("company_number"), QStringLiteral("00000001")},
                                 {QStringLiteral("count"), qint64(3)},
                                 {QStringLiteral("ratio"), 12.5},
                                 {QStringLiteral("validated"), true},
                                 {QStringLiteral("tags"), QVariantList{QStringLiteral("a"), 2}},
                                 {QStringLiteral("nested"), QVariantMap{{QStringLiteral("k"), QStringLiteral("v")}}}};
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("companies"));
            box.put(hostileKey, record);
            QCOMPARE(asStringKeyedMap(box.get(hostileKey)), record);  // read after write, before any reopen
            Box& other = store.open(QStringLiteral("groups"));
            // The same key in a second box must leave the first alone, hence the size of 1 and the
            // separate values read back below.
            other.put(hostileKey, QVariantMap{{QStringLiteral("name"), QStringLiteral("other box")}});
            QCOMPARE(box.size(), 1);
            // Removing a key that is not there is no error and changes nothing.
            box.remove(QStringLiteral("absent"));
            QCOMPARE(box.size(), 1);
        }
        BoxStore store(dir.path());
        const QVariantMap back = asStringKeyedMap(store.open(QStringLiteral("companies")).get(hostileKey));
        QCOMPARE(back, record);
        // QVariant compares numbers by value across types, so the comparison above would pass even
        // if the count came back as a double. The type is checked on its own.
        QCOMPARE(back.value(QStringLiteral("count")).typeId(), int(QMetaType::LongLong));
        QCOMPARE(asStringKeyedMap(store.open(QStringLiteral("groups")).get(hostileKey)).value(QStringLiteral("name")),
                 QVariant(QStringLiteral("other box")));
    }

    void batchWritesAndRemoval() {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("import_results"));
        std::map<BoxKey, QVariant> rows;
        for (int i = 0; i < 100; ++i) rows.emplace(BoxKey(i), QVariantMap{{QStringLiteral("row"), i}});
        box.putAll(rows);
        box.removeAll({BoxKey(0), BoxKey(1)});
        // 100 rows less the keys 0 and 1.
        QCOMPARE(box.size(), 98);
        box.clear();
        QVERIFY(box.isEmpty());
        store.closeAll();
        BoxStore again(dir.path());
        // The clear has to reach the file as well; a box emptied in memory alone would come back
        // here with its 98 rows.
        QVERIFY(again.open(QStringLiteral("import_results")).isEmpty());
    }

    // A process killed straight after put() returned keeps every completed put.
    void completedPutsSurviveAKill() {
        QTemporaryDir dir;
        QProcess writer;
        // Starts this same executable as the writer. The test's name goes ahead of the flag, while
        // runTests looks for the flag in argv[1] with an argc of 3, so the entry macro has to take
        // the name off first.
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("tst_box_store"), QStringLiteral("--writer"), dir.path()});
        QVERIFY(writer.waitForStarted());
        int done = 0;
        // Ends after 200 reported puts, or when nothing arrives for ten seconds; the check below
        // tells the two apart. canReadLine() holds back a half-received number, and draining the
        // buffer means that done may go past 200.
        while (done < 200 && writer.waitForReadyRead(10000)) {
            while (writer.canReadLine()) done = writer.readLine().trimmed().toInt();
        }
        QVERIFY(done >= 200);
        // On Unix kill() sends SIGKILL, so the writer runs no destructor and gets no chance to
        // close its database.
        writer.kill();
        QVERIFY(writer.waitForFinished());
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"));
        // At least done, not exactly: the writer went on while this side was reading, so the file
        // may hold puts whose report was never read.
        QVERIFY2(box.size() >= done, qPrintable(QString::number(box.size())));
        for (int i = 1; i <= done; ++i)
            QCOMPARE(asStringKeyedMap(box.get(i)).value(QStringLiteral("n")).toInt(), i);
    }

    void damagedFileGivesAClearError() {
        QTemporaryDir dir;
        // The box "companies" lives in companies.sqlite, so open() meets this planted file instead
        // of creating a new one.
        QFile f(dir.filePath(QStringLiteral("companies.sqlite")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        // An SQLite file starts with a fixed header text, which a run of x does not have, so this
        // is no database at all.
        f.write(QByteArray(8192, 'x'));
        f.close();
        BoxStore store(dir.path());
        try {
            store.open(QStringLiteral("companies"));
            QFAIL("a damaged file must not open");
        } catch (const BoxStoreError& e) {
            // The message has to name the file, or the user could not tell which of the boxes is
            // damaged.
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("companies.sqlite")), e.what());
        }
    }

    // A file damaged inside is refused as a whole, as one that is no store at all, and left as it
    // was: a box that opened with part of its records would write the loss back as the truth.
    void damageInsideTheFileIsRefused_data() {
        QTest::addColumn<bool>("overwriteMiddlePage");
        QTest::addColumn<int>("cutBytes");
        QTest::newRow("a page in the middle overwritten") << true << 0;
        // SQLite page sizes are powers of two from 512 up, and neither 16 nor 2000 is a multiple
        // of one, so both cuts leave a last page that is not whole.
        QTest::newRow("cut short by a few bytes") << false << 16;
        QTest::newRow("cut short inside its last page's records") << false << 2000;
    }
    void damageInsideTheFileIsRefused() {
        QFETCH(bool, overwriteMiddlePage);
        QFETCH(int, cutBytes);
        QTemporaryDir dir;
        QString path;
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("companies"));
            path = box.filePath();
            std::map<BoxKey, QVariant> rows;
            // Keys padded to eight digits, 00000000 to 00001999, with 120 characters of notes
            // each, spread the records over many pages, so that damage in the middle falls far
            // from the header.
            for (int i = 0; i < 2000; ++i)
                rows.emplace(
                    BoxKey(QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'))),
                    QVariantMap{{QStringLiteral("company_name"), QStringLiteral("Example %1 Limited").arg(i)},
                                {QStringLiteral("notes"), QString(120, QLatin1Char('n'))}});
            box.putAll(rows);
        }
        // The store above is closed by now. SQLite folds the write-ahead log into the main file
        // when the last connection closes, so the records and the page count are all in this one
        // file.
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        const QByteArray header = file.peek(100);
        // The SQLite header keeps the page size at offset 16, high byte first: 0x10 0x00 gives
        // 4096. The casts to quint8 stop a byte of 0x80 or more from being taken as negative.
        // peek() leaves the file position where it was.
        const int pageSize = (quint8(header[16]) << 8) | quint8(header[17]);
        const qint64 pages = file.size() / pageSize;
        QVERIFY2(pages > 40, "the fixture spans many pages");
        if (overwriteMiddlePage) {
            // The division comes first, so the offset falls on a page boundary: 101 pages of 4096
            // bytes give 50 * 4096 = 204800, and exactly one page is overwritten.
            QVERIFY(file.seek(pages / 2 * pageSize));
            file.write(QByteArray(pageSize, '\x5a'));
        }
        if (cutBytes > 0) QVERIFY(file.resize(file.size() - cutBytes));
        file.close();
        // Read after the damage is done, so that the comparison at the end shows whether the
        // refused open changed a single byte.
        const QByteArray before = contentOf(path);

        BoxStore store(dir.path());
        try {
            const Box& box = store.open(QStringLiteral("companies"));
            QFAIL(qPrintable(QStringLiteral("opened with %1 of 2000 records").arg(box.size())));
        } catch (const BoxStoreError& e) {
            const QString message = QString::fromUtf8(e.what());
            // The wording is fixed at both ends, with the path at the start and the advice at the
            // end, while the detail inside the brackets is left free.
            QVERIFY2(message.startsWith(QStringLiteral("The local store file ") + path +
                                        QStringLiteral(" is damaged or is not a Kelvanto store (")),
                     e.what());
            QVERIFY2(message.endsWith(QLatin1String("Move it aside and start again.")), e.what());
        }
        // A refused box must not stay registered in the store, where later code could find it and
        // write to it.
        QVERIFY(!store.find(QStringLiteral("companies")));
        QVERIFY(contentOf(path) == before);
        // Opening a database in write-ahead mode can create this file beside it, and none may
        // remain after a refusal.
        QVERIFY(!QFile::exists(path + QStringLiteral("-wal")));
    }

    // Values are decoded on their first read; one whose stored bytes are damaged reads as absent
    // and is reported, and the other records read as ever.
    void aDamagedValueReadsAsAbsentAndIsReported_data() { valuesKeptEitherWay(); }
    void aDamagedValueReadsAsAbsentAndIsReported() {
        QFETCH(bool, onFile);
        QTemporaryDir dir;
        QString path;
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("documents"));
            path = box.filePath();
            for (const char* key : {"a", "b", "c"})
                box.put(QString::fromLatin1(key),
                        QVariantMap{{QStringLiteral("id"), QString::fromLatin1(key)}});
        }
        // A map that announces three pairs and holds none.
        runSql(path, QStringLiteral("UPDATE entries SET value = x'a3' WHERE skey = 'b'"));

        BoxStore store(dir.path());
        // As an SQLite file this one is sound, so the open succeeds, unlike with the damaged pages
        // above. The bad bytes matter only once the value is decoded.
        const Box& box = store.open(QStringLiteral("documents"), valuesFrom(onFile));
        QCOMPARE(keysOf(box), (QStringList{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}));
        // Has to stand before the get() that sets off the report. Qt Test fails the test if an
        // expected message never arrives.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("holds a damaged record under the key \"b\"")));
        // A damaged value takes the caller's default, just as a missing key does.
        QCOMPARE(box.get(QStringLiteral("b"), QStringLiteral("absent")), QVariant(QStringLiteral("absent")));
        QCOMPARE(box.get(QStringLiteral("b")), QVariant());  // reported once, absent every time
        QStringList walked;
        // The damaged entry keeps its place in the walk with an invalid value, whose id turns into
        // empty text, hence "b=". Were it skipped, entries() and values() would no longer match
        // keys().
        for (const auto& [key, value] : box.entries())
            walked.append(key.toString() + QLatin1Char('=') +
                          value.toMap().value(QStringLiteral("id")).toString());
        QCOMPARE(walked, (QStringList{QStringLiteral("a=a"), QStringLiteral("b="), QStringLiteral("c=c")}));
        QCOMPARE(box.values().size(), 3);
    }

    void peekReadsWhatGetReads_data() { valuesKeptEitherWay(); }
    void peekReadsWhatGetReads() {
        QFETCH(bool, onFile);
        QTemporaryDir dir;
        QString path;
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("import_results"));
            path = box.filePath();
            for (qint64 n : {1, 2, 3}) box.put(n, QVariantMap{{QStringLiteral("n"), n}});
        }
        // Whole-number keys are found through the ikey column, text keys through skey as in the
        // test before.
        runSql(path, QStringLiteral("UPDATE entries SET value = x'a3' WHERE ikey = 2"));

        BoxStore store(dir.path());
        const Box& box = store.open(QStringLiteral("import_results"), valuesFrom(onFile));
        QCOMPARE(box.peek(1).toMap().value(QStringLiteral("n")).toInt(), 1);
        QCOMPARE(box.peek(1), box.get(1));  // peeked first, then read: the same value
        QCOMPARE(box.peek(9, QStringLiteral("absent")), QVariant(QStringLiteral("absent")));
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("holds a damaged record under the key \"2\"")));
        // Nothing has read key 2 yet, so here it is peek() that meets the damaged bytes first and
        // has to report them. After that, peek() and get() both give an invalid value when no
        // default is passed.
        QCOMPARE(box.peek(2, QStringLiteral("absent")), QVariant(QStringLiteral("absent")));
        QCOMPARE(box.peek(2), QVariant());  // reported once, like get()
        QCOMPARE(box.get(2), QVariant());
        QCOMPARE(box.peek(3).toMap().value(QStringLiteral("n")).toInt(), 3);
    }

    // Walking the stored bytes decodes nothing: an entry nothing has read gives its bytes, which
    // decode to its value, every time; one read or written since gives none and keeps its value.
    void storedBytesWalkDecodesNothing_data() { valuesKeptEitherWay(); }
    void storedBytesWalkDecodesNothing() {
        QFETCH(bool, onFile);
        QTemporaryDir dir;
        const auto record = [](const char* id) {
            return QVariantMap{{QStringLiteral("id"), QString::fromLatin1(id)}};
        };
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("documents"));
            box.put(QStringLiteral("a"), record("a"));
            box.put(QStringLiteral("b"), record("b"));
            box.put(1, QStringLiteral("one"));
        }
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("documents"), valuesFrom(onFile));
        // This read turns b from stored bytes into a held value before the walk, and the put below
        // adds c as a held one. The entries a and 1 stay untouched.
        QCOMPARE(box.get(QStringLiteral("b")), QVariant(record("b")));
        box.put(QStringLiteral("c"), record("c"));
        const auto walk = [&] {
            QStringList walked;
            // A null pointer means that the box already holds the value itself, so it is fetched
            // with get(). Otherwise the callback decodes the bytes on its own and the box does not
            // keep the result.
            box.forEachStored([&](const BoxKey& key, const QByteArray* cbor) {
                const QVariant v = cbor ? decodeBoxValue(*cbor) : box.get(key);
                // toString() on a map gives empty text, so a record is shown by its id and a plain
                // value by its own text.
                walked.append(
                    key.toString() + (cbor ? QStringLiteral(" stored ") : QStringLiteral(" held ")) +
                    (v.typeId() == QMetaType::QVariantMap ? v.toMap().value(QStringLiteral("id")).toString()
                                                          : v.toString()));
            });
            return walked;
        };
        const QStringList expected{QStringLiteral("1 stored one"), QStringLiteral("a stored a"),
                                   QStringLiteral("b held b"), QStringLiteral("c held c")};
        QCOMPARE(walk(), expected);
        // Had the first walk kept what was decoded, this one would say "a held a" instead of "a
        // stored a".
        QCOMPARE(walk(), expected);
        QCOMPARE(box.get(QStringLiteral("a")), QVariant(record("a")));
    }

    // What another thread is given to compare against: the stored bytes of an entry nothing read,
    // the value of one read (none for a damaged one), untouched by later changes of the box. Values
    // it encoded there are written as they are, kept encoded, and read as put.
    void heldEntriesAndEncodedPuts_data() { valuesKeptEitherWay(); }
    void heldEntriesAndEncodedPuts() {
        QFETCH(bool, onFile);
        QTemporaryDir dir;
        const QVariantMap alpha{{QStringLiteral("name"), QStringLiteral("Alpha")}};
        {
            BoxStore store(dir.path());
            Box& box = store.open(QStringLiteral("watchlist"));
            box.put(QStringLiteral("a"), alpha);
            box.put(QStringLiteral("b"), QVariantMap{{QStringLiteral("name"), QStringLiteral("Bravo")}});
        }
        // Added directly to the file: a row of kind 1 with its name in skey, which the box reads
        // as the text key z with a damaged value.
        runSql(dir.filePath(QStringLiteral("watchlist.sqlite")),
               QStringLiteral("INSERT INTO entries(kind, ikey, skey, value) VALUES (1, 0, 'z', x'a3')"));
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"), valuesFrom(onFile));
        QVERIFY(box.get(QStringLiteral("b")).isValid());
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("damaged record")));
        QVERIFY(!box.get(QStringLiteral("z")).isValid());
        // The three entries come in key order and show the three states: a was never read and
        // gives its bytes, b was read and gives its value, and z was read, found damaged and gives
        // neither.
        const std::vector<Box::Held> held = box.held();
        QCOMPARE(held.size(), size_t(3));
        QCOMPARE(decodeBoxValue(held[0].stored), QVariant(alpha));
        QVERIFY(held[1].stored.isEmpty());
        QCOMPARE(held[1].value.toMap().value(QStringLiteral("name")), QVariant(QStringLiteral("Bravo")));
        QVERIFY(held[2].stored.isEmpty() && !held[2].value.isValid());

        Box::Change change;
        // A damaged entry can be removed like any other, and the removals and the encoded put go
        // in as one change.
        change.removals = {QStringLiteral("a"), QStringLiteral("z")};
        const QVariantMap charlie{{QStringLiteral("name"), QStringLiteral("Charlie")}};
        change.encodedPuts.emplace(QStringLiteral("c"), encodeBoxValue(charlie));
        box.apply(change);
        QCOMPARE(decodeBoxValue(held[0].stored), QVariant(alpha));  // the copy taken before
        QCOMPARE(keysOf(box), (QStringList{QStringLiteral("b"), QStringLiteral("c")}));
        // Index 1 is now c, behind b. It has bytes and no value, so applying the change did not
        // decode what the caller had encoded.
        QVERIFY(!box.held()[1].value.isValid() && !box.held()[1].stored.isEmpty());  // kept encoded
        QCOMPARE(box.get(QStringLiteral("c")), QVariant(charlie));
        // Opened while the first store is still open, so the put has to be committed in the file
        // by now and not waiting for a close.
        BoxStore reader(dir.path());
        QCOMPARE(reader.open(QStringLiteral("watchlist")).get(QStringLiteral("c")), QVariant(charlie));
    }

    // Values left in the file are read alongside the keys in one pass; texts SQLite orders
    // otherwise than the box (a character beyond the first plane against one near its end) still
    // give their own bytes, and a walk after reads and writes gives what a box holding them gives.
    void valuesLeftInTheFileWalkAsHeld() {
        QTemporaryDir dir;
        // In UTF-16, as QString compares, U+1F600 starts with the unit 0xD83D and sorts before
        // U+E000 and U+FFFD. In UTF-8 bytes it starts with 0xF0 and sorts after them, as they
        // start with 0xEE and 0xEF. Pairing rows with keys by position alone would hand these
        // three texts each other's values.
        const QStringList texts{u"a"_s, u"\U0001F600"_s, u"\uE000"_s, u"\uFFFD"_s, u"z"_s};
        {
            BoxStore writer(dir.path());
            Box& box = writer.open(QStringLiteral("import_results"));
            for (const QString& t : texts) box.put(t, QString(u"text "_s + t));
            for (qint64 n : {qint64(-3), qint64(1), qint64(2), qint64(4294967280)})
                box.put(n, QVariantMap{{u"n"_s, n}});
        }
        // Two stores are open on the same file at once, one holding the values and one leaving
        // them there, so any difference between the walks comes from the way the values are kept.
        BoxStore held(dir.path());
        Box& inMemory = held.open(QStringLiteral("import_results"));
        BoxStore leaving(dir.path());
        Box& onFile = leaving.open(QStringLiteral("import_results"), BoxValues::onFile);
        const auto walk = [](const Box& box) {
            QStringList walked;
            box.forEachStored([&](const BoxKey& key, const QByteArray* cbor) {
                const QVariant v = cbor ? decodeBoxValue(*cbor) : box.get(key);
                walked.append(key.toString() + (cbor ? u" stored "_s : u" held "_s) +
                              (v.typeId() == QMetaType::QVariantMap ? v.toMap().value(u"n"_s).toString()
                                                                    : v.toString()));
            });
            return walked;
        };
        QCOMPARE(walk(onFile), walk(inMemory));
        // Five texts and four numbers. Without this count, two walks that both lost the same entry
        // would still agree.
        QCOMPARE(walk(onFile).size(), 9);
        // The same steps go through both boxes although they share one file. By the second round
        // the row of z is already gone from the file, and remove() still has to drop the key from
        // that box.
        for (Box* box : {&inMemory, &onFile}) {
            QCOMPARE(box->get(2).toMap().value(u"n"_s), QVariant(qint64(2)));
            box->put(1, u"one"_s);
            box->remove(u"z"_s);
        }
        QCOMPARE(walk(onFile), walk(inMemory));
        QCOMPARE(onFile.values(), inMemory.values());
        QCOMPARE(onFile.held().size(), inMemory.held().size());
        // The first four texts only, since z was removed above. Each must still give its own text,
        // whatever order SQLite returned the rows in.
        for (const QString& t : texts.mid(0, 4)) QCOMPARE(onFile.get(t), QVariant(QString(u"text "_s + t)));
    }

    void replaceAllIsOneTransaction() {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("groups"));
        box.putAll(
            {{BoxKey(QStringLiteral("g1")), QVariantMap{{QStringLiteral("name"), QStringLiteral("One")}}},
             {BoxKey(QStringLiteral("g2")), QVariantMap{{QStringLiteral("name"), QStringLiteral("Two")}}}});
        const std::map<BoxKey, QVariant> fresh{
            {BoxKey(QStringLiteral("g2")),
             QVariantMap{{QStringLiteral("name"), QStringLiteral("Two again")}}},
            {BoxKey(QStringLiteral("g3")), QVariantMap{{QStringLiteral("name"), QStringLiteral("Three")}}}};
        {
            // The write failure lasts as long as this object, so it ends with the block and the
            // same replaceAll() can succeed further down.
            const BoxWriteFailure diskFull(box.filePath());
            QVERIFY_THROWS_EXCEPTION(BoxStoreError, box.replaceAll(fresh));
        }
        // Both old keys must still be there. A replacement that dropped the old entries before its
        // write had succeeded would leave the box empty or half filled; the reader below asks the
        // same of the file.
        QCOMPARE(keysOf(box), (QStringList{QStringLiteral("g1"), QStringLiteral("g2")}));
        {
            BoxStore reader(dir.path());
            QCOMPARE(keysOf(reader.open(QStringLiteral("groups"))), keysOf(box));
        }

        // g1 is missing from the new map and goes, g2 gets its new value, and g3 is added.
        box.replaceAll(fresh);
        QCOMPARE(keysOf(box), (QStringList{QStringLiteral("g2"), QStringLiteral("g3")}));
        QCOMPARE(box.get(QStringLiteral("g2")).toMap().value(QStringLiteral("name")),
                 QVariant(QStringLiteral("Two again")));
        {
            BoxStore reader(dir.path());
            QCOMPARE(keysOf(reader.open(QStringLiteral("groups"))), keysOf(box));
        }
        // An empty map is a valid replacement and empties the box.
        box.replaceAll({});
        QVERIFY(box.isEmpty());
    }

    // A large change is written on another thread through a connection of its own, then taken
    // into the box: the box and a fresh read of the file agree, and a failed write leaves both
    // as they were.
    void aChangeWrittenElsewhereIsTakenWhole_data() { valuesKeptEitherWay(); }
    void aChangeWrittenElsewhereIsTakenWhole() {
        QFETCH(bool, onFile);
        QTemporaryDir dir;
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("import_results"), valuesFrom(onFile));
        box.putAll({{BoxKey(1), QStringLiteral("one")}, {BoxKey(2), QStringLiteral("two")}});
        // Runs the write on a thread and gives back its exception, or null when it succeeded. An
        // exception that left the thread function would end the whole process, so it is caught and
        // carried over. join() comes before the return, so failure is no longer being written when
        // it is read.
        const auto writeOnAThread = [&](const Box::EncodedChange& change, bool failAlongside) {
            std::exception_ptr failure;
            std::thread writer([&] {
                try {
                    // The callback gets the connection the change is written through. When it
                    // throws, the box's own rows must be undone as well, which the refused write
                    // below checks. The table is created only if missing, because the lambda runs
                    // several times on one file.
                    Box::writeElsewhere(box.filePath(), change, [&](QSqlDatabase& d) {
                        QSqlQuery q(d);
                        if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS beside(n INTEGER)")) ||
                            !q.exec(QStringLiteral("INSERT INTO beside VALUES (1)")))
                            throw BoxStoreError("beside");
                        if (failAlongside) throw BoxStoreError("refused");
                    });
                } catch (...) {
                    failure = std::current_exception();
                }
            });
            writer.join();
            return failure;
        };
        Box::EncodedChange change;
        change.removals.append(BoxKey(1));
        change.puts.emplace_back(BoxKey(3), encodeBoxValue(QStringLiteral("three")));
        change.puts.emplace_back(BoxKey(QStringLiteral("job")),
                                 encodeBoxValue(QVariantMap{{QStringLiteral("n"), 3}}));

        QVERIFY(writeOnAThread(change, true));
        {
            // Key 1 is still there and 3 and job are not: the refused write left nothing of the
            // change in the file.
            BoxStore reader(dir.path());
            QCOMPARE(keysOf(reader.open(QStringLiteral("import_results"))), (QStringList{u"1"_s, u"2"_s}));
        }

        QVERIFY(!writeOnAThread(change, false));
        // writeElsewhere() is given only the file's path, so this box learns of the change here.
        // took() comes after a write that succeeded; after a failed one the box would show entries
        // the file does not have.
        box.took(change);
        const QStringList expected{u"2"_s, u"3"_s, u"job"_s};
        QCOMPARE(keysOf(box), expected);
        QCOMPARE(box.get(3), QVariant(QStringLiteral("three")));
        QCOMPARE(box.get(QStringLiteral("job")).toMap().value(QStringLiteral("n")), QVariant(3));
        {
            BoxStore reader(dir.path());
            Box& again = reader.open(QStringLiteral("import_results"));
            QCOMPARE(keysOf(again), expected);
            QCOMPARE(again.get(3), QVariant(QStringLiteral("three")));
        }

        Box::EncodedChange fresh;
        // The old entries are dropped without being listed as removals: 2, 3 and job go, and 9
        // alone remains.
        fresh.clearFirst = true;
        fresh.puts.emplace_back(BoxKey(9), encodeBoxValue(QStringLiteral("nine")));
        QVERIFY(!writeOnAThread(fresh, false));
        box.took(fresh);
        QCOMPARE(keysOf(box), QStringList{u"9"_s});
        {
            BoxStore reader(dir.path());
            QCOMPARE(keysOf(reader.open(QStringLiteral("import_results"))), QStringList{u"9"_s});
        }

        // Its entries made on the writing thread are swapped in as they are; ones made for a box
        // that keeps its values the other way are not used.
        for (const bool preparedOnFile : {onFile, !onFile}) {
            Box::EncodedChange replaced;
            replaced.clearFirst = true;
            replaced.puts.emplace_back(BoxKey(4), encodeBoxValue(QStringLiteral("four")));
            replaced.puts.emplace_back(BoxKey(QStringLiteral("job")),
                                       encodeBoxValue(QVariantMap{{QStringLiteral("n"), 4}}));
            QVERIFY(!writeOnAThread(replaced, false));
            // The entries are built off the main thread, and the join ends that work before took()
            // reads them.
            std::thread([&] { replaced.prepareEntries(preparedOnFile); }).join();
            box.took(replaced);
            QCOMPARE(keysOf(box), (QStringList{u"4"_s, u"job"_s}));
            // These reads give the same in both rounds, so the values are right whether the
            // prepared entries fit this box or not.
            QCOMPARE(box.get(4), QVariant(QStringLiteral("four")));
            QCOMPARE(box.get(QStringLiteral("job")).toMap().value(QStringLiteral("n")), QVariant(4));
            BoxStore reader(dir.path());
            QCOMPARE(reader.open(QStringLiteral("import_results")).get(4), QVariant(QStringLiteral("four")));
        }
    }

    // The boxes hold contact details: a new folder and new box files are the user's alone.
    void newFolderAndFilesAreTheUsersAlone() {
        QTemporaryDir dir;
        // With 022 a plain mkdir would give 755 and a plain new file 644. The mask belongs to the
        // whole process, so it is put back before the first check; a check that fails returns at
        // once and would otherwise leave it changed for later tests.
        const mode_t previous = ::umask(022);  // the usual mask, which would leave both readable by all
        // Neither level of this path exists yet, so the store has to create the folders itself.
        const QString folder = dir.filePath(QStringLiteral("Documents/Kelvanto"));
        BoxStore store(folder);
        Box& box = store.open(QStringLiteral("hunter_contacts"));
        box.put(QStringLiteral("00000001"),
                QVariantMap{{QStringLiteral("email"), QStringLiteral("a@example.com")}});
        ::umask(previous);

        QCOMPARE(QFileInfo(folder).permissions() & kGroupOrOther, QFileDevice::Permissions());
        QVERIFY(QFileInfo(folder).permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner |
                                                          QFile::ExeOwner));
        // SQLite keeps these two side files only while the database is open, so the store must
        // still be alive here. The -wal file holds freshly written records and needs the same
        // protection as the main one.
        for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
            const QFileInfo file(box.filePath() + suffix);
            QVERIFY2(file.exists(), qPrintable(file.fileName()));
            QCOMPARE(file.permissions() & kGroupOrOther, QFileDevice::Permissions());
            QVERIFY(file.permissions().testFlags(QFile::ReadOwner | QFile::WriteOwner));
        }
    }

    void openAllOpensTheEightBoxes() {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        HiveBoxes::openAll(store);
        QCOMPARE(HiveBoxes::names().size(), 8);
        // Written through the accessor and then found through the store, which shows that both
        // reach the same box.
        HiveBoxes::importResultsBox().put(qint64(4294967280), QVariantMap{{QStringLiteral("total"), 3}});
        QCOMPARE(store.find(QStringLiteral("import_results"))->size(), 1);
        QCOMPARE(HiveBoxes::linkPreviewsBox().name(), QStringLiteral("link_previews"));
        // The accessors take no store argument and depend on what openAll() set up, so the reset
        // is done while this local store still exists.
        HiveBoxes::reset();
    }
};

// "--writer <dir>": put records one by one and report each completed put, until killed.
static int runWriter(const QString& dir) {
    BoxStore store(dir);
    Box& box = store.open(QStringLiteral("watchlist"));
    // The loop has no end of its own; the parent's kill() stops it. Keys start at 1 and each
    // record repeats its key in n, which is what the parent checks.
    for (int i = 1;; ++i) {
        box.put(i, QVariantMap{{QStringLiteral("n"), i}});
        // Printed only after put() has returned, so each number the parent reads stands for a
        // completed put.
        std::printf("%d\n", i);
        // Output to a pipe is buffered in blocks, so without the flush the numbers would sit here
        // unseen while the parent waits.
        std::fflush(stdout);
    }
}

static int runTests(int argc, char** argv) {
    // Created ahead of both branches, since the writer too needs an application object for Qt's
    // SQL driver plugins, and the tests need it for applicationFilePath().
    QCoreApplication app(argc, argv);
    // Has to come before qExec(), which would take --writer for one of its own options and reject
    // it.
    if (argc == 3 && QByteArray(argv[1]) == "--writer") return runWriter(QString::fromLocal8Bit(argv[2]));
    TestBoxStore t;
    return QTest::qExec(&t, argc, argv);
}
KELVANTO_TEST_ENTRY(runTests)
#include "tst_box_store.moc"
