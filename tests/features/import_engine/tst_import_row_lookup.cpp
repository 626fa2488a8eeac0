// The row look-up against the fake backend on virtual time: pacing, back-off through outages and
// rate limits, the outcomes of a row, and contact look-ups within their budget.
#include "../company/company_test_env.h"
#include "features/import/data/import_row_lookup.h"
#include "features/import/data/register_matching.h"
#include "virtual_waits.h"

#include <QSignalSpy>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

#ifndef KELVANTO_TEST_METATYPE_KELVANTO_IMPORTSTATUS  // declared once when a folder's tests share a translation unit
#define KELVANTO_TEST_METATYPE_KELVANTO_IMPORTSTATUS
// Sends single rows through ImportRowLookup and checks the outcome, the requests made and the time
// spent, with waits taken on a virtual clock instead of real time. init() builds the environment,
// the clock and the look-up over the environment's repository; serveRegister() then supplies the
// search, profile and officers a match needs. A route set after serveRegister() replaces its
// answer, so failures are scripted after it. waitSpans and registerCalls record times as the
// look-up runs, and cleanup() drops the look-up before the repository it points to.
Q_DECLARE_METATYPE(kelvanto::ImportStatus)

#endif
namespace {

QJsonArray candidates(const QString& number, const QString& title) {
    CompanySearchResult c;
    c.companyNumber = number;
    c.title = title;
    c.status = u"active"_s;
    return QJsonArray{c.toJson()};
}

// The default code goes with the default technology of row(): together they give the SIC nudge
// that the matched-row test allows for.
QJsonObject profileOf(const QString& number, const QString& name, const QStringList& sic = {u"35110"_s}) {
    CompanyProfile p;
    p.companyNumber = number;
    p.companyName = name;
    p.status = u"active"_s;
    p.sicCodes = sic;
    p.dateOfCreation = QDate(2019, 7, 1);
    return p.toJson();
}

// Only Jane is both a director and still in office. Tom is a copy of her entry with a resignation
// date, and Ann is current but a secretary, so a matched row should keep one officer.
QJsonArray officersOf() {
    Officer director;
    director.name = u"SMITH, Jane"_s;
    director.role = u"director"_s;
    Officer gone = director;
    gone.name = u"OLD, Tom"_s;
    gone.resignedOn = QDate(2020, 1, 1);
    Officer secretary;
    secretary.name = u"DOE, Ann"_s;
    secretary.role = u"secretary"_s;
    return QJsonArray{director.toJson(), gone.toJson(), secretary.toJson()};
}

ImportedCompany row(qint64 n, const QString& name, const QString& technology = u"Wind"_s) {
    return ImportedCompany(n, name, technology, QString(), ImportStatus::pending);
}

}  // namespace

class TestImportRowLookup : public QObject {
    Q_OBJECT

    std::unique_ptr<CompanyTestEnv> env;
    // Held by the test and the look-up alike, so the test reads the same clock that the look-up's
    // waits move on.
    std::shared_ptr<VirtualWaits> waits;
    std::unique_ptr<ImportRowLookup> lookup;
    QList<qint64> waitSpans;      // how long each back-off wait lasted, in virtual time
    QList<qint64> registerCalls;  // virtual time of each register request

    // Builds a new look-up, so finder settings, known companies and hooks given to an earlier one
    // are gone: call this before setting them. The empty deleter matters because the environment's
    // unique_ptr deletes the repository as well.
    void useRepository(const std::unique_ptr<BackendCompanyRepository>& repo) {
        // The environment owns the repository; the look-up shares it without owning it.
        lookup = std::make_unique<ImportRowLookup>(
            std::shared_ptr<CompanyRepository>(repo.get(), [](CompanyRepository*) {}), waits);
        qint64 started = 0;
        // The start time is captured by value in a mutable lambda, so it lives on between the two
        // signals after this method has returned. A wait announced at 5500 and ended at 10500 adds
        // 5000.
        connect(lookup.get(), &ImportRowLookup::waitingChanged, this, [this, started](bool waiting) mutable {
            if (waiting)
                started = waits->now;
            else
                waitSpans.append(waits->now - started);
        });
    }

    // A register that answers searches for "Acme Wind" with one company, 12345678.
    void serveRegister() {
        // The route is captured by value because each handler runs long after its turn of the
        // loop. The pointer stays good, as it refers to a string literal.
        for (const char* route : {"/companies/search", "/companies/12345678", "/companies/12345678/officers"})
            env->backend.handle("GET", QString::fromLatin1(route), [this, route](const FakeRequest&) {
                registerCalls.append(waits->now);
                // Wrapping the route in a QByteArray compares the text. Two bare char pointers
                // would compare addresses.
                if (QByteArray(route) == "/companies/search")
                    return FakeReply::json(candidates(u"12345678"_s, u"ACME WIND LIMITED"_s));
                if (QByteArray(route).endsWith("officers")) return FakeReply::json(officersOf());
                return FakeReply::json(profileOf(u"12345678"_s, u"ACME WIND LIMITED"_s));
            });
    }

private slots:
    void init() {
        env = std::make_unique<CompanyTestEnv>();
        env->backend.setFallback(FakeReply::empty(204));  // domain finder and contact saves: nothing
        waits = std::make_shared<VirtualWaits>();
        waitSpans.clear();
        registerCalls.clear();
        // Comes last because it passes on the clock and the repository made above.
        useRepository(env->repo);
    }
    void cleanup() {
        // The look-up holds a pointer to the repository without owning it, so it has to go before
        // the environment that does.
        lookup.reset();
        env.reset();
    }

    void matchedRowGetsTheRegisterData() {
        serveRegister();
        // Stray spaces and "Ltd" against the register's "LIMITED" must not cost the row any
        // confidence.
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, u" Acme Wind Ltd "_s)));
        QCOMPARE(out.status, ImportStatus::done);
        QCOMPARE(out.companyNumber, std::optional<QString>(u"12345678"_s));
        QCOMPARE(out.matchConfidence, 1.0);  // 1.0 and the SIC nudge, kept within 1
        QCOMPARE(out.officers.size(), 1);    // current directors only
        QCOMPARE(out.dateOfCreation->date(), QDate(2019, 7, 1));
        QVERIFY(out.processedAt);
        // Register calls start at least 500 ms apart.
        QCOMPARE(registerCalls.size(), 3);
        for (qsizetype i = 1; i < registerCalls.size(); ++i)
            QVERIFY(registerCalls[i] - registerCalls[i - 1] >= 500);
    }

    void outageBacksOffThenLeavesTheRowRetriable() {
        useRepository(env->downRepo);
        // Made after useRepository(), which replaces the look-up: a spy on the earlier one would
        // hear none of these waits.
        QSignalSpy waiting(lookup.get(), &ImportRowLookup::waitingChanged);
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, u"Acme Wind"_s)));
        // Each wait doubles the last until 80000 would pass the ceiling and is cut to 60000. Five
        // waits mean six attempts, after which the row is given up for now.
        QCOMPARE(waitSpans, (QList<qint64>{5000, 10000, 20000, 40000, 60000}));
        QCOMPARE(waiting.size(), 10);  // true and false around each wait
        QCOMPARE(out.status, ImportStatus::retriable);
        // The message of the last failure, as the client words an unreachable backend.
        QCOMPARE(out.error, std::optional<QString>(u"The server refused the connection."_s));
        QVERIFY(!lookup->lastExhaustionRateLimited());
    }

    void rateLimitIsRiddenOutForAsLongAsItLasts() {
        serveRegister();
        // Ten minutes are 600000 ms. The first five waits cover 135000, and eight more of 60000
        // reach 615000, so about 13 waits are needed, well past the five that end an outage.
        const qint64 until = waits->now + 10 * 60 * 1000;
        env->backend.handle("GET", u"/companies/search"_s, [this, until](const FakeRequest&) {
            registerCalls.append(waits->now);
            if (waits->now < until) return FakeReply::json(QJsonObject(), 429);
            return FakeReply::json(candidates(u"12345678"_s, u"ACME WIND LIMITED"_s));
        });
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, u"Acme Wind"_s)), 60000);
        QCOMPARE(out.status, ImportStatus::done);
        QCOMPARE(waitSpans.mid(0, 6), (QList<qint64>{5000, 10000, 20000, 40000, 60000, 60000}));
        QVERIFY(waitSpans.size() > 10);
    }

    void pauseEndsAWaitWithinASecondAndOneMoreAttemptIsMade() {
        int attempts = 0;
        env->backend.handle("GET", u"/companies/search"_s, [&attempts](const FakeRequest&) {
            ++attempts;
            return FakeReply::json(QJsonObject(), 429);
        });
        // 8000 ms from now. The first wait ends at about 5000 and the second would last 10000, so
        // the pause falls roughly 3000 into it.
        const qint64 pauseAt = waits->now + 5000 + 500 + 2500;  // inside the second back-off wait
        waits->onWait = [this, pauseAt](qint64 now) {
            if (now >= pauseAt) lookup->setPauseRequested(true);
        };
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, u"Acme Wind"_s)));
        // The first attempt, the one after the full first wait, and a last one after the wait that
        // the pause cut short.
        QCOMPARE(attempts, 3);
        QCOMPARE(waitSpans.size(), 2);
        // At most 3000 had passed when the pause came, plus the one second allowed for noticing
        // it. Uncut, this wait would be 10000.
        QVERIFY(waitSpans[1] <= 3000 + 1000);
        QCOMPARE(out.status, ImportStatus::retriable);
        QVERIFY(lookup->lastExhaustionRateLimited());
    }

    void retryCountCoversEveryStatus() {
        int attempts = 0;
        env->backend.handle("GET", u"/companies/search"_s, [&attempts](const FakeRequest&) {
            // The counter rises before the comparison, so attempts 1 to 5 get a 429 and the sixth
            // a 503.
            return FakeReply::json(QJsonObject(), ++attempts <= 5 ? 429 : 503);
        });
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, u"Acme Wind"_s)));
        QCOMPARE(attempts, 6);  // the first 503 after five retries gives up at once
        QCOMPARE(out.status, ImportStatus::retriable);
        // The last failure decides this, not the five rate limits before it.
        QVERIFY(!lookup->lastExhaustionRateLimited());
    }

    void eachUnauthorisedRetryFollowsOneForcedRefresh() {
        serveRegister();
        QStringList events;
        int failures = 2;
        env->backend.handle("GET", u"/companies/search"_s, [&](const FakeRequest&) {
            events.append(u"search"_s);
            // The count is compared before it drops, so the first two searches get a 401 and the
            // third is answered.
            if (failures-- > 0) return FakeReply::json(QJsonObject(), 401);
            return FakeReply::json(candidates(u"12345678"_s, u"ACME WIND LIMITED"_s));
        });
        // The co_return after the throw is not reached, but it makes the lambda a coroutine. The
        // exception is thus kept in the task and surfaces when the look-up awaits it, not at the
        // call.
        lookup->setTokenRefresh([&events]() -> QCoro::Task<void> {
            events.append(u"refresh"_s);
            throw std::runtime_error("refresh failed");  // swallowed
            co_return;
        });
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, u"Acme Wind"_s)));
        QCOMPARE(events, (QStringList{u"search"_s, u"refresh"_s, u"search"_s, u"refresh"_s, u"search"_s}));
        QCOMPARE(out.status, ImportStatus::done);
    }

    void outcomes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("profileStatus");
        QTest::addColumn<ImportStatus>("status");
        QTest::addColumn<QString>("number");
        QTest::addColumn<int>("requests");
        QTest::newRow("spaces only: skipped, nothing asked")
            << u"   "_s << 200 << ImportStatus::skipped << QString() << 0;
        // The search and the profile make the two requests: once the profile is missing, neither
        // officers nor a domain are asked for.
        QTest::newRow("missing profile: failed, number kept")
            << u"Acme Wind"_s << 404 << ImportStatus::failed << u"12345678"_s << 2;
    }
    void outcomes() {
        QFETCH(QString, name);
        QFETCH(int, profileStatus);
        QFETCH(ImportStatus, status);
        QFETCH(QString, number);
        QFETCH(int, requests);
        serveRegister();
        // Set after serveRegister() so that it replaces the profile route and leaves the search
        // working.
        if (profileStatus != 200)
            env->backend.on(
                "GET", u"/companies/12345678"_s,
                FakeReply::json(QJsonObject{{u"error"_s, u"Company not found"_s}}, profileStatus));
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, name)));
        QCOMPARE(out.status, status);
        QCOMPARE(out.companyNumber.value_or(QString()), number);
        QCOMPARE(env->backend.requests().size(), requests);
        QVERIFY(out.processedAt);
    }

    void noSearchResultFailsWithTheName() {
        // An empty list is a valid answer, not an outage, so the row ends as failed instead of
        // waiting to be retried.
        env->backend.onJson("GET", u"/companies/search"_s, QJsonArray());
        const ImportedCompany out = awaitTask(lookup->_processRow(row(0, u"Nobody Ltd"_s)));
        QCOMPARE(out.status, ImportStatus::failed);
        QCOMPARE(out.error, std::optional<QString>(u"No Companies House match for \"Nobody Ltd\""_s));
    }

    void contactsStayWithinTheBudget() {
        serveRegister();
        CompanyContacts found;
        found.domain = u"acmewind.co.uk"_s;
        CompanyContact c;
        c.email = u"jane@acmewind.co.uk"_s;
        found.contacts = {c};
        found.creditsUsed = 30;
        env->backend.onJson("GET", u"/hunter/contacts"_s, found.toJson());
        QList<qint64> saved;
        lookup->setCreditsSaver([&saved](qint64 used) -> QCoro::Task<void> {
            saved.append(used);
            co_return;
        });
        // The budget of 50 is checked before a look-up, not against its cost. Row 0 starts at 0
        // and row 1 at 30, both below 50; row 2 finds 60 spent and is left out, so the total can
        // end above the budget.
        lookup->startRunFinder(true, 50, 0);
        QList<ImportedCompany> rows;
        for (int i = 0; i < 3; ++i) rows.append(awaitTask(lookup->_processRow(row(i, u"Acme Wind"_s))));
        QCOMPARE(env->backend.count("GET", u"/hunter/contacts"_s), 2);
        QCOMPARE(rows[0].hunterContacts.size(), 1);
        QCOMPARE(rows[1].hunterCreditsUsed, 30);
        QVERIFY(rows[2].hunterContacts.isEmpty());
        // The saver gets the running total after each look-up, not the 30 credits that one cost.
        QCOMPARE(saved, (QList<qint64>{30, 60}));
    }

    void creditsExhaustedStopContactLookUps() {
        serveRegister();
        env->backend.on("GET", u"/hunter/contacts"_s,
                        FakeReply::json(QJsonObject{{u"error"_s, u"No credits left"_s}}, 402));
        // The first row still gets its look-up with a budget of 0, so 0 sets no limit.
        lookup->startRunFinder(true, 0, 0);
        const ImportedCompany first = awaitTask(lookup->_processRow(row(0, u"Acme Wind"_s)));
        const ImportedCompany second = awaitTask(lookup->_processRow(row(1, u"Acme Wind"_s)));
        // Running out of credits affects only the contacts; the register match stands.
        QCOMPARE(first.status, ImportStatus::done);
        QVERIFY(first.hunterError);
        QVERIFY(first.hunterLookedUpAt);
        // A tried look-up leaves its time even when it fails, so an empty time marks a row that
        // was never tried.
        QVERIFY(!second.hunterLookedUpAt);
        QCOMPARE(env->backend.count("GET", u"/hunter/contacts"_s), 1);
    }

    void aKnownCompanyIsAlreadyAddedOnlyWhenTheMatchIsSure_data() {
        QTest::addColumn<double>("confidence");
        QTest::addColumn<ImportStatus>("status");
        QTest::addColumn<QString>("error");
        QTest::newRow("sure: already added")
            << 0.9 << ImportStatus::duplicate << u"Already on your watch list or in a group"_s;
        QTest::newRow("20%: reviewed, with a note")
            << 0.2 << ImportStatus::needsReview
            << u"The suggested company is already on your watch list or in a group"_s;
    }
    void aKnownCompanyIsAlreadyAddedOnlyWhenTheMatchIsSure() {
        QFETCH(double, confidence);
        QFETCH(ImportStatus, status);
        QFETCH(QString, error);
        serveRegister();
        KnownCompanies known;
        known.numbers.insert(u"12345678"_s);
        lookup->setKnownCompanies(known);
        // The confidence is handed in, so both cases share one row and one known company and
        // differ in that alone. They show the limit lies somewhere between 0.2 and 0.9 without
        // fixing it.
        const ImportedCompany out =
            awaitTask(lookup->_lookupByNumber(row(0, u"Glen Homes 2 Limited"_s), u"12345678"_s, confidence));
        QCOMPARE(out.status, status);
        QCOMPARE(out.error.value_or(QString()), error);
    }

    void anUnsureMatchToAnUnknownCompanyDropsAnEarlierPicksNote() {
        serveRegister();
        // No known companies are set here, so the note carried by the row is no longer true of the
        // company now suggested.
        const ImportedCompany earlier =
            row(0, u"Glen Homes 2 Limited"_s).copyWith({.error = kKnownCandidateNote});
        const ImportedCompany out = awaitTask(lookup->_lookupByNumber(earlier, u"12345678"_s, 0.2));
        QCOMPARE(out.status, ImportStatus::needsReview);
        QCOMPARE(out.error, std::nullopt);
    }

    void aNumberGivenByTheUserIsNotScoredNorEnriched() {
        serveRegister();
        // The finder is on and unlimited, so the absence of requests below comes from the given
        // number and not from a disabled finder.
        lookup->startRunFinder(true, 0, 0);
        KnownCompanies known;
        known.numbers.insert(u"12345678"_s);
        lookup->setKnownCompanies(known);
        const ImportedCompany given = row(0, u"Whatever"_s).copyWith({.error = u"old"_s});
        // An empty confidence marks a number chosen by the user. The same known company at 0.9
        // ends as a duplicate, yet here the row is done with 1.0, although "Whatever" is nothing
        // like the registered name.
        const ImportedCompany out = awaitTask(lookup->_lookupByNumber(given, u"12345678"_s, std::nullopt));
        QCOMPARE(out.status, ImportStatus::done);  // no duplicate test by a given number
        QCOMPARE(out.matchConfidence, 1.0);
        QCOMPARE(out.error, std::nullopt);
        QCOMPARE(env->backend.count("GET", u"/hunter/**"_s), 0);
    }
};

QTEST_GUILESS_MAIN(TestImportRowLookup)
#include "tst_import_row_lookup.moc"
