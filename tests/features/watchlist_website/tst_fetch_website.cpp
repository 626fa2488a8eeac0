// Finding a missing website and storing it on the watch list, unverified.
#include "../company/company_test_env.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/fetch_website.h"

#include <QTimeZone>

using namespace kelvanto;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;
using kelvanto::test::CompanyTestEnv;
using kelvanto::test::FakeBackend;
using kelvanto::test::FakeReply;
using kelvanto::test::jsonObject;

namespace {

// With no website given the field is left untouched, which differs from setting it to an empty
// text. Verified without a website stands for a company confirmed as having none.
WatchedCompany acme(std::optional<QString> website = std::nullopt, bool verified = false) {
    WatchedCompany c(QStringLiteral("01234567"), QStringLiteral("Acme Widgets Ltd"),
                     QDateTime(QDate(2025, 1, 2), QTime(9, 0), QTimeZone::utc()));
    WatchedCompanyChanges changes;
    if (website) changes.website = *website;
    changes.websiteVerified = verified;
    return c.copyWith(changes);
}

// The stronger candidate comes second on purpose: code that simply took the first would store
// acme-widgets.co.uk and fail.
const char* kCandidates = R"({"candidates": [
    {"domain": "acme-widgets.co.uk", "confidence": 0.4},
    {"domain": "acmewidgets.com", "confidence": 0.92}]})";

}  // namespace

class TstFetchWebsite : public QObject {
    Q_OBJECT
    std::unique_ptr<CompanyTestEnv> env;
    // Held by pointer so that one test can destroy it in the middle of a lookup. It refers to the
    // client inside env and has to go before env does.
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;

    // Counts requests by path alone, whatever their method, among those the backend has recorded.
    int requestsTo(const QString& path) const {
        int n = 0;
        for (const auto& r : env->backend.requests())
            if (r.decodedPath == path) ++n;
        return n;
    }

private slots:
    void initTestCase() {
        env = std::make_unique<CompanyTestEnv>();
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*env->api);
    }
    void cleanupTestCase() {
        watchlist.reset();
        env.reset();
    }
    // Both routes are set again for each test because some tests clear them. The PUT route takes
    // any company number, so an unexpected store shows up in the counts or the box.
    void init() {
        env->reset();
        env->backend.onJson("GET", QStringLiteral("/hunter/domain"), jsonObject(kCandidates));
        env->backend.onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{{QStringLiteral("ok"), true}});
    }

    // Without force, what the company already has stands and nothing is asked.
    void keepsWhatIsThere_data() {
        QTest::addColumn<std::optional<QString>>("website");
        QTest::addColumn<bool>("verified");
        QTest::addColumn<QString>("expected");
        QTest::newRow("has a website") << std::optional<QString>(QStringLiteral(" https://acme.example "))
                                       << false << QStringLiteral("https://acme.example");
        QTest::newRow("confirmed as having none") << std::optional<QString>() << true << QString();
    }
    void keepsWhatIsThere() {
        QFETCH(std::optional<QString>, website);
        QFETCH(bool, verified);
        QFETCH(QString, expected);
        const auto result = awaitTask(
            DomainUtils::fetchAndStoreWebsite(env->repo.get(), watchlist.get(), acme(website, verified)));
        // A value is required in both rows. For a company confirmed as having no website that
        // value is an empty text, unlike the missing value that nothingFoundChangesNothing
        // expects.
        QVERIFY(result.has_value());
        // Trimmed before comparing, since the first row's website has spaces around it and the
        // test does not fix whether they are kept.
        QCOMPARE(result->trimmed(), expected);
        QVERIFY(env->backend.requests().isEmpty());
    }

    void findsAndStoresUnverified_data() {
        QTest::addColumn<std::optional<QString>>("website");
        QTest::addColumn<bool>("force");
        QTest::newRow("missing") << std::optional<QString>() << false;
        QTest::newRow("forced over an existing one")
            << std::optional<QString>(QStringLiteral("https://old.example")) << true;
    }
    void findsAndStoresUnverified() {
        QFETCH(std::optional<QString>, website);
        QFETCH(bool, force);
        // The force flag is also passed as the company's verified mark. The second row is
        // therefore a confirmed website being replaced, and the result must still be stored as
        // unverified.
        const auto result = awaitTask(
            DomainUtils::fetchAndStoreWebsite(env->repo.get(), watchlist.get(), acme(website, force), force));
        QCOMPARE(result, std::optional<QString>(QStringLiteral("https://acmewidgets.com")));
        QCOMPARE(requestsTo(QStringLiteral("/hunter/domain")), 1);
        QCOMPARE(requestsTo(QStringLiteral("/watchlist/01234567")), 1);

        // Looks at what the local box holds, not at the returned text, so the confidence and the
        // verified mark are checked as saved.
        const QVariantMap stored =
            asStringKeyedMap(HiveBoxes::watchlistBox().get(QStringLiteral("01234567")));
        const WatchedCompany saved = WatchedCompany::fromMap(stored);
        QCOMPARE(saved.website, std::optional<QString>(QStringLiteral("https://acmewidgets.com")));
        // The confidence is stored as a whole percentage: 0.92 in the reply becomes 92.
        QCOMPARE(saved.websiteConfidence, std::optional<int>(92));
        QCOMPARE(saved.websiteVerified, false);
    }

    void nothingFoundChangesNothing() {
        env->backend.clearRoutes();
        env->backend.onJson("GET", QStringLiteral("/hunter/domain"), jsonObject(R"({"candidates": []})"));
        const auto result =
            awaitTask(DomainUtils::fetchAndStoreWebsite(env->repo.get(), watchlist.get(), acme()));
        // No value means nothing was found. The checks below make sure that outcome neither
        // reaches the backend nor leaves an entry in the box.
        QVERIFY(!result.has_value());
        QCOMPARE(requestsTo(QStringLiteral("/watchlist/01234567")), 0);
        QVERIFY(!HiveBoxes::watchlistBox().contains(QStringLiteral("01234567")));
    }

    void lookupFailureReachesCaller() {
        env->backend.clearRoutes();
        env->backend.on("GET", QStringLiteral("/hunter/domain"), FakeReply::json(QJsonObject(), 500));
        // The server's failure has to come out of the task as an ApiException with its status
        // code. Turned into "nothing found", it would hide an outage from the caller.
        const ApiException e = awaitFailure<ApiException>(
            DomainUtils::fetchAndStoreWebsite(env->repo.get(), watchlist.get(), acme()));
        QCOMPARE(e.statusCode(), 500);
        QVERIFY(!HiveBoxes::watchlistBox().contains(QStringLiteral("01234567")));
    }

    // The watch list going away while the finder is asked: nothing is stored, nothing touched.
    void watchlistGoneDuringTheLookupStoresNothing() {
        // The list is destroyed as soon as the finder's request reaches the backend, while the
        // task still waits for the reply. The task was given only a raw pointer, so it has to
        // notice the loss before it stores.
        const auto connection = connect(&env->backend, &FakeBackend::requestReceived, this,
                                        [this](const kelvanto::test::FakeRequest& r) {
                                            if (r.decodedPath == QStringLiteral("/hunter/domain"))
                                                watchlist.reset();
                                        });
        const auto result =
            awaitTask(DomainUtils::fetchAndStoreWebsite(env->repo.get(), watchlist.get(), acme()));
        // Disconnected first, so a later lookup does not destroy the list again, and then a new
        // list is made because the other tests share this member.
        disconnect(connection);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*env->api);
        QVERIFY(!result.has_value());
        QCOMPARE(requestsTo(QStringLiteral("/hunter/domain")), 1);
        QCOMPARE(requestsTo(QStringLiteral("/watchlist/01234567")), 0);
        QVERIFY(!HiveBoxes::watchlistBox().contains(QStringLiteral("01234567")));
    }
};

QTEST_GUILESS_MAIN(TstFetchWebsite)
#include "tst_fetch_website.moc"
