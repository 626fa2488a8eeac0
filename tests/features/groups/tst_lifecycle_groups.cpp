// moveCompanyToLifecycleGroup: files a company under "Deals", "Customers" or "Lost" and takes it
// out of the other two, against the emulator and the fake backend.
#include "core/api/api_client.h"
#include "features/groups/data/lifecycle_groups.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "group_test_env.h"
#include "support/fake_backend.h"
#include "support/tcp_relay.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace kelvanto;
using namespace kelvanto::test;

// Moves a company between groups through a mirrored repository whose groups live in the emulator
// and whose backend calls land in the fake backend. init() starts a mirror for alice before each
// test and cleanup() stops it afterwards. In between, a test seeds groups straight into the store
// through env, awaits the move and then looks at its effects from outside: the task's bool result,
// the text given to onError, the groups in env->stored() and the requests the backend counted.
class TstLifecycleGroups : public QObject, MirrorFixture {
    Q_OBJECT

private slots:
    // A skip in initTestCase() skips the whole class, so a run without the emulator reports
    // skipped tests and not failures.
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() { startMirror(QStringLiteral("alice")); }
    void cleanup() { stopMirror(); }

    // A stored group reads as its name, "=" and its members joined by commas. Expected lists go by
    // group name, not by seed order: the first row seeds Deals before Customers but expects
    // Customers first.
    void files_data() {
        QTest::addColumn<QByteArray>("seed");  // [[id, name, members…], …]
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("target");
        QTest::addColumn<QStringList>("after");
        // c1 leaves Deals, which keeps c2, and joins the Customers group that is there. A third
        // entry "Lost=" would mean a group was made just to take the company out of it.
        QTest::newRow("Deals to Customers; no Lost made")
            << QByteArray(R"([["d","Deals","c1","c2"],["c","Customers"]])") << "c1"
            << "Customers" << QStringList{QStringLiteral("Customers=c1"), QStringLiteral("Deals=c2")};
        // Deals stays behind as an empty group; losing its last member does not delete it.
        QTest::newRow("Customers created when missing")
            << QByteArray(R"([["d","Deals","c1"]])") << "c1"
            << "Customers" << QStringList{QStringLiteral("Customers=c1"), QStringLiteral("Deals=")};
        // Matching ignores blanks and case but does not rename: the group keeps "  deals " and c1
        // goes in after x. A failed match would show as a second entry, "Deals=c1".
        QTest::newRow("trimmed lower-case name counts")
            << QByteArray(R"([["d","  deals ","x"]])") << "c1"
            << "Deals" << QStringList{QStringLiteral("  deals =x,c1")};
        // Just one group per name is looked at, so one Lost group still holds c1 afterwards.
        QTest::newRow("only the first of two Lost groups")
            << QByteArray(R"([["lost-a","Lost","c1"],["lost-b","Lost","c1"]])") << "c1"
            << "Deals"
            << QStringList{QStringLiteral("Deals=c1"), QStringLiteral("Lost="), QStringLiteral("Lost=c1")};
        // files() expects one POST for this row too, so the add is sent even though the member
        // list stays the same.
        QTest::newRow("already a member: no duplicate") << QByteArray(R"([["d","Deals","c1"]])") << "c1"
                                                        << "Deals" << QStringList{QStringLiteral("Deals=c1")};
        // Prospects is none of the three lifecycle names, so c1 leaves both Deals and Lost, and
        // the new group takes the target's own name.
        QTest::newRow("another target leaves all three")
            << QByteArray(R"([["d","Deals","c1"],["l","Lost","c1"]])") << "c1"
            << "Prospects"
            << QStringList{QStringLiteral("Deals="), QStringLiteral("Lost="), QStringLiteral("Prospects=c1")};
    }
    void files() {
        QFETCH(QByteArray, seed);
        QFETCH(QString, number);
        QFETCH(QString, target);
        QFETCH(QStringList, after);
        // ["d","Deals","c1","c2"] gives id d, name Deals and, through mid(2), members c1 and c2.
        // ["c","Customers"] leaves mid(2) empty, a group without members.
        for (const QJsonValue& g : QJsonDocument::fromJson(seed).array()) {
            QStringList parts;
            for (const QJsonValue& p : g.toArray()) parts.append(p.toString());
            env->putGroup(parts.at(0), parts.at(1), QStringLiteral("alice"), false, parts.mid(2));
        }
        // A cold store: the move waits for the first reads instead of making a second group.
        QString error;
        QVERIFY(awaitTask(moveCompanyToLifecycleGroup(groups.get(), number, target,
                                                      [&error](const QString& e) { error = e; })));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QCOMPARE(env->stored(), after);
        // Covers groups the move had to make as well as the seeded ones.
        for (const Group& g : groups->currentGroups()) QVERIFY(!g.shared);
        // One add per move in each row, whether the target was there, was made or held the company
        // already.
        QVERIFY(backend->count("POST", QStringLiteral("/groups/*/members/*")) == 1);
    }

    // Started with the cloud store out of reach, the filing works from the groups an earlier run
    // read and waits in the store's outbox, as every other group change does; it lands once the
    // store is back.
    void aFilingOutOfReachWaitsAndLands() {
        env->putGroup(QStringLiteral("d"), QStringLiteral("Deals"), QStringLiteral("alice"), false,
                      {QStringLiteral("c1")});
        env->putGroup(QStringLiteral("c"), QStringLiteral("Customers"), QStringLiteral("alice"), false);
        // Reads both groups while the emulator can be reached, so the repository started offline
        // below has them to work from.
        groups->watchGroups();
        QTRY_COMPARE_WITH_TIMEOUT(groups->currentGroups().size(), 2, 10000);
        groups.reset();

        // The relay stands between the new store and the emulator. It is cut before the store is
        // built, so the store cannot get a first read from the server.
        TcpRelay network(useFirestoreEmulator());
        QVERIFY(network.open());
        network.cut();
        groups = std::make_unique<OracleMirroredGroupRepository>(
            env->storeFor(QStringLiteral("alice"), network.address()).release(), *api, env->mirrorBox());
        QString error;
        // Out of reach, the task still ends with true: that means the change was taken on, not
        // that it reached the cloud. The two checks after it tell these apart.
        QVERIFY(awaitTask(moveCompanyToLifecycleGroup(groups.get(), QStringLiteral("c1"),
                                                      QStringLiteral("Customers"),
                                                      [&error](const QString& e) { error = e; })));
        QVERIFY2(error.isEmpty(), qPrintable(error));
        QVERIFY(!groups->store().outbox().isEmpty());
        QCOMPARE(env->stored(), (QStringList{QStringLiteral("Customers="), QStringLiteral("Deals=c1")}));

        // Nothing repeats the move; the store has to send its outbox by itself once the relay is
        // open. The outbox is polled separately because it may still hold the entry when the write
        // first shows.
        network.open();
        QTRY_COMPARE_WITH_TIMEOUT(
            env->stored(), (QStringList{QStringLiteral("Customers=c1"), QStringLiteral("Deals=")}), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(groups->store().outbox().isEmpty(), 10000);
        // network is a local and ends with this function, while groups would otherwise live on
        // until cleanup().
        groups.reset();  // before the relay it reads through
    }

    // An empty number is refused up front: the task gives false, Deals keeps c1 and no request
    // goes out.
    void anEmptyNumberTouchesNothing() {
        env->putGroup(QStringLiteral("d"), QStringLiteral("Deals"), QStringLiteral("alice"), false,
                      {QStringLiteral("c1")});
        QVERIFY(!awaitTask(moveCompanyToLifecycleGroup(groups.get(), QString(), QStringLiteral("Lost"))));
        QCOMPARE(env->stored(), QStringList{QStringLiteral("Deals=c1")});
        QVERIFY(backend->requests().isEmpty());
    }

    // Without a signed-in user the move gives false and a text. No Deals group was seeded, so one
    // in the store would show that the move went ahead anyway.
    void aFailureGoesToOnError() {
        groups->store().setSignedInUser(std::nullopt);
        QString error;
        QVERIFY(!awaitTask(moveCompanyToLifecycleGroup(groups.get(), QStringLiteral("c1"),
                                                       QStringLiteral("Deals"),
                                                       [&error](const QString& e) { error = e; })));
        QVERIFY(!error.isEmpty());
        QVERIFY(env->stored().isEmpty());
    }

    // The repository going away mid-move stops it: nothing more is removed, made or added.
    void aRepositoryGoneMidMoveStops() {
        // With c1 in two groups, a full move needs two removals, a new Customers group and an add,
        // so stopping after the first removal shows in the counts below.
        env->putGroup(QStringLiteral("d"), QStringLiteral("Deals"), QStringLiteral("alice"), false,
                      {QStringLiteral("c1")});
        env->putGroup(QStringLiteral("l"), QStringLiteral("Lost"), QStringLiteral("alice"), false,
                      {QStringLiteral("c1")});
        // Destroys the repository as soon as a request arrives, while the move is still under way.
        // The move was given a raw pointer, so it has to notice this itself before each further
        // step.
        connect(backend.get(), &FakeBackend::requestReceived, this,
                [this](const FakeRequest&) { groups.reset(); });
        QVERIFY(!awaitTask(
            moveCompanyToLifecycleGroup(groups.get(), QStringLiteral("c1"), QStringLiteral("Customers"))));
        QCOMPARE(backend->count("DELETE", QStringLiteral("/groups/*/members/*")), 1);
        QCOMPARE(backend->count("POST", QStringLiteral("/groups/*/members/*")), 0);
        QCOMPARE(env->stored().filter(QStringLiteral("Customers")).size(), 0);
    }
};

// A QCoreApplication is enough: the tests need an event loop but no widgets.
QTEST_GUILESS_MAIN(TstLifecycleGroups)
#include "tst_lifecycle_groups.moc"
