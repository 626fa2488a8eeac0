// The local trial stack's unverified company: on the watch list, found by the register search,
// and mapped to its registered company with the same requests the map sheet sends.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/company_merge_repository.h"
#include "features/company/data/company_models.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "rules/trial_rules.h"
#include "trial_store.h"
#include "write_ticket_for_tests.h"

#include <QDir>
#include <QTemporaryDir>
#include <QTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

// Both numbers must exist in the trial seed. The names, contact counts and search hits expected
// below come from that data, so a change to the seed has to be matched here.
const QString kUnverified = QStringLiteral("XX00004521");
const QString kRegisteredMergeTrialSeed = QStringLiteral("12012345");

// Unpacks the reply with the repository's own replyItems(), so the test depends on the same reply
// shape as the watch list does.
QList<QJsonObject> watchItems(const QJsonValue& reply) {
    QList<QJsonObject> out;
    for (const QJsonValue& v : BackendOracleWatchlistRepository::replyItems(reply)) out.append(v.toObject());
    return out;
}

// Compares exactly, including case, so an entry whose number changed its spelling in the merge
// would not count as found.
bool watches(const QList<QJsonObject>& items, const QString& number) {
    for (const QJsonObject& o : items)
        if (o.value(QStringLiteral("company_number")).toString() == number) return true;
    return false;
}

}  // namespace

// These tests send real requests through ApiClient to a fake backend that answers by the trial
// rules from seeded data. A merge changes that data, so backend, store and client are rebuilt for
// every test and data row, and no test depends on what another one moved.
class TestMergeTrialSeed : public QObject {
    Q_OBJECT
private slots:
    void init() {
        ErrorLog::resetForTests();
        backend = std::make_unique<FakeBackend>();
        store = std::make_unique<trial::TrialStore>(*backend);
        QString error;
        // Nothing loaded counts as a failure, so a wrong or empty seed folder is reported here
        // with its error and not later as a puzzling mismatch.
        QVERIFY2(store->addSeedFolder(QDir(QStringLiteral(KELVANTO_TRIAL_SEED)), &error) > 0,
                 qPrintable(error));
        // The rules are in place before the backend starts taking requests, and the client is made
        // last because it needs the address of the running backend.
        trial::installTrialRules(*store);
        QVERIFY(backend->start());
        api = std::make_unique<ApiClient>(ApiClientOptions{backend->baseUrl()});
    }
    void cleanup() {
        // Released in the reverse order of creation: the store was built on the backend, so the
        // backend goes last.
        api.reset();
        store.reset();
        backend.reset();
    }

    void searchFindsByNameOrNumber_data();
    void searchFindsByNameOrNumber();
    void mappingMovesTheWatchEntryAndContacts();
    void theSameRecordIsRefused();
    void bothCompaniesReadAsTheirPagesReadThem_data();
    void bothCompaniesReadAsTheirPagesReadThem();

private:
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<trial::TrialStore> store;
    std::unique_ptr<ApiClient> api;
};

// The first query has blanks around it and lower-case letters, so both must be ignored. The
// numbers are compared as lists, which makes the order of the hits count too; the unverified
// company is expected in none of the rows.
void TestMergeTrialSeed::searchFindsByNameOrNumber_data() {
    QTest::addColumn<QString>("query");
    QTest::addColumn<QStringList>("numbers");
    QTest::newRow("name, any case") << QStringLiteral(" pennine loom ")
                                    << QStringList{kRegisteredMergeTrialSeed, QStringLiteral("10877654")};
    QTest::newRow("number") << QStringLiteral("12012345") << QStringList{kRegisteredMergeTrialSeed};
    QTest::newRow("nothing") << QStringLiteral("zzzz") << QStringList();
}

void TestMergeTrialSeed::searchFindsByNameOrNumber() {
    QFETCH(QString, query);
    QFETCH(QStringList, numbers);
    ApiQuery params;
    params.append({QStringLiteral("q"), query});
    const QJsonValue reply = awaitTask(api->get(QStringLiteral("/companies/search"), params));
    QStringList found;
    for (const QJsonValue& v : reply.toObject().value(QStringLiteral("items")).toArray())
        found.append(CompanySearchResult::fromJson(v.toObject()).companyNumber);
    QCOMPARE(found, numbers);
}

void TestMergeTrialSeed::mappingMovesTheWatchEntryAndContacts() {
    const QList<QJsonObject> before = watchItems(awaitTask(api->get(QStringLiteral("/watchlist"))));
    QVERIFY(watches(before, kUnverified));
    QVERIFY(!watches(before, kRegisteredMergeTrialSeed));
    for (const QJsonObject& item : std::as_const(before))  // each entry reads as the watch list reads it
        QVERIFY(!WatchedCompany::fromMap(item.toVariantMap()).companyNumber.isEmpty());

    CompanyMergeRepository merges(*api);
    // The last argument asks for a dry run. It must report the same totals as the merge further
    // down while changing nothing, hence the check that the watch list keeps its size.
    const CompanyMergeResult dryRun =
        awaitTask(merges.merge(testTicket(), kUnverified, kRegisteredMergeTrialSeed, true));
    QCOMPARE(dryRun.loserName, QStringLiteral("Pennine Loom Textiles"));
    QCOMPARE(dryRun.winnerName, QStringLiteral("PENNINE LOOM TEXTILES LIMITED"));
    QCOMPARE(dryRun.totalMoved(), 3);    // one new contact, the watch-list entry and its history entry
    QCOMPARE(dryRun.totalDropped(), 1);  // the contact the registered company holds already
    QCOMPARE(watchItems(awaitTask(api->get(QStringLiteral("/watchlist")))).size(), before.size());

    const CompanyMergeResult done =
        awaitTask(merges.merge(testTicket(), kUnverified, kRegisteredMergeTrialSeed, false));
    QCOMPARE(done.totalMoved(), dryRun.totalMoved());
    const QList<QJsonObject> after = watchItems(awaitTask(api->get(QStringLiteral("/watchlist"))));
    // Checked from both sides: the entry has left the old number and stands under the registered
    // one.
    QVERIFY(!watches(after, kUnverified));
    QVERIFY(watches(after, kRegisteredMergeTrialSeed));
    for (const QJsonObject& item : after)
        QVERIFY(!WatchedCompany::fromMap(item.toVariantMap()).companyNumber.isEmpty());
    const QJsonValue contacts = awaitTask(api->get(QStringLiteral("/companies/12012345/contacts")));
    // The registered company starts with 1 contact and the unverified one with 2. One of those is
    // a duplicate and is dropped, the other moves, so 1 + 1 = 2.
    QCOMPARE(contacts.toObject().value(QStringLiteral("contacts")).toArray().size(), 2);
}

// Calls the repository directly, without the sheet and its own comparison, so the 400 shows that
// the trial rules also ignore case when they compare the two numbers. A dry run is already
// refused.
void TestMergeTrialSeed::theSameRecordIsRefused() {
    CompanyMergeRepository merges(*api);
    const ApiException e = awaitFailure<ApiException>(
        merges.merge(testTicket(), kUnverified, QStringLiteral("xx00004521"), true));
    QCOMPARE(e.statusCode(), 400);
}

void TestMergeTrialSeed::bothCompaniesReadAsTheirPagesReadThem_data() {
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("contacts");
    // These are the contact counts before any merge, the starting point for the totals in
    // mappingMovesTheWatchEntryAndContacts().
    QTest::newRow("unverified") << kUnverified << QStringLiteral("Pennine Loom Textiles") << 2;
    QTest::newRow("registered") << kRegisteredMergeTrialSeed << QStringLiteral("PENNINE LOOM TEXTILES LIMITED") << 1;
}

void TestMergeTrialSeed::bothCompaniesReadAsTheirPagesReadThem() {
    QFETCH(QString, number);
    QFETCH(QString, name);
    QFETCH(int, contacts);
    // Preferences and boxes are kept in a temporary folder, so the test neither reads nor changes
    // what the app has stored on this machine.
    QTemporaryDir dir;
    Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
    BoxStore boxes(dir.filePath(QStringLiteral("boxes")));
    HiveBoxes::openAll(boxes);
    {
        // Lives in an inner scope so that the repository is gone before the boxes are reset. The
        // results of the four calls in the middle are dropped; they are there to show that the
        // seed has a reply the repository can read for each part of the page.
        BackendCompanyRepository companies(*api);
        QCOMPARE(awaitTask(companies.profile(number)).companyName, name);
        (void)awaitTask(companies.officers(number));
        (void)awaitTask(companies.filingHistory(number));
        (void)awaitTask(companies.accountsSummary(number));
        (void)awaitTask(companies.activityCounts(number));
        const std::optional<CompanyContacts> held = awaitTask(companies.refreshContacts(number));
        QVERIFY(held);
        QCOMPARE(held->contacts.size(), contacts);
    }
    // Resets the shared state while boxes and dir still exist, because both are destroyed when the
    // function returns and the folder is deleted with them.
    HiveBoxes::reset();
    Preferences::useFile(QString());
}

// No widgets are used here, so a QCoreApplication without a display is enough; it still provides
// the event loop that the requests need.
QTEST_GUILESS_MAIN(TestMergeTrialSeed)
#include "tst_merge_trial_seed.moc"
