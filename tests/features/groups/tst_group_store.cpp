// FirestoreGroupRepository against the Cloud Firestore emulator: the merged list, optimistic
// writes, the change of user, the per-user backup, moves that keep colleagues' changes, writes
// made while the store is out of reach (also across a restart), and the pace of the reads.
#include "core/diagnostics/error_log.h"
#include "group_test_env.h"
#include "support/box_write_failure.h"
#include "support/fake_app_activity.h"
#include "support/tcp_relay.h"

#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;

// Drives a FirestoreGroupRepository against the emulator: currentGroups() shows what the user
// sees, while the administrator's client plays the colleagues and reports what is really stored.
// Each test gets an environment, and with it a project and boxes, of its own; the stores are
// locals of the test, so they are gone before cleanup() closes the boxes they use. For a lost
// connection a TcpRelay stands between the store and the emulator. Plain checks right after a call
// assert what must show at once, while the QTRY checks wait for a read or a resend.
class TstGroupStore : public QObject {
    Q_OBJECT
    std::unique_ptr<GroupTestEnv> env;

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() { env = std::make_unique<GroupTestEnv>(); }
    void cleanup() { env.reset(); }

    void ownAndSharedAreMergedOnceAndSortedCaseInsensitively() {
        env->putGroup(QStringLiteral("g1"), QStringLiteral("beta"), QStringLiteral("alice"), false);
        env->putGroup(QStringLiteral("g2"), QStringLiteral("Alpha"), QStringLiteral("alice"),
                      true);  // both queries
        env->putGroup(QStringLiteral("g3"), QStringLiteral("alpha 2"), QStringLiteral("bob"), true);
        // Neither owned by alice nor shared, so it must not appear in her list.
        env->putGroup(QStringLiteral("g4"), QStringLiteral("Bob's private"), QStringLiteral("bob"), false);
        auto store = env->storeFor(QStringLiteral("alice"));
        QSignalSpy published(store.get(), &FirestoreGroupRepository::groupsChanged);
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        QCOMPARE(namesOf(store->currentGroups()),
                 (QStringList{QStringLiteral("Alpha"), QStringLiteral("alpha 2"), QStringLiteral("beta")}));
        // The signal carries the list itself, and the last one sent must agree with
        // currentGroups().
        QCOMPARE(namesOf(published.last().at(0).value<QList<Group>>()), namesOf(store->currentGroups()));

        // Reads that find nothing new publish nothing.
        const qsizetype before = published.size();
        QSignalSpy reads(store.get(), &FirestoreGroupRepository::snapshotReceived);
        // Three more snapshots prove that reads did take place; without them an unchanged count
        // would say nothing.
        QTRY_VERIFY_WITH_TIMEOUT(reads.size() >= 3, 10000);
        QCOMPARE(published.size(), before);

        // A colleague's change arrives with the next read.
        env->putGroup(QStringLiteral("g5"), QStringLiteral("Gamma"), QStringLiteral("bob"), true);
        QTRY_VERIFY_WITH_TIMEOUT(namesOf(store->currentGroups()).contains(QStringLiteral("Gamma")), 10000);
    }

    void optimisticCreateShowsAtOnceAndIsWithdrawnOnFailure() {
        auto store = env->storeFor(QStringLiteral("alice"));
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        *env->userToken =
            env->authorisedToken(QStringLiteral("mallory"));  // the rules refuse another's group

        QSignalSpy published(store.get(), &FirestoreGroupRepository::groupsChanged);
        // The store still takes the user for alice and writes her as owner, but the request now
        // carries mallory's token, so the emulator refuses it. QCoro tasks start running when they
        // are called, which is why the group can be in the list on the next line, before anything
        // is awaited.
        QCoro::Task<Group> creating = store->createGroup(QStringLiteral("  Q3 Deals North  "));
        // The blanks around the name are trimmed before the group is shown.
        QCOMPARE(namesOf(store->currentGroups()), QStringList{QStringLiteral("Q3 Deals North")});
        QCOMPARE(published.size(), 1);
        const Group shown = store->currentGroups().first();
        QVERIFY(!shown.shared);
        QCOMPARE(shown.ownerUid, QStringLiteral("alice"));

        const auto e = awaitFailure<firestore::FirestoreException>(std::move(creating));
        QCOMPARE(e.code(), QStringLiteral("PERMISSION_DENIED"));
        // The refusal has to reach the caller and also take the group out of the list again, with
        // a publication so that views follow.
        QVERIFY(store->currentGroups().isEmpty());
        QVERIFY(namesOf(published.last().at(0).value<QList<Group>>()).isEmpty());
    }

    void createdGroupStaysAndGetsServerTimes() {
        auto store = env->storeFor(QStringLiteral("alice"));
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        const Group g = awaitTask(store->createGroup(QStringLiteral("North")));
        QCOMPARE(env->stored(), QStringList{QStringLiteral("North=")});
        // The id must be that of the returned group and the list must hold one entry, so the copy
        // shown at once and the stored group do not appear side by side.
        QTRY_VERIFY_WITH_TIMEOUT(
            store->currentGroups().size() == 1 && store->currentGroups().first().id == g.id, 10000);
    }

    void createIsRefusedWithoutAUser() {
        auto store = env->storeFor(QStringLiteral("alice"));
        // Only the user goes; the token source still has alice's token. The refusal therefore
        // comes from the missing user and not from a missing token.
        store->setSignedInUser(std::nullopt);
        const auto e = awaitFailure<firestore::FirestoreException>(store->createGroup(QStringLiteral("X")));
        QCOMPARE(e.code(), QStringLiteral("UNAUTHENTICATED"));
        QVERIFY(env->stored().isEmpty());
    }

    void aChangeOfUserClearsThePreviousUsersGroups() {
        env->putGroup(QStringLiteral("a1"), QStringLiteral("Alice private"), QStringLiteral("alice"), false);
        env->putGroup(QStringLiteral("b1"), QStringLiteral("Bob private"), QStringLiteral("bob"), false);
        env->putGroup(QStringLiteral("t1"), QStringLiteral("Team"), QStringLiteral("bob"), true);
        auto store = env->storeFor(QStringLiteral("alice"));
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        QCOMPARE(namesOf(store->currentGroups()),
                 (QStringList{QStringLiteral("Alice private"), QStringLiteral("Team")}));

        // No event loop runs between this and the next check, so the switch itself has to drop
        // alice's private group, without help from a read.
        env->signIn(*store, QStringLiteral("bob"));
        QVERIFY(!namesOf(store->currentGroups())
                     .contains(QStringLiteral("Alice private")));  // before bob's first read
        // Readiness starts afresh with each user. Were it left over from alice, this would pass at
        // once and the comparison below would run before bob's groups are read.
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        QCOMPARE(namesOf(store->currentGroups()),
                 (QStringList{QStringLiteral("Bob private"), QStringLiteral("Team")}));

        store->setSignedInUser(std::nullopt);
        QVERIFY(store->currentGroups().isEmpty());
    }

    void theBackupServesOnlyItsOwnUser() {
        env->putGroup(QStringLiteral("a1"), QStringLiteral("Alice private"), QStringLiteral("alice"), false);
        {
            // The block ends this store's life, so what a later store shows can come only from the
            // box.
            auto store = env->storeFor(QStringLiteral("alice"));
            store->watchGroups();
            QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        }
        // A later run, before any read: alice gets her backup, bob nothing of it.
        auto again = env->storeFor(QStringLiteral("alice"));
        // watchGroups() is not called on either of the new stores, so their lists are the backup
        // and nothing else.
        QCOMPARE(namesOf(again->currentGroups()), QStringList{QStringLiteral("Alice private")});
        auto other = env->storeFor(QStringLiteral("bob"));
        QVERIFY(other->currentGroups().isEmpty());
    }

    // The backup is replaced in one step: a save the disk refuses keeps the previous backup whole
    // for the next run, instead of an emptied one.
    void aRefusedBackupSaveKeepsThePreviousBackup() {
        env->putGroup(QStringLiteral("a1"), QStringLiteral("Alice private"), QStringLiteral("alice"), false);
        {
            auto store = env->storeFor(QStringLiteral("alice"));
            store->watchGroups();
            QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
            // Saving is blocked only after the first read, when a backup with "Alice private"
            // exists, and stays blocked to the end of the block. So it is the save with both
            // groups that fails.
            const BoxWriteFailure diskFull(HiveBoxes::groupsBox().filePath());
            env->putGroup(QStringLiteral("a2"), QStringLiteral("Alice second"), QStringLiteral("alice"),
                          false);
            // A refused save must not hold up the list in memory, which shows both groups.
            QTRY_COMPARE_WITH_TIMEOUT(
                namesOf(store->currentGroups()),
                (QStringList{QStringLiteral("Alice private"), QStringLiteral("Alice second")}), 10000);
        }
        auto again = env->storeFor(QStringLiteral("alice"));
        // Exactly one group tells the outcomes apart: none would mean that the old backup was
        // emptied before the failed save, two that the save had gone through.
        QCOMPARE(namesOf(again->currentGroups()), QStringList{QStringLiteral("Alice private")});
    }

    void aMoveKeepsAColleaguesConcurrentChange() {
        env->putGroup(QStringLiteral("a"), QStringLiteral("A"), QStringLiteral("alice"), true,
                      {QStringLiteral("1"), QStringLiteral("2")});
        env->putGroup(QStringLiteral("b"), QStringLiteral("B"), QStringLiteral("alice"), true,
                      {QStringLiteral("3")});
        auto store = env->storeFor(QStringLiteral("alice"));
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        // A colleague adds to B after our store last read it.
        awaitTask(env->admin->commit({firestore::Write::update(
            QStringLiteral("groups/b"), {},
            {firestore::FieldTransform::arrayUnion(QStringLiteral("companyNumbers"),
                                                   {firestore::Value::string(QStringLiteral("9"))})})}));
        // The move is sent as one removal from A and one addition to B, not as whole member lists.
        // Writing B from what the store last read would store 3,1 and lose the colleague's 9.
        QCoro::Task<void> moving =
            store->moveCompanies(QStringLiteral("a"), QStringLiteral("b"), {QStringLiteral("1")});
        QCOMPARE(namesOf(store->currentGroups()), (QStringList{QStringLiteral("A"), QStringLiteral("B")}));
        QCOMPARE(store->currentGroups().at(0).companyNumbers,
                 QStringList{QStringLiteral("2")});  // shown at once
        awaitTask(std::move(moving));
        // B held 3, the colleague appended 9 and the move appended 1, hence 3,9,1.
        QCOMPARE(env->stored(), (QStringList{QStringLiteral("A=2"), QStringLiteral("B=3,9,1")}));
        // The 9 is not known to this store until it reads again, so the full list has to be waited
        // for.
        QTRY_COMPARE_WITH_TIMEOUT(
            store->currentGroups().at(1).companyNumbers,
            (QStringList{QStringLiteral("3"), QStringLiteral("9"), QStringLiteral("1")}), 10000);
    }

    void writesMadeOutOfReachWaitAndLandInOrder() {
        env->putGroup(QStringLiteral("g1"), QStringLiteral("North"), QStringLiteral("alice"), false,
                      {QStringLiteral("1")});
        env->putGroup(QStringLiteral("g2"), QStringLiteral("Old"), QStringLiteral("alice"), false);
        // Only the store goes through the relay. The administrator's client talks straight to the
        // emulator, so env->stored() keeps working while the relay is cut.
        TcpRelay network(useFirestoreEmulator());
        QVERIFY(network.open());
        auto store = env->storeFor(QStringLiteral("alice"), network.address());
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);

        network.cut();
        // Each change completes and shows at once; applied in another order they would differ.
        awaitTask(store->setCompanies(QStringLiteral("g1"), {QStringLiteral("5")}));
        // The order shows in the result: set to 5 and then add 6 gives 5,6, while the other way
        // round the set would wipe out the 6 and leave 5.
        awaitTask(store->addCompany(QStringLiteral("g1"), QStringLiteral("6")));
        awaitTask(store->renameGroup(QStringLiteral("g1"), QStringLiteral("North East")));
        const Group g = awaitTask(store->createGroup(QStringLiteral("South")));
        // The new group has its id before it is stored, so a later write can already name it. This
        // addition can land only after the creation has.
        awaitTask(store->addCompany(g.id, QStringLiteral("7")));
        awaitTask(store->deleteGroup(QStringLiteral("g2")));
        const auto shown = [&store] {
            QStringList out;
            for (const Group& x : store->currentGroups())
                out.append(x.name + QLatin1Char('=') + x.companyNumbers.join(QLatin1Char(',')));
            return out;
        };
        const QStringList expected{QStringLiteral("North East=5,6"), QStringLiteral("South=7")};
        QCOMPARE(shown(), expected);
        // Nothing has reached the emulator yet; the list above is the last read with the waiting
        // writes laid over it.
        QCOMPARE(env->stored(), (QStringList{QStringLiteral("North=1"), QStringLiteral("Old=")}));
        // One entry for each of the six changes: set, add, rename, create, add, delete. They are
        // not merged, even where several touch the same group.
        QCOMPARE(store->outbox().entries().size(), 6);

        network.open();
        QTRY_COMPARE_WITH_TIMEOUT(env->stored(), expected, 10000);
        // Waited for separately, because a write can be visible in the emulator before its reply
        // has let the store drop the entry.
        QTRY_VERIFY_WITH_TIMEOUT(store->outbox().isEmpty(), 10000);
        // With the outbox empty the list stands without the waiting writes, and the change-over
        // must not bring old values back.
        QCOMPARE(shown(), expected);
    }

    void waitingWritesSurviveARestart() {
        env->putGroup(QStringLiteral("g1"), QStringLiteral("North"), QStringLiteral("alice"), false,
                      {QStringLiteral("1")});
        TcpRelay network(useFirestoreEmulator());
        QVERIFY(network.open());
        {
            // The store uses the box of waiting writes, so it has to be gone before reopenBoxes()
            // closes that box.
            auto store = env->storeFor(QStringLiteral("alice"), network.address());
            store->watchGroups();
            QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
            network.cut();
            awaitTask(store->renameGroup(QStringLiteral("g1"), QStringLiteral("North East")));
            awaitTask(store->removeCompany(QStringLiteral("g1"), QStringLiteral("1")));
        }
        env->reopenBoxes();

        // The next run shows the waiting changes before anything is read, and sends them.
        auto store = env->storeFor(QStringLiteral("alice"), network.address());
        store->watchGroups();
        // The relay is still cut, so the new name and the empty member list come from the files
        // alone: the backup and the waiting rename and removal.
        QCOMPARE(namesOf(store->currentGroups()), QStringList{QStringLiteral("North East")});
        QVERIFY(store->currentGroups().first().companyNumbers.isEmpty());
        network.open();
        QTRY_COMPARE_WITH_TIMEOUT(env->stored(), QStringList{QStringLiteral("North East=")}, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(store->outbox().isEmpty(), 10000);
    }

    void aWaitingWriteTheStoreRefusesLaterIsWithdrawnAndLogged() {
        // The log is shared by the whole process, so entries of earlier tests would upset the
        // count of one below.
        ErrorLog::resetForTests();
        env->putGroup(QStringLiteral("g1"), QStringLiteral("North"), QStringLiteral("alice"), false);
        TcpRelay network(useFirestoreEmulator());
        QVERIFY(network.open());
        auto store = env->storeFor(QStringLiteral("alice"), network.address());
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);
        network.cut();
        // Out of reach, the rename completes as soon as it is waiting in the outbox, so its caller
        // has been told of success long before the refusal.
        awaitTask(store->renameGroup(QStringLiteral("g1"), QStringLiteral("North East")));
        QCOMPARE(namesOf(store->currentGroups()), QStringList{QStringLiteral("North East")});

        // Meanwhile the group went; the rename can never land.
        awaitTask(env->admin->commit({firestore::Write::remove(QStringLiteral("groups/g1"))}));
        network.open();
        // A refusal has to remove the entry just as a success does; kept, it would be retried
        // every 100 ms and hold back the writes behind it.
        QTRY_VERIFY_WITH_TIMEOUT(store->outbox().isEmpty(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(store->currentGroups().isEmpty(), 10000);
        QVERIFY(env->stored().isEmpty());
        // Nobody waits for the rename any more, so the refusal goes to the log.
        const QList<ErrorEntry> logged = ErrorLog::instance().entries();
        QCOMPARE(logged.size(), 1);
        QCOMPARE(logged.first().source, QStringLiteral("Groups"));
        const QString why = logged.first().detail.value_or(QString());
        QVERIFY2(
            why.contains(QStringLiteral("NOT_FOUND")) || why.contains(QStringLiteral("PERMISSION_DENIED")),
            qPrintable(why));
    }

    void readsOftenOnlyWhileTheWindowIsActive() {
        // A temporary repository that is neither signed in nor watching, made just to read the
        // default intervals, since storeFor() replaces them.
        const firestore::PollIntervals standard =
            FirestoreGroupRepository(firestore::ClientOptions(), env->writesBox()).pollIntervals();
        QCOMPARE(standard.active, std::chrono::milliseconds(3'000));
        QCOMPARE(standard.inactive, std::chrono::milliseconds(30'000));

        auto store = env->storeFor(QStringLiteral("alice"));
        FakeAppActivity window;
        window.setActive(false);
        store->setActivity(&window);
        // The first interval is for an active window, the second for an inactive one. An hour
        // cannot pass within the test, so the new group can arrive in time only by the short
        // interval.
        store->setPollIntervals({std::chrono::milliseconds(100), std::chrono::hours(1)});
        store->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(store->isReady(), 10000);

        // In the background a colleague's new group waits for the next hourly read; the window
        // coming to the front brings it within the short interval.
        env->putGroup(QStringLiteral("t1"), QStringLiteral("Team"), QStringLiteral("bob"), true);
        // The change must cut short the hourly wait already running. A store that took up the
        // short interval only after that wait would time out here.
        window.setActive(true);
        QTRY_COMPARE_WITH_TIMEOUT(namesOf(store->currentGroups()), QStringList{QStringLiteral("Team")},
                                  10000);
    }

    // With the emulator in reach, a refusal goes straight to the caller, in contrast to a write
    // that waited in the outbox. Either code will do, as an update of a group that does not exist
    // may be turned down by the rules or for the missing document.
    void aRefusedUpdateFailsWithTheStoresError() {
        auto store = env->storeFor(QStringLiteral("alice"));
        const auto e = awaitFailure<firestore::FirestoreException>(
            store->renameGroup(QStringLiteral("missing"), QStringLiteral("X")));
        QVERIFY(e.code() == QLatin1String("NOT_FOUND") || e.code() == QLatin1String("PERMISSION_DENIED"));
    }
};

QTEST_GUILESS_MAIN(TstGroupStore)
#include "tst_group_store.moc"
