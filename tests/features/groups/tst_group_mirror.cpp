// OracleMirroredGroupRepository: each change goes to the cloud store first and is then repeated
// to the backend; failed mirror calls do not fail the change and are sent again later.
#include "core/api/api_client.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "group_test_env.h"
#include "support/fake_backend.h"

#include <QJsonArray>

using namespace kelvanto;
using namespace kelvanto::test;

// Compares what a group change leaves in the emulator with the HTTP calls it causes at the fake
// backend. init() gives each test one group, g1 "North" with member 1, already read by the store,
// and an empty request list, so sent() holds the calls made since. To make the backend fail, a
// test lays a route over the accept-all fallback and later removes it; groupsAwaitingMirror()
// names the groups still owed in between. The store reads every 100 ms, so a resend may follow a
// failed call very soon.
class TstGroupMirror : public QObject, MirrorFixture {
    Q_OBJECT

    QStringList sent() const {
        // One entry per request in the order the backend recorded them, for example "PUT
        // /groups/g1". Bodies are left out, and the tests look at them separately.
        QStringList out;
        for (const FakeRequest& r : backend->requests())
            out.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
        return out;
    }

private slots:
    void initTestCase() {
        // A skip in initTestCase() skips all test functions of the class, so a run without the
        // emulator reports a skip instead of failures.
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        startMirror(QStringLiteral("alice"));
        // Stored before watchGroups(), so that g1 is already in the list when the store reports
        // itself ready.
        env->putGroup(QStringLiteral("g1"), QStringLiteral("North"), QStringLiteral("alice"), false,
                      {QStringLiteral("1")});
        groups->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(groups->store().isReady(), 10000);
        // The tests compare sent() with exact lists, so whatever the set-up caused must not stay
        // in it.
        backend->clearRequests();
    }
    void cleanup() { stopMirror(); }

    // The list is compared as a whole, so the order counts: the PUT of the group goes ahead of the
    // POST of the member. The PUT carries name, owner and the shared flag but no members, which
    // travel in calls of their own. The leading zeros of 00000002 have to survive in the path and
    // in the document, as company numbers are text.
    void addingAMemberUpsertsTheGroupFirst() {
        awaitTask(groups->addCompany(QStringLiteral("g1"), QStringLiteral("00000002")));
        QCOMPARE(sent(), (QStringList{QStringLiteral("PUT /groups/g1"),
                                      QStringLiteral("POST /groups/g1/members/00000002")}));
        QCOMPARE(backend->requests().first().json().toObject(),
                 (QJsonObject{{QStringLiteral("name"), QStringLiteral("North")},
                              {QStringLiteral("ownerUid"), QStringLiteral("alice")},
                              {QStringLiteral("ownerEmail"), QStringLiteral("alice@kelvanto.test")},
                              {QStringLiteral("shared"), false}}));
        QCOMPARE(env->stored(), QStringList{QStringLiteral("North=1,00000002")});
    }

    // Unlike an addition, a removal sends no PUT of the group ahead of it.
    void removingAMemberSendsOnlyTheDelete() {
        awaitTask(groups->removeCompany(QStringLiteral("g1"), QStringLiteral("1")));
        QCOMPARE(sent(), QStringList{QStringLiteral("DELETE /groups/g1/members/1")});
    }

    void aBackendFailureDoesNotFailTheChange() {
        backend->onJson("PUT", QStringLiteral("/groups/*"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Boom")}}, 500);
        awaitTask(groups->renameGroup(QStringLiteral("g1"), QStringLiteral("North East")));
        QCOMPARE(env->stored(), QStringList{QStringLiteral("North East=1")});
        // A server error is worth another try: owed until the backend takes it.
        QCOMPARE(groups->groupsAwaitingMirror(), QStringList{QStringLiteral("g1")});
        // With the route gone the accept-all fallback answers PUT again, so the next resend
        // succeeds and the group leaves the owed list.
        backend->removeRoute("PUT", QStringLiteral("/groups/*"));
        QTRY_VERIFY_WITH_TIMEOUT(groups->groupsAwaitingMirror().isEmpty(), 10000);
    }

    // A success is done whatever its body holds; owed, it would be sent again for good.
    void anySuccessIsDone_data() {
        // The rows are successes that a client expecting JSON could stumble over: plain text, an
        // HTML page with 201, an empty body declared as JSON, and 204.
        QTest::addColumn<FakeReply>("reply");
        QTest::newRow("200 with a word") << FakeReply::text("OK");
        QTest::newRow("201 with a page") << FakeReply::text("<html>Created</html>", 201, "text/html");
        QTest::newRow("200 with nothing") << FakeReply::text(QByteArray(), 200, "application/json");
        QTest::newRow("204") << FakeReply::empty();
    }
    void anySuccessIsDone() {
        QFETCH(FakeReply, reply);
        // The fallback answers where no route matches, so the PUT and the POST of the addition
        // both get the reply under test.
        backend->setFallback(reply);
        awaitTask(groups->addCompany(QStringLiteral("g1"), QStringLiteral("7")));
        QCOMPARE(sent(), (QStringList{QStringLiteral("PUT /groups/g1"),
                                      QStringLiteral("POST /groups/g1/members/7")}));
        QVERIFY(groups->groupsAwaitingMirror().isEmpty());

        // The next change goes as one call of its own, nothing sent again ahead of it.
        backend->clearRequests();
        awaitTask(groups->removeCompany(QStringLiteral("g1"), QStringLiteral("1")));
        QCOMPARE(sent(), QStringList{QStringLiteral("DELETE /groups/g1/members/1")});
        QVERIFY(groups->groupsAwaitingMirror().isEmpty());
    }

    // No group "nope" is stored, so the cloud write fails. As that write comes first, its failure
    // has to reach the caller and end the change before any mirror call.
    void aStoreFailureFailsAndSendsNothing() {
        (void)awaitFailure<firestore::FirestoreException>(
            groups->addCompany(QStringLiteral("nope"), QStringLiteral("1")));
        QVERIFY(sent().isEmpty());
    }

    void createSendsNotShared() {
        const Group g = awaitTask(groups->createGroup(QStringLiteral("Fresh")));
        // The id is made during the creation, so the expected path is built from the returned
        // group.
        QCOMPARE(sent(), QStringList{QStringLiteral("PUT /groups/") + g.id});
        // Compared as a QJsonValue, because toBool() would also give false if the key were absent;
        // this way "shared" must really be in the body.
        QCOMPARE(backend->last().json().toObject().value(QStringLiteral("shared")), QJsonValue(false));
        QCOMPARE(backend->last().json().toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("Fresh"));
    }

    // A PUT of the group needs its name and owner, which this store does not know for g2. The
    // member list needs neither, so it goes alone and no group PUT is sent with made-up or empty
    // fields.
    void setCompaniesOfAGroupNotInTheListSendsMembersAlone() {
        env->putGroup(QStringLiteral("g2"), QStringLiteral("Unseen"), QStringLiteral("alice"), false);
        // A store that has not read g2 and has no backup of it.
        groups.reset();
        // This box holds the store's backup. It is cleared after the old repository is gone, since
        // that one was still reading and could have saved its list here again.
        HiveBoxes::groupsBox().clear();
        auto cold = std::make_unique<OracleMirroredGroupRepository>(
            env->storeFor(QStringLiteral("alice")).release(), *api, env->mirrorBox());
        backend->clearRequests();
        awaitTask(cold->setCompanies(QStringLiteral("g2"), {QStringLiteral("5"), QStringLiteral("6")}));
        QCOMPARE(sent(), QStringList{QStringLiteral("PUT /groups/g2/members")});
        QCOMPARE(backend->last().json().toObject(),
                 (QJsonObject{{QStringLiteral("companyNumbers"),
                               QJsonArray{QStringLiteral("5"), QStringLiteral("6")}}}));
    }

    // The PUT ahead of the member's POST gets 503, so the addition is owed. The resend does not
    // replay the POST: it sends the group's fields and then its whole member list as it now
    // stands, here 1 and 7.
    void aFailedMirrorCallIsSentAgainAfterTheNextSnapshot() {
        backend->onJson("PUT", QStringLiteral("/groups/*"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Busy")}}, 503);
        awaitTask(groups->addCompany(QStringLiteral("g1"), QStringLiteral("7")));
        QCOMPARE(groups->groupsAwaitingMirror(), QStringList{QStringLiteral("g1")});

        backend->removeRoute("PUT", QStringLiteral("/groups/*"));
        // Emptied after the route is removed, so that attempts refused with 503 do not stand in
        // the exact list compared below.
        backend->clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(groups->groupsAwaitingMirror().isEmpty(), 10000);
        QCOMPARE(sent(),
                 (QStringList{QStringLiteral("PUT /groups/g1"), QStringLiteral("PUT /groups/g1/members")}));
        QCOMPARE(backend->last().json().toObject().value(QStringLiteral("companyNumbers")).toArray(),
                 (QJsonArray{QStringLiteral("1"), QStringLiteral("7")}));
    }

    void owedCallsSurviveARestart() {
        backend->onJson("PUT", QStringLiteral("/groups/*"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Busy")}}, 503);
        awaitTask(groups->addCompany(QStringLiteral("g1"), QStringLiteral("7")));
        QCOMPARE(groups->groupsAwaitingMirror(), QStringList{QStringLiteral("g1")});

        // The program ends before the backend is back; the next run starts from the files.
        // A resend the old run began on its last snapshot may still be on the wire: it lands first.
        groups.reset();
        // Waits until a pause of 400 ms brings no new request. Starting at -1 makes sure of at
        // least one pause: with 3 requests at first and a fourth arriving during the first pause,
        // a second pause follows, and the loop ends when the count is still 4. The 503 route stays
        // in place meanwhile, so a late resend cannot settle what the next run is meant to find
        // owed.
        for (qsizetype seen = -1; seen != backend->requests().size();) {
            seen = backend->requests().size();
            QTest::qWait(400);
        }
        // The repository held the boxes for group writes and mirror calls, so it had to be reset
        // before this.
        env->reopenBoxes();
        backend->removeRoute("PUT", QStringLiteral("/groups/*"));
        backend->clearRequests();
        groups = std::make_unique<OracleMirroredGroupRepository>(
            env->storeFor(QStringLiteral("alice")).release(), *api, env->mirrorBox());
        // Checked before watchGroups(), so g1 can only have come from the mirror box read back
        // from its file.
        QCOMPARE(groups->groupsAwaitingMirror(), QStringList{QStringLiteral("g1")});
        groups->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(groups->groupsAwaitingMirror().isEmpty(), 10000);
        QCOMPARE(sent(),
                 (QStringList{QStringLiteral("PUT /groups/g1"), QStringLiteral("PUT /groups/g1/members")}));
        QCOMPARE(backend->last().json().toObject().value(QStringLiteral("companyNumbers")).toArray(),
                 (QJsonArray{QStringLiteral("1"), QStringLiteral("7")}));
    }

    // The rename gets 503 and is owed, while the removal gets 400 and is not. Giving up the
    // removal must not clear the mark the rename left on the same group.
    void aRefusedLaterCallLeavesAnEarlierOwedCall() {
        backend->onJson("PUT", QStringLiteral("/groups/*"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Busy")}}, 503);
        awaitTask(groups->renameGroup(QStringLiteral("g1"), QStringLiteral("North East")));
        // A later call the backend refuses outright is not owed, and takes nothing else with it.
        backend->onJson("DELETE", QStringLiteral("/groups/g1/members/*"),
                        QJsonObject{{QStringLiteral("message"), QStringLiteral("Bad member")}}, 400);
        awaitTask(groups->removeCompany(QStringLiteral("g1"), QStringLiteral("1")));
        QCOMPARE(groups->groupsAwaitingMirror(), QStringList{QStringLiteral("g1")});

        // Once the backend is back the owed rename goes, with the group as it is now.
        backend->removeRoute("PUT", QStringLiteral("/groups/*"));
        backend->clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(groups->groupsAwaitingMirror().isEmpty(), 10000);
        QCOMPARE(sent(),
                 (QStringList{QStringLiteral("PUT /groups/g1"), QStringLiteral("PUT /groups/g1/members")}));
        QCOMPARE(backend->requests().first().json().toObject().value(QStringLiteral("name")).toString(),
                 QStringLiteral("North East"));
        // The refused removal did take effect in the store, so the full list sent along with the
        // rename is empty. That brings the backend into line although its DELETE is never
        // repeated.
        QCOMPARE(backend->last().json().toObject().value(QStringLiteral("companyNumbers")).toArray(),
                 QJsonArray{});
    }

    // Member by member, as in the store: whole member lists would put back on the backend what a
    // colleague changed since this store last read.
    void aMoveSendsEachMemberChange() {
        env->putGroup(QStringLiteral("g3"), QStringLiteral("South"), QStringLiteral("alice"), false);
        // The move must find g3 in the list, because the PUT ahead of its new members carries the
        // group's name and owner.
        QTRY_VERIFY_WITH_TIMEOUT(groups->currentGroups().size() == 2, 10000);
        backend->clearRequests();
        // Company 8 is in neither group. It is added to g3 all the same, and its removal from g1
        // is still sent.
        awaitTask(groups->moveCompanies(QStringLiteral("g1"), QStringLiteral("g3"),
                                        {QStringLiteral("1"), QStringLiteral("8")}));
        // Additions go before removals, so a move broken off part-way leaves a company in both
        // groups at the backend and not in neither.
        QCOMPARE(sent(),
                 (QStringList{QStringLiteral("PUT /groups/g3"), QStringLiteral("POST /groups/g3/members/1"),
                              QStringLiteral("POST /groups/g3/members/8"),
                              QStringLiteral("DELETE /groups/g1/members/1"),
                              QStringLiteral("DELETE /groups/g1/members/8")}));
        QCOMPARE(env->stored(), (QStringList{QStringLiteral("North="), QStringLiteral("South=1,8")}));
    }

    // The backend out of reach part-way: the group is owed and goes in full once it is back.
    void aCopyTheBackendCannotTakeIsOwedInFull() {
        const QJsonObject busy{{QStringLiteral("message"), QStringLiteral("Busy")}};
        backend->onJson("POST", QStringLiteral("/groups/g1/members/*"), busy, 503);
        // The whole-list PUT has to fail as well, or a resend after the next snapshot could settle
        // the debt before the test has seen g1 owed.
        backend->onJson("PUT", QStringLiteral("/groups/g1/members"), busy, 503);
        awaitTask(groups->copyCompanies(QStringLiteral("g1"), {QStringLiteral("5"), QStringLiteral("6")}));
        // Just the first two calls are compared, since resends may already have been recorded
        // behind them.
        QCOMPARE(sent().mid(0, 2), (QStringList{QStringLiteral("PUT /groups/g1"),
                                                QStringLiteral("POST /groups/g1/members/5")}));
        // The 503 for member 5 ends the run of single calls, so member 6 is not tried.
        QVERIFY(!sent().contains(QStringLiteral("POST /groups/g1/members/6")));
        QCOMPARE(groups->groupsAwaitingMirror(), QStringList{QStringLiteral("g1")});

        backend->removeRoute("POST", QStringLiteral("/groups/g1/members/*"));
        backend->removeRoute("PUT", QStringLiteral("/groups/g1/members"));
        backend->clearRequests();
        QTRY_VERIFY_WITH_TIMEOUT(groups->groupsAwaitingMirror().isEmpty(), 10000);
        QCOMPARE(backend->last().path, QStringLiteral("/groups/g1/members"));
        // Member 6 arrives with the whole list although no POST was sent for it.
        QCOMPARE(backend->last().json().toObject().value(QStringLiteral("companyNumbers")).toArray(),
                 (QJsonArray{QStringLiteral("1"), QStringLiteral("5"), QStringLiteral("6")}));
    }
};

// Starts a QCoreApplication, which gives the timers and sockets their event loop without needing a
// display.
QTEST_GUILESS_MAIN(TstGroupMirror)
#include "tst_group_mirror.moc"
