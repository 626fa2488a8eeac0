#pragma once

#include <QJsonObject>
#include <QString>
#include <QUrl>

#include <optional>

namespace velmora {

// What a release check offers. This build installs Windows releases only.
enum class UpdateStatus { upToDate, windowsUpdate };

// Where the release manifests live: public objects in a cloud-storage bucket.
struct UpdateConfig {
    QString appId;         // "kelvanto": part of the manifest paths and of the installer's name
    QString storageHost;   // the storage's public download host
    int storagePort = -1;  // tests only: a loopback port
    QString storageBucket;

    // The release location compiled into this build.
    static UpdateConfig fromBuild();

    QUrl versionJsonUrl() const;
    QUrl testVersionJsonUrl() const;
    // The https download address of one object of the bucket; the object path is one component.
    QUrl manifestUrl(const QString& objectPath) const;
};

// One release manifest. Reading is strict about types: a listed key holding the wrong JSON type
// makes the whole manifest unreadable.
struct RemoteVersionInfo {
    QString version;
    QString apkUrl;
    qint64 windowsBuildNumber = 0;
    QString windowsInstallerUrl;
    qint64 minWindowsBuild = 0;

    static std::optional<RemoteVersionInfo> fromJson(const QJsonObject& json);
    // The body of a manifest reply: a JSON object, else nothing.
    static std::optional<RemoteVersionInfo> fromBytes(const QByteArray& body);
    bool operator==(const RemoteVersionInfo&) const = default;
};

// The running program as the platform reports it.
struct LocalIdentity {
    QString version;
    qint64 buildNumber = 0;  // 0 when the build text is not a whole decimal number

    static LocalIdentity read(const QString& version, const QString& buildNumber);
};

// 1, 0 or -1: dot-separated parts compared as whole numbers, a part that is not one counting as 0
// and a missing part as 0 ("1.2" equals "1.2.0", "1.10.0" is above "1.9.9").
int cmpSemver(const QString& a, const QString& b);

bool isOutdated(const QString& remoteVersion, qint64 remoteBuild, const QString& localVersion,
                qint64 localBuild);

// The manifest to act on: the test one only when it is strictly newer than production.
std::optional<RemoteVersionInfo> pickNewest(const std::optional<RemoteVersionInfo>& production,
                                            const std::optional<RemoteVersionInfo>& test);

struct UpdateVerdict {
    UpdateStatus status = UpdateStatus::upToDate;
    bool forced = false;
    bool operator==(const UpdateVerdict&) const = default;
};

// Status and forced for `latest` against the running program ("0.0.0" build 0 when unknown).
UpdateVerdict judgeRelease(const RemoteVersionInfo& latest, const std::optional<LocalIdentity>& local);

// A build above the production release of the same version is a test build; without a production
// manifest, a found test manifest with test builds on says so.
bool isRunningTestBuild(const std::optional<RemoteVersionInfo>& production, bool testFound,
                        bool testBuildsEnabled, const LocalIdentity& local);

// Who signed an installer, as the system's signature check read it from the leaf certificate.
struct InstallerSigner {
    QString commonName;
    QString organisation;
    QString thumbprint;  // SHA-256 of the certificate, hex
};

// The publisher this build's installers must come from: the certificate's subject common name,
// backed by its subject organisation, its SHA-256 thumbprint, or both. A name alone is no pin:
// anyone can buy a certificate carrying any name.
struct PublisherPin {
    QString commonName;
    QString organisation;
    QString thumbprint;

    // The pin compiled into this build.
    static PublisherPin fromBuild();
    // A common name and at least one of the other two: only then may the build install.
    bool isComplete() const;
    // Empty when `signer` is this publisher; otherwise why not, in words for the error text.
    QString mismatch(const InstallerSigner& signer) const;
};

// A thumbprint as written anywhere ("ab:cd ef…", lower or upper case) in one form: upper-case hex.
QString normalisedThumbprint(const QString& text);

// "kelvanto-setup.exe" at 1765650000000 ms becomes "kelvanto-setup_1765650000000.exe".
QString installerTargetName(const QString& fileName, qint64 msSinceEpoch);

// Deletes earlier downloads of `fileName` in `folder` (not descending): plain files named exactly
// `fileName`, or stem + "_" … extension, except `keepPath`. Links and folders are left alone; every
// failure is ignored.
void deleteStaleDownloads(const QString& folder, const QString& fileName, const QString& keepPath);

}  // namespace velmora
