// The watch list as a new user first meets it on the local trial stack: the seeded companies all
// load from the trial backend, and each quick filter, letter, search and sort picks the companies
// the seed says it should.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/clock.h"
#include "fake_backend.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/watchlist_logic.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "rules/trial_rules.h"
#include "support/await_task.h"
#include "trial_store.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using kelvanto::test::awaitTask;
using kelvanto::test::FakeBackend;

#ifndef KELVANTO_TEST_METATYPE_WATCHFOCUS  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_WATCHFOCUS
// Lets the enum travel through addColumn and QFETCH. The macro has to stand at global scope,
// outside the anonymous namespace below.
Q_DECLARE_METATYPE(WatchFocus)
#endif
#ifndef KELVANTO_TEST_METATYPE_WATCHSORT  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_WATCHSORT
Q_DECLARE_METATYPE(WatchSort)

#endif
namespace {

// The argument is expanded before it reaches QStringLiteral, so S also takes a macro that stands
// for a string literal, as with KELVANTO_TRIAL_SEED.
#define S(x) QStringLiteral(x)

// A day on which no seeded company is more than a week past its last refresh, so the background
// refresh leaves the seed as it is.
const QDateTime kNowWatchlistTrialSeed(QDate(2027, 1, 3), QTime(12, 0), QTimeZone::utc());

}  // namespace

// One loaded controller serves every test here, since loading the seed is done once in
// initTestCase. The tests only change what is shown (focus, letter, search, sort) and must not
// alter the companies, or later counts would shift.
class TstWatchlistTrialSeed : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Declared in the order they are built. The later objects are given references or raw pointers
    // to earlier ones, so a new member belongs after whatever it uses.
    std::unique_ptr<BoxStore> m_boxes;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<trial::TrialStore> m_trial;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BackendOracleWatchlistRepository> m_watchlist;
    std::unique_ptr<BackendCompanyRepository> m_companies;
    std::unique_ptr<BackendOracleImportRepository> m_imports;
    std::unique_ptr<WatchlistController> m_controller;

    // Row indexes are positions in companies(), already filtered and sorted by the controller. The
    // names therefore come out in the order the list shows them, which the sort tests depend on.
    QStringList shownNames() const {
        QStringList out;
        for (int i : m_controller->rowIndexes()) out.append(m_controller->companies()->at(i).companyName);
        return out;
    }

private slots:
    // The order matters: the clock, preferences and boxes are in place before anything reads them,
    // the seed and rules before the backend starts, and the backend before the client asks for its
    // address.
    void initTestCase() {
        Clock::setForTests([] { return kNowWatchlistTrialSeed; });
        m_dir = std::make_unique<QTemporaryDir>();
        Preferences::useFile(m_dir->filePath(S("prefs.ini")));
        Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
        Preferences::setBool(LocalToOracleMigration::kContactsFlag, true);
        m_boxes = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_boxes);
        m_backend = std::make_unique<FakeBackend>();
        m_trial = std::make_unique<trial::TrialStore>(*m_backend);
        QString error;
        // Needs at least one thing added from the folder. An empty or wrong seed path stops here
        // with the store's own error text, not later as a puzzling count.
        QVERIFY2(m_trial->addSeedFolder(QDir(S(KELVANTO_TRIAL_SEED)), &error) > 0, qPrintable(error));
        trial::installTrialRules(*m_trial);
        QVERIFY(m_backend->start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend->baseUrl()});
        m_watchlist = std::make_unique<BackendOracleWatchlistRepository>(*m_api);
        m_companies = std::make_unique<BackendCompanyRepository>(*m_api);
        m_imports = std::make_unique<BackendOracleImportRepository>(*m_api);
        // The services carry raw pointers and own nothing, so the three repositories have to
        // outlive the controller.
        WatchlistServices s;
        s.watchlist = m_watchlist.get();
        s.companies = m_companies.get();
        s.imports = m_imports.get();
        s.uid = S("admin");
        WatchlistPacing p;
        // No pauses between steps, so the background passes do not slow the run.
        p.refreshPause = p.contactPassPause = 0;
        // The seed as written: the clock makes every record stale, and a register refresh would
        // rewrite the names in the register's capitals.
        p.refreshBatch = 0;
        m_controller = std::make_unique<WatchlistController>(s, p);
        // The spy exists before load() starts, so a contact pass that finishes while loading is
        // still recorded. The wait below runs only if none was seen; waiting regardless would hang
        // on for a second signal until the 20 seconds ran out.
        QSignalSpy contactPass(m_controller.get(), &WatchlistController::contactPassFinished);
        awaitTask(m_controller->load());
        if (contactPass.isEmpty()) QVERIFY(contactPass.wait(20000));
    }
    // Takes off the focus, letter and search an earlier test left behind. The tests that care
    // about order choose their own sort, and the others only count or look for a name.
    void init() { m_controller->clearFilters(); }
    // Users go before what they use: the controller before its repositories, those before the
    // client, the trial store before the backend it was built on, and the boxes are reset before
    // their store. The real clock returns last.
    void cleanupTestCase() {
        m_controller.reset();
        m_imports.reset();
        m_companies.reset();
        m_watchlist.reset();
        m_api.reset();
        m_trial.reset();
        m_backend.reset();
        HiveBoxes::reset();
        m_boxes.reset();
        m_dir.reset();
        Clock::setForTests({});
    }

    void everySeededCompanyShows() {
        // Thirty registered companies and one held under an unverified number.
        QVERIFY(!m_controller->loadError());
        QCOMPARE(m_controller->companies()->size(), 31);
        // This second count goes through the controller's rows, so it also fails if a filter hides
        // a company although all 31 were loaded.
        QCOMPARE(shownNames().size(), 31);
        QCOMPARE(m_watchlist->get(S("09876543"))->companyName, S("Harbour Lane Analytics Ltd"));
        QCOMPARE(m_watchlist->get(S("XX00004521"))->companyName, S("Pennine Loom Textiles"));
    }

    // Every due date the seed writes is a real day and reads as one: a date that is none reads as
    // no date, and the card of a company the register counts as overdue then shows no accounts chip.
    void everySeededDueDateReadsAsThatDay() {
        // Reads the seed file directly, past the backend and the repository, so the text as
        // written can be held against the date the program made of it.
        QFile file(QDir(S(KELVANTO_TRIAL_SEED)).filePath(S("30_watchlist.json")));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // A missing key gives an empty array and no error, so the emptiness check that follows is
        // what catches a renamed route or field.
        const QJsonArray items =
            QJsonDocument::fromJson(file.readAll())[S("GET /watchlist")][S("items")].toArray();
        QVERIFY(!items.isEmpty());
        int dated = 0;
        for (const QJsonValue& item : items) {
            const QString written = item[S("accounts_next_due")].toString();
            // A date that is null or absent also arrives as an empty string. Such a company is
            // allowed and is left out of the count.
            if (written.isEmpty()) continue;
            ++dated;
            const QString name = item[S("company_name")].toString();
            // Only the first ten characters are the day: "2026-09-30T00:00:00Z" is cut to
            // "2026-09-30". An impossible day such as "2026-02-30" parses to an invalid date and
            // fails with the company's name.
            const QDate day = QDate::fromString(written.left(10), Qt::ISODate);
            QVERIFY2(day.isValid(), qPrintable(name + S(": ") + written));
            const std::optional<WatchedCompany> read = m_watchlist->get(item[S("company_number")].toString());
            QVERIFY2(read && read->accountsNextDue, qPrintable(name));
            QCOMPARE(*read->accountsNextDue, day);
        }
        // Without this the test would pass having compared nothing, if every item lacked a date.
        QVERIFY(dated > 0);
        // The flagged company's card says its accounts are overdue.
        const std::optional<WatchedCompany> fenland = m_watchlist->get(S("04417832"));
        QVERIFY(fenland && fenland->accountsNextDue);
        // The stored date has to lie before the fixed day, 3 January 2027, so the company is late
        // by its date as well as by the result of isOverdue.
        QVERIFY(*fenland->accountsNextDue < kNowWatchlistTrialSeed.date());
        QVERIFY(watchlist::isOverdue(*fenland, kNowWatchlistTrialSeed.date()));
    }

    // Each row gives the size of the result and one company that must be in it, so a wrong set of
    // the right size can still be caught. Active and dissolved add up to 26 + 4 = 30 of the 31:
    // the company without a status is in neither. The other filters cut across these two and need
    // not add up.
    void everyQuickFilter_data() {
        QTest::addColumn<WatchFocus>("focus");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("oneOfThem");
        QTest::newRow("active") << WatchFocus::active << 26 << S("Harbour Lane Analytics Ltd");
        QTest::newRow("dissolved or in trouble") << WatchFocus::dissolved << 4 << S("Lomond Care Homes Ltd");
        QTest::newRow("overdue: three flagged, one past its due date")
            << WatchFocus::overdue << 4 << S("Fenland Cold Storage Limited");
        QTest::newRow("due within 30 days")
            << WatchFocus::dueSoon << 3 << S("Peak District Cycle Hire Limited");
        QTest::newRow("validated") << WatchFocus::validated << 5 << S("Quayside Digital Marketing Ltd");
        QTest::newRow("needs validation")
            << WatchFocus::needsValidation << 10 << S("Beacon Hill Architects LLP");
    }
    void everyQuickFilter() {
        QFETCH(WatchFocus, focus);
        QFETCH(int, count);
        QFETCH(QString, oneOfThem);
        m_controller->chooseFocus(focus);
        const QStringList names = shownNames();
        QCOMPARE(names.size(), count);
        QVERIFY2(names.contains(oneOfThem), qPrintable(names.join(S(", "))));
    }

    // A row fills in either the letter or the search. The four under B are Beacon Hill,
    // Blackstone, Brecon Beacons and Brightwater; "harbour lane" in small letters shows that the
    // search ignores case.
    void lettersAndSearch_data() {
        QTest::addColumn<QString>("letter");
        QTest::addColumn<QString>("search");
        QTest::addColumn<int>("count");
        QTest::newRow("letter B") << S("B") << QString() << 4;
        QTest::newRow("a name without its suffix") << QString() << S("harbour lane") << 1;
        QTest::newRow("two names share a word") << QString() << S("Harbour") << 2;
        QTest::newRow("a company number") << QString() << S("09876543") << 1;
    }
    void lettersAndSearch() {
        QFETCH(QString, letter);
        QFETCH(QString, search);
        QFETCH(int, count);
        // An empty letter means the row is about the search, so no letter is chosen at all. The
        // search is always set, and an empty one leaves the letter's result whole.
        if (!letter.isEmpty()) m_controller->chooseLetter(letter);
        m_controller->setSearch(search);
        QCOMPARE(shownNames().size(), count);
    }

    // Only the first three names are fixed for each order. "Needs attention" and "accounts due"
    // agree on the first two and part at the third, Blackstone against Harbour Lane, so mixing up
    // the two sorts fails.
    void everySort_data() {
        QTest::addColumn<WatchSort>("sort");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("needs attention: overdue first, by due date")
            << WatchSort::attention
            << QStringList{S("Fenland Cold Storage Limited"), S("Brightwater Marine Services Ltd"),
                           S("Blackstone Print & Packaging Ltd")};
        QTest::newRow("name") << WatchSort::name
                              << QStringList{S("Beacon Hill Architects LLP"),
                                             S("Blackstone Print & Packaging Ltd"),
                                             S("Brecon Beacons Solar Farms Limited")};
        QTest::newRow("accounts due")
            << WatchSort::accountsDue
            << QStringList{S("Fenland Cold Storage Limited"), S("Brightwater Marine Services Ltd"),
                           S("Harbour Lane Analytics Ltd")};
        QTest::newRow("recently added")
            << WatchSort::recentlyAdded
            << QStringList{S("Riverside Tutoring Centre Ltd"), S("Medway Fire Safety Solutions Limited"),
                           S("Kingsway Electrical Wholesale Limited")};
    }
    void everySort() {
        QFETCH(WatchSort, sort);
        QFETCH(QStringList, first);
        m_controller->setSort(sort);
        QCOMPARE(shownNames().mid(0, 3), first);
    }

    void statusSortPutsTheTroubledLast() {
        // A company without a status (the unverified one) counts as not active.
        m_controller->setSort(WatchSort::status);
        // Skips the 26 active companies and compares everything after them, positions 26 to 30.
        // Those five stand in name order, so the company without a status sits among the troubled
        // ones and not at the very end.
        QCOMPARE(shownNames().mid(26),
                 (QStringList{S("Blackstone Print & Packaging Ltd"), S("Brightwater Marine Services Ltd"),
                              S("Lomond Care Homes Ltd"), S("Pennine Loom Textiles"),
                              S("Riverside Tutoring Centre Ltd")}));
    }
};

QTEST_GUILESS_MAIN(TstWatchlistTrialSeed)
#include "tst_watchlist_trial_seed.moc"
