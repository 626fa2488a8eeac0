/*
 * Builds an environment in which the update service talks to a local release server and a fake
 * platform, and undoes it on destruction. The constructor fills `setup` and hands it to the
 * service, which is one shared instance, so two environments must not be alive at once. A test
 * that edits `setup` later has to call `apply()` before the edit counts.
 */
#pragma once
// The update tests' shared set-up: a fresh update service on the fake platform, a loopback
// release location and a preferences file of its own.

#include "fake_update_platform.h"
#include "release_server.h"

#include "platform/preferences/preferences.h"
#include "velmora_update_checker/update_service.h"

#include <QTemporaryDir>

#include <memory>

namespace kelvanto::test {

// The slashes in the object name are written as %2F, which keeps the name one path segment. Bucket
// and folder must match `storageBucket` and `appId` below.
inline const QByteArray kProductionManifest =
    "/v0/b/test-bucket/o/releases%2Fkelvanto%2Fversion.json?alt=media";
inline const QByteArray kTestManifest =
    "/v0/b/test-bucket/o/releases%2Fkelvanto%2Ftest%2Fversion.json?alt=media";

// Values go in unescaped, so a quote or backslash in them would break the JSON.
inline QByteArray manifest(const char* version, int build, int minBuild = 0,
                           const QByteArray& installer = {}) {
    return "{\"version\":\"" + QByteArray(version) +
           "\",\"windowsBuildNumber\":" + QByteArray::number(build) +
           ",\"minWindowsBuild\":" + QByteArray::number(minBuild) + ",\"windowsInstallerUrl\":\"" +
           installer + "\"}";
}

struct UpdateTestEnv {
    QTemporaryDir dir;
    std::unique_ptr<ReleaseServer> server = std::make_unique<ReleaseServer>();
    std::shared_ptr<FakeUpdatePlatform> platform = std::make_shared<FakeUpdatePlatform>();
    velmora::UpdateService::TestSetup setup;
    bool ownPreferences;

    // `ownPreferences` false keeps the preferences file the test chose itself.
    explicit UpdateTestEnv(bool ownPreferences_ = true) : ownPreferences(ownPreferences_) {
        if (ownPreferences) Preferences::useFile(dir.filePath(QStringLiteral("preferences.ini")));
        // Must come before `server->port()` is read for the configuration.
        server->start();
        platform->folder = dir.filePath(QStringLiteral("local/updates"));
        setup.platform = platform;
        setup.config.appId = QStringLiteral("kelvanto");
        setup.config.storageHost = QStringLiteral("127.0.0.1");
        setup.config.storagePort = server->port();
        setup.config.storageBucket = QStringLiteral("test-bucket");
        setup.extraCaCertificates = ReleaseServer::certificates();
        setup.manifestTimeoutMs = 5000;
        setup.launchPauseMs = 20;
        setup.clockMs = [] { return qint64(1765650000000); };
        velmora::UpdateService::resetForTests(setup);
    }
    ~UpdateTestEnv() {
        // Runs before the members are destroyed, so the service lets go of this setup while the
        // server and folder still exist.
        velmora::UpdateService::resetForTests({});
        if (ownPreferences) Preferences::useFile(QString());
    }
    // Applies changes made to `setup` after construction.
    void apply() { velmora::UpdateService::resetForTests(setup); }
    velmora::UpdateService& service() const { return velmora::UpdateService::instance(); }
};

}  // namespace kelvanto::test
