// The release check against a loopback HTTPS release location: which manifests are read, what a
// missing, malformed or slow one changes (nothing), when checks run, the test-build switch, and
// builds that cannot install.
#include "await_task.h"
#include "update_test_env.h"

#include "velmora_update_checker/update_banner.h"

#include <QSignalSpy>
#include <QTcpServer>
#include <QTest>
#include <QVBoxLayout>

using namespace kelvanto;
using namespace kelvanto::test;
using velmora::UpdateService;
using velmora::UpdateStatus;

#ifndef KELVANTO_TEST_METATYPE_SCRIPTEDREPLY  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_SCRIPTEDREPLY
// QVariant carries ScriptedReply through addColumn and QFETCH, which needs this registration. The
// guard matters because a second declaration of the same type in one translation unit would not
// compile.
Q_DECLARE_METATYPE(ScriptedReply)

#endif
namespace {
// The body stays valid, so a test that sees it ignored knows that lateness was the reason.
// checkOutcomes also reads a holdAfter of 0 or more as the sign of a slow row.
ScriptedReply held(const QByteArray& body) {
    ScriptedReply r = ScriptedReply::json(body);
    r.holdAfter = 0;
    return r;
}

// Every change signal of the service, to show that a check changed nothing.
struct ChangeSpies {
    // Counting starts at construction, so create it before the check under test and after
    // env->apply().
    explicit ChangeSpies(UpdateService& s)
        : status(&s, &UpdateService::statusChanged),
          forced(&s, &UpdateService::forcedChanged),
          running(&s, &UpdateService::runningTestBuildChanged),
          progress(&s, &UpdateService::progressChanged),
          error(&s, &UpdateService::errorChanged) {}
    // A single emission of any of the five signals makes this non-zero. checkFinished is left out,
    // because a failed check still emits it.
    int total() const {
        return int(status.count() + forced.count() + running.count() + progress.count() + error.count());
    }
    // Members are initialised in this order, which the constructor's list follows.
    QSignalSpy status, forced, running, progress, error;
};
}  // namespace

class TestUpdateCheck : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateTestEnv> env;

private slots:
    // Qt Test calls this before each test function and each data row, so request counts and
    // scripted replies start afresh.
    void init() { env = std::make_unique<UpdateTestEnv>(); }
    // Qt Test runs this even after a failed QCOMPARE has returned early from the test.
    void cleanup() { env.reset(); }

    // The rows show the running build to be 1.4.0 build 13: production build 14 is offered, while
    // build 13 is taken as `latest` without being offered.
    void checkOutcomes_data() {
        QTest::addColumn<ScriptedReply>("production");
        QTest::addColumn<ScriptedReply>("test");
        QTest::addColumn<bool>("testBuildsOn");
        QTest::addColumn<int>("build");  // the build of `latest`; 0: no manifest was taken
        QTest::addColumn<bool>("offered");
        const ScriptedReply missing = ScriptedReply::json("{}", 404);
        QTest::newRow("productionOnly")
            << ScriptedReply::json(manifest("1.4.0", 14)) << missing << false << 14 << true;
        QTest::newRow("testChannelOn") << ScriptedReply::json(manifest("1.4.0", 13))
                                       << ScriptedReply::json(manifest("1.4.0", 15)) << true << 15 << true;
        QTest::newRow("testChannelMissing")
            << ScriptedReply::json(manifest("1.4.0", 13)) << missing << true << 13 << false;
        // The body is a readable, newer manifest, so the 404 status alone has to rule it out.
        QTest::newRow("notFound") << ScriptedReply::json(manifest("9.0.0", 1), 404) << missing << false << 0
                                  << false;
        // The object inside the array would be an update by itself; the reader must not unwrap it.
        QTest::newRow("notAnObject") << ScriptedReply::json("[" + manifest("9.0.0", 1) + "]") << missing
                                     << false << 0 << false;
        QTest::newRow("wrongValueType")
            << ScriptedReply::json(R"({"version":"9.0.0","windowsBuildNumber":"1"})") << missing << false << 0
            << false;
        QTest::newRow("slowerThanTheLimit") << held(manifest("9.0.0", 1)) << missing << false << 0 << false;
    }
    void checkOutcomes() {
        QFETCH(ScriptedReply, production);
        QFETCH(ScriptedReply, test);
        QFETCH(bool, testBuildsOn);
        QFETCH(int, build);
        QFETCH(bool, offered);
        // A short limit only where the reply is meant to be too slow: the first TLS set-up is not.
        if (production.holdAfter >= 0) {
            // The limit goes into the set-up first and apply() follows, so that the service under
            // test runs with it.
            env->setup.manifestTimeoutMs = 2500;  // long enough for a TLS set-up on a busy machine
            env->apply();
        }
        // The stored switch and both scripted replies must be in place before init(), which runs
        // the check.
        Preferences::setBool(QStringLiteral("velmora_receive_test_builds"), testBuildsOn);
        env->server->on(kProductionManifest, production);
        env->server->on(kTestManifest, test);

        awaitTask(env->service().init());

        UpdateService& s = env->service();
        QCOMPARE(s.testBuildsEnabled(), testBuildsOn);
        QCOMPARE(env->server->count(kProductionManifest), 1);
        // With the switch off the test manifest is not even requested, rather than fetched and
        // dropped.
        QCOMPARE(env->server->count(kTestManifest), testBuildsOn ? 1 : 0);
        QCOMPARE(s.latest().has_value(), build != 0);
        // Rows with build 0 expect an empty `latest`, which must not be dereferenced.
        if (build) QCOMPARE(s.latest()->windowsBuildNumber, qint64(build));
        QCOMPARE(s.status(), offered ? UpdateStatus::windowsUpdate : UpdateStatus::upToDate);
        // The manifests are public: nothing identifying goes with the request.
        for (const ServedRequest& r : env->server->requests) {
            QCOMPARE(r.method, QByteArray("GET"));
            QVERIFY(!r.hasHeader("Authorization"));
            QVERIFY(!r.hasHeader("Cookie"));
        }
    }

    void unreachableReleaseLocationChangesNothing() {
        QTcpServer closed;
        // Listening without a port number lets the system pick a free one. Once the server is
        // closed, a connection to that port finds no listener.
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        // The port has to be read before close(), because a closed QTcpServer reports port 0.
        env->setup.config.storagePort = closed.serverPort();
        closed.close();
        Preferences::setBool(QStringLiteral("velmora_receive_test_builds"), true);
        env->apply();
        ChangeSpies spies(env->service());
        QSignalSpy finished(&env->service(), &UpdateService::checkFinished);

        awaitTask(env->service().init());

        // A failed check still announces its end, and does so once.
        QCOMPARE(finished.count(), 1);
        QCOMPARE(spies.total(), 0);
        QCOMPARE(env->service().status(), UpdateStatus::upToDate);
        QVERIFY(!env->service().latest());
        QVERIFY(!env->service().runningTestBuild());
    }

    // init runs its body once; the next check is scheduled only when the first has finished.
    void initOnceThenPeriodically() {
        env->setup.checkIntervalMs = 500;
        env->apply();
        // Holding the first reply keeps the first check open, so the state in the middle of it can
        // be examined.
        env->server->on(kProductionManifest, held(manifest("1.4.0", 13)));
        UpdateService& s = env->service();
        QSignalSpy finished(&s, &UpdateService::checkFinished);
        QSignalSpy heldSpy(env->server.get(), &ReleaseServer::replyHeld);

        s.init();
        // The second call must add no request: the count is still 1 after the first check ends.
        s.init();
        // Wait until the request has reached the server; before that, an unscheduled timer would
        // prove nothing about a running check.
        QVERIFY(heldSpy.wait());
        QVERIFY(!s.isPeriodicCheckScheduled());
        // The held reply still carries build 13. This new script serves the next request, so an
        // offer of build 14 can come only from the periodic check.
        env->server->on(kProductionManifest, ScriptedReply::json(manifest("1.4.0", 14)));
        env->server->releaseHeld();
        QVERIFY(finished.wait());
        QCOMPARE(env->server->count(kProductionManifest), 1);
        QVERIFY(s.isPeriodicCheckScheduled());

        QTRY_COMPARE(env->server->count(kProductionManifest), 2);
        // The server counts the request before the service has judged the answer, so the status
        // needs its own wait.
        QTRY_COMPARE(s.status(), UpdateStatus::windowsUpdate);
        QVERIFY(s.config().has_value());
    }

    void testBuildSwitchStoresTheChoiceAndChecks() {
        env->server->on(kProductionManifest, ScriptedReply::json(manifest("1.4.0", 13)));
        env->server->on(kTestManifest, ScriptedReply::json(manifest("1.4.0", 15)));
        UpdateService& s = env->service();
        awaitTask(s.init());
        // Build 15 is already on the test channel, but with the switch off it goes unseen.
        QCOMPARE(s.status(), UpdateStatus::upToDate);
        QSignalSpy enabled(&s, &UpdateService::testBuildsEnabledChanged);

        // The returned task covers the check too, so the new verdict can be compared straight
        // away.
        awaitTask(s.setTestBuildsEnabled(true));
        QCOMPARE(enabled.count(), 1);
        QVERIFY(Preferences::boolean(QStringLiteral("velmora_receive_test_builds")));
        QCOMPARE(env->server->count(kTestManifest), 1);
        QCOMPARE(s.status(), UpdateStatus::windowsUpdate);
        QCOMPARE(s.latest()->windowsBuildNumber, qint64(15));

        // Now running that test build: turning test builds off offers nothing older.
        env->platform->buildText = QStringLiteral("15");
        awaitTask(s.setTestBuildsEnabled(false));
        // The fallback of true would show through if no value had been stored, so false proves
        // that the choice was written.
        QVERIFY(!Preferences::boolean(QStringLiteral("velmora_receive_test_builds"), true));
        QCOMPARE(env->server->count(kTestManifest), 1);
        QCOMPARE(s.status(), UpdateStatus::upToDate);
        // Production is 1.4.0 build 13 and the running build is 15: same version, higher build,
        // hence a test build.
        QVERIFY(s.runningTestBuild());
        QVERIFY(!s.forced());
    }

    // A check that started earlier but answers last leaves the later check's values.
    void olderCheckNeverOverwritesNewer() {
        int calls = 0;
        // The first request gets a held 2.0.0 whose minimum build 20 would force an update on
        // build 13; later ones get the current release at once. The handler refers to `calls`,
        // which must outlive the requests.
        env->server->handle(kProductionManifest, [&calls](const ServedRequest&) {
            return ++calls == 1 ? held(manifest("2.0.0", 20, 20))
                                : ScriptedReply::json(manifest("1.4.0", 13));
        });
        UpdateService& s = env->service();
        QSignalSpy finished(&s, &UpdateService::checkFinished);
        QSignalSpy heldSpy(env->server.get(), &ReleaseServer::replyHeld);
        s.init();
        QVERIFY(heldSpy.wait());

        // Setting the switch is used here to start a second check while the first still waits for
        // its reply.
        awaitTask(s.setTestBuildsEnabled(false));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(s.latest()->windowsBuildNumber, qint64(13));

        env->server->releaseHeld();
        // The late check still runs to its end and signals it; only its values are dropped.
        QTRY_COMPARE(finished.count(), 2);
        QCOMPARE(s.latest()->windowsBuildNumber, qint64(13));
        QCOMPARE(s.status(), UpdateStatus::upToDate);
        QVERIFY(!s.forced());
    }

    // This Linux build, and a Windows build without a publisher, never check: nothing is fetched,
    // nothing is offered or forced and no banner or dialog shows; the switch still stores.
    void buildsThatCannotInstallNeverCheck_data() {
        QTest::addColumn<bool>("systemPlatform");
        QTest::newRow("thisSystem") << true;
        QTest::newRow("noPublisher") << false;
    }
    void buildsThatCannotInstallNeverCheck() {
        QFETCH(bool, systemPlatform);
        env->platform->installs = false;
        // The cast gives both branches of the conditional one type, since
        // makeSystemUpdatePlatform() does not return a shared_ptr.
        env->setup.platform =
            systemPlatform ? std::shared_ptr<velmora::UpdatePlatform>(velmora::makeSystemUpdatePlatform())
                           : env->platform;
        env->apply();
        // Version, build and minimum would offer and force an update if this manifest were read,
        // so silence here means that no check ran.
        env->server->on(kProductionManifest,
                        ScriptedReply::json(manifest("9.0.0", 900, 900, "https://x.example/s.exe")));
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* banner = new velmora::UpdateBanner(&window);
        column->addWidget(banner);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        UpdateService& s = env->service();

        awaitTask(s.init());
        // Turning the switch on normally starts a check, so this covers the second way in besides
        // init().
        awaitTask(s.setTestBuildsEnabled(true));

        QVERIFY(env->server->requests.isEmpty());
        QVERIFY(Preferences::boolean(QStringLiteral("velmora_receive_test_builds")));
        QCOMPARE(s.status(), UpdateStatus::upToDate);
        QVERIFY(!s.forced());
        QVERIFY(!s.isPeriodicCheckScheduled());
        // Let queued events run first; otherwise a banner or dialog that was still on its way
        // would go unnoticed.
        QCoreApplication::processEvents();
        QVERIFY(!banner->bar());
        QVERIFY(!banner->forcedDialog());
        QVERIFY(!env->platform->canInstall() || systemPlatform);
        QVERIFY(!s.platform().canInstall());
    }
};

// The banner test needs widgets, so the main function must create a QApplication. The moc include
// below is needed because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestUpdateCheck)
#include "tst_update_check.moc"
