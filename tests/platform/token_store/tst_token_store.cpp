/*
 * Checks that the token stores save, replace, load and clear a secret, and that a secret kept in a
 * file stays closed to other users. Each slot works on its own path under one temporary folder.
 * The replace test starts this same executable again as a writer process: runTests sees --writer
 * and goes to runWriter instead of the test class. Parent and writer meet through the store's file
 * and one line on standard output.
 */
#include "await_task.h"
#include "platform/token_store/file_token_store.h"
#include "platform/token_store/keychain_token_store.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <cstdio>

using namespace kelvanto;
using namespace kelvanto::test;

// Where the session secret is kept: the system keychain, or an owner-only file without one.
class TestTokenStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void fileStoreRoundTrip() {
        // The session folder does not exist yet, so load must answer nullopt without it and the
        // first save has to create it.
        FileTokenStore store(m_dir.filePath(QStringLiteral("session/a")));
        QCOMPARE(awaitTask(store.load()), std::nullopt);
        QVERIFY(awaitTask(store.save(QStringLiteral("secret-one"))));
        QCOMPARE(awaitTask(store.load()), std::optional<QString>(QStringLiteral("secret-one")));
        QVERIFY(awaitTask(store.save(QStringLiteral("secret-two"))));
        QCOMPARE(awaitTask(store.load()), std::optional<QString>(QStringLiteral("secret-two")));
        awaitTask(store.clear());
        QCOMPARE(awaitTask(store.load()), std::nullopt);
        QVERIFY(!QFile::exists(store.path()));
    }

    void fileIsReadableByTheOwnerAlone() {
        FileTokenStore store(m_dir.filePath(QStringLiteral("private/b")));
        QVERIFY(awaitTask(store.save(QStringLiteral("secret"))));
        const QFileInfo file(store.path());
        // Qt reports the User bits for whoever runs the test, next to the Owner bits, so they are
        // masked out. ExeUser stays in, so an executable file would fail.
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);  // 0600
        const QFileInfo folder(file.absolutePath());
        // A folder mode of 0700 leaves no bit under this mask; 0750 would leave two and fail.
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(!QFile::exists(store.path() + QStringLiteral(".new")));
    }

    // A save replaces the file in one step: while another process saves again and again, every
    // read finds a whole secret, the old one or the new one, never no session at all.
    void aSaveNeverLeavesTheSessionMissing() {
        FileTokenStore store(m_dir.filePath(QStringLiteral("swap/session")));
        QVERIFY(store.write(QStringLiteral("secret-0")));
        QProcess writer;
        writer.start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("tst_token_store"), QStringLiteral("--writer"), store.path()});
        QVERIFY(writer.waitForStarted());
        // The writer prints only after its first save. By then secret-0, which lacks the closing
        // dot the loop asks for, has been replaced, and the reads overlap with running saves.
        QVERIFY(writer.waitForReadyRead(10000));  // saving from now on
        for (int i = 0; i < 20000; ++i) {
            const std::optional<QString> seen = store.read();
            if (!seen || !seen->startsWith(QLatin1String("secret-")) || !seen->endsWith(QLatin1Char('.'))) {
                // QFAIL returns from the slot, and the writer loops for as long as its saves
                // succeed.
                writer.kill();
                writer.waitForFinished();
                QFAIL(qPrintable(QStringLiteral("read %1 found %2")
                                     .arg(i)
                                     .arg(seen.value_or(QStringLiteral("no session")))));
            }
        }
        writer.kill();
        QVERIFY(writer.waitForFinished());
        QCOMPARE(QFileInfo(store.path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);  // still 0600 after many saves
    }

    void keychainStoreKeepsAndForgets() {
        // Whatever this machine offers: the keychain, or (without a keychain service, as on CI)
        // the owner-only file.
        const QString key = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
        // The random key keeps entries left in a real keychain by other runs from answering the
        // first load.
        KeychainTokenStore store(QStringLiteral("KelvantoTest"), key,
                                 m_dir.filePath(QStringLiteral("kc/") + key));
        QCOMPARE(awaitTask(store.load()), std::nullopt);
        QVERIFY(awaitTask(store.save(QStringLiteral("kept-secret"))));
        QCOMPARE(awaitTask(store.load()), std::optional<QString>(QStringLiteral("kept-secret")));
        awaitTask(store.clear());
        QCOMPARE(awaitTask(store.load()), std::nullopt);
        QVERIFY(!QFile::exists(store.fallback().path()));
    }

    void fallbackFileIsOwnerOnlyToo() {
        const QString key = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
        KeychainTokenStore store(QStringLiteral("KelvantoTest"), key,
                                 m_dir.filePath(QStringLiteral("kc2/") + key));
        QVERIFY(awaitTask(store.save(QStringLiteral("kept-secret"))));
        if (QFile::exists(store.fallback().path())) {
            QCOMPARE(QFileInfo(store.fallback().path()).permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                     QFile::ReadOwner | QFile::WriteOwner);
        }
        // A keychain entry would outlive the temporary folder, so it is removed here.
        awaitTask(store.clear());
    }
};

// "--writer <path>": save a new secret again and again, saying so after the first, until killed.
static int runWriter(const QString& path) {
    const FileTokenStore store(path);
    for (int i = 1;; ++i) {
        // The secret changes length between saves: 1 gives "secret-1-x." and 64 gives
        // "secret-64-." with no x. A secret cut short loses its closing dot, which the reader
        // checks.
        if (!store.write(QStringLiteral("secret-%1-%2.").arg(i).arg(QString(i % 64, QLatin1Char('x')))))
            return 1;
        if (i == 1) {
            std::printf("saving\n");
            // Output to a pipe is buffered, so without the flush the parent would wait its 10
            // seconds and fail.
            std::fflush(stdout);
        }
    }
}

static int runTests(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    // Has to come before qExec, which would take --writer for an option of its own. The three
    // arguments are program, --writer and path.
    if (argc == 3 && QByteArray(argv[1]) == "--writer") return runWriter(QString::fromLocal8Bit(argv[2]));
    TestTokenStore t;
    return QTest::qExec(&t, argc, argv);
}
KELVANTO_TEST_ENTRY(runTests)
#include "tst_token_store.moc"
