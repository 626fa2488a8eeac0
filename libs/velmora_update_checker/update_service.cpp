/*
 * Fetches one or two release manifests over the network, judges the installed build against the
 * newest, and on request downloads, verifies and opens its installer. init() must come first,
 * because check() returns at once until m_config is set; the timer and a change of the test-build
 * choice then lead back to check(). performUpdate() acts on the release the last successful check
 * left in m_latest and turns what downloadAndLaunch() throws into the error text. Coroutines
 * compare m_epoch after a suspension and, when a reset has raised it, leave the shared state
 * alone.
 */
#include "velmora_update_checker/update_service.h"

#include "platform/preferences/preferences.h"

#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QSslConfiguration>

namespace velmora {

namespace {

const QString kTestBuildsKey = QStringLiteral("velmora_receive_test_builds");
// The version whose setup notice was last shown.
const QString kSetupNoticeKey = QStringLiteral("velmora_update_setup_noticed");

// A failure of the download step; `text` is what follows "Update failed: ".
struct UpdateFailure {
    QString text;
};

// Failures the download step raises itself read "Exception: …", as the users' reports have always
// shown them; failures of the network or the file system carry their own text.
UpdateFailure ownFailure(const QString& message) {
    return UpdateFailure{QStringLiteral("Exception: ") + message};
}

// Runs a task nobody awaits; the service's tasks report through their values, never by throwing.
void detach(QCoro::Task<void> task) {
    // The lambda captures nothing and takes the task as a parameter, so the coroutine frame owns
    // it until it ends; a capture would die with the closure at the end of this statement.
    [](QCoro::Task<void> t) -> QCoro::Task<void> {
        try {
            co_await std::move(t);
        } catch (...) {
        }
    }(std::move(task));
}

bool isHttpsAddress(const QUrl& url) {
    return url.isValid() && !url.isRelative() && url.scheme() == QLatin1String("https") &&
           !url.host().isEmpty();
}

// The private download folder: made owner-only when missing; a link in its place is refused.
void prepareFolder(const QString& folder) {
    const QFileInfo info(folder);
    // Tested before exists(), which follows links: a dangling link would look like a missing
    // folder, and a link to a folder like the folder itself.
    if (info.isSymLink() || info.isJunction())
        throw ownFailure(QStringLiteral("The update folder is a link, so nothing was downloaded."));
    if (info.exists()) {
        if (!info.isDir())
            throw ownFailure(QStringLiteral("The update folder is not a folder, so nothing was downloaded."));
        return;
    }
    const QString parent = info.absolutePath();
    // mkpath makes the parents with default permissions; only the last folder is owner-only. mkdir
    // returns false if something took the name since the test above, so that case ends as a
    // failure too.
    if (!QDir().mkpath(parent) ||
        !QDir().mkdir(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        throw ownFailure(QStringLiteral("The update folder could not be created."));
}

}  // namespace

UpdateService::UpdateService()
    : m_platform(makeSystemUpdatePlatform()), m_network(new QNetworkAccessManager(this)) {
    // Allows https to https but ends a step from https to http with an error, which extends the
    // address check in performUpdate() to redirects.
    m_network->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
    m_timer.setSingleShot(false);
    connect(&m_timer, &QTimer::timeout, this, [this] { detach(check()); });
}

UpdateService& UpdateService::instance() {
    // Never destroyed: the network manager must not outlive the application object's end.
    static UpdateService* service = new UpdateService();
    return *service;
}

void UpdateService::resetForTests(TestSetup setup) {
    UpdateService& s = instance();
    // Raised before anything else changes: a coroutine still suspended in a request finds a
    // different epoch when it resumes and returns without touching the new values.
    ++s.m_epoch;
    s.m_timer.stop();
    s.m_timer.setInterval(setup.checkIntervalMs);
    s.m_platform = setup.platform ? std::move(setup.platform) : makeSystemUpdatePlatform();
    // An empty appId means no override, so the next init() uses the build's own configuration.
    s.m_configOverride = setup.config.appId.isEmpty() ? std::nullopt : std::optional(setup.config);
    s.m_extraCa = setup.extraCaCertificates;
    s.m_manifestTimeoutMs = setup.manifestTimeoutMs;
    s.m_downloadStallMs = setup.downloadStallMs;
    s.m_launchPauseMs = setup.launchPauseMs;
    s.m_clockMs = std::move(setup.clockMs);
    // init() returns early while a config is set, so clearing it is what lets init() run again.
    s.m_config.reset();
    s.m_latest.reset();
    s.m_downloading = false;
    s.m_exitRequested = false;
    s.setStatus(UpdateStatus::upToDate);
    s.setForced(false);
    s.setProgress(std::nullopt);
    s.setError(std::nullopt);
    s.setRunningTestBuild(false);
    s.m_setupNotice.clear();
    // Only the value in memory is cleared; the stored preference stays, and the next init() reads
    // it again.
    if (s.m_testBuildsEnabled) {
        s.m_testBuildsEnabled = false;
        emit s.testBuildsEnabledChanged();
    }
}

QCoro::Task<void> UpdateService::init() {
    // The config doubles as the mark that init() has run. It is set before the first suspension,
    // so a second call during the first check returns here.
    if (m_config) co_return;
    m_config = m_configOverride.value_or(UpdateConfig::fromBuild());
    const bool enabled = kelvanto::Preferences::boolean(kTestBuildsKey, false);
    if (enabled != m_testBuildsEnabled) {
        m_testBuildsEnabled = enabled;
        emit testBuildsEnabledChanged();
    }
    // A build that cannot install has nothing to offer: it neither fetches nor ticks. One that
    // should have been able to says why, once for each version.
    if (!m_platform->canInstall()) {
        const QString problem = m_platform->setupProblem();
        // The version is stored by markSetupNoticeShown(), not here, so a notice that was never
        // shown comes up again at the next start.
        if (!problem.isEmpty() && kelvanto::Preferences::string(kSetupNoticeKey) != m_platform->version()) {
            m_setupNotice = problem;
            emit setupNoticeChanged();
        }
        co_return;
    }
    const quint64 epoch = m_epoch;
    co_await check();
    if (epoch != m_epoch) co_return;
    // An interval of zero or less, which is also a new QTimer's default, becomes 14,400,000 ms,
    // four hours.
    if (m_timer.interval() <= 0) m_timer.setInterval(14400 * 1000);
    m_timer.start();
}

void UpdateService::markSetupNoticeShown() {
    // Without a pending notice nothing is stored; otherwise this version would count as told and a
    // later problem would stay silent.
    if (m_setupNotice.isEmpty()) return;
    kelvanto::Preferences::setString(kSetupNoticeKey, m_platform->version());
    m_setupNotice.clear();
    emit setupNoticeChanged();
}

QCoro::Task<void> UpdateService::setTestBuildsEnabled(bool enabled) {
    // Flag and preference change before check(), which reads the flag to decide on the test
    // manifest. Before init() the choice is still stored, and check() returns for want of a
    // config.
    if (enabled != m_testBuildsEnabled) {
        m_testBuildsEnabled = enabled;
        emit testBuildsEnabledChanged();
    }
    kelvanto::Preferences::setBool(kTestBuildsKey, enabled);
    if (!m_platform->canInstall()) co_return;
    co_await check();
}

QNetworkReply* UpdateService::get(const QUrl& url) {
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    if (!m_extraCa.isEmpty()) {
        // The extra certificates join a copy of the default configuration, so the system's
        // authorities still count and other requests in the process are unaffected.
        QSslConfiguration ssl = QSslConfiguration::defaultConfiguration();
        ssl.addCaCertificates(m_extraCa);
        request.setSslConfiguration(ssl);
    }
    return m_network->get(request);
}

QCoro::Task<std::optional<RemoteVersionInfo>> UpdateService::fetchRemote(QUrl url) {
    QNetworkReply* reply = get(url);
    // The limit covers the whole reply, body included.
    auto* limit = new QTimer(reply);
    limit->setSingleShot(true);
    // abort() finishes the reply with an error, so the await below resumes and a timeout takes the
    // same path as a network failure: no value.
    connect(limit, &QTimer::timeout, reply, &QNetworkReply::abort);
    limit->start(m_manifestTimeoutMs);
    co_await reply;
    // Deletion waits for the event loop, so the reply can still be read below.
    reply->deleteLater();
    std::optional<RemoteVersionInfo> none;
    if (reply->error() != QNetworkReply::NoError) co_return none;
    // Answers such as 204 or 206 raise no network error but are not a complete manifest; a missing
    // status reads as 0 and is refused as well.
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() != 200) co_return none;
    co_return RemoteVersionInfo::fromBytes(reply->readAll());
}

QCoro::Task<void> UpdateService::check() {
    if (!m_config) co_return;
    const quint64 epoch = m_epoch;
    // Say the timer starts check 1 and the user's switch starts check 2: if check 1 finishes last,
    // 1 no longer equals 2 and its results are dropped.
    const quint64 generation = ++m_checkGeneration;
    const UpdateConfig config = *m_config;
    const std::optional<RemoteVersionInfo> production = co_await fetchRemote(config.versionJsonUrl());
    if (epoch != m_epoch) co_return;
    std::optional<RemoteVersionInfo> test;
    if (m_testBuildsEnabled) {
        test = co_await fetchRemote(config.testVersionJsonUrl());
        if (epoch != m_epoch) co_return;
    }
    // A check started later owns the values, even when this one finishes after it.
    if (generation == m_checkGeneration && (production || test)) {
        // Reached with at least one manifest. When both fetches fail, the earlier status and
        // release stay as they were.
        const LocalIdentity local = LocalIdentity::read(m_platform->version(), m_platform->buildNumber());
        setRunningTestBuild(isRunningTestBuild(production, test.has_value(), m_testBuildsEnabled, local));
        // Stored before the status is set, so a listener on statusChanged already reads the
        // release the verdict is about.
        m_latest = pickNewest(production, test);
        const UpdateVerdict verdict = judgeRelease(*m_latest, local);
        setStatus(verdict.status);
        setForced(verdict.forced);
    }
    // Also sent by a check that was overtaken, but not by one cut off by a reset.
    emit checkFinished();
}

QCoro::Task<void> UpdateService::performUpdate() {
    // downloadAndLaunch() sets this flag before its first suspension, so a second request cannot
    // slip in between.
    if (m_downloading) co_return;
    const UpdateStatus status = m_status;
    const std::optional<UpdateConfig> config = m_config;
    const std::optional<RemoteVersionInfo> latest = m_latest;
    // Clearing first also makes a repeated failure visible: setError() ignores an equal text, so
    // the same message twice in a row would otherwise send no signal.
    setError(std::nullopt);
    if (!config || !latest) {
        setError(QStringLiteral("No release information is loaded yet — please try again in a moment."));
        co_return;
    }
    if (status == UpdateStatus::upToDate) co_return;
    if (latest->windowsInstallerUrl.isEmpty()) {
        setError(QStringLiteral("This release has no Windows installer URL set."));
        co_return;
    }
    // Only https, checked before any request; a redirect may not step down from it either.
    const QUrl url(latest->windowsInstallerUrl, QUrl::StrictMode);
    if (!isHttpsAddress(url)) {
        setError(QStringLiteral("This release’s installer address is not an https address."));
        co_return;
    }
    const quint64 epoch = m_epoch;
    std::optional<QString> failure;
    try {
        // With appId "demo" the base name is "demo-setup.exe". Address and name are passed by
        // value, so a check that replaces m_latest meanwhile does not affect this download.
        co_await downloadAndLaunch(url, config->appId + QStringLiteral("-setup.exe"));
    } catch (const UpdateFailure& f) {
        failure = f.text;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    }
    // After a reset these fields may belong to a newer download, so they are left alone.
    if (epoch != m_epoch) co_return;
    m_downloading = false;
    setProgress(std::nullopt);
    if (failure) setError(QStringLiteral("Update failed: ") + *failure);
}

QCoro::Task<void> UpdateService::downloadAndLaunch(QUrl url, QString fileName) {
    m_downloading = true;
    // Zero means a download is running; no value means none is.
    setProgress(0.0);
    const quint64 epoch = m_epoch;
    const QString folder = m_platform->downloadFolder();
    prepareFolder(folder);
    const qint64 now = m_clockMs ? m_clockMs() : QDateTime::currentMSecsSinceEpoch();
    const QString target = QDir(folder).filePath(installerTargetName(fileName, now));
    deleteStaleDownloads(folder, fileName, target);

    // Made new: an existing file or link at that name is never written through.
    auto file = std::make_shared<QFile>(target);
    if (!file->open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw ownFailure(QStringLiteral("The installer could not be saved: ") + file->errorString());
    file->setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    QNetworkReply* reply = get(url);
    auto writeFailed = std::make_shared<bool>(false);
    auto stalled = std::make_shared<bool>(false);
    auto* stallTimer = new QTimer(reply);
    stallTimer->setSingleShot(true);
    // The stall limit restarts with every piece received; a slow but steady download goes on.
    connect(stallTimer, &QTimer::timeout, reply, [reply, stalled] {
        *stalled = true;
        // The flag is set first because abort() leaves only a general "cancelled" error on the
        // reply.
        reply->abort();
    });
    stallTimer->start(m_downloadStallMs);
    // Streamed to disk as it arrives; never held in memory. Progress counts the bytes written
    // against the announced length; without one it stays at 0.
    auto received = std::make_shared<qint64>(0);
    connect(reply, &QIODevice::readyRead, this,
            [this, epoch, reply, file, writeFailed, stallTimer, received] {
                // Restarts with the interval given above: at 60000 ms, a piece every five seconds
                // keeps even an hour-long download alive.
                stallTimer->start();
                const QByteArray chunk = reply->readAll();
                // QFile buffers writes, so a full disk may show only at the flush; flushing each
                // piece stops the download at once.
                if (file->write(chunk) != chunk.size() || !file->flush()) {
                    *writeFailed = true;
                    reply->abort();
                    return;
                }
                *received += chunk.size();
                bool known = false;
                const qint64 total = reply->header(QNetworkRequest::ContentLengthHeader).toLongLong(&known);
                // 3 MB of an announced 12 MB gives 0.25. A missing or zero length never reaches
                // the division, and the clamp holds when more arrives than was announced.
                if (epoch == m_epoch && known && total > 0)
                    setProgress(std::clamp(double(*received) / double(total), 0.0, 1.0));
            });
    co_await reply;
    // Cuts the readyRead handler off, so it cannot run on the closed file; bytes it has not taken
    // are written just below.
    reply->disconnect(this);
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError && reply->bytesAvailable() > 0) {
        const QByteArray rest = reply->readAll();
        if (file->write(rest) != rest.size()) *writeFailed = true;
    }
    // Must precede the verification: verifyAndHoldInstaller shares the file with readers only, and
    // Windows refuses that while a handle with write access is open.
    file->close();
    const auto fail = [&](UpdateFailure f) {
        QFile::remove(target);
        return f;
    };
    // The two flags are judged before the reply's own error, since both cases abort the reply and
    // would otherwise be reported as a cancelled request.
    if (*stalled)
        throw fail(ownFailure(QStringLiteral("The download stopped responding — please try again.")));
    if (*writeFailed)
        throw fail(ownFailure(QStringLiteral("The installer could not be saved: ") + file->errorString()));
    if (reply->error() != QNetworkReply::NoError) throw fail(UpdateFailure{reply->errorString()});
    if (epoch != m_epoch) co_return;
    // An empty body with a success status is no network error, so the size on disk is checked
    // separately.
    if (QFileInfo(target).size() < 1)
        throw fail(ownFailure(QStringLiteral("The downloaded file was empty — please try again.")));

    QString why;
    // The hold must live until openInstaller() has returned, so that the file opened is the file
    // verified; it is released right after.
    std::unique_ptr<InstallerHold> hold = m_platform->verifyInstaller(target, &why);
    if (!hold) {
        QString text =
            QStringLiteral("The installer’s signature did not verify, so it was deleted and not opened");
        if (!why.isEmpty()) text += QStringLiteral(" (") + why + QLatin1Char(')');
        throw fail(ownFailure(text + QLatin1Char('.')));
    }
    const InstallerOpenResult opened = m_platform->openInstaller(target, *hold);
    hold.reset();
    // Thrown without fail(), so an installer that verified but could not be opened stays on disk.
    if (opened.kind != InstallerOpenResult::Kind::done)
        throw ownFailure(
            QStringLiteral("Could not open the installer (") + InstallerOpenResult::kindName(opened.kind) +
            QStringLiteral("): ") + opened.message +
            QStringLiteral(". On Android, allow \"Install unknown apps\" for this app and retry."));

    // Give the installer a moment to start before this program gets out of its way.
    co_await QCoro::sleepFor(std::chrono::milliseconds(m_launchPauseMs));
    // A reset during the pause must not end the process that now runs another setup.
    if (epoch != m_epoch) co_return;
    requestOrderlyExit();
}

void UpdateService::requestOrderlyExit() {
    if (m_exitRequested) return;
    // Set before the call, so a request that arrives while the exit is under way returns above and
    // exitInOrder() runs once.
    m_exitRequested = true;
    m_platform->exitInOrder(0);
}

void UpdateService::setStatus(UpdateStatus s) {
    // Like the other setters, stores before it signals, so a slot reads the new value, and stays
    // silent on an equal one, so a check with the same outcome notifies nobody.
    if (s == m_status) return;
    m_status = s;
    emit statusChanged();
}

void UpdateService::setForced(bool f) {
    if (f == m_forced) return;
    m_forced = f;
    emit forcedChanged();
}

void UpdateService::setProgress(std::optional<double> p) {
    if (p == m_progress) return;
    m_progress = p;
    emit progressChanged();
}

void UpdateService::setError(std::optional<QString> e) {
    if (e == m_error) return;
    m_error = std::move(e);
    emit errorChanged();
}

void UpdateService::setRunningTestBuild(bool r) {
    if (r == m_runningTestBuild) return;
    m_runningTestBuild = r;
    emit runningTestBuildChanged();
}

}  // namespace velmora

#include "moc_update_service.cpp"
