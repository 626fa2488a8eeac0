/*
 * Holds the decisions of an update check; apart from deleteStaleDownloads, nothing here touches
 * network or disk. UpdateConfig builds the manifest addresses, RemoteVersionInfo turns a reply
 * into a release or nothing, pickNewest chooses between production and test, and judgeRelease
 * weighs the choice against the running program. Versions are ordered by cmpSemver, with the
 * Windows build number breaking ties. PublisherPin decides whether an installer's signer is
 * acceptable, and the last functions name a download and clear older ones.
 */
#include "velmora_update_checker/update_rules.h"

#include "kelvanto/build_config.h"

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonValue>

#include <cmath>

namespace velmora {

UpdateConfig UpdateConfig::fromBuild() {
    UpdateConfig c;
    c.appId = QString::fromUtf8(kelvanto::build::updateAppId);
    c.storageHost = QString::fromUtf8(kelvanto::build::updateStorageHost);
    c.storageBucket = QString::fromUtf8(kelvanto::build::updateStorageBucket);
    return c;
}

QUrl UpdateConfig::versionJsonUrl() const {
    return manifestUrl(QStringLiteral("releases/") + appId + QStringLiteral("/version.json"));
}

QUrl UpdateConfig::testVersionJsonUrl() const {
    return manifestUrl(QStringLiteral("releases/") + appId + QStringLiteral("/test/version.json"));
}

QUrl UpdateConfig::manifestUrl(const QString& objectPath) const {
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(storageHost);
    // The default of -1 leaves the port out of the address, so the standard https port applies.
    if (storagePort > 0) url.setPort(storagePort);
    // The object path is one component: every "/" inside it travels as %2F.
    const QByteArray path =
        "/v0/b/" + QUrl::toPercentEncoding(storageBucket) + "/o/" + QUrl::toPercentEncoding(objectPath);
    // StrictMode takes the path as already encoded. The default mode would encode each percent
    // sign again, turning %2F into %252F and naming another object.
    url.setPath(QString::fromLatin1(path), QUrl::StrictMode);
    url.setQuery(QStringLiteral("alt=media"));
    return url;
}

namespace {

// A listed key: absent is fine, present must hold the expected JSON type.
bool readText(const QJsonObject& json, const char* key, QString* out) {
    const QJsonValue v = json.value(QLatin1String(key));
    // An absent key leaves `*out` alone, so the field keeps its default. An explicit JSON null is
    // not undefined and fails the type test below.
    if (v.isUndefined()) return true;
    if (!v.isString()) return false;
    if (out) *out = v.toString();
    return true;
}

bool readNumber(const QJsonObject& json, const char* key, qint64* out) {
    const QJsonValue v = json.value(QLatin1String(key));
    if (v.isUndefined()) return true;
    if (!v.isDouble()) return false;
    // Whole numbers that fit are held exactly; anything else is a double to truncate, and one
    // outside the 64-bit range is refused rather than wrapped.
    const qint64 exact = v.toInteger(std::numeric_limits<qint64>::min());
    // The smallest qint64 doubles as the "not exact" answer, so the second test lets a genuine
    // -2^63 through. 12.7 yields that answer, fails both tests and goes on to be truncated to 12.
    if (exact != std::numeric_limits<qint64>::min() || v.toDouble() == -9223372036854775808.0) {
        if (out) *out = exact;
        return true;
    }
    const double d = v.toDouble();
    // The bounds are uneven because 2^63 is one above the largest qint64 while -2^63 still fits.
    // Casting a double outside them would be undefined behaviour.
    if (!std::isfinite(d) || d >= 9223372036854775808.0 || d < -9223372036854775808.0) return false;
    if (out) *out = static_cast<qint64>(d);
    return true;
}

}  // namespace

std::optional<RemoteVersionInfo> RemoteVersionInfo::fromJson(const QJsonObject& json) {
    RemoteVersionInfo info;
    QString version;
    QString androidVersion;
    bool ok = readText(json, "version", &version) && readText(json, "androidVersion", &androidVersion) &&
              readNumber(json, "windowsBuildNumber", &info.windowsBuildNumber) &&
              readText(json, "windowsInstallerUrl", &info.windowsInstallerUrl) &&
              readNumber(json, "minWindowsBuild", &info.minWindowsBuild) &&
              readText(json, "apkUrl", &info.apkUrl);
    // These keys are checked for type but not stored, hence the null target: a manifest whose
    // "releaseNotes" is a number is rejected like the others.
    for (const char* key : {"webBuildNumber", "androidBuildNumber", "minWebBuild", "minAndroidBuild"})
        ok = ok && readNumber(json, key, nullptr);
    for (const char* key : {"iosAppStoreId", "releaseNotes"}) ok = ok && readText(json, key, nullptr);
    if (!ok) return std::nullopt;
    // The Android version stands in when "version" is absent or empty. With neither, the text
    // stays empty and compares as 0, so `{}` parses and ranks like 0.0.0 build 0.
    info.version = version.isEmpty() ? androidVersion : version;
    return info;
}

std::optional<RemoteVersionInfo> RemoteVersionInfo::fromBytes(const QByteArray& body) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    return fromJson(doc.object());
}

namespace {
// Surrounding spaces are allowed, but a suffix or an overflow makes the whole text 0. Through
// cmpSemver, "1.2.3-beta" therefore ranks as 1.2.0.
qint64 wholeNumber(const QString& text) {
    bool ok = false;
    const qint64 n = text.trimmed().toLongLong(&ok, 10);
    return ok ? n : 0;
}
}  // namespace

LocalIdentity LocalIdentity::read(const QString& version, const QString& buildNumber) {
    return LocalIdentity{version, wholeNumber(buildNumber)};
}

int cmpSemver(const QString& a, const QString& b) {
    const QStringList pa = a.split(QLatin1Char('.'));
    const QStringList pb = b.split(QLatin1Char('.'));
    const qsizetype n = std::max(pa.size(), pb.size());
    for (qsizetype i = 0; i < n; ++i) {
        const qint64 x = i < pa.size() ? wholeNumber(pa.at(i)) : 0;
        const qint64 y = i < pb.size() ? wholeNumber(pb.at(i)) : 0;
        if (x != y) return x > y ? 1 : -1;
    }
    return 0;
}

bool isOutdated(const QString& remoteVersion, qint64 remoteBuild, const QString& localVersion,
                qint64 localBuild) {
    const int c = cmpSemver(remoteVersion, localVersion);
    // Builds matter only between equal versions: remote 1.4.0 build 10 outdates local 1.3.9 build
    // 99, but remote 1.4.0 build 50 does not outdate local 1.5.0 build 1.
    return c > 0 || (c == 0 && localBuild < remoteBuild);
}

std::optional<RemoteVersionInfo> pickNewest(const std::optional<RemoteVersionInfo>& production,
                                            const std::optional<RemoteVersionInfo>& test) {
    // With both missing this returns the empty `test`, so the caller gets nothing. A full tie
    // further down keeps production.
    if (!production) return test;
    if (!test) return production;
    const int c = cmpSemver(test->version, production->version);
    if (c > 0 || (c == 0 && test->windowsBuildNumber > production->windowsBuildNumber)) return test;
    return production;
}

UpdateVerdict judgeRelease(const RemoteVersionInfo& latest, const std::optional<LocalIdentity>& local) {
    const QString version = local ? local->version : QStringLiteral("0.0.0");
    const qint64 build = local ? local->buildNumber : 0;
    const bool outdated = isOutdated(latest.version, latest.windowsBuildNumber, version, build);
    // Forcing requires a newer release to move to. Against the same version at build 60 with a
    // minimum of 50, local build 45 is forced, while 50 or 55 is merely offered the update.
    return UpdateVerdict{outdated ? UpdateStatus::windowsUpdate : UpdateStatus::upToDate,
                         outdated && build < latest.minWindowsBuild};
}

bool isRunningTestBuild(const std::optional<RemoteVersionInfo>& production, bool testFound,
                        bool testBuildsEnabled, const LocalIdentity& local) {
    // The test-manifest flags count only here. Once production is known, the version must match
    // exactly: local 1.3.0 over production 1.2.0 is not reported as a test build.
    if (!production) return testBuildsEnabled && testFound;
    return cmpSemver(local.version, production->version) == 0 &&
           local.buildNumber > production->windowsBuildNumber;
}

namespace {
struct NameParts {
    QString stem;
    QString extension;
};
NameParts splitName(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QLatin1Char('.'));
    // Covers both no dot (-1) and a leading dot (0), where the whole name is the stem. Otherwise
    // the last dot splits, and the extension keeps it.
    if (dot <= 0) return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot)};
}
}  // namespace

// The thumbprint is normalised here because mismatch normalises only the signer's side before
// comparing.
PublisherPin PublisherPin::fromBuild() {
    return PublisherPin{QString::fromUtf8(kelvanto::build::installerPublisher).trimmed(),
                        QString::fromUtf8(kelvanto::build::installerPublisherOrganisation).trimmed(),
                        normalisedThumbprint(QString::fromUtf8(kelvanto::build::installerThumbprint))};
}

bool PublisherPin::isComplete() const {
    return !commonName.isEmpty() && (!organisation.isEmpty() || !thumbprint.isEmpty());
}

// Each configured part must match, and an empty organisation or thumbprint is skipped. Names are
// compared case-sensitively and the signer's are not trimmed. Filling both placeholders in one arg
// call keeps a "%2" inside a signer's name from being replaced.
QString PublisherPin::mismatch(const InstallerSigner& signer) const {
    if (!isComplete()) return QStringLiteral("no publisher is configured for this build");
    // Names exactly as the certificate holds them; a valid signature of anyone else is no better
    // than none.
    if (signer.commonName != commonName)
        return QStringLiteral("it was signed by \"%1\", not by \"%2\"").arg(signer.commonName, commonName);
    if (!organisation.isEmpty() && signer.organisation != organisation)
        return QStringLiteral("its signer belongs to \"%1\", not to \"%2\"")
            .arg(signer.organisation, organisation);
    if (!thumbprint.isEmpty() && normalisedThumbprint(signer.thumbprint) != thumbprint)
        return QStringLiteral("it was signed with another certificate of that name");
    return {};
}

// Drops separators, but keeps a stray hex letter from any label, so pass the thumbprint alone.
// Text without hex characters gives an empty result, which PublisherPin treats as no thumbprint
// set.
QString normalisedThumbprint(const QString& text) {
    QString hex;
    for (const QChar c : text)
        if (c.isDigit() || (c.toLower() >= QLatin1Char('a') && c.toLower() <= QLatin1Char('f')))
            hex += c.toUpper();
    return hex;
}

QString installerTargetName(const QString& fileName, qint64 msSinceEpoch) {
    const NameParts parts = splitName(fileName);
    return parts.stem + QLatin1Char('_') + QString::number(msSinceEpoch) + parts.extension;
}

void deleteStaleDownloads(const QString& folder, const QString& fileName, const QString& keepPath) {
    const NameParts parts = splitName(fileName);
    const QString prefix = parts.stem + QLatin1Char('_');
    // The file to keep is recognised by its absolute path as text, so `keepPath` must spell the
    // folder as `folder` does.
    const QString keep = QFileInfo(keepPath).absoluteFilePath();
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        // Links (and junctions) are never followed nor removed: only files we wrote ourselves go.
        if (info.isSymLink() || info.isJunction() || !info.isFile()) continue;
        if (info.absoluteFilePath() == keep) continue;
        const QString name = info.fileName();
        // The middle is not checked to be a timestamp: for "kelvanto-setup.exe",
        // "kelvanto-setup_old.exe" goes too, while "kelvanto-setup2.exe" stays. The length test
        // stops the same characters from counting as both prefix and extension.
        const bool matches = name == fileName || (name.startsWith(prefix) && name.endsWith(parts.extension) &&
                                                  name.size() >= prefix.size() + parts.extension.size());
        if (matches) QFile::remove(info.absoluteFilePath());
    }
}

}  // namespace velmora
