#include "await_task.h"
#include "platform/token_store/file_token_store.h"
#include "platform/token_store/keychain_token_store.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace kelvanto;
using namespace kelvanto::test;

// Where the session secret is kept: the system keychain, or an owner-only file without one.
class TestTokenStore : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;

private slots:
    void fileStoreRoundTrip() {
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
        QCOMPARE(file.permissions() & ~(QFile::ReadUser | QFile::WriteUser),
                 QFile::ReadOwner | QFile::WriteOwner);  // 0600
        const QFileInfo folder(file.absolutePath());
        QCOMPARE(folder.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                         QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFileDevice::Permissions());
        QVERIFY(!QFile::exists(store.path() + QStringLiteral(".new")));
    }

    void keychainStoreKeepsAndForgets() {
        // Whatever this machine offers: the keychain, or (without a keychain service, as on CI)
        // the owner-only file.
        const QString key = QStringLiteral("test_") + QUuid::createUuid().toString(QUuid::Id128);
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
        awaitTask(store.clear());
    }
};

QTEST_GUILESS_MAIN(TestTokenStore)
#include "tst_token_store.moc"
