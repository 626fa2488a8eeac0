// Every write the program makes to the watch list and to a company's page, made through the
// program's own repositories against the trial backend, then read back the way the watch list and
// the company page read it, from a computer that never saw the write.
#include "trial_round_trip.h"

#include "core/util/clock.h"
#include "features/company/data/backend_company_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {

#define S(x) QStringLiteral(x)

// The watch list as its screen loads it.
QList<WatchedCompany> watchList(TrialRoundTrip& t) {
    BackendOracleWatchlistRepository repo(t.api());
    return awaitTask(repo.all());
}

std::optional<WatchedCompany> watched(TrialRoundTrip& t, const QString& number) {
    for (const WatchedCompany& c : watchList(t))
        if (c.companyNumber == number) return c;
    return std::nullopt;
}

// The company page's record of a watched company: the local copy the watch list's load left.
std::optional<WatchedCompany> companyPageRecord(TrialRoundTrip& t, const QString& number) {
    BackendOracleWatchlistRepository repo(t.api());
    (void)awaitTask(repo.all());
    return repo.get(number);
}

}  // namespace

class TstRoundTripCompanies : public QObject {
    Q_OBJECT

    std::unique_ptr<TrialRoundTrip> trip;

private slots:
    void init() {
        trip = std::make_unique<TrialRoundTrip>(S(KELVANTO_TRIAL_SEED));
        QVERIFY2(trip->ok(), qPrintable(trip->error()));
    }
    void cleanup() { trip.reset(); }

    void writeIsReadBack_data() {
        QTest::addColumn<RoundTripRow>("row");

        QTest::newRow("watch a company found in the register: named on the list and the page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendOracleWatchlistRepository repo(t.api());
                   const WatchedCompany added(S("12012345"), S("PENNINE LOOM TEXTILES LIMITED"), Clock::now(),
                                              S("active"));
                   awaitTask(repo.add(added));
                   t.freshComputer();
                   const std::optional<WatchedCompany> c = watched(t, S("12012345"));
                   QVERIFY(c);
                   QCOMPARE(c->companyName, S("PENNINE LOOM TEXTILES LIMITED"));
                   QCOMPARE(c->status, std::optional<QString>(S("active")));
                   QCOMPARE(c->sicCodes, (QStringList{S("13200"), S("46410")}));
                   QCOMPARE(companyPageRecord(t, S("12012345"))->companyName, c->companyName);
               });
        QTest::newRow("edit a watched company's links and note: kept whole") << RoundTripRow(
            [](TrialRoundTrip& t) {
                BackendOracleWatchlistRepository repo(t.api());
                (void)awaitTask(repo.all());
                WatchedCompanyChanges changes;
                changes.linkedinUrl = std::optional<QString>(S("https://www.linkedin.com/company/tamar"));
                changes.notes = std::optional<QString>(S("Met at the expo"));
                changes.website = cleared;
                const WatchedCompany before = *repo.get(S("06874120"));
                awaitTask(repo.add(before.copyWith(changes)));
                t.freshComputer();
                const std::optional<WatchedCompany> c = companyPageRecord(t, S("06874120"));
                QVERIFY(c);
                QCOMPARE(c->linkedinUrl, std::optional<QString>(S("https://www.linkedin.com/company/tamar")));
                QCOMPARE(c->notes, std::optional<QString>(S("Met at the expo")));
                QVERIFY(!c->website);
                // What the write body never carries stays as it was.
                QCOMPARE(c->companyName, before.companyName);
                QCOMPARE(c->sicCodes, before.sicCodes);
                QCOMPARE(c->validated, before.validated);
                QCOMPARE(c->validatedAt, before.validatedAt);
            });
        QTest::newRow("watch several at once: each named") << RoundTripRow([](TrialRoundTrip& t) {
            BackendOracleWatchlistRepository repo(t.api());
            awaitTask(
                repo.addAll({WatchedCompany(S("12012345"), S("PENNINE LOOM TEXTILES LIMITED"), Clock::now()),
                             WatchedCompany(S("10877654"), S("PENNINE LOOM HOLDINGS LTD"), Clock::now(),
                                            S("dissolved"))}));
            t.freshComputer();
            QCOMPARE(watched(t, S("12012345"))->companyName, S("PENNINE LOOM TEXTILES LIMITED"));
            QCOMPARE(watched(t, S("10877654"))->companyName, S("PENNINE LOOM HOLDINGS LTD"));
            QCOMPARE(watched(t, S("10877654"))->status, std::optional<QString>(S("dissolved")));
        });
        QTest::newRow("stop watching: gone from the list and the page")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendOracleWatchlistRepository repo(t.api());
                   const qsizetype before = awaitTask(repo.all()).size();
                   awaitTask(repo.remove(S("06874120")));
                   t.freshComputer();
                   QCOMPARE(watchList(t).size(), before - 1);
                   QVERIFY(!companyPageRecord(t, S("06874120")));
               });
        QTest::newRow("tick validated: the time is now and the person is whoever ticked")
            << RoundTripRow([](TrialRoundTrip& t) {
                   BackendOracleWatchlistRepository repo(t.api());
                   (void)awaitTask(repo.all());
                   const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
                   // Already ticked in the seed: ticking again renews the time.
                   const WatchedCompany answered = awaitTask(repo.setValidated(S("09876543"), true));
                   QVERIFY(answered.validatedAt && *answered.validatedAt >= before);
                   t.freshComputer();
                   const std::optional<WatchedCompany> c = companyPageRecord(t, S("09876543"));
                   QVERIFY(c->validated);
                   QVERIFY(c->validatedAt && *c->validatedAt >= before);
                   QCOMPARE(c->validatedBy, std::optional<QString>(TrialRoundTrip::kEmail));
               });
        QTest::newRow("untick validated: no time, no person") << RoundTripRow([](TrialRoundTrip& t) {
            BackendOracleWatchlistRepository repo(t.api());
            (void)awaitTask(repo.all());
            (void)awaitTask(repo.setValidated(S("09876543"), false));
            t.freshComputer();
            const std::optional<WatchedCompany> c = companyPageRecord(t, S("09876543"));
            QVERIFY(!c->validated && !c->validatedAt && !c->validatedBy);
        });
    }
    void writeIsReadBack() {
        QFETCH(RoundTripRow, row);
        row(*trip);
    }
};

QTEST_MAIN(TstRoundTripCompanies)
#include "tst_round_trip_companies.moc"
