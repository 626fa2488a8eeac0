// Copying and moving a selection between shared groups with two users on the Cloud Firestore
// emulator: a colleague changes both groups after this user's store last read them, and every
// change of both is kept, with this user online and with this user's change made out of reach
// and sent later. The backend hears of the same changes member by member.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "features/groups/group_test_env.h"
#include "features/watchlist/watchlist_controller.h"
#include "platform/preferences/preferences.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/tcp_relay.h"

#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

#define S(x) QStringLiteral(x)

std::optional<Group> held(const OracleMirroredGroupRepository& repo, const QString& id) {
    for (const Group& g : repo.currentGroups())
        if (g.id == id) return g;
    return std::nullopt;
}

}  // namespace

class TstWatchlistGroupWrites : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupTestEnv> m_env;
    std::unique_ptr<TcpRelay> m_network;  // between this user's store and the emulator
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<OracleMirroredGroupRepository> m_groups;
    std::unique_ptr<FirestoreGroupRepository> m_colleague;
    std::unique_ptr<WatchlistController> m_controller;
    QStringList m_messages;

    // The colleague's own program: another user, token and outbox, straight at the emulator.
    std::unique_ptr<FirestoreGroupRepository> colleague() {
        auto token = std::make_shared<QString>(m_env->authorisedToken(S("bob")));
        auto store = std::make_unique<FirestoreGroupRepository>(m_env->options(token),
                                                                m_env->boxes->open(S("bob_group_writes")));
        store->setPollIntervals({std::chrono::milliseconds(100), std::chrono::milliseconds(100)});
        store->setSignedInUser(GroupUser{S("bob"), S("bob@kelvanto.test")});
        return store;
    }

    QStringList memberCallsSent() const {
        QStringList out;
        for (const FakeRequest& r : m_backend->requests())
            if (r.path.startsWith(S("/groups/")))
                out.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
        return out;
    }

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        ErrorLog::resetForTests();
        m_env = std::make_unique<GroupTestEnv>();
        Preferences::useFile(m_env->dir.filePath(S("prefs.ini")));
        m_messages.clear();
    }
    void cleanup() {
        m_controller.reset();
        m_groups.reset();
        m_colleague.reset();
        m_api.reset();
        m_backend.reset();
        m_network.reset();
        m_env.reset();
    }

    void colleaguesChangesAreKept_data() {
        QTest::addColumn<bool>("move");
        QTest::addColumn<bool>("outOfReach");  // this user's store cannot reach the cloud store
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QStringList>("memberCalls");
        QTest::addColumn<QString>("message");
        const QStringList copied{S("POST /groups/team/members/3"), S("POST /groups/team/members/4")};
        const QStringList moved =
            copied + QStringList{S("DELETE /groups/src/members/3"), S("DELETE /groups/src/members/4")};
        for (const bool outOfReach : {false, true}) {
            const char* where = outOfReach ? "out of reach" : "online";
            QTest::addRow("copy, %s", where)
                << false << outOfReach << QStringList{S("Source=3,4,8"), S("Team=2,7,3,4")}
                << QStringList{S("PUT /groups/team")} + copied << S("Added 2 companies to “Team”.");
            QTest::addRow("move, %s", where)
                << true << outOfReach << QStringList{S("Source=8"), S("Team=2,7,3,4")}
                << QStringList{S("PUT /groups/team")} + moved
                << S("Moved 2 companies to “Team” (removed 2 from the previous group).");
        }
    }
    void colleaguesChangesAreKept() {
        QFETCH(bool, move);
        QFETCH(bool, outOfReach);
        QFETCH(QStringList, stored);
        QFETCH(QStringList, memberCalls);
        QFETCH(QString, message);
        m_env->putGroup(S("team"), S("Team"), S("alice"), true, {S("1"), S("2")});
        m_env->putGroup(S("src"), S("Source"), S("alice"), true, {S("3"), S("4"), S("5")});

        m_network = std::make_unique<TcpRelay>(useFirestoreEmulator());
        QVERIFY(m_network->open());
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        m_backend->setFallback(FakeReply::json(QJsonObject{}));
        ApiClientOptions o;
        o.baseUrl = m_backend->baseUrl();
        m_api = std::make_unique<ApiClient>(o);
        m_groups = std::make_unique<OracleMirroredGroupRepository>(
            m_env->storeFor(S("alice"), m_network->address()).release(), *m_api, m_env->mirrorBox());
        m_colleague = colleague();
        m_groups->watchGroups();
        m_colleague->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(m_groups->store().isReady() && m_colleague->isReady(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(m_groups->currentGroups().size(), 2, 10000);

        WatchlistServices services;
        services.groups = m_groups.get();
        services.uid = S("alice");
        m_controller = std::make_unique<WatchlistController>(services);
        connect(m_controller.get(), &WatchlistController::message, this,
                [this](const QString& t) { m_messages.append(t); });
        m_controller->startGroups();
        m_controller->selectGroup(S("src"));
        m_controller->toggleSelectionMode();
        m_controller->toggleSelect(S("3"));
        m_controller->toggleSelect(S("4"));

        // From here this user's store reads no more on its own: what it shows grows stale. The
        // network stays cut while the colleague writes, so a read already in flight cannot
        // bring the colleague's changes in either.
        m_groups->store().setPollIntervals({std::chrono::hours(1), std::chrono::hours(1)});
        m_network->cut();
        // The colleague changes both groups meanwhile.
        awaitTask(m_colleague->addCompany(S("team"), S("7")));
        awaitTask(m_colleague->removeCompany(S("team"), S("1")));
        awaitTask(m_colleague->addCompany(S("src"), S("8")));
        awaitTask(m_colleague->removeCompany(S("src"), S("5")));
        QCOMPARE(held(*m_groups, S("team"))->companyNumbers, (QStringList{S("1"), S("2")}));
        if (!outOfReach) QVERIFY(m_network->open());
        m_backend->clearRequests();

        const std::optional<Group> team = held(*m_groups, S("team"));
        QVERIFY(awaitTask(m_controller->copyOrMoveSelection(*team, move, S("src"))));
        QCOMPARE(m_messages, QStringList{message});
        QCOMPARE(m_controller->selectedGroupId(), std::optional<QString>(S("team")));

        if (outOfReach) {
            QCOMPARE(m_groups->store().outbox().entries().size(), 1);
            m_network->open();
        }
        QTRY_COMPARE_WITH_TIMEOUT(m_env->stored(), stored, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(m_groups->store().outbox().isEmpty(), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(held(*m_groups, S("team"))->companyNumbers,
                                  (QStringList{S("2"), S("7"), S("3"), S("4")}), 10000);
        // The backend heard of the same changes, not of whole member lists.
        QCOMPARE(memberCallsSent(), memberCalls);
    }
};

QTEST_MAIN(TstWatchlistGroupWrites)
#include "tst_watchlist_group_writes.moc"
