// The one-off upload of the local watch list: only companies the backend lacks are sent, in the
// box's order, and the flag is set only when nothing failed.
#include "migration_test_env.h"

#include "features/watchlist/data/watched_company.h"

#include <QJsonArray>
#include <QTimeZone>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

const QString kFlagMigrationWatchlist = QStringLiteral("local_to_oracle_watchlist_v1");

// The time is fixed in UTC, which is why the uploaded addedAt can be compared with an exact text
// ending in "Z".
WatchedCompany company(const char* number, const char* name) {
    return WatchedCompany(QString::fromLatin1(number), QString::fromLatin1(name),
                          QDateTime(QDate(2024, 5, 1), QTime(9, 30), QTimeZone::utc()),
                          QStringLiteral("active"));
}

// Each company is stored under its number, the same value that later ends the path of its PUT.
void store(const QList<WatchedCompany>& companies) {
    for (const WatchedCompany& c : companies) HiveBoxes::watchlistBox().put(c.companyNumber, c.toMap());
}

// An entry as the backend lists it, in the snake_case key style. Its name, "Held", differs from
// the local names, so a match can only come from the number.
QJsonObject held(const char* number) {
    return QJsonObject{{QStringLiteral("company_number"), QString::fromLatin1(number)},
                       {QStringLiteral("company_name"), QStringLiteral("Held")}};
}

// Leaves out the GET that reads the backend's list and keeps the PUTs in the order they were sent,
// refused ones included.
QStringList putPaths(const FakeBackend& backend) {
    QStringList out;
    for (const FakeRequest& r : backend.requests())
        if (r.method == "PUT") out.append(r.decodedPath);
    return out;
}

}  // namespace

class TestMigrationWatchlist : public QObject {
    Q_OBJECT
    std::unique_ptr<MigrationTestEnv> env;

private slots:
    void initTestCase() { env = std::make_unique<MigrationTestEnv>(); }
    void init() { env->reset(); }
    void cleanupTestCase() { env.reset(); }

    // Nothing is stored, so the run does not even ask the backend for its list before it sets the
    // flag.
    void emptyBoxSetsTheFlagWithoutARequest() {
        awaitTask(env->migration().runWatchlistIfNeeded());
        QVERIFY(Preferences::boolean(kFlagMigrationWatchlist));
        QVERIFY(env->backend.requests().isEmpty());
    }

    // A company is waiting, so the empty request list shows that the flag is checked before
    // anything is read from the backend.
    void doneBeforeSendsNothing() {
        Preferences::setBool(kFlagMigrationWatchlist, true);
        store({company("01234567", "Acme")});
        awaitTask(env->migration().runWatchlistIfNeeded());
        QVERIFY(env->backend.requests().isEmpty());
    }

    // Of three local companies the backend holds the second, so the first and third go up. The
    // third has the optional fields filled in and, being the last one sent, is the one whose body
    // is checked.
    void onlyCompaniesTheBackendLacksAreSent() {
        WatchedCompany full = company("00000003", "Gamma Ltd");
        full.website = QStringLiteral("https://gamma.co.uk");
        full.accountsNextDue = QDate(2025, 1, 31);
        full.linkedinUrl = QStringLiteral("https://linkedin.com/company/gamma");
        full.notes = QStringLiteral("private note");
        store({company("00000001", "Alpha Ltd"), company("00000002", "Beta Ltd"), full});
        // The backend's list in both key styles, under "items".
        env->backend.onJson(
            "GET", QStringLiteral("/watchlist"),
            QJsonObject{{QStringLiteral("items"),
                         QJsonArray{held("00000002"), QJsonObject{{QStringLiteral("companyNumber"),
                                                                   QStringLiteral("00000009")}}}}});
        env->backend.on("PUT", QStringLiteral("/watchlist/*"), FakeReply::empty(204));

        QTest::ignoreMessage(QtDebugMsg, "[migration] watch list -> oracle: uploaded 2 companies.");
        awaitTask(env->migration().runWatchlistIfNeeded());

        // 00000002 is skipped because the backend lists it. 00000009 exists only on the backend
        // and causes no request.
        QCOMPARE(putPaths(env->backend),
                 (QStringList{QStringLiteral("/watchlist/00000001"), QStringLiteral("/watchlist/00000003")}));
        QVERIFY(Preferences::boolean(kFlagMigrationWatchlist));
        const QJsonObject body = env->backend.last().json().toObject();
        // The ten fields checked by name below and the five empty link fields in the loop make 15,
        // so an extra field would fail here even if no other check names it.
        QCOMPARE(body.size(), 15);
        QCOMPARE(body.value(QStringLiteral("companyNumber")).toString(), QStringLiteral("00000003"));
        QCOMPARE(body.value(QStringLiteral("companyName")).toString(), QStringLiteral("Gamma Ltd"));
        QCOMPARE(body.value(QStringLiteral("status")).toString(), QStringLiteral("active"));
        // A plain date is sent as midnight without a zone, while addedAt, a UTC time, ends in "Z".
        QCOMPARE(body.value(QStringLiteral("accountsNextDue")).toString(),
                 QStringLiteral("2025-01-31T00:00:00.000"));
        // QJsonObject gives undefined, not null, for a missing key, so this also proves that an
        // empty field is sent as an explicit null.
        QVERIFY(body.value(QStringLiteral("accountsLastMadeUpTo")).isNull());
        QCOMPARE(body.value(QStringLiteral("accountsOverdue")).toBool(), false);
        QCOMPARE(body.value(QStringLiteral("addedAt")).toString(),
                 QStringLiteral("2024-05-01T09:30:00.000Z"));
        QVERIFY(body.value(QStringLiteral("lastRefreshed")).isNull());
        QCOMPARE(body.value(QStringLiteral("website")).toString(), QStringLiteral("https://gamma.co.uk"));
        QCOMPARE(body.value(QStringLiteral("linkedinUrl")).toString(),
                 QStringLiteral("https://linkedin.com/company/gamma"));
        // Passing the key as the message makes a failure say which of the five fields was wrong.
        for (const char* key : {"twitterUrl", "facebookUrl", "instagramUrl", "youtubeUrl", "whatsapp"})
            QVERIFY2(body.contains(QLatin1String(key)) && body.value(QLatin1String(key)).isNull(), key);
        // The notes were filled in above, so their absence shows that they stay on this computer
        // and were not just empty.
        QVERIFY(!body.contains(QStringLiteral("notes")));
    }

    // Here the list comes as a bare array, where the test above wraps it in "items"; both shapes
    // must be understood. With nothing to send, the upload counts as complete.
    void everythingHeldAlreadySetsTheFlag() {
        store({company("00000001", "Alpha Ltd")});
        env->backend.onJson("GET", QStringLiteral("/watchlist"), QJsonArray{held("00000001")});
        awaitTask(env->migration().runWatchlistIfNeeded());
        QVERIFY(putPaths(env->backend).isEmpty());
        QVERIFY(Preferences::boolean(kFlagMigrationWatchlist));
    }

    void unreachableBackendDefersQuietly() {
        store({company("00000001", "Alpha Ltd")});
        env->useUnreachableBackend();
        awaitTask(env->migration().runWatchlistIfNeeded());  // nothing thrown
        QVERIFY(!Preferences::boolean(kFlagMigrationWatchlist));
        // Stricter than the line above, which would also pass for a stored false: a deferred run
        // must not write the key at all.
        QVERIFY(Preferences::contains(kFlagMigrationWatchlist) == false);
        env->useReachableBackend();
    }

    // The second case is a 200 whose object has no list the upload knows. It must count as a
    // failed read, because taking it for an empty list would send every local company.
    void failedListReadDefers_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("server error") << 500 << QByteArray(R"({"message": "boom"})");
        QTest::newRow("unexpected shape") << 200 << QByteArray(R"({"companies": []})");
    }
    void failedListReadDefers() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        store({company("00000001", "Alpha Ltd")});
        env->backend.on("GET", QStringLiteral("/watchlist"),
                        FakeReply::text(body, status, "application/json"));
        // The log text is expected for the 500 only. Announcing it for both rows would fail the
        // other one, since QtTest insists that an announced message arrives.
        if (status == 500) QTest::ignoreMessage(QtDebugMsg, "[migration] watch list deferred (500): boom");
        awaitTask(env->migration().runWatchlistIfNeeded());
        QVERIFY(putPaths(env->backend).isEmpty());
        QVERIFY(!Preferences::boolean(kFlagMigrationWatchlist));
    }

    // 00000001 is taken, 00000002 is refused with 422 and 00000003 is never tried. The import
    // upload differs here: it goes on past a failing row.
    void firstFailureStopsTheLoop() {
        store({company("00000001", "Alpha Ltd"), company("00000002", "Beta Ltd"),
               company("00000003", "Gamma Ltd")});
        env->backend.onJson("GET", QStringLiteral("/watchlist"), QJsonArray());
        env->backend.on("PUT", QStringLiteral("/watchlist/*"), FakeReply::empty(204));
        // The exact path wins over the wildcard registered just before, so only this company is
        // refused.
        env->backend.onJson("PUT", QStringLiteral("/watchlist/00000002"),
                            QJsonObject{{QStringLiteral("message"), QStringLiteral("Refused")}}, 422);
        QTest::ignoreMessage(QtDebugMsg, "[migration] watch list deferred (422): Refused");
        awaitTask(env->migration().runWatchlistIfNeeded());
        QCOMPARE(putPaths(env->backend),
                 (QStringList{QStringLiteral("/watchlist/00000001"), QStringLiteral("/watchlist/00000002")}));
        QVERIFY(!Preferences::boolean(kFlagMigrationWatchlist));

        // The next load tries again from the first entry.
        env->backend.clearRequests();
        // Registering the same path again replaces the 422 answer.
        env->backend.on("PUT", QStringLiteral("/watchlist/00000002"), FakeReply::empty(204));
        awaitTask(env->migration().runWatchlistIfNeeded());
        // The backend's list is still the empty array, so 00000001 is sent a second time and all
        // three companies make up the count.
        QCOMPARE(putPaths(env->backend).size(), 3);
        QVERIFY(Preferences::boolean(kFlagMigrationWatchlist));
    }

    // The list is held back for 200 ms so that the first run is still waiting for it when the
    // second begins. The second uses another object and must neither read the list nor send the
    // company again.
    void secondRunWhileOneRunsReturnsAtOnce() {
        store({company("00000001", "Alpha Ltd")});
        env->backend.on("GET", QStringLiteral("/watchlist"),
                        FakeReply::json(QJsonArray()).after(std::chrono::milliseconds(200)));
        env->backend.on("PUT", QStringLiteral("/watchlist/*"), FakeReply::empty(204));
        // Kept as a named object because the first task goes on using it after the statement that
        // started it.
        LocalToOracleMigration migration = env->migration();
        QCoro::Task<void> first = migration.runWatchlistIfNeeded();
        awaitTask(env->migration().runWatchlistIfNeeded(), 100);
        awaitTask(std::move(first));
        // One GET and one PUT in total show that the second call did no work of its own, and the
        // flag comes from the first run.
        QCOMPARE(env->backend.count("GET", QStringLiteral("/watchlist")), 1);
        QCOMPARE(putPaths(env->backend).size(), 1);
        QVERIFY(Preferences::boolean(kFlagMigrationWatchlist));
    }
};

QTEST_GUILESS_MAIN(TestMigrationWatchlist)
#include "tst_migration_watchlist.moc"
