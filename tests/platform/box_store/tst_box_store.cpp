#include "core/cache/hive_boxes.h"
#include "platform/box_store/box_store.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdio>

using namespace kelvanto;

class TestBoxStore : public QObject {
    Q_OBJECT

private slots:
    void keysWalkIntegersFirstThenTexts() {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"));
        box.put(QStringLiteral("b"), 1);
        box.put(qint64(4294967280), 2);
        box.put(QStringLiteral("A"), 3);
        box.put(7, 4);
        box.put(-1, 5);
        QList<QString> order;
        for (const BoxKey& k : box.keys()) order.append(k.toString());
        QCOMPARE(order, (QList<QString>{QStringLiteral("-1"), QStringLiteral("7"), QStringLiteral("4294967280"),
                                        QStringLiteral("A"), QStringLiteral("b")}));
        // The same order after a reopen.
        store.closeAll();
        BoxStore again(dir.path());
        QList<QString> reopened;
        for (const BoxKey& k : again.open(QStringLiteral("watchlist")).keys()) reopened.append(k.toString());
        QCOMPARE(reopened, order);
    }

    void valuesRoundTripAndReadsSeeWrites() {
        QTemporaryDir dir;
        const QString hostileKey = QStringLiteral("x'); DROP TABLE entries; -- \"quoted\"");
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
            other.put(hostileKey, QVariantMap{{QStringLiteral("name"), QStringLiteral("other box")}});
            QCOMPARE(box.size(), 1);
            box.remove(QStringLiteral("absent"));
            QCOMPARE(box.size(), 1);
        }
        BoxStore store(dir.path());
        const QVariantMap back = asStringKeyedMap(store.open(QStringLiteral("companies")).get(hostileKey));
        QCOMPARE(back, record);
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
        QCOMPARE(box.size(), 98);
        box.clear();
        QVERIFY(box.isEmpty());
        store.closeAll();
        BoxStore again(dir.path());
        QVERIFY(again.open(QStringLiteral("import_results")).isEmpty());
    }

    // A process killed straight after put() returned keeps every completed put.
    void completedPutsSurviveAKill() {
        QTemporaryDir dir;
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("tst_box_store"), QStringLiteral("--writer"), dir.path()});
        QVERIFY(writer.waitForStarted());
        int done = 0;
        while (done < 200 && writer.waitForReadyRead(10000)) {
            while (writer.canReadLine()) done = writer.readLine().trimmed().toInt();
        }
        QVERIFY(done >= 200);
        writer.kill();
        QVERIFY(writer.waitForFinished());
        BoxStore store(dir.path());
        Box& box = store.open(QStringLiteral("watchlist"));
        QVERIFY2(box.size() >= done, qPrintable(QString::number(box.size())));
        for (int i = 1; i <= done; ++i)
            QCOMPARE(asStringKeyedMap(box.get(i)).value(QStringLiteral("n")).toInt(), i);
    }

    void damagedFileGivesAClearError() {
        QTemporaryDir dir;
        QFile f(dir.filePath(QStringLiteral("companies.sqlite")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(8192, 'x'));
        f.close();
        BoxStore store(dir.path());
        try {
            store.open(QStringLiteral("companies"));
            QFAIL("a damaged file must not open");
        } catch (const BoxStoreError& e) {
            QVERIFY2(QString::fromUtf8(e.what()).contains(QLatin1String("companies.sqlite")), e.what());
        }
    }

    void openAllOpensTheEightBoxes() {
        QTemporaryDir dir;
        BoxStore store(dir.path());
        HiveBoxes::openAll(store);
        QCOMPARE(HiveBoxes::names().size(), 8);
        HiveBoxes::importResultsBox().put(qint64(4294967280), QVariantMap{{QStringLiteral("total"), 3}});
        QCOMPARE(store.find(QStringLiteral("import_results"))->size(), 1);
        QCOMPARE(HiveBoxes::linkPreviewsBox().name(), QStringLiteral("link_previews"));
        HiveBoxes::reset();
    }
};

// "--writer <dir>": put records one by one and report each completed put, until killed.
static int runWriter(const QString& dir) {
    BoxStore store(dir);
    Box& box = store.open(QStringLiteral("watchlist"));
    for (int i = 1;; ++i) {
        box.put(i, QVariantMap{{QStringLiteral("n"), i}});
        std::printf("%d\n", i);
        std::fflush(stdout);
    }
}

static int runTests(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 3 && QByteArray(argv[1]) == "--writer") return runWriter(QString::fromLocal8Bit(argv[2]));
    TestBoxStore t;
    return QTest::qExec(&t, argc, argv);
}
KELVANTO_TEST_ENTRY(runTests)
#include "tst_box_store.moc"
