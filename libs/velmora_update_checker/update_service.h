#pragma once

#include "velmora_update_checker/update_platform.h"
#include "velmora_update_checker/update_rules.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSslCertificate>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

class QNetworkAccessManager;
class QNetworkReply;

namespace velmora {

// The release checker and updater: reads the production (and, when chosen, the test) release
// manifest at start and every 4 hours, says whether this build is outdated, forced to update or a
// test build, and downloads, verifies and starts the installer.
class UpdateService : public QObject {
    Q_OBJECT
public:
    static UpdateService& instance();

    UpdateStatus status() const { return m_status; }
    bool forced() const { return m_forced; }
    std::optional<double> progress() const { return m_progress; }
    std::optional<QString> error() const { return m_error; }
    bool testBuildsEnabled() const { return m_testBuildsEnabled; }
    bool runningTestBuild() const { return m_runningTestBuild; }
    std::optional<UpdateConfig> config() const { return m_config; }
    std::optional<RemoteVersionInfo> latest() const { return m_latest; }
    UpdatePlatform& platform() const { return *m_platform; }
    // What the user should hear once about a build that cannot update itself (the platform's
    // setupProblem), until it has been shown for this version; empty otherwise.
    QString setupNotice() const { return m_setupNotice; }
    // The notice was shown: it is not shown again for this version.
    void markSetupNoticeShown();
    // Whether the periodic check is counting down (it starts once the first check has finished).
    bool isPeriodicCheckScheduled() const { return m_timer.isActive(); }

    // Once per process: the first check, then one every check interval counted from its end.
    QCoro::Task<void> init();
    // Stores the choice ("velmora_receive_test_builds") and checks again.
    QCoro::Task<void> setTestBuildsEnabled(bool enabled);
    // Downloads, verifies and starts the installer of `latest`, then ends the program. Never
    // throws: it reports through `error` and `progress`.
    QCoro::Task<void> performUpdate();
    // The window system asked to close what blocks the program: end it in order.
    void requestOrderlyExit();
    bool isExiting() const { return m_exitRequested; }

    // Tests: a fresh service (values, timer, in-flight work dropped) on the given seams.
    struct TestSetup {
        std::shared_ptr<UpdatePlatform> platform;
        UpdateConfig config;
        QList<QSslCertificate> extraCaCertificates;  // a loopback server's throwaway certificate
        int manifestTimeoutMs = 10000;
        int checkIntervalMs = 14400 * 1000;
        int downloadStallMs = 60000;
        int launchPauseMs = 1000;
        std::function<qint64()> clockMs;  // now, in ms since 1970 UTC
    };
    static void resetForTests(TestSetup setup);

signals:
    void statusChanged();
    void forcedChanged();
    void progressChanged();
    void errorChanged();
    void testBuildsEnabledChanged();
    void runningTestBuildChanged();
    void setupNoticeChanged();
    // A check reached its end (with or without a manifest); tests wait on it.
    void checkFinished();

private:
    UpdateService();
    QCoro::Task<void> check();
    QCoro::Task<std::optional<RemoteVersionInfo>> fetchRemote(QUrl url);
    QCoro::Task<void> downloadAndLaunch(QUrl url, QString fileName);
    QNetworkReply* get(const QUrl& url);

    void setStatus(UpdateStatus s);
    void setForced(bool f);
    void setProgress(std::optional<double> p);
    void setError(std::optional<QString> e);
    void setRunningTestBuild(bool r);

    std::shared_ptr<UpdatePlatform> m_platform;
    QNetworkAccessManager* m_network;
    QTimer m_timer;
    UpdateStatus m_status = UpdateStatus::upToDate;
    bool m_forced = false;
    std::optional<double> m_progress;
    std::optional<QString> m_error;
    bool m_testBuildsEnabled = false;
    bool m_runningTestBuild = false;
    QString m_setupNotice;
    std::optional<UpdateConfig> m_config;
    std::optional<RemoteVersionInfo> m_latest;
    bool m_downloading = false;
    bool m_exitRequested = false;
    quint64 m_checkGeneration = 0;
    // Bumped by the test reset, so work of an earlier setup touches nothing afterwards.
    quint64 m_epoch = 0;

    std::optional<UpdateConfig> m_configOverride;
    QList<QSslCertificate> m_extraCa;
    int m_manifestTimeoutMs = 10000;
    int m_downloadStallMs = 60000;
    int m_launchPauseMs = 1000;
    std::function<qint64()> m_clockMs;
};

}  // namespace velmora
