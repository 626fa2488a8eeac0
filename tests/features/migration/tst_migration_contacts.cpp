// The one-off upload of the locally held e-mail contacts: the flag is set only when every batch
// was taken, and a refusal is never thrown at the watch list.
#include "migration_test_env.h"

#include "features/company/data/contact_models.h"

#include <QJsonArray>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Every check reads this key back from the preferences, which init() clears before each test, so a
// true value can only come from the run under test.
const QString kFlag = QStringLiteral("local_to_oracle_contacts_v1");

// Stores one company holding a single contact under its number. Two calls with different numbers
// make two entries, which is where the "uploaded 2 companies" count comes from.
void storeContacts(const QString& number, const QString& email) {
    CompanyContacts r;
    CompanyContact c;
    c.email = email;
    r.contacts.append(c);
    HiveBoxes::hunterContactsBox().put(number, QVariantMap{{QStringLiteral("companyNumber"), number},
                                                           {QStringLiteral("result"), r.toMap()}});
}

}  // namespace

class TestMigrationContacts : public QObject {
    Q_OBJECT
    std::unique_ptr<MigrationTestEnv> env;

private slots:
    void initTestCase() { env = std::make_unique<MigrationTestEnv>(); }
    void init() { env->reset(); }
    // env.reset() is the smart pointer's own reset and destroys the environment, whereas
    // env->reset() in init() only empties it for the next test.
    void cleanupTestCase() { env.reset(); }

    void nothingHeldSetsTheFlag() {
        // QtTest fails a test whose announced message never arrives, so this line also checks the
        // logged count. It has to come before the run that logs it.
        QTest::ignoreMessage(QtDebugMsg, "[migration] contacts -> oracle: uploaded 0 companies.");
        awaitTask(env->migration().runContactsIfNeeded());
        QVERIFY(Preferences::boolean(kFlag));
        QVERIFY(env->backend.requests().isEmpty());
    }

    void acceptedUploadSetsTheFlag() {
        storeContacts(QStringLiteral("00000001"), QStringLiteral("a@alpha.co.uk"));
        storeContacts(QStringLiteral("00000002"), QStringLiteral("b@beta.co.uk"));
        env->backend.on("POST", QStringLiteral("/contacts/bulk"), FakeReply::empty(204));
        QTest::ignoreMessage(QtDebugMsg, "[migration] contacts -> oracle: uploaded 2 companies.");
        awaitTask(env->migration().runContactsIfNeeded());
        QVERIFY(Preferences::boolean(kFlag));
        // Both companies travel in one request, so the count is 1 and not 2.
        QCOMPARE(env->backend.count("POST", QStringLiteral("/contacts/bulk")), 1);

        // Done once: the next load sends nothing.
        env->backend.clearRequests();
        // The box still holds both companies and migration() builds a new object, so it is the
        // stored flag that keeps this run from sending anything.
        awaitTask(env->migration().runContactsIfNeeded());
        QVERIFY(env->backend.requests().isEmpty());
    }

    void refusedUploadLeavesTheFlagUnset_data() {
        QTest::addColumn<int>("status");
        QTest::newRow("server error") << 500;
        QTest::newRow("unavailable") << 503;
    }
    void refusedUploadLeavesTheFlagUnset() {
        QFETCH(int, status);
        storeContacts(QStringLiteral("00000001"), QStringLiteral("a@alpha.co.uk"));
        env->backend.onJson("POST", QStringLiteral("/contacts/bulk"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Nope")}}, status);
        // The expected text joins the status and the reply's "message" field: the 500 row gives
        // "ApiException(500): Nope".
        QTest::ignoreMessage(QtDebugMsg,
                             QStringLiteral("[migration] contacts deferred: ApiException(%1): Nope")
                                 .arg(status)
                                 .toUtf8()
                                 .constData());
        awaitTask(env->migration().runContactsIfNeeded());  // nothing thrown
        QVERIFY(!Preferences::boolean(kFlag));
    }

    void unreachableBackendLeavesTheFlagUnset() {
        storeContacts(QStringLiteral("00000001"), QStringLiteral("a@alpha.co.uk"));
        // migration() picks the backend when it is called, so the switch must come before it.
        env->useUnreachableBackend();
        awaitTask(env->migration().runContactsIfNeeded());
        QVERIFY(!Preferences::boolean(kFlag));
        env->useReachableBackend();
    }
};

QTEST_GUILESS_MAIN(TestMigrationContacts)
#include "tst_migration_contacts.moc"
