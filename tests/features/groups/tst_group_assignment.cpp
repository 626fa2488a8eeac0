// applyGroupAssignment when the group repository goes away half-way: the assignment stops
// there instead of calling into a destroyed repository.
#include "features/groups/data/group_assignment.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "group_test_env.h"

using namespace kelvanto;
using namespace kelvanto::test;

// Runs applyGroupAssignment over two groups that both hold company c1 and destroys the repository
// from inside the fake backend's request signal. What got through is then counted on both sides,
// at the backend and in the emulator. The fixture builds everything in init() and takes it down in
// cleanup(), where resetting the already empty groups pointer does nothing.
class TstGroupAssignment : public QObject, MirrorFixture {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() { startMirror(QStringLiteral("alice")); }
    void cleanup() { stopMirror(); }

    void repositoryGoneAfterTheFirstChangeStops() {
        env->putGroup(QStringLiteral("a"), QStringLiteral("Alpha"), QStringLiteral("alice"), false,
                      {QStringLiteral("c1")});
        env->putGroup(QStringLiteral("b"), QStringLiteral("Beta"), QStringLiteral("alice"), false,
                      {QStringLiteral("c1")});
        awaitTask(groups->whenReady());
        // A copy of the list, so it stays valid after the repository is gone.
        const QList<Group> shown = groups->currentGroups();
        QCOMPARE(shown.size(), 2);
        BackendOracleWatchlistRepository watchlist(*api);
        // The first removal reaches the backend; the repository is gone before the second.
        connect(backend.get(), &FakeBackend::requestReceived, this,
                [this](const FakeRequest&) { groups.reset(); });
        const bool changed = awaitTask(applyGroupAssignment(groups.get(), &watchlist, QStringLiteral("c1"),
                                                            QStringLiteral("Acme"), shown, QSet<QString>()));
        QVERIFY(changed);
        QCOMPARE(backend->count("DELETE", QStringLiteral("/groups/*/members/*")), 1);
        // Groups come back as "Alpha=c1" or "Alpha=", so one match means that exactly one removal
        // reached the store.
        QCOMPARE(env->stored().filter(QStringLiteral("=c1")).size(), 1);
    }
};

QTEST_GUILESS_MAIN(TstGroupAssignment)
#include "tst_group_assignment.moc"
