// The release rules on their own: version order, which manifest wins, outdated, forced and
// test-build verdicts, the strict manifest reader, the manifest addresses, and the names and
// clean-up of downloaded installers.
#include "velmora_update_checker/update_platform.h"
#include "velmora_update_checker/update_rules.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace Qt::Literals::StringLiterals;

// Both types are used as data columns, and Qt Test stores columns in QVariant, which has to know
// them.
Q_DECLARE_METATYPE(UpdateStatus)
Q_DECLARE_METATYPE(std::optional<velmora::RemoteVersionInfo>)

namespace {
// Builds a manifest that differs from others only in version, build and minimum. The installer
// address is the same throughout, so it never decides a comparison of two releases. A minBuild of
// 0 stands for no minimum.
RemoteVersionInfo release(const char* version, qint64 build, qint64 minBuild = 0) {
    RemoteVersionInfo r;
    r.version = QString::fromLatin1(version);
    r.windowsBuildNumber = build;
    r.minWindowsBuild = minBuild;
    r.windowsInstallerUrl = QStringLiteral("https://downloads.example/kelvanto-setup.exe");
    return r;
}

// False covers both a file that cannot be opened and a short write. The QFile closes on return, so
// the bytes are on disk before the caller goes on.
bool writeFile(const QString& path, const QByteArray& bytes = "x") {
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}
}  // namespace

// These tests call the rules directly, with no server and no service, so a failure here points at
// a rule and not at the timing of a check.
class TestUpdateRules : public QObject {
    Q_OBJECT

private slots:
    // Versions are split at the dots and compared part by part as numbers. A part that is missing
    // or is not a plain number counts as 0, so the comparison has an answer for odd input too.
    void versionsCompareByNumericParts_data() {
        QTest::addColumn<QString>("a");
        QTest::addColumn<QString>("b");
        QTest::addColumn<int>("order");
        QTest::newRow("equal") << u"1.4.0"_s << u"1.4.0"_s << 0;
        QTest::newRow("missingPartIsZero") << u"1.4"_s << u"1.4.0"_s << 0;
        // As text "1.10.0" would sort before "1.9.9"; as numbers the second parts are 10 and 9, so
        // it is the newer one.
        QTest::newRow("numericNotTextual") << u"1.10.0"_s << u"1.9.9"_s << 1;
        QTest::newRow("olderMinor") << u"1.3.9"_s << u"1.4.0"_s << -1;
        // "v1" is not a number and reads as 0, which makes the whole version 0.4.0, far below
        // 1.4.0.
        QTest::newRow("leadingLetterReadsZero") << u"v1.4.0"_s << u"0.4.0"_s << 0;
        QTest::newRow("buildSuffixReadsZero") << u"1.4.0+7"_s << u"1.4.0"_s << 0;
        // The last part "3-beta" reads as 0, not 3, so a pre-release of 1.2.3 ranks with 1.2.0 and
        // below the finished 1.2.3.
        QTest::newRow("preReleaseReadsZero") << u"1.2.3-beta"_s << u"1.2.0"_s << 0;
        QTest::newRow("spacesTrimmed") << u" 1 . 5 "_s << u"1.5.0"_s << 0;
        // A part too large for the integer type reads as 0 instead of wrapping round, so
        // 1.99999999999999999999 equals 1.0.
        QTest::newRow("hugePartReadsZero") << u"1.99999999999999999999"_s << u"1.0"_s << 0;
    }
    void versionsCompareByNumericParts() {
        QFETCH(QString, a);
        QFETCH(QString, b);
        QFETCH(int, order);
        QCOMPARE(cmpSemver(a, b), order);
        // Swapping the arguments must flip the sign; otherwise the newest manifest would depend on
        // the order in which two are compared.
        QCOMPARE(cmpSemver(b, a), -order);
    }

    // What one check concludes from the manifests it found, as the service applies the rules.
    void releaseVerdicts_data() {
        // Each row gives the local version and build, the two manifests and the switch, then the
        // four results expected from them.
        QTest::addColumn<QString>("localVersion");
        QTest::addColumn<qint64>("localBuild");
        QTest::addColumn<std::optional<RemoteVersionInfo>>("production");
        QTest::addColumn<std::optional<RemoteVersionInfo>>("test");
        QTest::addColumn<bool>("testBuildsOn");
        QTest::addColumn<QString>("chosen");  // "production" or "test"
        QTest::addColumn<UpdateStatus>("status");
        QTest::addColumn<bool>("forced");
        QTest::addColumn<bool>("runningTestBuild");
        using R = std::optional<RemoteVersionInfo>;
        const R none;
        const auto up = UpdateStatus::upToDate;
        const auto newer = UpdateStatus::windowsUpdate;
        // The builds are written as LL because streamed values must have exactly the column's
        // type, and qint64 is long long.
        QTest::newRow("sameBuild") << u"1.4.0"_s << 12LL << R(release("1.4.0", 12)) << none << false
                                   << u"production"_s << up << false << false;
        // The versions are equal, so the build number decides: 12 is below 13 and an update is
        // offered.
        QTest::newRow("build12Against13") << u"1.4.0"_s << 12LL << R(release("1.4.0", 13)) << none << false
                                          << u"production"_s << newer << false << false;
        // The switch is off here: a build above production's, at the same version, is enough to
        // count as a test build.
        QTest::newRow("buildAboveProductionIsTestBuild")
            << u"1.4.0"_s << 14LL << R(release("1.4.0", 13)) << none << false << u"production"_s << up
            << false << true;
        // Build 1 against 13 is not weighed, because the local version is already newer. A newer
        // version does not count as a test build either.
        QTest::newRow("newerLocalVersionIsNoTestBuild")
            << u"1.5.0"_s << 1LL << R(release("1.4.0", 13)) << none << false << u"production"_s << up << false
            << false;
        QTest::newRow("tieChoosesProduction")
            << u"1.4.0"_s << 13LL << R(release("1.4.0", 13)) << R(release("1.4.0", 13)) << true
            << u"production"_s << up << false << false;
        QTest::newRow("newerTestBuildChosen")
            << u"1.4.0"_s << 13LL << R(release("1.4.0", 13)) << R(release("1.4.0", 15)) << true << u"test"_s
            << newer << false << false;
        // The version is compared before the build: 1.5.0 build 1 beats 1.4.0 build 99.
        QTest::newRow("olderTestManifestIgnored")
            << u"1.4.0"_s << 13LL << R(release("1.5.0", 1)) << R(release("1.4.0", 99)) << true
            << u"production"_s << newer << false << false;
        // Without a production manifest there is nothing to compare with. A test manifest that was
        // found, together with the switch being on, then marks the running build as a test build.
        QTest::newRow("testOnlyWithTestBuildsOn") << u"1.4.0"_s << 13LL << none << R(release("1.4.0", 15))
                                                  << true << u"test"_s << newer << false << true;
        // Local build 12 is both outdated and below the minimum of 13, and the two together force
        // the update.
        QTest::newRow("minimumForcesWhenOutdated")
            << u"1.4.0"_s << 12LL << R(release("1.5.0", 20, 13)) << none << false << u"production"_s << newer
            << true << false;
        // Build 12 is below the minimum of 13, but the release is build 12 itself. Forcing here
        // would block the user with no newer build to install.
        QTest::newRow("minimumIgnoredWhenNotNewer")
            << u"1.5.0"_s << 12LL << R(release("1.5.0", 12, 13)) << none << false << u"production"_s << up
            << false << false;
        // The lowest possible local build, 0, is still not below a minimum of 0, so the update is
        // offered without being forced.
        QTest::newRow("minimumZeroNeverForces") << u"1.0.0"_s << 0LL << R(release("2.0.0", 5, 0)) << none
                                                << false << u"production"_s << newer << false << false;
    }
    void releaseVerdicts() {
        QFETCH(QString, localVersion);
        QFETCH(qint64, localBuild);
        QFETCH(std::optional<RemoteVersionInfo>, production);
        QFETCH(std::optional<RemoteVersionInfo>, test);
        QFETCH(bool, testBuildsOn);
        QFETCH(QString, chosen);
        QFETCH(UpdateStatus, status);
        QFETCH(bool, forced);
        QFETCH(bool, runningTestBuild);
        const LocalIdentity local{localVersion, localBuild};
        const std::optional<RemoteVersionInfo> latest = pickNewest(production, test);
        // Each row has at least one manifest, so a choice must exist; the lines below dereference
        // it.
        QVERIFY(latest);
        // The whole record is compared, minimum and address included, so a result mixed from both
        // manifests would fail.
        QCOMPARE(*latest, chosen == QLatin1String("test") ? *test : *production);
        QCOMPARE(judgeRelease(*latest, local), (UpdateVerdict{status, forced}));
        // This verdict takes the production manifest and the mere presence of a test manifest; the
        // test manifest's content plays no part.
        QCOMPARE(isRunningTestBuild(production, test.has_value(), testBuildsOn, local), runningTestBuild);
    }

    void unknownLocalIdentityCountsAsOldest() {
        // With no local identity even 0.0.1 build 0 counts as newer, so an installation that
        // cannot name itself is still offered the release.
        QCOMPARE(judgeRelease(release("0.0.1", 0), std::nullopt).status, UpdateStatus::windowsUpdate);
        // Trailing text makes the whole build number unreadable and gives 0, not 13, while
        // surrounding spaces are dropped.
        QCOMPARE(LocalIdentity::read(QStringLiteral("1.4.0"), QStringLiteral("13a")).buildNumber, 0);
        QCOMPARE(LocalIdentity::read(QStringLiteral("1.4.0"), QStringLiteral(" 13 ")).buildNumber, 13);
    }

    // An absent key falls back to an empty text or 0, but a key that is present with the wrong
    // type makes the whole manifest unreadable. Unreadable rows leave version and build empty,
    // since neither is looked at.
    void manifestReading_data() {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<bool>("readable");
        QTest::addColumn<QString>("version");
        QTest::addColumn<qint64>("build");
        QTest::newRow("complete")
            << QByteArray(
                   "{\"version\":\"1.4.0\",\"windowsBuildNumber\":13,\"windowsInstallerUrl\":\"https://"
                   "d.example/s.exe\","
                   "\"minWindowsBuild\":10,\"apkUrl\":\"a\",\"releaseNotes\":\"n\",\"iosAppStoreId\":\"1\","
                   "\"webBuildNumber\":1,\"androidBuildNumber\":2,\"minWebBuild\":0,\"minAndroidBuild\":0}")
            << true << u"1.4.0"_s << 13LL;
        QTest::newRow("missingKeysReadEmptyAndZero") << QByteArray("{}") << true << u""_s << 0LL;
        // The fraction is cut off, not rounded: 13.9 gives 13.
        QTest::newRow("fractionTruncated")
            << QByteArray(R"({"version":"1","windowsBuildNumber":13.9})") << true << u"1"_s << 13LL;
        // A double cannot hold this number and would round it up to 9223372036854775808, so the
        // reader must take it as an integer for it to survive.
        QTest::newRow("largestBuildFits") << QByteArray(R"({"windowsBuildNumber":9223372036854775807})")
                                          << true << u""_s << std::numeric_limits<qint64>::max();
        // An empty "version" is treated like a missing one, and "androidVersion" takes its place.
        QTest::newRow("emptyVersionFallsBackToAndroid")
            << QByteArray(R"({"version":"","androidVersion":"2.0.0"})") << true << u"2.0.0"_s << 0LL;
        QTest::newRow("unknownKeysIgnored")
            << QByteArray(R"({"version":"1.0","extra":[1,{"x":2}]})") << true << u"1.0"_s << 0LL;
        QTest::newRow("quotedNumberUnreadable")
            << QByteArray(R"({"windowsBuildNumber":"13"})") << false << u""_s << 0LL;
        QTest::newRow("numberForTextUnreadable") << QByteArray(R"({"version":1.4})") << false << u""_s << 0LL;
        // A key that plays no part in the Windows verdict is still checked for its type, so one
        // bad value rejects the manifest.
        QTest::newRow("unusedNumberKeyChecked")
            << QByteArray(R"({"minAndroidBuild":"3"})") << false << u""_s << 0LL;
        // A null is not the same as an absent key: absent reads as empty, null is refused.
        QTest::newRow("unusedTextKeyChecked")
            << QByteArray(R"({"releaseNotes":null})") << false << u""_s << 0LL;
        QTest::newRow("beyondIntegerRange")
            << QByteArray(R"({"windowsBuildNumber":1e30})") << false << u""_s << 0LL;
        // This is one more than the largest qint64. It must be refused, not clamped, or it would
        // pass for the value of the largestBuildFits row.
        QTest::newRow("justBeyondIntegerRange")
            << QByteArray(R"({"minWindowsBuild":9223372036854775808})") << false << u""_s << 0LL;
        QTest::newRow("array") << QByteArray(R"([{"version":"1.0"}])") << false << u""_s << 0LL;
        QTest::newRow("notJson") << QByteArray("<html>") << false << u""_s << 0LL;
    }
    void manifestReading() {
        QFETCH(QByteArray, json);
        QFETCH(bool, readable);
        QFETCH(QString, version);
        QFETCH(qint64, build);
        const std::optional<RemoteVersionInfo> info = RemoteVersionInfo::fromBytes(json);
        QCOMPARE(info.has_value(), readable);
        // An unreadable manifest leaves `info` empty, so the comparisons below must not touch it.
        if (!readable) return;
        QCOMPARE(info->version, version);
        QCOMPARE(info->windowsBuildNumber, build);
    }

    // The object path is a single segment of the address, so its slashes must appear as %2F; plain
    // slashes would split it into several segments.
    void manifestAddressesEncodeTheObjectPath() {
        UpdateConfig config;
        config.appId = QStringLiteral("kelvanto");
        config.storageHost = QStringLiteral("storage.example");
        config.storageBucket = QStringLiteral("releases-bucket");
        // FullyEncoded keeps the escapes in the text, so the comparison sees the address in its
        // encoded form.
        QCOMPARE(
            config.versionJsonUrl().toString(QUrl::FullyEncoded),
            QStringLiteral("https://storage.example/v0/b/releases-bucket/o/releases%2Fkelvanto%2Fversion.json"
                           "?alt=media"));
        QCOMPARE(config.testVersionJsonUrl().toString(QUrl::FullyEncoded),
                 QStringLiteral("https://storage.example/v0/b/releases-bucket/o/"
                                "releases%2Fkelvanto%2Ftest%2Fversion.json?alt=media"));
        QCOMPARE(UpdateConfig::fromBuild().appId, QStringLiteral("kelvanto"));
    }

    // The stamp goes before the extension, so the file keeps its type and a new download does not
    // reuse an earlier name.
    void installerNamesCarryTheTimeStamp_data() {
        QTest::addColumn<QString>("fileName");
        QTest::addColumn<QString>("target");
        QTest::newRow("extension") << u"kelvanto-setup.exe"_s << u"kelvanto-setup_1765650000000.exe"_s;
        // Only the part after the last dot is the extension, so "kelvanto.setup" stays together.
        QTest::newRow("lastDotSplits") << u"kelvanto.setup.exe"_s << u"kelvanto.setup_1765650000000.exe"_s;
        QTest::newRow("noExtension") << u"kelvanto-setup"_s << u"kelvanto-setup_1765650000000"_s;
        // A dot at the very start opens the name and does not split off an extension; otherwise
        // the result would begin with an underscore.
        QTest::newRow("leadingDotOnly") << u".setup"_s << u".setup_1765650000000"_s;
    }
    void installerNamesCarryTheTimeStamp() {
        QFETCH(QString, fileName);
        QFETCH(QString, target);
        // The stamp is passed in rather than read from the clock, which keeps the expected names
        // fixed.
        QCOMPARE(installerTargetName(fileName, 1765650000000), target);
    }

    // Earlier downloads go; links, folders, other names and the new target stay.
    void staleDownloadsAreCleared() {
        QTemporaryDir dir;
        QTemporaryDir outside;
        QVERIFY(dir.isValid() && outside.isValid());
        const QString d = dir.path();
        const QString fileName = QStringLiteral("kelvanto-setup.exe");
        QVERIFY(writeFile(d + QStringLiteral("/kelvanto-setup.exe")));
        QVERIFY(writeFile(d + QStringLiteral("/kelvanto-setup_1700000000000.exe")));
        // The beginning matches but the extension does not, so this is no earlier download.
        QVERIFY(writeFile(d + QStringLiteral("/kelvanto-setup_old.txt")));
        QVERIFY(writeFile(d + QStringLiteral("/Kelvanto-setup_1.exe")));  // names are case-sensitive
        QVERIFY(writeFile(d + QStringLiteral("/kelvanto-setup_1765650000000.exe")));  // the new target
        const QString victim = outside.filePath(QStringLiteral("kept.exe"));
        QVERIFY(writeFile(victim, "precious"));
        // The link's own name fits the pattern of a download, so it must be spared for being a
        // link, and the file it points to lies outside the folder.
        QVERIFY(QFile::link(victim, d + QStringLiteral("/kelvanto-setup_link.exe")));
        QVERIFY(QDir(d).mkdir(QStringLiteral("kelvanto-setup_dir.exe")));

        // The folder, the plain file name and the full path of the new target go in. The unstamped
        // file and the one stamped 1700000000000 are the two that must go.
        deleteStaleDownloads(d, fileName, d + QStringLiteral("/kelvanto-setup_1765650000000.exe"));

        // System entries are included so that a link whose target had vanished would still be
        // listed. Sorting by name puts the capital K first, the order expected below.
        QStringList left =
            QDir(d).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(left, QStringList({u"Kelvanto-setup_1.exe"_s, u"kelvanto-setup_1765650000000.exe"_s,
                                    u"kelvanto-setup_dir.exe"_s, u"kelvanto-setup_link.exe"_s,
                                    u"kelvanto-setup_old.txt"_s}));
        QFile target(victim);
        QVERIFY(target.open(QIODevice::ReadOnly));
        // The link surviving is not enough: its target must also be unchanged, which shows that
        // the clean-up did not reach through it.
        QCOMPARE(target.readAll(), QByteArray("precious"));
    }

    void missingFolderIsNoFailure() {
        // There is no result to compare; the test passes when the call returns for a folder that
        // cannot be listed.
        deleteStaleDownloads(QStringLiteral("/nonexistent/kelvanto-updates"),
                             QStringLiteral("kelvanto-setup.exe"), QString());
    }

    // The publisher is the certificate's name backed by its organisation or its thumbprint: a
    // certificate anyone could buy under our name is refused, and a build pinned by the name alone
    // installs nothing.
    void thePublisherIsPinnedByMoreThanItsName_data() {
        QTest::addColumn<QString>("pinOrg");
        QTest::addColumn<QString>("pinThumb");
        QTest::addColumn<QString>("signerName");
        QTest::addColumn<QString>("signerOrg");
        QTest::addColumn<QString>("signerThumb");
        QTest::addColumn<QString>("mismatch");  // empty: accepted
        // Both spellings stand for the same 64 hex digits, 8 written out and 56 sevens. They
        // differ only in colons and capitals, which normalising removes.
        const QString thumb = u"3F:A2:00:9B"_s + QString(56, u'7');
        const QString sameThumb = u"3fa2009b"_s + QString(56, u'7');
        // The signer's thumbprint "AB" does not matter here, because only the organisation is
        // pinned.
        QTest::newRow("name and organisation match")
            << u"Kelvanto Ltd"_s << QString() << u"Kelvanto"_s << u"Kelvanto Ltd"_s << u"AB"_s << QString();
        // With only the thumbprint pinned, a signer without an organisation is accepted.
        QTest::newRow("the thumbprint in any spelling")
            << QString() << thumb << u"Kelvanto"_s << QString() << sameThumb << QString();
        QTest::newRow("both pins hold")
            << u"Kelvanto Ltd"_s << thumb << u"Kelvanto"_s << u"Kelvanto Ltd"_s << sameThumb << QString();
        // The last letter is the digit zero. The organisation matches, so the name has to be
        // compared on its own account.
        QTest::newRow("another name") << u"Kelvanto Ltd"_s << QString() << u"Kelvant0"_s << u"Kelvanto Ltd"_s
                                      << QString() << u"it was signed by \"Kelvant0\", not by \"Kelvanto\""_s;
        QTest::newRow("our name, someone else's organisation")
            << u"Kelvanto Ltd"_s << QString() << u"Kelvanto"_s << u"Kelvanto Trading Ltd"_s << QString()
            << u"its signer belongs to \"Kelvanto Trading Ltd\", not to \"Kelvanto Ltd\""_s;
        // The two thumbprints have the same length and differ in their leading digits. The
        // signer's organisation looks right but is not pinned, so it cannot make up for that.
        QTest::newRow("our name, another certificate")
            << QString() << thumb << u"Kelvanto"_s << u"Kelvanto Ltd"_s << (u"00"_s + QString(62, u'7'))
            << u"it was signed with another certificate of that name"_s;
        // The signer's details do not matter: with neither organisation nor thumbprint pinned, the
        // refusal names the build's own configuration.
        QTest::newRow("a name alone is no pin")
            << QString() << QString() << u"Kelvanto"_s << u"Kelvanto Ltd"_s << sameThumb
            << u"no publisher is configured for this build"_s;
    }
    void thePublisherIsPinnedByMoreThanItsName() {
        QFETCH(QString, pinOrg);
        QFETCH(QString, pinThumb);
        QFETCH(QString, signerName);
        QFETCH(QString, signerOrg);
        QFETCH(QString, signerThumb);
        QFETCH(QString, mismatch);
        // The pinned thumbprint is normalised here, while the signer's is passed as it stands,
        // already in lower case without colons.
        const PublisherPin pin{u"Kelvanto"_s, pinOrg, normalisedThumbprint(pinThumb)};
        // Either the organisation or the thumbprint completes the pin; the name, which is set in
        // each row, does not count towards it.
        QCOMPARE(pin.isComplete(), !pinOrg.isEmpty() || !pinThumb.isEmpty());
        QCOMPARE(pin.mismatch(InstallerSigner{signerName, signerOrg, signerThumb}), mismatch);
    }

    // Away from Windows the system cannot check an installer's signature: the build never
    // installs, refuses any file it is asked to check, and has nothing to tell the user about it.
    void awayFromWindowsNothingIsInstalled() {
#ifdef Q_OS_WIN
        QSKIP("the Windows platform checks signatures");
#else
        const std::unique_ptr<UpdatePlatform> platform = makeSystemUpdatePlatform();
        QVERIFY(!platform->canInstall());
        // Not being able to install is the normal state here, so it must not be reported as a
        // set-up problem.
        QVERIFY(platform->setupProblem().isEmpty());
        QTemporaryDir dir;
        QFile file(dir.filePath(u"kelvanto-setup.exe"_s));
        // The file really exists, so the refusal below cannot be put down to a missing file.
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("MZ");
        // Closing writes the buffered bytes out before the file is checked by its path.
        file.close();
        QString why;
        QVERIFY(!platform->verifyInstaller(file.fileName(), &why));
        // The reason comes back through the pointer, so a caller can tell this refusal from a bad
        // signature.
        QCOMPARE(why, u"this system cannot check installer signatures"_s);
#endif
    }
};

// The macro supplies main() and runs the private slots as tests. The moc include must follow the
// class, since its generated code refers to it.
QTEST_MAIN(TestUpdateRules)
#include "tst_update_rules.moc"
