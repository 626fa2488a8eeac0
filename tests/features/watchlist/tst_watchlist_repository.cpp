// BackendOracleWatchlistRepository against the fake backend: loading with the box as fallback,
// local-first changes, the persisted outbox of changes made while the backend is out of reach,
// definite refusals that put the box entry back, and damaged box entries.
#include "core/api/api_client.h"
#include "core/api/outcome_unknown.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/data/watchlist_write.h"
#include "support/await_task.h"
#include "support/box_write_failure.h"
#include "support/fake_backend.h"

#include <QCborMap>
#include <QCborValue>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using namespace kelvanto;
using kelvanto::test::awaitFailure;
using kelvanto::test::awaitTask;
using kelvanto::test::BoxWriteFailure;
using kelvanto::test::FakeBackend;
using kelvanto::test::FakeReply;
using kelvanto::test::FakeRequest;

namespace {

// Builds one company as the backend's JSON, with its snake_case keys. The due date key is left out
// when due is empty, so such a row reads as a company without a date instead of one with an empty
// date. All rows share one added_at, so no order expected in a test can come from the time of
// adding.
QJsonObject row(const QString& number, const QString& name, const QString& due = {}, bool overdue = false) {
    QJsonObject o{{QStringLiteral("company_number"), number},
                  {QStringLiteral("company_name"), name},
                  {QStringLiteral("added_at"), QStringLiteral("2024-05-01T09:30:00Z")},
                  {QStringLiteral("accounts_overdue"), overdue}};
    if (!due.isEmpty()) o.insert(QStringLiteral("accounts_next_due"), due);
    return o;
}

// A reply the fake backend withholds. The caller waits out the receiveTimeout set in init, two
// seconds, so each request that hits such a route adds about that much to the run. It stands for a
// request that arrived and whose answer was lost, unlike a refused connection, which a later test
// covers apart.
FakeReply hanging() {
    FakeReply r;
    r.hang = true;
    return r;
}

// A company as the app holds it, with a fixed UTC time of adding. Two calls with the same
// arguments give equal values, which the tests rely on when they compare whole companies after a
// trip through the box.
WatchedCompany companyWatchlistRepository(const QString& number, const QString& name) {
    return WatchedCompany(number, name, QDateTime(QDate(2025, 1, 2), QTime(9, 0), QTimeZone::utc()));
}

// Keys in the order the box gives them, not sorted here, so comparing the result with a list
// checks the box's order as well as its content.
QStringList keysOf(const Box& box) {
    QStringList out;
    for (const BoxKey& k : box.keys()) out.append(k.toString());
    return out;
}

// Keeps the order of the list, so a comparison with the expected numbers also checks how the
// repository sorted its result.
QStringList numbersOf(const QList<WatchedCompany>& list) {
    QStringList out;
    for (const WatchedCompany& c : list) out.append(c.companyNumber);
    return out;
}

}  // namespace

// Each test, and each data row, gets its own directory, store, fake backend, client and repository
// from init. Tests seed the box directly or through the repository, set routes on the backend,
// await the repository's tasks and then look at three places: what the call returned, what the box
// holds, and which requests arrived. The repository is the one part that is often replaced in
// mid-test: making a new one over the same box shows what was kept outside the object.
class TstWatchlistRepository : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // The members are declared in the order they depend on each other: the store's files lie in
    // the directory and the repository refers to the client. Destruction runs the other way round,
    // so the order holds even if cleanup has not emptied them.
    std::unique_ptr<BoxStore> m_store;
    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<BackendOracleWatchlistRepository> m_repo;

    // Looked up at each call and not kept as a member, because one test closes the boxes and opens
    // them again from a new store; a stored reference would then point at the old box.
    Box& box() { return HiveBoxes::watchlistBox(); }
    // Writes straight into the box, past the repository, so nothing is queued for the backend and
    // the outbox stays empty. Entries are keyed by company number: a second company with the same
    // number would replace the first.
    void seedMirror(const QList<WatchedCompany>& companies) {
        for (const WatchedCompany& c : companies) box().put(c.companyNumber, c.toMap());
    }
    // The old repository is destroyed before the new one is built. With the assignment alone, the
    // new one would be constructed while the old one was still alive on the same box. Tests also
    // call this as a restart of the repository: what the new object knows must have come from the
    // box, since the old object's memory is gone.
    void makeRepository() {
        m_repo.reset();
        m_repo = std::make_unique<BackendOracleWatchlistRepository>(*m_api);
    }

private slots:
    // The order matters: the boxes are opened before a repository is made over them, the backend
    // has to be listening before its address is read, and the client needs that address. If the
    // QVERIFY fails, Qt Test does not run the test function itself.
    void init() {
        // The log is one instance shared by the whole process, so entries of an earlier test would
        // otherwise be counted by the tests that check what was logged.
        ErrorLog::resetForTests();
        m_dir = std::make_unique<QTemporaryDir>();
        m_store = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_store);
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        ApiClientOptions o;
        o.baseUrl = m_backend->baseUrl();
        // A hanging reply reads as "unreachable" after this; long enough that an answered request
        // never does on a busy machine.
        o.receiveTimeout = std::chrono::milliseconds(2000);
        m_api = std::make_unique<ApiClient>(o);
        makeRepository();
    }
    // Takes things down in the reverse of init. The repository goes first because it refers to the
    // client, the shared boxes are let go before the store that opened them, and the directory
    // goes last because the store's files are in it.
    void cleanup() {
        m_repo.reset();
        m_api.reset();
        m_backend.reset();
        HiveBoxes::reset();
        m_store.reset();
        m_dir.reset();
    }

    void loadAll_data() {
        QTest::addColumn<FakeReply>("reply");
        QTest::addColumn<QStringList>("returned");
        QTest::addColumn<QStringList>("mirrorAfter");
        QTest::addColumn<int>("failureStatus");  // -1: none
        // The mirror holds 1 to 3 and the backend's list 4 and 5, with no number in common. A
        // result that mixed the two, or came from the wrong one, therefore cannot match either
        // expected list.
        const QStringList mirror{QStringLiteral("00000001"), QStringLiteral("00000002"),
                                 QStringLiteral("00000003")};
        const QJsonArray two{row(QStringLiteral("00000004"), QStringLiteral("Delta")),
                             row(QStringLiteral("00000005"), QStringLiteral("Echo"))};
        const QStringList fresh{QStringLiteral("00000004"), QStringLiteral("00000005")};
        QTest::newRow("items replace the mirror")
            << FakeReply::json(QJsonObject{{QStringLiteral("items"), two}}) << fresh << fresh << -1;
        QTest::newRow("a bare list too") << FakeReply::json(two) << fresh << fresh << -1;
        QTest::newRow("an empty list: mirror served, untouched")
            << FakeReply::json(QJsonObject{{QStringLiteral("items"), QJsonArray()}}) << mirror << mirror
            << -1;
        QTest::newRow("object without items: wrong shape, mirror served")
            << FakeReply::json(QJsonObject{{QStringLiteral("count"), 2}}) << mirror << mirror << -1;
        QTest::newRow("a number: wrong shape, mirror served")
            << FakeReply::text("42", 200, "application/json") << mirror << mirror << -1;
        QTest::newRow("503: mirror served, untouched")
            << FakeReply::json(QJsonObject{{QStringLiteral("message"), QStringLiteral("Maintenance")}}, 503)
            << mirror << mirror << -1;
        // Unlike a 503, a 500 does not fall back to the mirror: the caller gets the error. The
        // mirror itself still stays as it was, which is why mirrorAfter holds the old numbers
        // while returned is empty and is not looked at for this row.
        QTest::newRow("500 fails") << FakeReply::json(
                                          QJsonObject{{QStringLiteral("message"), QStringLiteral("Boom")}},
                                          500)
                                   << QStringList() << mirror << 500;
    }
    void loadAll() {
        QFETCH(FakeReply, reply);
        QFETCH(QStringList, returned);
        QFETCH(QStringList, mirrorAfter);
        QFETCH(int, failureStatus);
        seedMirror({companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Alpha")),
                    companyWatchlistRepository(QStringLiteral("00000002"), QStringLiteral("Bravo")),
                    companyWatchlistRepository(QStringLiteral("00000003"), QStringLiteral("Charlie"))});
        m_backend->on("GET", QStringLiteral("/watchlist"), reply);
        // A row with a status expects the task to fail with an ApiException of that status; the
        // other rows expect it to finish. The box is checked after both, so a failed load is also
        // shown to leave the mirror alone.
        if (failureStatus >= 0) {
            QCOMPARE(awaitFailure<ApiException>(m_repo->all()).statusCode(), failureStatus);
        } else {
            QCOMPARE(numbersOf(awaitTask(m_repo->all())), returned);
        }
        QStringList mirror;
        for (const BoxKey& k : box().keys()) mirror.append(k.toString());
        QCOMPARE(mirror, mirrorAfter);
        // A load does not send the mirror's companies back one by one with PUT. When they do go
        // back, after an empty list, it is as one bulk POST, which the next test follows.
        QCOMPARE(m_backend->count("PUT", QStringLiteral("/watchlist/*")), 0);
    }

    // A backend that answers an empty list (new, or one that lost its data) cannot be told from a
    // team that removed every company: the mirror stays and goes back to it, once a run, in one
    // change that keeps its place among the user's own.
    void anEmptyListGetsTheMirrorBackOncePerRun() {
        // Seeded with 2 before 1, while the list shown and the companies sent are both expected as
        // 1, 2. Neither may depend on the order in which the entries were written.
        seedMirror({companyWatchlistRepository(QStringLiteral("00000002"), QStringLiteral("Bravo")),
                    companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Alpha"))});
        m_backend->onJson("GET", QStringLiteral("/watchlist"),
                          QJsonObject{{QStringLiteral("items"), QJsonArray()}});
        m_backend->on("POST", QStringLiteral("/watchlist/bulk"), hanging());
        QSignalSpy waiting(m_repo.get(), &BackendOracleWatchlistRepository::waitingChanged);
        const QStringList both{QStringLiteral("00000001"), QStringLiteral("00000002")};
        // The backend does not take it yet: the mirror is shown, and the company waits.
        QCOMPARE(numbersOf(awaitTask(m_repo->all())), both);
        QVERIFY(m_repo->isWaiting(QStringLiteral("00000001")));
        QVERIFY(!waiting.isEmpty());
        // A removal made meanwhile goes after it, so it is not undone.
        m_backend->on("DELETE", QStringLiteral("/watchlist/*"), hanging());
        // The outbox now holds the bulk change and, behind it, this removal. The removal finishes
        // without an error although the backend is silent, because the box has already been
        // changed and the request can wait.
        awaitTask(m_repo->remove(QStringLiteral("00000002")));

        m_backend->clearRoutes();
        m_backend->onJson("GET", QStringLiteral("/watchlist"),
                          QJsonObject{{QStringLiteral("items"), QJsonArray()}});
        m_backend->onJson("POST", QStringLiteral("/watchlist/bulk"), QJsonObject{});
        m_backend->on("DELETE", QStringLiteral("/watchlist/*"), FakeReply::empty());
        // Drops the record of the first attempts, so that the list built below holds just the
        // requests of the next load.
        m_backend->clearRequests();
        // The backend still answers an empty list, so what comes back is the mirror, and there the
        // removal has already been made: 1 is left and 2 is gone.
        QCOMPARE(numbersOf(awaitTask(m_repo->all())), QStringList{QStringLiteral("00000001")});
        QStringList sent;
        for (const FakeRequest& r : m_backend->requests())
            sent.append(QString::fromLatin1(r.method) + QLatin1Char(' ') + r.path);
        // Waiting changes go out before the list is asked for, in the order they were made. Were
        // the DELETE sent ahead of the bulk add, the add would bring 00000002 back on the backend.
        QCOMPARE(sent, (QStringList{QStringLiteral("POST /watchlist/bulk"),
                                    QStringLiteral("DELETE /watchlist/00000002"),
                                    QStringLiteral("GET /watchlist")}));
        QStringList pushed;
        for (const QJsonValue& v :
             m_backend->requests().first().json().toObject().value(QStringLiteral("companies")).toArray())
            pushed.append(v.toObject().value(QStringLiteral("companyNumber")).toString());
        // The bulk change still carries 00000002, because it was recorded before the removal. The
        // DELETE that follows it takes the company out again.
        QCOMPARE(pushed, both);
        QVERIFY(!m_repo->isWaiting(QStringLiteral("00000001")));

        // Once a run: the next empty answer is shown the mirror without sending it again.
        m_backend->clearRequests();
        // The same repository object is used for this third load, so it is the one that has to
        // remember that the mirror was already sent back.
        QCOMPARE(numbersOf(awaitTask(m_repo->all())), QStringList{QStringLiteral("00000001")});
        QCOMPARE(m_backend->count("POST", QStringLiteral("/watchlist/bulk")), 0);
        QCOMPARE(keysOf(box()), QStringList{QStringLiteral("00000001")});
    }

    // Screens follow the box: each change names its company, once when made here and again when
    // the backend's refusal puts the entry back.
    void changesAreAnnouncedAndWaitUntilSent() {
        // The spy is attached before the first change, so the count of one after add shows that
        // making the change and failing to send it together give a single announcement.
        QSignalSpy entries(m_repo.get(), &BackendOracleWatchlistRepository::entriesChanged);
        m_backend->on("PUT", QStringLiteral("/watchlist/*"), hanging());
        awaitTask(m_repo->add(companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Alpha"))));
        QCOMPARE(entries.size(), 1);
        QCOMPARE(entries.first().first().toStringList(), QStringList{QStringLiteral("00000001")});
        QVERIFY(m_repo->isWaiting(QStringLiteral("00000001")));
        QVERIFY(!m_repo->isWaiting(QStringLiteral("00000002")));

        m_backend->clearRoutes();
        m_backend->onJson("PUT", QStringLiteral("/watchlist/*"),
                          QJsonObject{{QStringLiteral("message"), QStringLiteral("No")}}, 400);
        // Cleared so that the count below covers just the replay. The 400 is a definite refusal:
        // the change leaves the outbox and the box entry is put back, which gives the second
        // announcement.
        entries.clear();
        // The refusal is not thrown from here, since awaitTask would pass an exception on. For a
        // change replayed later, the signal and the box are what tell of it.
        awaitTask(m_repo->flushPending());
        QVERIFY(!m_repo->isWaiting(QStringLiteral("00000001")));
        QCOMPARE(entries.size(), 1);
        // There was no entry for 00000001 before the add, so putting the entry back means taking
        // it out.
        QVERIFY(!m_repo->get(QStringLiteral("00000001")));
    }

    // The backend's list replaces the mirror in one step: when the disk refuses the write, the
    // previous mirror stays whole, here and after a restart, instead of an emptied one.
    void aFailedMirrorWriteKeepsThePreviousMirror() {
        seedMirror({companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Alpha")),
                    companyWatchlistRepository(QStringLiteral("00000002"), QStringLiteral("Bravo"))});
        m_backend->onJson("GET", QStringLiteral("/watchlist"),
                          QJsonObject{{QStringLiteral("items"), QJsonArray{row(QStringLiteral("00000004"),
                                                                               QStringLiteral("Delta"))}}});
        {
            // Lives for this block alone, so that the box can be read normally afterwards. The
            // error has to reach the caller as a BoxStoreError and not be hidden by serving the
            // mirror, as an unreachable backend would be.
            const BoxWriteFailure diskFull(box().filePath());
            awaitFailure<BoxStoreError>(m_repo->all());
        }
        const QStringList previous{QStringLiteral("00000001"), QStringLiteral("00000002")};
        QCOMPARE(keysOf(box()), previous);
        // A second store on the same directory reads what is on disk. The check above it looks at
        // the open box, which could still be right in memory while the file had lost its entries.
        BoxStore restarted(m_dir->path());
        QCOMPARE(keysOf(restarted.open(QStringLiteral("watchlist"))), previous);
    }

    // The mirror ends as the reply's list whatever it held: entries kept, changed, added, dropped,
    // read before or not, or damaged.
    void theMirrorFollowsTheReply() {
        // Measured against the mirror seeded below, each number stands for one case: 2 is
        // unchanged, 3 has a new name, 4 is new, and 1 and the damaged 6 are missing from the
        // list. The mirror goes from 1, 2, 3, 6 to 2, 3, 4.
        const QList<WatchedCompany> listed{
            companyWatchlistRepository(QStringLiteral("00000002"), QStringLiteral("Bravo")),
            companyWatchlistRepository(QStringLiteral("00000003"), QStringLiteral("Charlie Holdings")),
            companyWatchlistRepository(QStringLiteral("00000004"), QStringLiteral("Delta"))};
        QJsonArray reply;
        // The reply is made from the companies' own maps, so the record for 2 matches the one in
        // the box and really is the unchanged case. Rows built with row() would differ in their
        // time of adding.
        for (const WatchedCompany& c : listed) reply.append(QJsonObject::fromVariantMap(c.toMap()));
        seedMirror({companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Alpha")),
                    companyWatchlistRepository(QStringLiteral("00000002"), QStringLiteral("Bravo")),
                    companyWatchlistRepository(QStringLiteral("00000003"), QStringLiteral("Charlie"))});
        box().put(QStringLiteral("00000006"), QStringLiteral("not a record"));
        QVERIFY(m_repo->get(QStringLiteral("00000002")));  // held decoded from here on
        m_backend->onJson("GET", QStringLiteral("/watchlist"), reply);
        const QStringList numbers{QStringLiteral("00000002"), QStringLiteral("00000003"),
                                  QStringLiteral("00000004")};
        QCOMPARE(numbersOf(awaitTask(m_repo->all())), numbers);
        QCOMPARE(keysOf(box()), numbers);
        for (const WatchedCompany& c : listed)
            QCOMPARE(m_repo->get(c.companyNumber)->companyName, c.companyName);
        // Opened from disk again, to show that the changed name of 3 was written and is not just
        // held in memory by the repository or the open box.
        BoxStore restarted(m_dir->path());
        Box& reopened = restarted.open(QStringLiteral("watchlist"));
        QCOMPARE(keysOf(reopened), numbers);
        QCOMPARE(
            WatchedCompany::fromMap(asStringKeyedMap(reopened.get(QStringLiteral("00000003")))).companyName,
            QStringLiteral("Charlie Holdings"));
    }

    // The list grows with the user's data: past the ordinary cap it still loads, and past its own
    // it is refused as such, not served from the mirror as if the backend were away.
    void theListHasTheCollectionsRoom_data() {
        QTest::addColumn<qint64>("collectionCap");
        QTest::addColumn<bool>("loads");
        QTest::newRow("past the ordinary cap") << qint64(1024 * 1024) << true;
        QTest::newRow("past its own cap") << qint64(8 * 1024) << false;
    }
    void theListHasTheCollectionsRoom() {
        QFETCH(qint64, collectionCap);
        QFETCH(bool, loads);
        // Starts from the options init made, so the backend's address and the timeout stay, and
        // changes the two caps alone.
        ApiClientOptions o = m_api->options();
        o.maxReplyBytes = 4 * 1024;
        o.maxCollectionReplyBytes = collectionCap;
        // The repository refers to the client, so it must be gone before the client is replaced in
        // the next line.
        m_repo.reset();
        m_api = std::make_unique<ApiClient>(o);
        makeRepository();
        seedMirror({companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Alpha"))});
        QJsonArray items;
        // The numbers are padded to seven digits behind a leading 1, so 42 gives 10000042, and all
        // 300 differ, which the box size below needs. One row takes more than 100 bytes of JSON,
        // so the reply is above 30 KB: past the ordinary cap of 4 KB and the 8 KB of the second
        // row, but well within 1 MB.
        for (int i = 0; i < 300; ++i)
            items.append(row(QStringLiteral("1%1").arg(i, 7, 10, QLatin1Char('0')),
                             QStringLiteral("Company %1").arg(i)));
        m_backend->onJson("GET", QStringLiteral("/watchlist"), items);
        if (loads) {
            QCOMPARE(awaitTask(m_repo->all()).size(), 300);
            QCOMPARE(box().size(), 300);
        } else {
            // The message names the cap that was passed, 8 * 1024 bytes as 8 KB. It is thus the
            // collection's cap that refused the reply and not the ordinary one, which would have
            // read 4 KB.
            const ReplyTooLarge e = awaitFailure<ReplyTooLarge>(m_repo->all());
            QCOMPARE(e.message(), QStringLiteral("The server's reply is larger than 8 KB."));
            QCOMPARE(keysOf(box()), QStringList{QStringLiteral("00000001")});
        }
    }

    void sortsOverdueFirstThenByDueDateThenName() {
        m_backend->onJson(
            "GET", QStringLiteral("/watchlist"),
            QJsonArray{
                row(QStringLiteral("1"), QStringLiteral("zeta")),
                row(QStringLiteral("2"), QStringLiteral("Alpha")),
                row(QStringLiteral("3"), QStringLiteral("Early"), QStringLiteral("2025-01-01")),
                row(QStringLiteral("4"), QStringLiteral("Late overdue"), QStringLiteral("2026-06-01"), true),
                row(QStringLiteral("5"), QStringLiteral("Later"), QStringLiteral("2025-03-01"))});
        // Number 4 leads because it is overdue, although its date is the latest. Then come the
        // dated ones, 3 in January and 5 in March, and last those without a date, by name: Alpha
        // before zeta. The rows arrive as 1 to 5, so the expected order cannot be that of the
        // reply.
        QCOMPARE(numbersOf(awaitTask(m_repo->all())),
                 (QStringList{QStringLiteral("4"), QStringLiteral("3"), QStringLiteral("5"),
                              QStringLiteral("2"), QStringLiteral("1")}));
    }

    void duplicateNumbersKeepTheLaterInTheMirror() {
        m_backend->onJson("GET", QStringLiteral("/watchlist"),
                          QJsonArray{row(QStringLiteral("7"), QStringLiteral("First")),
                                     row(QStringLiteral("7"), QStringLiteral("Second"))});
        // The list returned keeps both rows as the backend sent them, while the box has one entry
        // per number, so there the later row wins. The length of the list and the size of the box
        // can therefore differ.
        QCOMPARE(awaitTask(m_repo->all()).size(), 2);
        QCOMPARE(m_repo->get(QStringLiteral("7"))->companyName, QStringLiteral("Second"));
    }

    void offlineAddSurvivesTheNextOnlineLoadAndReachesTheBackend() {
        // A backend that keeps what it is sent.
        auto held = std::make_shared<QMap<QString, QJsonObject>>();
        // A company the mirror has never seen. It shows that the load below really takes the
        // backend's list and adds the waiting change to it, instead of serving the mirror.
        held->insert(QStringLiteral("00000009"),
                     row(QStringLiteral("00000009"), QStringLiteral("Kept Elsewhere Ltd")));
        // The handler shares ownership of the map and reads it at each request, so companies
        // stored by the PUT handler further down appear in the next list.
        m_backend->handle("GET", QStringLiteral("/watchlist"), [held](const FakeRequest&) {
            QJsonArray items;
            for (const QJsonObject& o : *held) items.append(o);
            return FakeReply::json(QJsonObject{{QStringLiteral("items"), items}});
        });
        // Reading works while writing hangs. This is the case in which a plain replacement of the
        // mirror by the backend's list would lose the company just added.
        m_backend->on("PUT", QStringLiteral("/watchlist/*"), hanging());

        awaitTask(
            m_repo->add(companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Halden Bakeries Limited"))));
        QVERIFY(m_repo->get(QStringLiteral("00000001")).has_value());
        QCOMPARE(m_repo->pendingChangeCount(), 1);

        // Still unreachable for writes: the load keeps the pending add on top of the backend's list.
        QCOMPARE(numbersOf(awaitTask(m_repo->all())),
                 (QStringList{QStringLiteral("00000001"), QStringLiteral("00000009")}));
        QVERIFY(m_repo->get(QStringLiteral("00000001")).has_value());

        // A restart keeps the outbox.
        makeRepository();
        // The new repository finds the waiting change without having been told of it, so the
        // outbox is kept outside the object that made the change.
        QCOMPARE(m_repo->pendingChangeCount(), 1);

        // The backend is back: the add goes first, then the list comes back with it.
        m_backend->handle("PUT", QStringLiteral("/watchlist/*"), [held](const FakeRequest& r) {
            const QJsonObject body = r.json().toObject();
            QJsonObject stored = row(body.value(QStringLiteral("companyNumber")).toString(),
                                     body.value(QStringLiteral("companyName")).toString());
            held->insert(stored.value(QStringLiteral("company_number")).toString(), stored);
            return FakeReply::json(QJsonObject{});
        });
        m_backend->clearRequests();
        const QList<WatchedCompany> list = awaitTask(m_repo->all());
        QCOMPARE(numbersOf(list), (QStringList{QStringLiteral("00000001"), QStringLiteral("00000009")}));
        QCOMPARE(m_repo->pendingChangeCount(), 0);
        // The first request has to be the PUT. Had the list been fetched first, it would have come
        // back without the company while the change was already leaving the outbox.
        QCOMPARE(m_backend->requests().first().method, QByteArray("PUT"));
        QCOMPARE(m_backend->requests().first().path, QStringLiteral("/watchlist/00000001"));
        QCOMPARE(
            m_backend->requests().first().json().toObject().value(QStringLiteral("companyName")).toString(),
            QStringLiteral("Halden Bakeries Limited"));
    }

    void offlineChangesReplayInOrder() {
        m_backend->on("PUT", QStringLiteral("/watchlist/*"), hanging());
        m_backend->on("DELETE", QStringLiteral("/watchlist/*"), hanging());
        awaitTask(m_repo->add(companyWatchlistRepository(QStringLiteral("5"), QStringLiteral("Echo"))));
        awaitTask(m_repo->remove(QStringLiteral("5")));
        QVERIFY(!m_repo->get(QStringLiteral("5")).has_value());
        // The add and the removal of the same company are kept as two changes and do not cancel
        // each other out. The backend may have received the add, whose answer never came, so the
        // removal still has to be sent.
        QCOMPARE(m_repo->pendingChangeCount(), 2);

        m_backend->clearRoutes();
        m_backend->onJson("PUT", QStringLiteral("/watchlist/*"), QJsonObject{});
        m_backend->on("DELETE", QStringLiteral("/watchlist/*"), FakeReply::empty());
        m_backend->clearRequests();
        awaitTask(m_repo->flushPending());
        QCOMPARE(m_repo->pendingChangeCount(), 0);
        QCOMPARE(m_backend->requests().size(), 2);
        // The order decides the outcome: a DELETE sent before the PUT would leave the company on
        // the backend although it was removed here.
        QCOMPARE(m_backend->requests().at(0).method, QByteArray("PUT"));
        QCOMPARE(m_backend->requests().at(1).method, QByteArray("DELETE"));
    }

    // Covers both ways of putting an entry back. Company 1 was there before, so its old record
    // returns with the old name; company 2 was not, so its entry is taken out. In both cases the
    // error still reaches the caller, with the text from the reply's message field.
    void refusedAddPutsTheMirrorBack() {
        seedMirror({companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("Old Name Ltd"))});
        m_backend->onJson("PUT", QStringLiteral("/watchlist/*"),
                          QJsonObject{{QStringLiteral("message"), QStringLiteral("Not allowed")}}, 403);

        const auto e = awaitFailure<ApiException>(
            m_repo->add(companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("New Name Ltd"))));
        QCOMPARE(e.statusCode(), 403);
        QCOMPARE(e.message(), QStringLiteral("Not allowed"));
        QCOMPARE(m_repo->get(QStringLiteral("1"))->companyName, QStringLiteral("Old Name Ltd"));

        (void)awaitFailure<ApiException>(
            m_repo->add(companyWatchlistRepository(QStringLiteral("2"), QStringLiteral("Brand New Ltd"))));
        QVERIFY(!m_repo->get(QStringLiteral("2")).has_value());
        // A refused change is dropped and does not wait. A later flush would otherwise send it
        // again and get the same answer.
        QCOMPARE(m_repo->pendingChangeCount(), 0);
    }

    // The backend applied the change but its answer was lost, so the change waits and is sent
    // again (after a restart here): the backend then finds it done. That is success, not a
    // refusal that undoes the change in the box. The same answer to a first send is a refusal.
    void aChangeTheBackendAlreadyHasIsDone_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<bool>("lostFirstAnswer");
        QTest::addColumn<bool>("watchedAfter");
        QTest::addColumn<int>("failureStatus");  // -1: none
        QTest::newRow("removal answered 404 on replay") << "remove" << true << false << -1;
        QTest::newRow("add answered 409 on replay") << "add" << true << true << -1;
        QTest::newRow("bulk add answered 409 on replay") << "addAll" << true << true << -1;
        QTest::newRow("404 to a first removal is a refusal") << "remove" << false << true << 404;
        QTest::newRow("409 to a first add is a refusal") << "add" << false << false << 409;
    }
    void aChangeTheBackendAlreadyHasIsDone() {
        QFETCH(QString, operation);
        QFETCH(bool, lostFirstAnswer);
        QFETCH(bool, watchedAfter);
        QFETCH(int, failureStatus);
        const QString number = QStringLiteral("00000005");
        // The backend's own answers: a removal of a company it does not hold is 404, an add of
        // one it holds is 409. The first answer, when lost, comes after the change was applied.
        const bool removal = operation == QLatin1String("remove");
        if (removal) seedMirror({companyWatchlistRepository(number, QStringLiteral("Echo"))});
        auto held = std::make_shared<QSet<QString>>();
        // Sets what the backend holds at the start, so that each row gets its answer. A removal
        // whose answer is lost needs the company there to remove; a first removal that is refused
        // needs it missing. For an add it is the reverse. Example: an add with a lost answer gives
        // false == true, so the company is not held yet and the first request can store it.
        if (removal == lostFirstAnswer) held->insert(number);
        auto answered = std::make_shared<int>(0);
        // Whether the change was already done is read before the set is altered, since afterwards
        // it would be true for every request. With a lost first answer, an add runs like this:
        // first request, not held, stored, no answer; second request, held, 409.
        auto respond = [held, answered, lostFirstAnswer](bool remove, const QString& n) {
            const bool done = remove ? !held->contains(n) : held->contains(n);
            if (remove)
                held->remove(n);
            else
                held->insert(n);
            // The counter is touched just in the rows that lose an answer, because the left side
            // is tested first. The change has been applied by this point, so the silence means a
            // lost answer and not a lost request.
            if (lostFirstAnswer && (*answered)++ == 0) return hanging();
            if (done)
                return FakeReply::json(QJsonObject{{QStringLiteral("message"),
                                                    remove ? QStringLiteral("Not on the watch list")
                                                           : QStringLiteral("Already on the watch list")}},
                                       remove ? 404 : 409);
            return FakeReply::json(QJsonObject{});
        };
        m_backend->handle("DELETE", QStringLiteral("/watchlist/*"), [respond](const FakeRequest& r) {
            return respond(true, r.decodedPath.section(QLatin1Char('/'), -1));
        });
        m_backend->handle("PUT", QStringLiteral("/watchlist/*"), [respond](const FakeRequest& r) {
            return respond(false, r.decodedPath.section(QLatin1Char('/'), -1));
        });
        // Looks at the first company alone, which is enough here because the bulk add below sends
        // one.
        m_backend->handle("POST", QStringLiteral("/watchlist/bulk"), [respond](const FakeRequest& r) {
            const QJsonArray companies = r.json().toObject().value(QStringLiteral("companies")).toArray();
            return respond(false,
                           companies.first().toObject().value(QStringLiteral("companyNumber")).toString());
        });

        // An ordinary lambda that hands on the repository's task and not a coroutine of its own,
        // so it keeps no state that has to outlive the call. Nothing is asked of the repository
        // until change() runs, after the routes are set.
        auto change = [&]() -> QCoro::Task<void> {
            if (removal) return m_repo->remove(number);
            if (operation == QLatin1String("add"))
                return m_repo->add(companyWatchlistRepository(number, QStringLiteral("Echo")));
            return m_repo->addAll({companyWatchlistRepository(number, QStringLiteral("Echo"))});
        };
        if (failureStatus >= 0) {
            QCOMPARE(awaitFailure<ApiException>(change()).statusCode(), failureStatus);
        } else {
            awaitTask(change());  // the answer is lost: the change waits
            QCOMPARE(m_repo->pendingChangeCount(), 1);
            // The replay is made by a new repository, so the knowledge that this change was sent
            // before has to come from the stored outbox. Without it, the 404 or 409 would look
            // like the answer to a first send and undo the change in the box.
            makeRepository();
            awaitTask(m_repo->flushPending());
        }
        QCOMPARE(m_repo->pendingChangeCount(), 0);
        // For the refused rows this is the state before the change: the removed company is back
        // and the added one is gone. For the replayed rows it is the state the user asked for.
        QCOMPARE(m_repo->get(number).has_value(), watchedAfter);
    }

    void a503OnAChangeReachesTheCallerAndTheChangeWaits() {
        m_backend->onJson("PUT", QStringLiteral("/watchlist/*"),
                          QJsonObject{{QStringLiteral("message"), QStringLiteral("Busy")}}, 503);
        // A 503 lies between the other two outcomes: the caller gets the error as with a refusal,
        // yet the box keeps the change and the outbox keeps it to send later, as with no answer. A
        // caller must not take this exception to mean that the change was undone.
        QCOMPARE(awaitFailure<ApiException>(m_repo->add(companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("A"))))
                     .statusCode(),
                 503);
        QVERIFY(m_repo->get(QStringLiteral("1")).has_value());
        QCOMPARE(m_repo->pendingChangeCount(), 1);
    }

    // What a screen is told of a change left waiting in the outbox: a send that went out and got
    // no answer may have been taken; one the backend was busy for, or never reached, was not, and
    // says why.
    void aWaitingChangeSaysWhetherItMayHaveBeenTaken_data() {
        // The status is 0 where no HTTP answer came, so it cannot tell a silent backend from an
        // unreachable one. That difference lies in the type of the exception, which notTaken
        // stands for.
        QTest::addColumn<QString>("backend");
        QTest::addColumn<bool>("notTaken");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("message");
        QTest::newRow("no answer") << QStringLiteral("hang") << false << 0
                                   << QStringLiteral("No answer from the server in time.");
        QTest::newRow("busy") << QStringLiteral("503") << true << 503 << QStringLiteral("Busy");
        QTest::newRow("out of reach")
            << QStringLiteral("refused") << true << 0 << QStringLiteral("The server refused the connection.");
    }
    void aWaitingChangeSaysWhetherItMayHaveBeenTaken() {
        QFETCH(QString, backend);
        QFETCH(bool, notTaken);
        QFETCH(int, status);
        QFETCH(QString, message);
        if (backend == QLatin1String("refused")) {
            // The repository goes before the client it refers to. The new client is pointed at an
            // address that refuses connections, so the request fails before it has been sent.
            m_repo.reset();
            m_api = std::make_unique<ApiClient>(ApiClientOptions{FakeBackend::refusedUrl()});
            makeRepository();
        } else if (backend == QLatin1String("503")) {
            m_backend->onJson("PUT", QStringLiteral("/watchlist/*/validated"),
                              QJsonObject{{QStringLiteral("message"), QStringLiteral("Busy")}}, 503);
        } else {
            m_backend->on("PUT", QStringLiteral("/watchlist/*/validated"), hanging());
        }
        const QString number = QStringLiteral("00000001");
        // The company is put in the box so that the tick has a record to change; the last line of
        // the test then shows that the tick stays in the box in all three cases.
        seedMirror({companyWatchlistRepository(number, QStringLiteral("Halden Bakeries Limited"))});
        QPointer<BackendOracleWatchlistRepository> repo(m_repo.get());
        // On its own, this task finishes with the local copy when no answer comes. It is
        // watchlistWrite that looks at the repository afterwards and tells the caller, by
        // exception, that the change is still waiting.
        QCoro::Task<WatchedCompany> ticking = m_repo->setValidated(number, true);
        // Both exceptions are stored here as an OutcomeUnknown, since WaitsToBeSent can be
        // assigned to it. The narrower type is caught first, and waits records which of the two it
        // was.
        std::optional<OutcomeUnknown> unknown;
        bool waits = false;
        try {
            awaitTask(watchlistWrite(repo, QStringList{number}, std::move(ticking)));
        } catch (const WaitsToBeSent& e) {
            unknown = e;
            waits = true;
        } catch (const OutcomeUnknown& e) {
            unknown = e;
        }
        // Checked before the value is used below: had the call finished normally or thrown neither
        // type, unknown would be empty.
        QVERIFY2(unknown, "a change left waiting was reported as done or refused");
        QCOMPARE(waits, notTaken);
        QCOMPARE(unknown->statusCode(), status);
        QCOMPARE(unknown->message(), message);
        QVERIFY(m_repo->isWaiting(number));  // kept either way, to be sent later
        QCOMPARE(m_repo->get(number)->validated, true);
    }

    void unreadableMirrorEntriesAreSkippedAndLogged() {
        seedMirror({companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("Good Ltd"))});
        // Two kinds of damage: a value that is not a map at all, and a map that lacks the company
        // number. The 503 makes the load fall back to the mirror, which is where these entries are
        // read.
        box().put(QStringLiteral("2"), QStringLiteral("not a map"));
        box().put(QStringLiteral("3"),
                  QVariantMap{{QStringLiteral("company_name"), QStringLiteral("No Number Ltd")}});
        m_backend->onJson("GET", QStringLiteral("/watchlist"), QJsonObject{}, 503);
        QCOMPARE(numbersOf(awaitTask(m_repo->all())), QStringList{QStringLiteral("1")});
        QVERIFY(!m_repo->get(QStringLiteral("2")).has_value());
        int logged = 0;
        for (const ErrorEntry& entry : ErrorLog::instance().entries())
            if (entry.source == QLatin1String("Watchlist")) ++logged;
        // One log entry for each damaged record. The get of record 2 comes before the count, so it
        // may not add another.
        QCOMPARE(logged, 2);
    }

    // After a restart the mirror's records are read from their stored bytes: the same companies
    // in the same order as through decoded maps, damaged and refused records skipped and each
    // logged once, a second offline load alike, and a record changed since read as changed.
    void aReopenedMirrorReadsAsTheDecodedRecords() {
        // Fills optional dates, numbers, a list and a name beyond ASCII, so the comparison below
        // fails if reading from stored bytes drops or alters one of them. The other two companies
        // leave these fields unset.
        WatchedCompany rich = companyWatchlistRepository(QStringLiteral("00000003"), QStringLiteral("Ådalen Bäckerei Ltd"));
        rich.accountsNextDue = QDate(2025, 9, 30);
        rich.accountsOverdue = true;
        rich.lastRefreshed = QDateTime(QDate(2025, 3, 1), QTime(8, 0), QTimeZone::utc());
        rich.website = QStringLiteral("https://adalen.example");
        rich.websiteConfidence = 87;
        rich.sicCodes = {QStringLiteral("10710"), QStringLiteral("47240")};
        rich.validated = true;
        rich.validationSource = QStringLiteral("manual");
        const QList<WatchedCompany> good{companyWatchlistRepository(QStringLiteral("00000001"), QStringLiteral("Alpha")),
                                         companyWatchlistRepository(QStringLiteral("00000002"), QStringLiteral("Bravo")), rich};
        seedMirror(good);
        // Records another version or a failing disk left behind, written into the file as they are.
        const QList<std::pair<QString, QByteArray>> odd{
            {QStringLiteral("4"), QByteArray("\xa3")},  // a map that announces pairs it lacks
            {QStringLiteral("5"), QCborValue(QCborMap{}).toCbor()},
            {QStringLiteral("6"),
             QCborValue(QCborMap{{QStringLiteral("company_name"), QStringLiteral("No Number")}}).toCbor()},
            {QStringLiteral("7"), QCborValue(QCborMap{{QStringLiteral("company_number"), QStringLiteral("7")},
                                                      {QStringLiteral("company_name"), 7}})
                                      .toCbor()}};
        // No ordinary changes are passed, just the function that runs on the box's database. The
        // bytes go into the table as they are, which put() could not do since it takes values and
        // not raw bytes.
        box().apply({}, [&](QSqlDatabase& db) {
            QSqlQuery q(db);
            QVERIFY(q.prepare(
                QStringLiteral("INSERT INTO entries(kind, ikey, skey, value) VALUES (1, 0, ?, ?)")));
            for (const auto& [key, bytes] : odd) {
                q.bindValue(0, key);
                q.bindValue(1, bytes);
                QVERIFY(q.exec());
            }
        });
        // The file as it stands, each record read through a decoded map, as the mirror always was.
        QList<WatchedCompany> expected;
        {
            // The query uses the box's own connection. It is confined to this block so that it is
            // finished before the store is closed further down.
            QSqlQuery q(QSqlDatabase::database(box().connectionName()));
            QVERIFY(q.exec(QStringLiteral("SELECT value FROM entries ORDER BY kind, ikey, skey")));
            while (q.next()) {
                const QVariantMap map = asStringKeyedMap(decodeBoxValue(q.value(0).toByteArray()));
                try {
                    // Records 4 and 5 end as empty maps and are left out here; record 6 gets as
                    // far as fromMap, which throws. Both are skipped, as the repository is
                    // expected to do.
                    if (!map.isEmpty()) expected.append(WatchedCompany::fromMap(map));
                } catch (const UnreadableRecord&) {
                }
            }
        }
        // Checks the expected list itself, so that the comparison with the repository's result
        // cannot pass with both sides empty or short.
        QCOMPARE(numbersOf(expected), (QStringList{QStringLiteral("00000001"), QStringLiteral("00000002"),
                                                   QStringLiteral("00000003"), QStringLiteral("7")}));

        // A fuller restart than makeRepository alone: the boxes and the store are opened anew as
        // well, so no decoded value is left in memory and the records have to be read from their
        // bytes.
        m_repo.reset();
        HiveBoxes::reset();
        m_store = std::make_unique<BoxStore>(m_dir->path());
        HiveBoxes::openAll(*m_store);
        makeRepository();
        // Reset after reopening, so the log checked below holds what the reading since then has
        // added.
        ErrorLog::resetForTests();
        m_backend->onJson("GET", QStringLiteral("/watchlist"), QJsonObject{}, 503);
        // Keeps the expected message out of the output and also demands it: Qt Test fails the
        // function if the message does not appear before it ends.
        QTest::ignoreMessage(
            QtCriticalMsg, QRegularExpression(QStringLiteral("holds a damaged record under the key \"4\"")));
        const QList<WatchedCompany> read = awaitTask(m_repo->all());
        QCOMPARE(read, BackendOracleWatchlistRepository::sorted(expected));
        // The second load has to give the same list, and since the log is read after it, the three
        // entries below also show that a damaged record is not logged once per load.
        QCOMPARE(awaitTask(m_repo->all()), read);
        QStringList logged;
        for (const ErrorEntry& entry : ErrorLog::instance().entries())
            if (entry.source == QLatin1String("Watchlist")) logged.append(entry.detail.value_or(QString()));
        logged.sort();
        QCOMPARE(logged, (QStringList{QStringLiteral("4: not a map"), QStringLiteral("5: not a map"),
                                      QStringLiteral("6: a watched company without a company number")}));

        WatchedCompany renamed = good[1];
        renamed.companyName = QStringLiteral("Bravo Renamed");
        // Written past the repository, after it has read this record twice. The load that follows
        // must show the new name, so records kept from an earlier read have to give way when the
        // box entry changes.
        box().put(renamed.companyNumber, renamed.toMap());
        QVERIFY(awaitTask(m_repo->all()).contains(renamed));
    }

    void setValidatedCompletesFromTheReply() {
        // The reply carries neither a number nor a name, and gives validated as 1 instead of true.
        // The repository has to take what is there and fill in the rest itself.
        m_backend->onJson(
            "PUT", QStringLiteral("/watchlist/*/validated"),
            QJsonObject{{QStringLiteral("validated"), 1},
                        {QStringLiteral("validated_at"), QStringLiteral("2025-02-03T10:00:00Z")},
                        {QStringLiteral("validated_by"), QStringLiteral("sam@kelvanto.test")}});
        const WatchedCompany c = awaitTask(m_repo->setValidated(QStringLiteral("00000042"), true));
        // The company is not in the box, so there is no name to take over and its number serves as
        // one. The completed record is then stored under that number, as the comparison with get()
        // below shows.
        QCOMPARE(c.companyName, QStringLiteral("00000042"));
        QVERIFY(c.validated);
        QCOMPARE(c.validatedBy, std::optional<QString>(QStringLiteral("sam@kelvanto.test")));
        QCOMPARE(c.validatedAt->toUTC(), QDateTime(QDate(2025, 2, 3), QTime(10, 0), QTimeZone::utc()));
        QCOMPARE(m_repo->get(QStringLiteral("00000042")), std::optional<WatchedCompany>(c));
        // The request says just whether the tick is set. Who set it and when comes from the reply.
        QCOMPARE(m_backend->last().json().toObject(), (QJsonObject{{QStringLiteral("validated"), true}}));
    }

    void setValidatedOfflineGivesTheLocalCopy() {
        // The record carries a tick with a time and a name, so that taking the tick away has
        // something to clear. A time left behind would make the company look validated at a date
        // although it is not.
        WatchedCompany ticked = companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("A"));
        ticked.validated = true;
        ticked.validatedAt = QDateTime::currentDateTimeUtc();
        ticked.validatedBy = QStringLiteral("sam@kelvanto.test");
        seedMirror({ticked});
        m_backend->on("PUT", QStringLiteral("/watchlist/*/validated"), hanging());
        const WatchedCompany c = awaitTask(m_repo->setValidated(QStringLiteral("1"), false));
        QVERIFY(!c.validated);
        QVERIFY(!c.validatedAt.has_value());
        QVERIFY(!m_repo->get(QStringLiteral("1"))->validatedAt.has_value());
    }

    // A success is done whatever its body holds. Taken for "out of reach", the change would stay
    // at the head of the outbox and every later change would wait behind it for good.
    void anySuccessIsDone_data() {
        QTest::addColumn<QString>("operation");
        QTest::addColumn<QByteArray>("method");
        QTest::addColumn<QString>("route");
        QTest::addColumn<FakeReply>("reply");
        // Every kind of change is crossed with every kind of success, four by four, which gives 16
        // rows with names such as "add, 204". A new kind of change needs one more line in writes
        // and a branch in the test below.
        const struct {
            const char* name;
            QString operation;
            QByteArray method;
            QString route;
        } writes[] = {
            {"add", QStringLiteral("add"), "PUT", QStringLiteral("/watchlist/1")},
            {"bulk add", QStringLiteral("addAll"), "POST", QStringLiteral("/watchlist/bulk")},
            {"remove", QStringLiteral("remove"), "DELETE", QStringLiteral("/watchlist/1")},
            {"validated", QStringLiteral("validated"), "PUT", QStringLiteral("/watchlist/1/validated")},
        };
        const struct {
            const char* name;
            FakeReply reply;
        } replies[] = {
            {"200 with a word", FakeReply::text("OK")},
            {"201 with a page", FakeReply::text("<html>Created</html>", 201, "text/html")},
            {"200 with nothing", FakeReply::text(QByteArray(), 200, "application/json")},
            {"204", FakeReply::empty()},
        };
        for (const auto& w : writes)
            for (const auto& r : replies)
                QTest::addRow("%s, %s", w.name, r.name) << w.operation << w.method << w.route << r.reply;
    }
    void anySuccessIsDone() {
        QFETCH(QString, operation);
        QFETCH(QByteArray, method);
        QFETCH(QString, route);
        QFETCH(FakeReply, reply);
        // Company 1 is in the box beforehand, so the removal and the tick have an entry to act on.
        // The route for company 2 has its own plain answer, so the reply under test affects the
        // first change alone.
        seedMirror({companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("Alpha Ltd"))});
        m_backend->on(method, route, reply);
        m_backend->onJson("PUT", QStringLiteral("/watchlist/2"), QJsonObject{});
        const WatchedCompany alpha =
            companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("Alpha Ltd"));
        // For the tick, the result is checked too: none of these replies names the validated
        // state, so true has to come from the change made here.
        if (operation == QLatin1String("add"))
            awaitTask(m_repo->add(alpha));
        else if (operation == QLatin1String("addAll"))
            awaitTask(m_repo->addAll({alpha}));
        else if (operation == QLatin1String("remove"))
            awaitTask(m_repo->remove(QStringLiteral("1")));
        else
            QVERIFY(awaitTask(m_repo->setValidated(QStringLiteral("1"), true)).validated);
        QCOMPARE(m_backend->count(method, route), 1);
        QCOMPARE(m_repo->pendingChangeCount(), 0);
        QVERIFY(!m_repo->isWaiting(QStringLiteral("1")));

        // The next change goes at once, and alone.
        awaitTask(m_repo->add(companyWatchlistRepository(QStringLiteral("2"), QStringLiteral("Bravo Ltd"))));
        QCOMPARE(m_backend->count("PUT", QStringLiteral("/watchlist/2")), 1);
        // Still one request to the first route: adding company 2 did not send the first change
        // again.
        QCOMPARE(m_backend->count(method, route), 1);
        QCOMPARE(m_repo->pendingChangeCount(), 0);
        QCOMPARE(m_repo->get(QStringLiteral("1")).has_value(), operation != QLatin1String("remove"));
    }

    void bulkAndRemoveRequests() {
        m_backend->onJson("POST", QStringLiteral("/watchlist/bulk"), QJsonObject{});
        m_backend->on("DELETE", QStringLiteral("/watchlist/*"), FakeReply::empty());
        // An empty list of companies finishes at once, without a request.
        awaitTask(m_repo->addAll({}));
        QCOMPARE(m_backend->requests().size(), 0);
        awaitTask(m_repo->addAll({companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("A")),
                                  companyWatchlistRepository(QStringLiteral("1"), QStringLiteral("A again"))}));
        QCOMPARE(m_backend->last().path, QStringLiteral("/watchlist/bulk"));
        // Both entries are sent as given, although they share a number; in the box they fall
        // together and the later name stays.
        QCOMPARE(m_backend->last().json().toObject().value(QStringLiteral("companies")).toArray().size(), 2);
        QCOMPARE(m_repo->get(QStringLiteral("1"))->companyName, QStringLiteral("A again"));
        // A removal is sent even when the company is not in the box. The mirror may lag behind the
        // backend, so its silence is no proof that the backend has nothing to remove.
        awaitTask(m_repo->remove(QStringLiteral("not-watched")));
        QCOMPARE(m_backend->last().method, QByteArray("DELETE"));
        QCOMPARE(m_backend->last().path, QStringLiteral("/watchlist/not-watched"));
    }
};

// Runs the tests under a QCoreApplication, which gives the network requests and timers an event
// loop without needing a display. The moc file is included below because the class with Q_OBJECT
// is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TstWatchlistRepository)
#include "tst_watchlist_repository.moc"
