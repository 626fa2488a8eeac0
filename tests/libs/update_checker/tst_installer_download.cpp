// The installer download on the fake platform against the loopback release location: where the
// file goes and how, progress, every refusal and failure text, the stall limit, the signature
// check and the orderly exit after the installer has started.
#include "await_task.h"
#include "update_test_env.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;
using velmora::InstallerOpenResult;
using velmora::UpdateService;
using velmora::UpdateStatus;

#ifndef KELVANTO_TEST_METATYPE_SCRIPTEDREPLY  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_SCRIPTEDREPLY
// Lets a whole scripted reply be a column of the failure table.
Q_DECLARE_METATYPE(ScriptedReply)

#endif
namespace {
const QByteArray kInstallerPath = "/downloads/kelvanto-setup.exe";
const QString kTargetName = QStringLiteral("kelvanto-setup_1765650000000.exe");

// The letters A to Z over and over, so byte 0 and byte 26 are both 'A'. Unlike a block of equal
// bytes, this shows a shifted or wrongly joined piece when the whole body is compared.
QByteArray installerBytes(int size = 256 * 1024) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i) bytes[i] = char('A' + i % 26);
    return bytes;
}

// Hidden and system entries are listed too, so a leftover partial file or a dangling link cannot
// escape the "nothing left" checks.
QStringList entries(const QString& folder) {
    return QDir(folder).entryList(QDir::AllEntries | QDir::System | QDir::Hidden | QDir::NoDotAndDotDot);
}
}  // namespace

// Every test gets a fresh environment. The usual course is to script the installer's reply, offer
// a release, run performUpdate and then read the service's error and progress, the server's
// requests and what the fake platform recorded.
class TestInstallerDownload : public QObject {
    Q_OBJECT

    std::unique_ptr<UpdateTestEnv> env;
    // The progress at each change signal, in order. An empty entry means no download is running.
    QList<std::optional<double>> progressSeen;

    // Offers a newer release whose installer is at `installerUrl` and runs the first check.
    void offer(const QByteArray& installerUrl) {
        env->server->on(kProductionManifest, ScriptedReply::json(manifest("1.5.0", 20, 0, installerUrl)));
        // The first check is what loads the release: performUpdate without it ends in the "No
        // release information" error that nothingLoadedYet expects.
        awaitTask(env->service().init());
        QCOMPARE(env->service().status(), UpdateStatus::windowsUpdate);
    }
    QByteArray installerUrl() const { return env->server->url(kInstallerPath).toEncoded(); }
    QString folder() const { return env->platform->folder; }
    QString target() const { return folder() + QLatin1Char('/') + kTargetName; }
    // Counts requests for the installer only, so the manifest check made by offer() does not add
    // to it.
    int downloads() const { return env->server->count(kInstallerPath); }

private slots:
    void init() {
        env = std::make_unique<UpdateTestEnv>();
        progressSeen.clear();
        connect(&env->service(), &UpdateService::progressChanged, this,
                [this] { progressSeen.append(env->service().progress()); });
    }
    // The slot reads the service through env, so it is cut off before env is taken down. A
    // progress signal sent during teardown would otherwise reach a half-destroyed environment.
    void cleanup() {
        env->service().disconnect(this);
        env.reset();
    }

    void verifiedInstallerIsStartedThenTheProgramEnds() {
        const QByteArray body = installerBytes();
        env->server->on(kInstallerPath, ScriptedReply::json(body));
        offer(installerUrl());
        UpdateService& s = env->service();

        // Started but not awaited, so that the next lines can look at the service, and call it
        // again, while the download is under way.
        auto first = s.performUpdate();
        QCOMPARE(s.progress(), std::optional<double>(0.0));  // at once, before any wait
        auto second = s.performUpdate();                     // while the first runs: nothing
        // The second call is awaited first: it has to end by itself, without an error and without
        // a download of its own. The single request counted below confirms it.
        awaitTask(std::move(second));
        awaitTask(std::move(first));

        QCOMPARE(downloads(), 1);
        QVERIFY(!s.error());
        // The same path is checked for its signature and then opened, and the bytes the platform
        // saw on opening equal the body that was served.
        QCOMPARE(env->platform->verified, QStringList{target()});
        QCOMPARE(env->platform->opened, QStringList{target()});
        QCOMPARE(env->platform->heldWhenOpened, QList<bool>{true});
        QCOMPARE(env->platform->openedBytes.value(0), body);
        // One exit with code 0. The failure tests expect this list to stay empty, since the
        // program may end only after the installer has started.
        QCOMPARE(env->platform->exits, QList<int>{0});
        QVERIFY(!s.progress());
        // The private folder was made for the user alone.
        const QFile::Permissions perms = QFileInfo(folder()).permissions();
        QVERIFY(perms & QFile::WriteOwner);
        QVERIFY(!(perms & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                           QFile::WriteOther | QFile::ExeOther)));
    }

    // The file grows on disk while the body still arrives; progress follows the known length.
    void progressAndStreaming_data() {
        QTest::addColumn<bool>("knownLength");
        QTest::newRow("knownLength") << true;
        QTest::newRow("noLength") << false;
    }
    void progressAndStreaming() {
        QFETCH(bool, knownLength);
        const QByteArray body = installerBytes();
        ScriptedReply reply = ScriptedReply::json(body);
        reply.sendLength = knownLength;
        // The server stops after half the body, 131072 of 262144 bytes, and waits. That gives the
        // test a steady moment in which to look at the disk.
        reply.holdAfter = body.size() / 2;
        env->server->on(kInstallerPath, reply);
        offer(installerUrl());
        // Made before the download starts, so the signal that the reply is being held cannot be
        // missed.
        QSignalSpy heldSpy(env->server.get(), &ReleaseServer::replyHeld);

        auto update = env->service().performUpdate();
        QVERIFY(heldSpy.wait());
        // Half the file has to be on disk while the other half is still unsent. A download that
        // gathered the body in memory first would never reach this size, and the wait would fail.
        QTRY_COMPARE(QFileInfo(target()).size(), qint64(body.size() / 2));
        QVERIFY(env->service().progress().has_value());
        env->server->releaseHeld();
        awaitTask(std::move(update));

        QVERIFY(!env->service().error());
        QVERIFY(!progressSeen.isEmpty());
        QCOMPARE(progressSeen.first(), std::optional<double>(0.0));
        QCOMPARE(progressSeen.last(), std::nullopt);
        double previous = 0.0;
        // Stops one short of the end, because the last entry is the empty one that closes the
        // download. Every entry before it must hold a number, never falling and never above 1.
        for (qsizetype i = 0; i + 1 < progressSeen.size(); ++i) {
            QVERIFY(progressSeen.at(i).has_value());
            const double p = *progressSeen.at(i);
            QVERIFY(p >= previous && p <= 1.0);
            // Without a length there is nothing to divide by, so the progress stays at 0 for the
            // whole download.
            if (!knownLength) QCOMPARE(p, 0.0);
            previous = p;
        }
        if (knownLength) {
            QCOMPARE(previous, 1.0);
            // A jump would give just three entries: 0, 1 and the closing empty one. A fourth shows
            // that something was reported in between.
            QVERIFY(progressSeen.size() > 3);  // fractions on the way, not a jump to the end
        }
    }

    // Refused before any request: the installer is never fetched.
    void refusedAddresses_data() {
        QTest::addColumn<QByteArray>("address");
        QTest::addColumn<QString>("error");
        const QString notHttps = QStringLiteral("This release’s installer address is not an https address.");
        QTest::newRow("empty") << QByteArray()
                               << QStringLiteral("This release has no Windows installer URL set.");
        QTest::newRow("http") << QByteArray("http://127.0.0.1:1/kelvanto-setup.exe") << notHttps;
        QTest::newRow("file") << QByteArray("file:///tmp/kelvanto-setup.exe") << notHttps;
        QTest::newRow("relative") << QByteArray("downloads/kelvanto-setup.exe") << notHttps;
        QTest::newRow("data") << QByteArray("data:application/octet-stream;base64,TVo=") << notHttps;
        QTest::newRow("qrc") << QByteArray("qrc:/kelvanto-setup.exe") << notHttps;
        QTest::newRow("unc") << QByteArray(R"(\\\\server\\share\\kelvanto-setup.exe)") << notHttps;
        // The scheme alone is not enough: this one is https but names no host, and it gets the
        // same refusal.
        QTest::newRow("httpsWithoutHost") << QByteArray("https:///kelvanto-setup.exe") << notHttps;
    }
    void refusedAddresses() {
        QFETCH(QByteArray, address);
        QFETCH(QString, error);
        offer(address);
        // Counted after the offer, because loading the manifest makes requests of its own.
        const qsizetype requestsBefore = env->server->requests.size();

        awaitTask(env->service().performUpdate());

        QCOMPARE(env->service().error(), std::optional<QString>(error));
        QCOMPARE(env->server->requests.size(), requestsBefore);
        // Not even the opening 0 was reported, so the refusal comes before the download counts as
        // started.
        QVERIFY(progressSeen.isEmpty());
        QVERIFY(env->platform->opened.isEmpty());
    }

    // No release is offered here, so the service has never run a check. It has to say so, and must
    // not go and fetch the manifest by itself.
    void nothingLoadedYet() {
        awaitTask(env->service().performUpdate());
        QCOMPARE(env->service().error(),
                 std::optional<QString>(
                     QStringLiteral("No release information is loaded yet — please try again in a moment.")));
        QVERIFY(env->server->requests.isEmpty());
    }

    // Each row sets the server's reply, the verdict on the signature and the outcome of opening.
    // The last column is what remains in the folder: nothing when the download or signature fails,
    // but the one verified installer when only the opening failed.
    void failedDownloads_data() {
        QTest::addColumn<ScriptedReply>("reply");
        QTest::addColumn<bool>("verifies");
        QTest::addColumn<int>("openKind");  // InstallerOpenResult::Kind
        QTest::addColumn<QString>("errorStart");
        QTest::addColumn<int>("filesLeft");
        // The kind is passed as an int, which spares the enum a metatype declaration; the test
        // turns it back.
        const auto ok = int(InstallerOpenResult::Kind::done);
        QTest::newRow("emptyBody")
            << ScriptedReply::json(QByteArray()) << true << ok
            << QStringLiteral("Update failed: Exception: The downloaded file was empty — please try again.")
            << 0;
        QTest::newRow("redirectToHttp") << ScriptedReply::redirect("http://127.0.0.1:9/kelvanto-setup.exe")
                                        << true << ok << QStringLiteral("Update failed: ") << 0;
        // The reply has a body, "missing", so the status has to be looked at: judged by its bytes
        // alone, the error page would pass for an installer.
        QTest::newRow("notFound") << ScriptedReply::json("missing", 404) << true << ok
                                  << QStringLiteral("Update failed: ") << 0;
        // The platform would pass whatever it is given: only the download's own check stops half
        // an installer from being started.
        ScriptedReply cut = ScriptedReply::json(installerBytes());
        // Ends the reply after a third of the body, 87381 of 262144 bytes.
        cut.cutAfter = installerBytes().size() / 3;
        QTest::newRow("cutMidBody") << cut << true << ok << QStringLiteral("Update failed: ") << 0;
        QTest::newRow("signatureRefused")
            << ScriptedReply::json(installerBytes(1024)) << false << ok
            << QStringLiteral("Update failed: Exception: The installer’s signature did not verify") << 0;
        QTest::newRow("openerFails") << ScriptedReply::json(installerBytes(1024)) << true
                                     << int(InstallerOpenResult::Kind::noAppToOpen)
                                     << QStringLiteral(
                                            "Update failed: Exception: Could not open the installer "
                                            "(noAppToOpen): nothing opens it. On Android, allow "
                                            "\"Install unknown apps\" for this app and retry.")
                                     << 1;
    }
    void failedDownloads() {
        QFETCH(ScriptedReply, reply);
        QFETCH(bool, verifies);
        QFETCH(int, openKind);
        QFETCH(QString, errorStart);
        QFETCH(int, filesLeft);
        env->server->on(kInstallerPath, reply);
        env->platform->verifies = verifies;
        // Set for every row, though only the opener's row gets that far. Its message has to turn
        // up inside the error text, after the name of the kind.
        env->platform->openResult = {InstallerOpenResult::Kind(openKind), QStringLiteral("nothing opens it")};
        offer(installerUrl());

        awaitTask(env->service().performUpdate());

        const std::optional<QString> error = env->service().error();
        QVERIFY(error);
        // Only the beginning is compared. Some rows give no more than "Update failed: ", leaving
        // open the wording of what follows.
        QVERIFY2(error->startsWith(errorStart), qPrintable(*error));
        // An error passed on from one step to the next must not pick up the prefix a second time.
        QVERIFY(!error->contains(QStringLiteral("Exception: Exception")));
        QVERIFY(!env->service().progress());
        QCOMPARE(entries(folder()).size(), filesLeft);
        // In rows where opening would succeed, the failure comes earlier and the platform is never
        // asked. Only the opener's row records one attempt.
        QCOMPARE(env->platform->opened.size(), openKind == int(InstallerOpenResult::Kind::done) ? 0 : 1);
        QVERIFY(env->platform->exits.isEmpty());
    }

    void stalledDownloadFailsThenRetrySucceeds() {
        // Long enough that the retry's whole download never pauses that long on a busy machine.
        env->setup.downloadStallMs = 2000;
        // The changed limit goes in through apply(), before the release is offered and the service
        // is used.
        env->apply();
        const QByteArray body = installerBytes();
        ScriptedReply stalls = ScriptedReply::json(body);
        // Held and never released, so the stall limit is the only thing that can end this
        // download.
        stalls.holdAfter = body.size() / 2;
        env->server->on(kInstallerPath, stalls);
        offer(installerUrl());
        UpdateService& s = env->service();

        awaitTask(s.performUpdate());
        QCOMPARE(s.error(),
                 std::optional<QString>(QStringLiteral(
                     "Update failed: Exception: The download stopped responding — please try again.")));
        QVERIFY(!s.progress());
        // The half file has to be gone: the retry writes to the same name, and a file already
        // there makes an update fail, as the planted file below shows.
        QVERIFY(entries(folder()).isEmpty());

        // Replaces the reply for the same address. The release is not offered again, so the retry
        // works from the information loaded before the failure.
        env->server->on(kInstallerPath, ScriptedReply::json(body));
        awaitTask(s.performUpdate());
        QVERIFY(!s.error());
        QCOMPARE(env->platform->opened, QStringList{target()});
        QCOMPARE(env->platform->exits, QList<int>{0});
    }

    // Whatever sits at the target's name is never written through, and a linked folder is refused.
    void plantedPathsAreNeverWrittenThrough_data() {
        QTest::addColumn<QString>("planted");  // "file", "link" or "folderLink"
        QTest::newRow("fileAtTarget") << QStringLiteral("file");
        QTest::newRow("linkAtTarget") << QStringLiteral("link");
        QTest::newRow("folderIsALink") << QStringLiteral("folderLink");
    }
    void plantedPathsAreNeverWrittenThrough() {
        QFETCH(QString, planted);
        env->server->on(kInstallerPath, ScriptedReply::json(installerBytes()));
        QTemporaryDir outside;
        const QString victim = outside.filePath(QStringLiteral("victim.exe"));
        {
            // The inner scope closes the file, so its text is written out before it is copied or
            // linked.
            QFile f(victim);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("precious");
        }
        if (planted == QLatin1String("folderLink")) {
            // Makes only the parent. The folder's own name has to stay free, since the link takes
            // its place.
            QVERIFY(QDir().mkpath(QFileInfo(folder()).absolutePath()));
            QVERIFY(QFile::link(outside.path(), folder()));
        } else {
            // Here the folder is real and its target name is taken, either by a copy of the victim
            // or by a link to it. Writing through that link would change the victim itself.
            QVERIFY(QDir().mkpath(folder()));
            if (planted == QLatin1String("file"))
                QVERIFY(QFile::copy(victim, target()));
            else
                QVERIFY(QFile::link(victim, target()));
        }
        offer(installerUrl());

        awaitTask(env->service().performUpdate());

        QVERIFY(env->service().error().value_or(QString()).startsWith(
            QStringLiteral("Update failed: Exception: ")));
        // The refusal comes before the installer is requested, so no bytes ever arrive that would
        // need a place.
        QCOMPARE(downloads(), 0);
        QVERIFY(env->platform->opened.isEmpty());
        QFile f(victim);
        QVERIFY(f.open(QIODevice::ReadOnly));
        // Catches a write through the planted link, even one that only emptied the file before
        // failing.
        QCOMPARE(f.readAll(), QByteArray("precious"));
        // Catches the linked folder: a download that followed it would leave a new file beside the
        // victim.
        QCOMPARE(entries(outside.path()), QStringList{QStringLiteral("victim.exe")});
    }
};

QTEST_MAIN(TestInstallerDownload)
#include "tst_installer_download.moc"
