// Every change the group service makes, through the program's own mirrored repository: the cloud
// store (the Firestore emulator) takes it and the groups every screen lists show it, and the trial
// backend takes each repeated call, so nothing is left owed and nothing lands in the error log; the
// trial's seeded groups are the backend's as well as the cloud store's.
#include "../../features/groups/group_test_env.h"
#include "core/diagnostics/error_log.h"
#include "fake_firebase_tokens.h"
#include "features/groups/data/lifecycle_groups.h"
#include "rules/trial_rules.h"
#include "trial_store.h"

#include <QPointer>
#include <QProcess>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

#define S(x) QStringLiteral(x)

std::optional<Group> listedGroup(OracleMirroredGroupRepository& groups, const QString& id) {
    for (const Group& g : groups.currentGroups())
        if (g.id == id) return g;
    return std::nullopt;
}

}  // namespace

class TstRoundTripGroups : public QObject {
    Q_OBJECT

    std::unique_ptr<GroupTestEnv> env;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<trial::TrialStore> trial;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<OracleMirroredGroupRepository> groups;

    // Every mirror call the trial backend was sent took, and nothing was written to the error log.
    void everyMirrorCallTaken() {
        QTRY_VERIFY_WITH_TIMEOUT(groups->groupsAwaitingMirror().isEmpty(), 10000);
        QVERIFY(!backend->requests().isEmpty());
        QCOMPARE(ErrorLog::instance().entries().size(), qsizetype(0));
    }

private slots:
    void initTestCase() {
        if (useFirestoreEmulator().isEmpty()) QSKIP("No Cloud Firestore emulator (run through CTest).");
    }
    void init() {
        ErrorLog::resetForTests();
        env = std::make_unique<GroupTestEnv>();
        backend = std::make_unique<FakeBackend>();
        trial = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        QVERIFY2(trial->addSeedFolder(QDir(S(KELVANTO_TRIAL_SEED)), &error) > 0, qPrintable(error));
        trial::installTrialRules(*trial);
        QVERIFY(backend->start());
        ApiClientOptions o;
        o.baseUrl = backend->baseUrl();
        api = std::make_unique<ApiClient>(o);
        const QString token = fakeIdToken(
            S("alice"), QJsonObject{{S("email"), S("alice@kelvanto.test")}, {S("status"), S("authorised")}});
        api->setTokenSource([token]() -> QCoro::Task<std::optional<QString>> { co_return token; });
        groups = std::make_unique<OracleMirroredGroupRepository>(env->storeFor(S("alice")).release(), *api,
                                                                 env->mirrorBox());
        groups->watchGroups();
        QTRY_VERIFY_WITH_TIMEOUT(groups->store().isReady(), 10000);
    }
    void cleanup() {
        groups.reset();
        api.reset();
        trial.reset();
        backend.reset();
        env.reset();
    }

    void aGroupsLifeIsListedAndMirrored() {
        const Group made = awaitTask(groups->createGroup(S("Trade show leads")));
        awaitTask(groups->addCompany(made.id, S("09876543")));
        awaitTask(groups->setCompanies(made.id, {S("09876543"), S("13100000")}));
        awaitTask(groups->renameGroup(made.id, S("Trade show 2026")));
        awaitTask(groups->setShared(made.id, true));
        QTRY_VERIFY_WITH_TIMEOUT(
            listedGroup(*groups, made.id) && listedGroup(*groups, made.id)->name == S("Trade show 2026"),
            10000);
        QTRY_VERIFY_WITH_TIMEOUT(listedGroup(*groups, made.id)->shared, 10000);
        QCOMPARE(listedGroup(*groups, made.id)->companyNumbers, (QStringList{S("09876543"), S("13100000")}));
        QCOMPARE(env->stored(), QStringList{S("Trade show 2026=09876543,13100000")});
        everyMirrorCallTaken();

        // Companies copied and moved between groups, as the watch list's group actions do.
        const Group other = awaitTask(groups->createGroup(S("Follow up")));
        awaitTask(groups->copyCompanies(other.id, {S("13100000")}));
        awaitTask(groups->moveCompanies(made.id, other.id, {S("09876543")}));
        QTRY_VERIFY_WITH_TIMEOUT(
            listedGroup(*groups, other.id) && listedGroup(*groups, other.id)->companyNumbers.size() == 2,
            10000);
        QTRY_COMPARE_WITH_TIMEOUT(listedGroup(*groups, made.id)->companyNumbers, QStringList{S("13100000")},
                                  10000);
        QCOMPARE(env->stored(),
                 (QStringList{S("Follow up=13100000,09876543"), S("Trade show 2026=13100000")}));
        everyMirrorCallTaken();

        awaitTask(groups->deleteGroup(other.id));
        awaitTask(groups->removeCompany(made.id, S("13100000")));
        awaitTask(groups->deleteGroup(made.id));
        QTRY_VERIFY_WITH_TIMEOUT(!listedGroup(*groups, made.id), 10000);
        QVERIFY(env->stored().isEmpty());
        everyMirrorCallTaken();
    }

    // The trial's groups, loaded as the trial stack loads them: the backend hears of them as the
    // cloud store gets them, so moving a company out of a seeded lifecycle group into "Deals", as
    // promoting its lead does, is taken by the backend too, and nothing is logged.
    void theSeededGroupsAreTheBackendsToo() {
        QProcess seed;
        seed.start(S("python3"),
                   {S(KELVANTO_SEED_FIRESTORE), useFirestoreEmulator(), env->project, S("alice"),
                    S(KELVANTO_TRIAL_GROUPS), S("--backend"), backend->baseUrl().toString()});
        // The backend in process answers the script while this waits.
        QTRY_VERIFY_WITH_TIMEOUT(seed.state() == QProcess::NotRunning, 30000);
        QVERIFY2(seed.exitStatus() == QProcess::NormalExit && seed.exitCode() == 0,
                 seed.readAllStandardError().constData());
        QTRY_VERIFY_WITH_TIMEOUT(
            listedGroup(*groups, S("seed-customers")) && listedGroup(*groups, S("seed-deals")), 10000);
        QVERIFY(listedGroup(*groups, S("seed-customers"))->companyNumbers.contains(S("09876543")));
        QPointer<OracleMirroredGroupRepository> mirrored(groups.get());
        QVERIFY(awaitTask(moveCompanyToLifecycleGroup(mirrored, S("09876543"), S("Deals"))));
        everyMirrorCallTaken();
        const auto members = [this](const QString& id) {
            QStringList out;
            for (const QJsonValue& v : awaitTask(api->get(S("/groups/") + id + S("/members")))
                                           .toObject()
                                           .value(S("companyNumbers"))
                                           .toArray())
                out.append(v.toString());
            return out;
        };
        QVERIFY(!members(S("seed-customers")).contains(S("09876543")));
        QVERIFY(members(S("seed-deals")).contains(S("09876543")));
    }

    // Changes made while the backend was out of reach are owed, then sent again in full over the
    // group the backend already holds: the backend's copy ends as the cloud store has the group.
    void owedChangesAreSentAgainOverTheBackendsGroup() {
        const Group made = awaitTask(groups->createGroup(S("Resend check")));
        awaitTask(groups->addCompany(made.id, S("09876543")));
        awaitTask(groups->addCompany(made.id, S("05123987")));
        everyMirrorCallTaken();
        const QString details = S("/groups/") + made.id;
        QCOMPARE(awaitTask(api->get(details + S("/members")))
                     .toObject()
                     .value(S("companyNumbers"))
                     .toArray()
                     .size(),
                 qsizetype(2));

        const QList<QByteArray> methods{"PUT", "POST", "DELETE"};
        for (const QByteArray& m : methods)
            backend->on(m, S("/groups/**"),
                        FakeReply::json(QJsonObject{{S("message"), S("Unavailable")}}, 503));
        awaitTask(groups->addCompany(made.id, S("13100000")));
        awaitTask(groups->removeCompany(made.id, S("09876543")));
        awaitTask(groups->renameGroup(made.id, S("Resend check, again")));
        QCOMPARE(groups->groupsAwaitingMirror(), QStringList{made.id});
        for (const QByteArray& m : methods) backend->removeRoute(m, S("/groups/**"));

        // The outage's failures were logged, and a snapshot may start the resend itself.
        awaitTask(groups->resendPending());
        QTRY_VERIFY_WITH_TIMEOUT(groups->groupsAwaitingMirror().isEmpty(), 10000);
        const QJsonObject mirrored = awaitTask(api->get(details)).toObject();
        QCOMPARE(mirrored.value(S("name")).toString(), S("Resend check, again"));
        QStringList members;
        for (const QJsonValue& v : mirrored.value(S("companyNumbers")).toArray())
            members.append(v.toString());
        QStringList listed = listedGroup(*groups, made.id)->companyNumbers;
        members.sort();
        listed.sort();
        QCOMPARE(members, listed);
        QCOMPARE(members, (QStringList{S("05123987"), S("13100000")}));
    }
};

QTEST_MAIN(TstRoundTripGroups)
#include "tst_round_trip_groups.moc"
