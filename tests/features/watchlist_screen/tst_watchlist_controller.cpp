// The watch list screen's controller against the fake backend and real box files, with a fixed
// clock and short pauses: the background register refresh (oldest first, at most a batch, ended
// by 429 or by an answer from the cache, held back by an unfinished import), the contact lookup
// job (402 budget, 429 retry), the accounts job refused beside it, the undo of a removal,
// watching every member of a group and exporting a group as a workbook read back from the file.
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/clock.h"
#include "core/util/spreadsheet.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_controller.h"
#include "features/watchlist/widgets/company_card_delegate.h"
#include "core/diagnostics/spawn.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "platform/spreadsheet/workbook_reader.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "support/pool_hold.h"
#include "support/recording_share_service.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using kelvanto::test::awaitTask;
using kelvanto::test::FakeBackend;
using kelvanto::test::PoolHold;
using kelvanto::test::FakeReply;
using kelvanto::test::FakeRequest;
using kelvanto::test::RecordingShareService;

namespace {

// This file is a test program with its own main, so it has its own copy of the macro. As before,
// it takes literals only.
#define S(x) QStringLiteral(x)

// What counts as stale is measured from this instant. A company with lastRefreshed equal to it is
// up to date and is left alone by the background refresh.
const QDateTime kNow(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc());

// Pads to eight digits, so number(7) is "00000007". With a fixed width, sorting the texts gives
// the same order as sorting the numbers.
QString number(int i) {
    return QStringLiteral("%1").arg(i, 8, 10, QLatin1Char('0'));
}

// The question's texts are taken by value, since a coroutine may go on after the caller's strings
// are gone.
QCoro::Task<bool> sayYes(QString, QString) {
    co_return true;
}

QCoro::Task<bool> sayNo(QString, QString) {
    co_return false;
}

// The id is always "g1", so a test that needs two groups side by side has to set another. The
// members are kept as given, duplicates included.
Group groupOf(const QString& name, const QStringList& members) {
    Group g;
    g.id = S("g1");
    g.name = name;
    g.companyNumbers = members;
    return g;
}

// The call ends only when the client's own receive timeout runs out, so tests using it connect
// with a short one.
FakeReply hanging() {
    FakeReply r;
    r.hang = true;
    return r;
}

// The domain is there in either case. Without the contact the lookup still succeeds but finds
// nobody, so a job counts the company as processed and not as found.
QJsonObject contactsReply(bool withContact) {
    QJsonArray list;
    if (withContact) list.append(QJsonObject{{S("email"), S("ann@site.co.uk")}});
    return QJsonObject{{S("domain"), S("site.co.uk")}, {S("contacts"), list}};
}

}  // namespace

// Tests write companies straight into the box, and since init() makes the backend refuse the list,
// the controller loads them from there. controller() then starts the code under test,
// loadAndSettle() runs the load together with its contact pass, and the results are read from the
// backend's request log, the box and m_messages.
class TstWatchlistController : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<BoxStore> m_store;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BackendOracleWatchlistRepository> m_watchlist;
    std::unique_ptr<BackendCompanyRepository> m_companies;
    // The background refresh depends on it: an import job left unfinished in its box holds the
    // refresh back.
    std::unique_ptr<BackendOracleImportRepository> m_imports;
    std::unique_ptr<WatchlistController> m_controller;
    // Each text the controller shows the user, in order. It is filled by the connection in
    // controller(), and a test may clear it to see only what comes next.
    QStringList m_messages;

    // A company refreshed at the fixed time, so the background refresh leaves it alone and a test
    // sees only the requests it caused itself.
    static WatchedCompany fresh(const QString& n, const QString& name) {
        WatchedCompany c(n, name, kNow);
        c.lastRefreshed = kNow;
        return c;
    }

    // The client and the repositories over it. Only a test that waits out a hanging call wants a
    // short timeout: on a busy machine a short one also cuts off answers that are merely slow.
    void connectApi(std::chrono::milliseconds receiveTimeout) {
        // The old repositories go first, because they refer to the client replaced below. Call
        // this before controller(), which hands out raw pointers to the new ones.
        m_imports.reset();
        m_companies.reset();
        m_watchlist.reset();
        ApiClientOptions o;
        o.baseUrl = m_backend->baseUrl();
        o.receiveTimeout = receiveTimeout;
        m_api = std::make_unique<ApiClient>(o);
        m_watchlist = std::make_unique<BackendOracleWatchlistRepository>(*m_api);
        m_companies = std::make_unique<BackendCompanyRepository>(*m_api);
        m_imports = std::make_unique<BackendOracleImportRepository>(*m_api);
    }

    // Writes to the box behind the repository's back, so no PUT is sent and the request counts of
    // a test stay its own.
    void watch(const WatchedCompany& c) { HiveBoxes::watchlistBox().put(c.companyNumber, c.toMap()); }

    // Builds a new controller over the current repositories. The reference holds until the next
    // call or cleanup(). Replies and box content that matter to the load have to be in place
    // before load() is called.
    WatchlistController& controller() {
        WatchlistServices s;
        s.watchlist = m_watchlist.get();
        s.companies = m_companies.get();
        s.imports = m_imports.get();
        WatchlistPacing p;
        // No pauses between companies, so a run of sixty does not slow the test. The waits on the
        // next line stay above zero but as short as they can be.
        p.refreshPause = p.contactPassPause = p.contactJobPause = p.accountsJobPause = 0;
        p.pausedPoll = p.contactRetryWait = p.accountsRetryWait = p.watchAllPause = 1;
        m_controller = std::make_unique<WatchlistController>(s, p);
        // Says yes to any question, so jobs that ask first run through. A test that wants a
        // refusal sets its own confirmer afterwards.
        m_controller->setConfirmer(sayYes);
        connect(m_controller.get(), &WatchlistController::message, this,
                [this](const QString& t) { m_messages.append(t); });
        return *m_controller;
    }

    // The load awaits only its own work; the contact pass may still be going when it returns.
    // Waiting for it keeps its requests out of what the test does next. A failed QVERIFY in here
    // leaves this helper but not the calling test, which then goes on.
    void loadAndSettle(WatchlistController& c) {
        QSignalSpy contactPass(&c, &WatchlistController::contactPassFinished);
        awaitTask(c.load());
        QVERIFY(c.companies().has_value());
        // The spy is set up before the load, so a pass that ended during it is already recorded.
        // Waiting regardless would then wait for a second pass and fail.
        if (contactPass.isEmpty()) QVERIFY(contactPass.wait(10000));
    }

    // The companies whose profile was read, in the order of the requests. "/companies/" has 11
    // characters, so "/companies/00000002" gives "00000002". The pattern's single star stands for
    // one path segment and leaves out ".../contacts".
    QStringList profileReads() const {
        QStringList out;
        for (const FakeRequest& r : m_backend->requestsTo("GET", S("/companies/*"))) out.append(r.path.mid(11));
        return out;
    }

private slots:
    void init() {
        // The log is one instance shared by the whole program; an entry left by an earlier test
        // could otherwise satisfy a check in a later one.
        ErrorLog::resetForTests();
        Clock::setForTests([] { return kNow; });
        m_dir = std::make_unique<QTemporaryDir>();
        // Points the preferences at the temporary directory before anything is set, so the user's
        // own settings stay untouched.
        Preferences::useFile(m_dir->filePath(S("prefs.ini")));
        // The one-off uploads are done on this computer.
        Preferences::setBool(LocalToOracleMigration::kWatchlistFlag, true);
        Preferences::setBool(LocalToOracleMigration::kContactsFlag, true);
        m_store = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_store);
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        // The list is served from the box (the backend answers 503), so saves show on reload.
        m_backend->on("GET", S("/watchlist"), FakeReply::json(QJsonObject{{S("message"), S("busy")}}, 503));
        // Sends the saved record back as the server's answer, so what a test reads afterwards is
        // what the controller sent.
        m_backend->handle("PUT", S("/watchlist/*"), [](const FakeRequest& r) { return FakeReply::json(r.json()); });
        // The same answer whatever the number, so a company that has been refreshed can be told by
        // the name "Fresh Name".
        m_backend->onJson("GET", S("/companies/*"), QJsonObject{{S("company_name"), S("Fresh Name")},
                                                                 {S("company_status"), S("active")}});
        m_backend->onJson("GET", S("/companies/*/contacts"), contactsReply(false));
        m_backend->onJson("PUT", S("/companies/*/contacts"), QJsonObject{});
        m_backend->onJson("POST", S("/companies/*/contacts"), QJsonObject{});
        m_backend->onJson("GET", S("/hunter/usage"), QJsonObject{{S("used"), 3}, {S("remaining"), 97}});
        // Generous, since most tests expect an answer; those that wait out a silent backend
        // connect again with less.
        connectApi(std::chrono::seconds(10));
        m_messages.clear();
    }
    // The controller goes first, as it holds raw pointers to the repositories. These go before the
    // client they refer to, and the boxes are reset before their store is destroyed.
    void cleanup() {
        m_controller.reset();
        m_imports.reset();
        m_companies.reset();
        m_watchlist.reset();
        m_api.reset();
        m_backend.reset();
        HiveBoxes::reset();
        m_store.reset();
        m_dir.reset();
        Clock::setForTests({});
    }

    // A refresh takes at most 60 companies. The five never refreshed come first, then the longest
    // untouched: i = 69 (77 days) down to i = 15, which is 55 more. That leaves i = 14 down to 0
    // for the next load.
    void refreshTakesTheOldestStaleCompaniesFirst() {
        // Five never refreshed, seventy refreshed 8 to 77 days ago, three fresh ones.
        QStringList expected;
        for (int i = 0; i < 5; ++i) {
            watch(WatchedCompany(number(i), S("Never %1").arg(i), kNow.addDays(-100)));
            expected.append(number(i));
        }
        for (int i = 0; i < 70; ++i) {
            WatchedCompany c(number(100 + i), S("Stale %1").arg(i, 2, 10, QLatin1Char('0')), kNow.addDays(-100));
            // Runs from 8 days ago for i = 0 to 77 days ago for i = 69, so a higher i is a staler
            // company.
            c.lastRefreshed = kNow.addDays(-8 - i);
            watch(c);
        }
        // Counts down from the stalest until the batch of 60 is full.
        for (int i = 69; expected.size() < 60; --i) expected.append(number(100 + i));
        for (int i = 0; i < 3; ++i) {
            WatchedCompany c(number(900 + i), S("Fresh %1").arg(i), kNow.addDays(-100));
            // One day old is recent enough to be left out; none of these three may appear among
            // the reads.
            c.lastRefreshed = kNow.addDays(-1);
            watch(c);
        }
        WatchlistController& c = controller();
        QSignalSpy refreshed(&c, &WatchlistController::refreshFinished);
        loadAndSettle(c);
        if (refreshed.isEmpty()) QVERIFY(refreshed.wait(20000));
        // Compares the order as well as the set: a batch of the right companies in another order
        // fails.
        QCOMPARE(profileReads(), expected);
        QVERIFY(!c.isRefreshing());
        const WatchedCompany first = m_watchlist->get(number(0)).value();
        // The refresh must also be saved with its time. Without it the same sixty would be the
        // stalest again at the next load.
        QCOMPARE(first.lastRefreshed.value(), kNow);
        QCOMPARE(first.companyName, S("Fresh Name"));
        QCOMPARE(first.status.value(), S("active"));

        // The next load takes the fifteen left over.
        m_backend->clearRequests();
        loadAndSettle(c);
        // The spy already holds the first run, so the second is complete when it holds two.
        if (refreshed.size() < 2) QVERIFY(refreshed.wait(20000));
        QCOMPARE(profileReads().size(), 15);
        // The stalest of the fifteen left over is i = 14, last refreshed 22 days ago.
        QCOMPARE(profileReads().first(), number(100 + 14));
    }

    // One rule for a company's shown name: the register's, in the letter case the team wrote. A
    // refresh answering in capitals leaves "Fresh Name" as it is; a new name replaces it.
    void refreshKeepsTheHeldLetterCaseOfTheRegistersName_data() {
        QTest::addColumn<QString>("held");
        QTest::addColumn<QString>("kept");
        // "Fresh name" and the register's "FRESH NAME" are equal when case is ignored, so the held
        // spelling stays.
        QTest::newRow("only the case differs") << S("Fresh name") << S("Fresh name");
        QTest::newRow("another name") << S("Stale Old Name") << S("FRESH NAME");
    }
    void refreshKeepsTheHeldLetterCaseOfTheRegistersName() {
        QFETCH(QString, held);
        QFETCH(QString, kept);
        m_backend->onJson("GET", S("/companies/*"), QJsonObject{{S("company_name"), S("FRESH NAME")},
                                                                 {S("company_status"), S("active")}});
        watch(WatchedCompany(number(1), held, kNow.addDays(-100)));
        WatchlistController& c = controller();
        QSignalSpy refreshed(&c, &WatchlistController::refreshFinished);
        loadAndSettle(c);
        if (refreshed.isEmpty()) QVERIFY(refreshed.wait(20000));
        // Shows that the refresh did run. In the first row the name is expected to stay as it was,
        // which would also be true if nothing had happened.
        QCOMPARE(m_watchlist->get(number(1))->lastRefreshed.value(), kNow);
        QCOMPARE(m_watchlist->get(number(1))->companyName, kept);
    }

    void refreshEndsOnRateLimitAndOnCachedAnswers_data() {
        QTest::addColumn<bool>("cached");
        QTest::newRow("429 on the third company") << false;
        QTest::newRow("the backend out of reach, the third served from the cache") << true;
    }
    // Both rows end at the third of five companies, once by a refusal and once by an answer that
    // did not come from the backend. Either way the two before it stay saved and the two after it
    // are not asked for.
    void refreshEndsOnRateLimitAndOnCachedAnswers() {
        QFETCH(bool, cached);
        for (int i = 0; i < 5; ++i) watch(WatchedCompany(number(i), S("Co %1").arg(i), kNow.addDays(-100)));
        if (cached) {
            // Gives the repository something to fall back on. When the call below times out, it
            // answers with this held profile.
            HiveBoxes::companiesBox().put(number(2), QVariantMap{{S("profile"), QVariantMap{{S("company_name"), S("Old")}}}});
            m_backend->on("GET", S("/companies/") + number(2), hanging());
            // Has to come before controller(), as it replaces the repositories the controller will
            // point to. Half a second is all the hanging call then costs.
            connectApi(std::chrono::milliseconds(500));
        } else {
            m_backend->onJson("GET", S("/companies/") + number(2), QJsonObject{{S("message"), S("slow down")}}, 429);
        }
        WatchlistController& c = controller();
        QSignalSpy refreshed(&c, &WatchlistController::refreshFinished);
        loadAndSettle(c);
        if (refreshed.isEmpty()) QVERIFY(refreshed.wait(10000));
        QCOMPARE(profileReads(), (QStringList{number(0), number(1), number(2)}));
        // One save for each of the first two companies and none for the third.
        QCOMPARE(m_backend->count("PUT", S("/watchlist/*")), 2);
        // An answer from the cache is not a refresh: were the time set, the company would pass as
        // up to date on old data.
        QVERIFY(!m_watchlist->get(number(2))->lastRefreshed);
        QVERIFY(!c.isRefreshing());
    }

    void refreshWaitsForAnUnfinishedImport_data() {
        QTest::addColumn<int>("total");  // -1: no job
        QTest::addColumn<int>("cursor");
        QTest::addColumn<bool>("runs");
        QTest::newRow("no import job") << -1 << 0 << true;
        // A job of no rows still counts as unfinished, although its cursor is not below its total.
        // A plain "cursor < total" check would let the refresh run here.
        QTest::newRow("a job of total 0") << 0 << 0 << false;
        QTest::newRow("cursor below total") << 10 << 4 << false;
        QTest::newRow("finished job") << 10 << 10 << true;
    }
    void refreshWaitsForAnUnfinishedImport() {
        QFETCH(int, total);
        QFETCH(int, cursor);
        QFETCH(bool, runs);
        // Puts the job in the box as an interrupted import would leave it. With -1 nothing is
        // written, which is the usual state.
        if (total >= 0)
            HiveBoxes::importResultsBox().put(BackendOracleImportRepository::kJobKey,
                                              QVariantMap{{S("source_file_name"), S("a.xlsx")},
                                                          {S("total"), total},
                                                          {S("cursor"), cursor}});
        // A stale company gives the refresh something to do, so zero reads can only mean that it
        // was held back.
        watch(WatchedCompany(number(1), S("Stale"), kNow.addDays(-100)));
        WatchlistController& c = controller();
        QSignalSpy refreshed(&c, &WatchlistController::refreshFinished);
        QSignalSpy loaded(&c, &WatchlistController::loadFinished);
        QSignalSpy contactPass(&c, &WatchlistController::contactPassFinished);
        // Started without awaiting it, so isRefreshing() can be looked at right after
        // loadFinished, before the refresh has had time to end.
        spawn(c.load(), S("test"));
        QVERIFY(loaded.wait(10000));
        QCOMPARE(c.isRefreshing(), runs);
        if (runs && refreshed.isEmpty()) QVERIFY(refreshed.wait(10000));
        // Background work has to be over before the reads are counted, or a late request would be
        // missed.
        if (contactPass.isEmpty()) QVERIFY(contactPass.wait(10000));
        QCOMPARE(profileReads().size(), runs ? 1 : 0);
    }

    // Of ten members the first three get a contact and the fourth call is answered with 402, which
    // ends the job. The refused member counts as neither processed nor found, hence "3 of 3".
    void contactJobStopsAtTheBudget() {
        Group g;
        g.name = S("Prospects");
        for (int i = 0; i < 10; ++i) {
            WatchedCompany c(number(i), S("Member %1").arg(i), kNow);
            c.lastRefreshed = kNow;
            // The website is on the record from the start, so no member has to have its site found
            // first.
            c.website = S("https://member%1.co.uk").arg(i);
            watch(c);
            g.companyNumbers.append(number(i));
            // Contacts already looked up (none found) keep the background pass quiet.
        }
        int calls = 0;
        m_backend->handle("GET", S("/hunter/contacts"), [&calls](const FakeRequest&) {
            ++calls;
            if (calls == 4) return FakeReply::json(QJsonObject{{S("message"), S("Budget spent")}}, 402);
            return FakeReply::json(contactsReply(true));
        });
        WatchlistController& c = controller();
        loadAndSettle(c);
        QSignalSpy finished(&c, &WatchlistController::jobFinished);
        awaitTask(c.findContactsForGroup(g));
        QCOMPARE(calls, 4);
        QCOMPARE(m_messages.last(),
                 S("Stopped — monthly Hunter budget reached. Found contacts for 3 of 3 processed."));
        QVERIFY(!c.contactJob().running);
        // Members with contacts now are no longer candidates.
        m_messages.clear();
        // Moves the counter past 4, so the 402 is not given again and the second run can go
        // through.
        calls = 100;
        awaitTask(c.findContactsForGroup(g));
        // Ten less the three that now have contacts. The member that met the 402 was not settled
        // and is a candidate again.
        QCOMPARE(c.contactJob().total, 7);
    }

    void contactJobRetriesOnceAfterRateLimit_data() {
        QTest::addColumn<int>("limitedCalls");
        QTest::addColumn<int>("expectedCalls");
        QTest::addColumn<QString>("message");
        // The first call gets 429, the second succeeds: two calls and one company found.
        QTest::newRow("429, then found") << 1 << 2 << S("Contact lookup done — found contacts for 1 of 1.");
        // The retry meets 429 as well. There is no third call, and the company counts as processed
        // with nothing found.
        QTest::newRow("429 twice: moves on") << 2 << 2 << S("Contact lookup done — found contacts for 0 of 1.");
    }
    void contactJobRetriesOnceAfterRateLimit() {
        QFETCH(int, limitedCalls);
        QFETCH(int, expectedCalls);
        QFETCH(QString, message);
        WatchedCompany m(number(1), S("Member"), kNow);
        m.website = S("member.co.uk");
        m.lastRefreshed = kNow;
        watch(m);
        Group g;
        g.name = S("G");
        g.companyNumbers = {number(1)};
        int calls = 0;
        m_backend->handle("GET", S("/hunter/contacts"), [&](const FakeRequest&) {
            ++calls;
            if (calls <= limitedCalls) return FakeReply::json(QJsonObject{{S("message"), S("busy")}}, 429);
            return FakeReply::json(contactsReply(true));
        });
        WatchlistController& c = controller();
        loadAndSettle(c);
        awaitTask(c.findContactsForGroup(g));
        QCOMPARE(calls, expectedCalls);
        QCOMPARE(m_messages.last(), message);
        // The retried member is counted once, although it took two calls.
        QCOMPARE(c.contactJob().processed, 1);
    }

    // The scanned-accounts job reads each member's latest accounts filing in turn; paused, it
    // reads nothing more until resumed, and at the end it says how many it read.
    void theScannedAccountsJobPausesAndResumes() {
        // Three members, of which the second has a filing that cannot be read. The job is paused
        // from inside the first read, and the events list shows in one sequence what was read
        // before and after the resume.
        Group g;
        g.name = S("Prospects");
        for (int i = 0; i < 3; ++i) {
            WatchedCompany m(number(i), S("Member %1").arg(i), kNow);
            m.lastRefreshed = kNow;
            watch(m);
            g.companyNumbers.append(number(i));
        }
        m_backend->handle("GET", S("/companies/*/filing-history"), [](const FakeRequest& r) {
            // Counting from the empty part before the first slash, section 2 of
            // "/companies/00000001/filing-history" is the number. The document id carries it on,
            // so a later read can be traced to its member.
            const QString n = r.path.section(u'/', 2, 2);
            return FakeReply::json(QJsonObject{
                {S("items"), QJsonArray{QJsonObject{{S("category"), S("accounts")},
                                                    {S("date"), S("2024-12-14")},
                                                    {S("description"), S("accounts")},
                                                    {S("document_id"), QString(S("DOC-") + n)}}}}});
        });
        // Made before the handler below, which captures it to set the pause.
        WatchlistController& c = controller();
        QStringList events;
        m_backend->handle("GET", S("/documents/*/accounts"), [&](const FakeRequest& r) {
            const QString doc = r.path.section(u'/', 2, 2);
            events.append(S("read ") + doc);
            // The user pauses while the first member is being read.
            if (events.size() == 1) c.setAccountsJobPaused(true);
            // The middle member's filing is a scan too poor to read.
            if (doc == S("DOC-") + number(1)) return FakeReply::json(QJsonObject{{S("available"), false}});
            QJsonObject period;
            period.insert(S("made_up_to"), S("2024-03-31"));
            period.insert(S("turnover"), 125000);
            QJsonObject reading;
            reading.insert(S("available"), true);
            reading.insert(S("currency"), S("GBP"));
            reading.insert(S("periods"), QJsonArray{period});
            return FakeReply::json(reading);
        });
        loadAndSettle(c);
        QSignalSpy finished(&c, &WatchlistController::jobFinished);
        // Must not be awaited here: the job stays paused until this same function resumes it
        // further down.
        spawn(c.readScannedAccountsForMembers(g), S("test"));
        // The pause takes hold between members. The read in progress is finished and counted,
        // which is why one is processed already.
        QTRY_VERIFY(c.accountsJob().running && c.accountsJob().paused && c.accountsJob().processed == 1);
        QCOMPARE(c.accountsJob().total, 3);
        QCOMPARE(events, QStringList{S("read DOC-") + number(0)});
        // A marker in the same list as the reads, so the comparison below shows that the second
        // document was read after the resume and not before.
        events.append(S("resume"));
        c.setAccountsJobPaused(false);
        QVERIFY(finished.wait(10000));
        QCOMPARE(events, (QStringList{S("read DOC-") + number(0), S("resume"), S("read DOC-") + number(1),
                                      S("read DOC-") + number(2)}));
        QVERIFY(!c.accountsJob().running);
        // The first and the third member. The unreadable one is processed but not counted as
        // found.
        QCOMPARE(c.accountsJob().found, 2);
        QCOMPARE(m_messages.last(), S("Accounts read done — read figures for 2 of 3."));
        // Members with figures now are no longer candidates.
        awaitTask(c.readScannedAccountsForMembers(g));
        // The unreadable filing left no figures, so the middle member is still a candidate and is
        // tried again.
        QCOMPARE(c.accountsJob().total, 1);
    }

    void accountsJobRefusedWhileContactsRun() {
        Group g;
        g.name = S("G");
        for (int i = 0; i < 2; ++i) {
            WatchedCompany m(number(i), S("Member %1").arg(i), kNow);
            m.website = S("member%1.co.uk").arg(i);
            m.lastRefreshed = kNow;
            watch(m);
            g.companyNumbers.append(number(i));
        }
        // The delay keeps the first lookup under way while the accounts job is asked for. With an
        // immediate answer the contact job could be over by then.
        m_backend->on("GET", S("/hunter/contacts"),
                      FakeReply::json(contactsReply(false)).after(std::chrono::milliseconds(150)));
        WatchlistController& c = controller();
        loadAndSettle(c);
        QSignalSpy finished(&c, &WatchlistController::jobFinished);
        // Runs alongside the test, which has to make its next request while this job is active.
        spawn(c.findContactsForGroup(g), S("test"));
        QTRY_VERIFY(c.contactJob().running);
        // Returns without starting a job, so awaiting it does not wait for the lookup to end.
        awaitTask(c.readScannedAccountsForMembers(g));
        QCOMPARE(m_messages.last(), S("A contact lookup is running — let it finish first (both use Companies "
                                      "House and would compete for the rate limit)."));
        QVERIFY(!c.accountsJob().running);
        // Ends the job after the lookup in progress. Of the two members one is processed and 2 - 1
        // = 1 was not checked.
        c.stopContactJob();
        QVERIFY(finished.wait(10000));
        QCOMPARE(m_messages.last(), S("Stopped. Found contacts for 0 of 1 processed (1 not checked)."));
        QCOMPARE(m_backend->count("GET", S("/filing-history")), 0);
    }

    // Undo puts the removed record back whole in one write: the note, the tick with its time and
    // author, and the validation source that makes its match confirmed.
    void undoOfARemovalPutsTheRecordBackWhole() {
        WatchedCompany t(number(7), S("Ticked Ltd"), kNow);
        t.lastRefreshed = kNow;
        // The tick, its time, its author and its source are set to values a new record would not
        // have, so any of them lost on the way shows up below.
        t.validated = true;
        t.validatedAt = kNow.addDays(-30);
        t.validatedBy = S("ann@team.co.uk");
        t.validationSource = S("processed");
        t.notes = S("Keep an eye on it");
        watch(t);
        m_backend->onJson("DELETE", S("/watchlist/*"), QJsonObject{});
        // Answered, so that a second write for the tick alone would succeed and be counted below
        // instead of failing unseen.
        m_backend->onJson("PUT", S("/watchlist/*/validated"), QJsonObject{{S("validated"), true}});
        WatchlistController& c = controller();
        loadAndSettle(c);
        // The signal carries the record as it was before the removal, and the undo is given that
        // copy.
        QSignalSpy removed(&c, &WatchlistController::unwatched);
        awaitTask(c.unwatch(t));
        QCOMPARE(removed.size(), 1);
        QVERIFY(c.companies()->isEmpty());
        // Forgets the requests of the load and the removal, so only the writes of the undo are
        // counted.
        m_backend->clearRequests();
        awaitTask(c.undoUnwatch(removed.first().first().value<WatchedCompany>()));
        // The double star also matches paths below the company, such as ".../validated". One
        // request in total then means the tick went with the record.
        const QList<FakeRequest> puts = m_backend->requestsTo("PUT", S("/watchlist/**"));
        QCOMPARE(puts.size(), 1);
        QCOMPARE(puts[0].path, S("/watchlist/") + number(7));
        const QJsonObject body = puts[0].json().toObject();
        QCOMPARE(body[S("notes")].toString(), S("Keep an eye on it"));
        QCOMPARE(body[S("validated")].toBool(), true);
        QCOMPARE(body[S("validatedBy")].toString(), S("ann@team.co.uk"));
        // Compared as times, so the way the date is written out does not matter.
        QCOMPARE(QDateTime::fromString(body[S("validatedAt")].toString(), Qt::ISODate), kNow.addDays(-30));
        QCOMPARE(body[S("validationSource")].toString(), S("processed"));
        QCOMPARE(c.companies()->size(), 1);
        QVERIFY(c.companies()->first().validated);
    }

    void failedTickPutsTheRecordBack() {
        WatchedCompany t(number(8), S("Unticked Ltd"), kNow);
        t.lastRefreshed = kNow;
        watch(t);
        // A plain refusal, unlike 503: the change is not kept for later, so the card must go back
        // to what it was.
        m_backend->onJson("PUT", S("/watchlist/*/validated"), QJsonObject{{S("message"), S("Refused")}}, 500);
        WatchlistController& c = controller();
        loadAndSettle(c);
        awaitTask(c.toggleValidated(t, true));
        // Compares the whole record, so a time or an author left over from the undone tick would
        // fail as well.
        QCOMPARE(c.companies()->first(), t);
        QVERIFY(m_messages.last().startsWith(S("Couldn’t update validation: ")));
    }

    // A tick the backend took and never answered may have been saved, and one a busy backend (503)
    // could not take waits in the outbox: either way it stays ticked, waiting, with no "Couldn't",
    // and goes out again when the backend answers (the shell flushes the waiting changes when the
    // health check hears it again), the server's record then shown.
    void aTickTheBackendDidNotTakeStaysTickedUntilItAnswers_data() {
        QTest::addColumn<bool>("busy");
        QTest::newRow("no answer") << false;
        QTest::newRow("busy (503)") << true;
    }
    void aTickTheBackendDidNotTakeStaysTickedUntilItAnswers() {
        QFETCH(bool, busy);
        // One row waits for an answer that does not come, and this is how long that takes.
        connectApi(std::chrono::milliseconds(400));
        WatchedCompany t(number(8), S("Unticked Ltd"), kNow);
        t.lastRefreshed = kNow;
        watch(t);
        WatchlistController& c = controller();
        loadAndSettle(c);
        m_messages.clear();
        // The first reply is a 503 that comes at once. In the other case the backend goes silent
        // and the call ends by its timeout.
        if (busy)
            m_backend->onJson("PUT", S("/watchlist/*/validated"), QJsonObject{{S("message"), S("Busy")}}, 503);
        else
            m_backend->pause();
        awaitTask(c.toggleValidated(t, true));
        QVERIFY(c.watched(number(8))->validated);
        // Being ticked is not enough: the card also has to show that the change has yet to reach
        // the server.
        QVERIFY(c.isWaiting(number(8)));
        for (const QString& said : std::as_const(m_messages)) QVERIFY2(!said.startsWith(S("Couldn’t")), qPrintable(said));

        // The answer names an author that the local record lacks. Seeing that name at the end
        // shows that the server's record replaced the local one.
        m_backend->onJson("PUT", S("/watchlist/*/validated"),
                          QJsonObject{{S("validated"), true}, {S("validated_by"), S("ann@team.co.uk")}});
        // Done after the new answer is in place, so a request still held cannot meet the old one.
        if (!busy) m_backend->resume();
        awaitTask(m_watchlist->flushPending());
        QVERIFY(!c.isWaiting(number(8)));
        QVERIFY(c.watched(number(8))->validated);
        QCOMPARE(c.watched(number(8))->validatedBy, S("ann@team.co.uk"));
    }

    void watchAllAddsTheMissingMembersInOrder() {
        watch(fresh(number(1), S("Watched Ltd")));
        WatchlistController& c = controller();
        loadAndSettle(c);
        QList<QPair<int, int>> progress;
        QStringList readsDuringRun;
        // Progress comes as (done, total), with -1 as done once the run has closed. The reads are
        // noted at that moment, so what background work reads later does not count.
        connect(&c, &WatchlistController::watchAllProgress, this, [&](int done, int total) {
            progress.append({done, total});
            if (done < 0) readsDuringRun = profileReads();
        });
        m_backend->clearRequests();
        // Number 1 is watched already and number 2 is listed twice, so two are left to add: 2,
        // then 3.
        awaitTask(c.watchAllInGroup(groupOf(S("North"), {number(2), number(1), number(3), number(2)})));
        // An opening 0 of 2, a step after each member, and the closing -1 that still carries the
        // total.
        QCOMPARE(progress, (QList<QPair<int, int>>{{0, 2}, {1, 2}, {2, 2}, {-1, 2}}));
        // Each missing member's profile is read once, in the group's order, and it is watched.
        QCOMPARE(readsDuringRun, (QStringList{number(2), number(3)}));
        QCOMPARE(m_watchlist->get(number(3))->companyName, S("Fresh Name"));
        QCOMPARE(c.companies()->size(), 3);
        QCOMPARE(m_messages.last(), S("Added 2 companies to your watch list."));
    }

    void watchAllStopsBeforeAdding_data() {
        QTest::addColumn<bool>("allWatched");
        QTest::addColumn<QString>("message");
        QTest::newRow("every member watched") << true << S("Every company in “North” is already on your watch list.");
        QTest::newRow("the user says no") << false << QString();
    }
    // With everything watched there is nothing to ask, so the question must not appear at all.
    // With one member missing it appears once, and the refusal ends the run.
    void watchAllStopsBeforeAdding() {
        QFETCH(bool, allWatched);
        QFETCH(QString, message);
        watch(fresh(number(1), S("Watched Ltd")));
        WatchlistController& c = controller();
        int asked = 0;
        // A plain lambda that counts and then returns sayNo's task. As it is no coroutine itself,
        // its capture is used before any suspension.
        c.setConfirmer([&asked](QString, QString) {
            ++asked;
            return sayNo({}, {});
        });
        loadAndSettle(c);
        m_messages.clear();
        QSignalSpy progress(&c, &WatchlistController::watchAllProgress);
        awaitTask(c.watchAllInGroup(groupOf(S("North"), allWatched ? QStringList{number(1)}
                                                                    : QStringList{number(1), number(2)})));
        QCOMPARE(asked, allWatched ? 0 : 1);
        // No progress at all, not even the closing -1, since the run was not opened.
        QCOMPARE(progress.size(), 0);
        QVERIFY(!m_watchlist->get(number(2)));
        // A refusal by the user is silent: it is their own choice, so no message follows.
        QCOMPARE(m_messages, message.isEmpty() ? QStringList() : QStringList{message});
    }

    void watchAllFailureIsShownAndLogged() {
        watch(fresh(number(9), S("Watched Ltd")));
        WatchlistController& c = controller();
        loadAndSettle(c);
        // Refuses number 2 alone and accepts the others, so the run has one success before the
        // failure and one member after it.
        m_backend->handle("PUT", S("/watchlist/*"), [](const FakeRequest& r) {
            if (r.path.endsWith(number(2))) return FakeReply::json(QJsonObject{{S("message"), S("Refused")}}, 400);
            return FakeReply::json(r.json());
        });
        QSignalSpy progress(&c, &WatchlistController::watchAllProgress);
        awaitTask(c.watchAllInGroup(groupOf(S("North"), {number(1), number(2), number(3)})));
        // The run stops at the failing member and closes its progress; the one before stays.
        QCOMPARE(progress.last().at(0).toInt(), -1);
        QVERIFY(m_watchlist->get(number(1)));
        QVERIFY(!m_watchlist->get(number(3)));
        // The accepted save and the refused one. No request goes out for number 3.
        QCOMPARE(m_backend->count("PUT", S("/watchlist/*")), 2);
        QVERIFY(m_messages.last().startsWith(S("Couldn’t add to your watch list: ")));
        // Case is ignored because the server's text may be changed to fit into the sentence.
        QVERIFY2(m_messages.last().contains(S("refused"), Qt::CaseInsensitive),
                 qPrintable(m_messages.last()));
        const QList<ErrorEntry> logged = ErrorLog::instance().entries();
        QVERIFY(std::any_of(logged.begin(), logged.end(), [](const ErrorEntry& e) {
            return e.source == S("Watchlist") && e.message.contains(S("refused"), Qt::CaseInsensitive);
        }));
    }

    // Busy (503) at one member: the outbox keeps that change to send later, and says so; the
    // members after it are not sent and stay off.
    void watchAllBusyKeepsTheWaitingMember() {
        watch(fresh(number(9), S("Watched Ltd")));
        WatchlistController& c = controller();
        loadAndSettle(c);
        // Like the refusal above but with 503, which means "later" instead of "no". The member met
        // by it stays on the list and waits.
        m_backend->handle("PUT", S("/watchlist/*"), [](const FakeRequest& r) {
            if (r.path.endsWith(number(2))) return FakeReply::json(QJsonObject{{S("message"), S("Busy")}}, 503);
            return FakeReply::json(r.json());
        });
        awaitTask(c.watchAllInGroup(groupOf(S("North"), {number(1), number(2), number(3)})));
        QVERIFY(m_watchlist->get(number(1)));
        QVERIFY(m_watchlist->get(number(2)));
        // Told apart from number 1, which the server has taken. Both are on the list, but only
        // this one still has to be sent.
        QVERIFY(m_watchlist->isWaiting(number(2)));
        QVERIFY(!m_watchlist->get(number(3)));
        QVERIFY2(!m_messages.last().contains(S("Couldn")), qPrintable(m_messages.last()));
        // Accounts for each of the three members once: one added, one waiting, one not sent.
        QCOMPARE(m_messages.last(),
                 S("Not all sent: busy. 1 company added to your watch list, 1 waits on this "
                   "computer and is sent when the server answers, 1 not sent."));
    }

    // A shared group's member put on the user's own watch list: a refusal is said and logged, not
    // lost; a busy backend leaves it watched here, waiting to be sent.
    void addingASharedMember_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("watched");
        QTest::addColumn<QString>("message");
        // Uses the answer set in init(), which sends the record back.
        QTest::newRow("taken") << 200 << true << S("Added Member Ltd to your watch list");
        // Busy: not added yet; it waits in the outbox and goes once the server takes it.
        QTest::newRow("busy: kept, waiting")
            << 503 << true
            << S("Member Ltd has not been added to your watch list yet: watch list is full. It waits on this "
                 "computer and is sent when the server answers.");
        // The server's sentence is worked into the message, with its first letter made small.
        QTest::newRow("refused") << 400 << false << S("Couldn’t add to your watch list: watch list is full.");
    }
    void addingASharedMember() {
        QFETCH(int, status);
        QFETCH(bool, watched);
        QFETCH(QString, message);
        if (status != 200)
            m_backend->onJson("PUT", S("/watchlist/*"), QJsonObject{{S("message"), S("Watch list is full")}},
                              status);
        WatchlistController& c = controller();
        // The list is empty here, so there is no background work to settle and the load alone is
        // enough.
        awaitTask(c.load());
        CompanyProfile profile;
        profile.companyName = S("Member Ltd");
        profile.status = S("active");
        awaitTask(c.addSharedToWatch(number(4), profile));
        QCOMPARE(m_messages.last(), message);
        QCOMPARE(m_watchlist->get(number(4)).has_value(), watched);
        QTRY_COMPARE(c.isWaiting(number(4)), status == 503);  // after the website look-up started beside it
        const QList<ErrorEntry> logged = ErrorLog::instance().entries();
        // Only the refusal is logged, with the very text the user saw. A change that waits for a
        // busy server is no error.
        QCOMPARE(std::any_of(logged.begin(), logged.end(),
                             [&message](const ErrorEntry& e) { return e.message == message; }),
                 !watched);
    }

    // Local first: an edit saved elsewhere (the company page) shows on its card at once, marked as
    // waiting until the backend has it.
    void anEditSavedElsewhereShowsAtOnceUntilSent() {
        watch(fresh(number(1), S("Alpha Ltd")));
        WatchlistController& c = controller();
        loadAndSettle(c);
        m_backend->onJson("PUT", S("/watchlist/*"), QJsonObject{{S("message"), S("Maintenance")}}, 503);
        WatchedCompany edited = *c.watched(number(1));
        edited.notes = S("Call after Easter");
        QSignalSpy changed(&c, &WatchlistController::changed);
        // The task starts running at the call, not at the await, and writes locally before it
        // first suspends. That is why the next lines can check the result right away. It is kept
        // in a variable so that its failure can be collected below.
        QCoro::Task<void> saving = m_watchlist->add(edited);
        QCOMPARE(c.watched(number(1))->notes, edited.notes);  // before the backend has answered
        QVERIFY(c.isWaiting(number(1)));
        QVERIFY(!changed.isEmpty());
        WatchlistRowsModel rows(&c);  // the card, as the screen makes it after each change
        rows.refresh();
        QCOMPARE(rows.card(0).notePreview(), edited.notes);
        QVERIFY(rows.card(0).waiting);
        // The caller still learns of the 503, although the edit is kept. The task is moved in,
        // since it can be awaited only by one owner.
        QCOMPARE(kelvanto::test::awaitFailure<ApiException>(std::move(saving)).statusCode(), 503);
        QVERIFY(c.isWaiting(number(1)));

        // The backend takes saves again; the waiting edit goes out with the flush that follows.
        m_backend->handle("PUT", S("/watchlist/*"),
                          [](const FakeRequest& r) { return FakeReply::json(r.json()); });
        awaitTask(m_watchlist->flushPending());
        QVERIFY(!c.isWaiting(number(1)));
        QCOMPARE(c.watched(number(1))->notes, edited.notes);
        rows.refresh();
        QVERIFY(!rows.card(0).waiting);
    }

    // The totals a reload makes (on a worker, from the figures held on this computer as they are
    // then) equal those made afresh through the company repository: register accounts, readings
    // of filed PDFs, both joined, and neither a reading of an unwatched company nor a damaged one.
    void theTotalsOfALoadEqualThoseMadeAfresh() {
        // Makes a summary with a single period. A missing figure is passed as nullopt, which is
        // not the same as a figure of 0.
        const auto figures = [](std::optional<double> turnover, std::optional<double> netAssets,
                                std::optional<double> profit) {
            AccountsPeriod p;
            p.madeUpTo = QDate(2025, 3, 31);
            p.turnover = turnover;
            p.netAssets = netAssets;
            p.profitOrLoss = profit;
            AccountsSummary a;
            a.available = true;
            a.currency = S("GBP");
            a.periods = {p};
            return a;
        };
        for (int i = 1; i <= 4; ++i) {
            WatchedCompany c(number(i), S("Company %1 Ltd").arg(i), kNow.addDays(-30), S("active"));
            c.lastRefreshed = kNow;
            watch(c);
        }
        WatchlistController& c = controller();
        loadAndSettle(c);
        // The boxes hold no accounts yet. Checked first, so the totals further down can only come
        // from what is stored after this point.
        QCOMPARE(c.summary().withFigures, 0);
        const auto registered = [](const AccountsSummary& a) {
            return QVariantMap{{S("accounts"), a.toJson().toVariantMap()}};
        };
        // Company 1 has register accounts alone. Company 3 gets a turnover here and a reading
        // below, so its two sources have to be joined.
        HiveBoxes::companiesBox().put(number(1), registered(figures(1000, 500, std::nullopt)));
        HiveBoxes::companiesBox().put(number(3), registered(figures(2000, std::nullopt, std::nullopt)));
        const auto reading = [](const QString& n, const QVariant& summary) {
            return QVariantMap{{S("companyNumber"), n}, {S("summary"), summary}};
        };
        Box& readings = HiveBoxes::parsedAccountsBox();
        // Company 2 has a reading alone, so its figures come from the filed document.
        readings.put(S("doc-1"), reading(number(2), figures(300, 40, -5).toMap()));
        readings.put(S("doc-2"), reading(number(3), figures(9999, 60, 70).toMap()));
        // Company 9 is not watched, so its reading must not reach the totals.
        readings.put(S("doc-3"), reading(number(9), figures(1, 1, 1).toMap()));
        // The summary is a text where a map belongs. It has to be skipped without upsetting the
        // rest, leaving company 4 without figures.
        readings.put(S("doc-4"), reading(number(4), S("not a summary")));
        awaitTask(c.load(true));
        const watchlist::PortfolioSummary loaded = c.summary();
        QCOMPARE(loaded.total, 4);
        // Companies 1, 2 and 3. The fourth is in the total but not in this count.
        QCOMPARE(loaded.withFigures, 3);
        // Worked out again on a worker; the last totals known stay meanwhile. Every thread of the
        // pool is held first, or a quick working-out could end before the check below.
        PoolHold hold;
        c.figuresChanged();
        // The pool is held, so the work cannot have begun and this answer does not depend on
        // timing.
        QVERIFY(c.isSummarising());
        // The screen has figures to show while new ones are worked out; they do not drop to
        // nothing in between.
        QCOMPARE(c.summary(), loaded);
        hold.release();
        QTRY_VERIFY(!c.isSummarising());
        QVERIFY(c.summary() == loaded);
        // Afresh through the company repository, one company at a time.
        QList<WatchedCompany> listed;
        for (int i = 1; i <= 4; ++i) listed.append(*c.watched(number(i)));
        // The second argument is asked for the accounts of one number at a time, through the
        // repository. It is a separate way to the same figures, which makes the comparison worth
        // having.
        const watchlist::PortfolioSummary afresh = watchlist::summarise(
            listed, [this](const QString& n) { return m_companies->cachedFullAccounts(n); }, Clock::now());
        // The parts are compared first, so a failure names the figure that differs; the last line
        // covers the rest of the summary.
        QCOMPARE(loaded.turnover, afresh.turnover);
        QCOMPARE(loaded.netAssets, afresh.netAssets);
        QCOMPARE(loaded.profitOrLoss, afresh.profitOrLoss);
        QVERIFY(loaded == afresh);
        // And the search keys made with it find a name without its suffix.
        c.setSearch(S("company 3 limited"));
        QCOMPARE(c.visibleNumbers(), QStringList{number(3)});
    }

    // A reload's rows are filtered and sorted with the list on a worker: as the view stands, with
    // the companies the reload brought.
    void aReloadShowsItsRowsAsTheViewStands() {
        const QStringList names{S("Marlow Ltd"), S("Ashby Ltd"), S("Carrow Holdings"), S("Bexley Ltd")};
        for (int i = 0; i < names.size(); ++i) {
            // The dates rise with the index: Marlow was added 30 days ago, Bexley 27 days ago.
            // Sorting by newest therefore turns the numbers round.
            WatchedCompany c(number(i + 1), names[i], kNow.addDays(-30 + i), S("active"));
            c.lastRefreshed = kNow;
            watch(c);
        }
        WatchlistController& c = controller();
        loadAndSettle(c);
        c.setSort(WatchSort::name);
        c.setSearch(S("a"));
        // "Bexley Ltd" has no "a" and drops out. The rest by name are Ashby (2), Carrow (3) and
        // Marlow (1).
        QCOMPARE(c.visibleNumbers(), (QStringList{number(2), number(3), number(1)}));
        WatchedCompany added(number(5), S("Abbot Ltd"), kNow, S("active"));
        added.lastRefreshed = kNow;
        watch(added);
        awaitTask(c.load(true));
        // Abbot comes before Ashby, so the new company leads. Neither the search nor the order was
        // set again after the reload.
        QCOMPARE(c.visibleNumbers(), (QStringList{number(5), number(2), number(3), number(1)}));
        // Changed while the reload runs: the view as it is when the rows come.
        QSignalSpy done(&c, &WatchlistController::loadFinished);
        // Left running while the view is changed by the next two lines. Rows made for the old
        // search must not be what stays on screen.
        spawn(c.load(true), S("Test"));
        c.setSearch(QString());
        c.setSort(WatchSort::recentlyAdded);
        QTRY_VERIFY(!done.isEmpty());
        // Without the search Bexley is back, and the newest comes first: Abbot (added today),
        // Bexley, Carrow, Ashby, Marlow.
        QTRY_COMPARE(c.visibleNumbers(),
                     (QStringList{number(5), number(4), number(3), number(2), number(1)}));
    }

    // The group has an unwatched member with accounts and a watched one with a website and a
    // contact. Everything is put into the boxes beforehand, and the finished workbook is read back
    // from the file handed to the share service.
    void exportWritesTheGroupFromLocalData() {
        WatchedCompany w(number(1), S("Acme Widgets Ltd"), kNow, S("active"));
        w.website = S("https://acme.example");
        w.accountsNextDue = QDate(2026, 4, 30);
        w.lastRefreshed = kNow;
        watch(w);
        CompanyContacts contacts;
        CompanyContact jane;
        jane.email = S("jane@acme.example");
        jane.firstName = S("Jane");
        contacts.contacts = {jane};
        // Stored as the contact lookup would leave it, under "result", so the export finds it
        // without a request.
        HiveBoxes::hunterContactsBox().put(number(1), QVariantMap{{S("result"), contacts.toMap()}});
        AccountsSummary accounts;
        accounts.available = true;
        AccountsPeriod newest;
        newest.madeUpTo = QDate(2025, 3, 31);
        newest.turnover = 1250;
        newest.profitOrLoss = -32.5;
        AccountsPeriod older;
        older.madeUpTo = QDate(2024, 3, 31);
        older.turnover = 900;
        // Two periods, the newest first. The sheet is expected to show the newest one's figures
        // and not the 900 of the year before.
        accounts.periods = {newest, older};
        HiveBoxes::parsedAccountsBox().put(
            S("doc-1"), QVariantMap{{S("companyNumber"), number(2)}, {S("summary"), accounts.toMap()}});
        WatchlistController& c = controller();
        loadAndSettle(c);
        // Replaces the share service for the program and keeps what it is asked to save. The
        // pointer is not used after the last line takes the service out again.
        RecordingShareService* share = RecordingShareService::install();
        share->nextSavedPath = S("/home/ann/Documents/Q3_Deals_North-group.xlsx");
        // The load's own profile and contact requests are forgotten, so a company request seen
        // below can only come from the export.
        m_backend->clearRequests();
        awaitTask(c.exportGroup(groupOf(S("Q3 Deals/North"), {number(2), number(1)})));
        for (const FakeRequest& r : m_backend->requests()) QVERIFY2(!r.path.startsWith(S("/companies")), qPrintable(r.path));
        QCOMPARE(share->requests.size(), 1);
        // The space and the slash of "Q3 Deals/North" both become underscores; left in, the slash
        // would split the name into a directory and a file.
        QCOMPARE(QFileInfo(share->requests.first().filePath).fileName(), S("Q3_Deals_North-group.xlsx"));
        QFile file(share->requests.first().filePath);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const QList<QStringList> rows = excelRows(bytes);
        // A heading row and the two members.
        QCOMPARE(rows.size(), 3);
        // Members in the group's order: the unwatched one with its newest figures, then the
        // watched one with its mirror data.
        QCOMPARE(rows.at(1).mid(0, 4), (QStringList{number(2), S("No. ") + number(2), QString(), S("No")}));
        // The newest period's turnover, profit and closing date. The loss keeps its sign and its
        // half.
        QCOMPARE(rows.at(1).mid(9, 4), (QStringList{QString(), S("1250"), S("-32.5"), S("2025-03-31")}));
        // The watched company takes its name, status, website and due date from the stored record;
        // the fourth column says that it is on the list.
        QCOMPARE(rows.at(2).mid(0, 7), (QStringList{number(1), S("Acme Widgets Ltd"), S("active"), S("Yes"),
                                                     QString(), S("https://acme.example"), S("2026-04-30")}));
        // Sheets are counted from 0, so this is the second one. It has two rows with a single
        // contact held.
        QCOMPARE(WorkbookReader::open(bytes)->readSheet(1).size(), 2);
        QCOMPARE(m_messages.last(),
                 S("Exported 2 companies from “Q3 Deals/North”. Saved to ") +
                     QDir::toNativeSeparators(S("/home/ann/Documents/Q3_Deals_North-group.xlsx")));
        // Takes the recorder out, so the next test does not save through it.
        ShareService::install({});
    }

    void exportReportsWhatStopsIt_data() {
        QTest::addColumn<QStringList>("members");
        QTest::addColumn<bool>("shareFails");
        QTest::addColumn<QString>("message");
        // Ends before the share service is reached, so no request is recorded.
        QTest::newRow("no members") << QStringList() << false << S("This group has no companies to export.");
        QTest::newRow("the save fails") << QStringList{number(1)} << true << S("Export failed: Disk full");
    }
    void exportReportsWhatStopsIt() {
        QFETCH(QStringList, members);
        QFETCH(bool, shareFails);
        QFETCH(QString, message);
        WatchlistController& c = controller();
        RecordingShareService* share = RecordingShareService::install();
        // The recorder still notes the request and then fails it with this text, which the message
        // has to pass on.
        if (shareFails) share->nextError = S("Disk full");
        awaitTask(c.exportGroup(groupOf(S("North"), members)));
        // One request in the failing case shows that the file was made and handed over, and that
        // the failure came from the saving itself.
        QCOMPARE(share->requests.size(), shareFails ? 1 : 0);
        QCOMPARE(m_messages.last(), message);
        ShareService::install({});
    }
};

// Runs without a graphical application: the rows model is used here, but nothing is painted. A
// test that draws needs QTEST_MAIN.
QTEST_GUILESS_MAIN(TstWatchlistController)
#include "tst_watchlist_controller.moc"
