// The Global Contact List's controller against the fake backend: upload and sync messages, the
// auto-map polling (driven tick by tick), review actions, bulk actions and the quick import.
#include "core/api/api_client.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/person_import/global_contacts/master_contacts_controller.h"
#include "features/person_import/widgets/auto_map_panel.h"
#include "pool_hold.h"
#include "strict_repository_test.h"
#include "velmora_design/busy_indicator.h"

#include <QJsonArray>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace Qt::StringLiterals;

namespace {

// A person as the backend lists one. Without a kind, the three premap keys are left out
// altogether, which stands for a contact that auto-map has not touched.
QJsonObject personJson(qint64 id, const QString& email, const QString& kind = {}) {
    QJsonObject o{{u"id"_s, id}, {u"emailKey"_s, email}, {u"emailWork"_s, email}};
    if (!kind.isEmpty()) {
        o.insert(u"premapKind"_s, kind);
        o.insert(u"premapCompany"_s, u"0123"_s);
        o.insert(u"premapName"_s, u"Acme Ltd"_s);
    }
    return o;
}

// The auto-map state, used both as the reply to starting a run and as the reply to each status
// read. Tests mostly vary the done count against a total of 100.
QJsonObject job(bool running, int done, int total = 100, bool paused = false) {
    return QJsonObject{
        {u"running"_s, running}, {u"done"_s, done}, {u"total"_s, total}, {u"paused"_s, paused}};
}

QList<PersonImportRow> people(int n) {
    QList<PersonImportRow> rows;
    for (int i = 0; i < n; ++i)
        rows.append(PersonImportRow{{}, {}, {}, {}, {}, {}, u"p%1@x.com"_s.arg(i), {}});
    return rows;
}

// A listing with several domains, organisations, statuses and auto-map outcomes, for filters to
// tell apart.
QJsonArray mixedListing() {
    // The strides 7 and 3 reorder the lists but still repeat every five rows, so each domain keeps
    // one organisation and one status over its eight rows. Row 0 is alpha.com, Alpha Ltd, staged;
    // row 1 is apex.io (7 % 5 = 2), Zulu Wind (3 % 5 = 3), processed; row 4 is zulu.org with no
    // organisation, skipped.
    const char* const domains[] = {"alpha.com", "beta.co.uk", "apex.io", "zulu.org", "9nine.net"};
    const char* const orgs[] = {"Alpha Ltd", "Beta Farms", "", "Zulu Wind", "Apex Heat"};
    const char* const statuses[] = {"staged", "processed", "excluded", "staged", "skipped"};
    QJsonArray rows;
    for (int i = 0; i < 40; ++i) {
        const QString email = u"p%1.ab%2@"_s.arg(i).arg(i % 3) + QString::fromLatin1(domains[(i * 7) % 5]);
        QJsonObject o{{u"id"_s, i + 1},
                      {u"emailKey"_s, email},
                      {u"emailWork"_s, email},
                      {u"status"_s, QString::fromLatin1(statuses[i % 5])},
                      {u"organisation"_s, QString::fromLatin1(orgs[(i * 3) % 5])}};
        // Ten of the forty rows carry an auto-map outcome: 1, 9, 17, 25 and 33 are suggested,
        // while 5, 13, 21, 29 and 37 are committed.
        if (i % 4 == 1) {
            o.insert(u"premapKind"_s, i % 8 == 1 ? u"suggested"_s : u"committed"_s);
            o.insert(u"premapCompany"_s, u"0123"_s);
            o.insert(u"premapName"_s, u"Acme Ltd"_s);
        }
        rows.append(o);
    }
    // An address with no "@" gives the grouping a row that has no domain.
    rows.append(QJsonObject{{u"id"_s, 99}, {u"emailKey"_s, u"nodomain"_s}, {u"status"_s, u"staged"_s}});
    return rows;
}

// Filter changes as a user makes them: "search:text", "status:staged", "premap:review",
// "premap:linked", "letter:A" ("letter:" clears it).
void applyFilterSteps(MasterContactsController& c, const QStringList& steps) {
    for (const QString& step : steps) {
        const QString kind = step.section(u':', 0, 0);
        // Takes everything after the first colon, so a search text may itself contain colons. An
        // empty value clears a status or letter, and any premap value other than "review" means
        // auto-linked.
        const QString value = step.section(u':', 1);
        if (kind == u"search") {
            c.setSearch(value);
        } else if (kind == u"status") {
            c.chooseStatus(value.isEmpty() ? std::nullopt
                                           : std::optional(person_import_status::fromWire(value)));
        } else if (kind == u"premap") {
            c.chooseAutoMap(value == u"review" ? staged::PremapFilter::toReview
                                               : staged::PremapFilter::autoLinked);
        } else if (kind == u"letter") {
            c.chooseLetter(value.isEmpty() ? std::nullopt : std::optional(value));
        }
    }
}

// What a filter shows, to compare two controllers by.
QStringList shownGroups(const MasterContactsController& c) {
    // One line per group, in the order shown, with its key, letter, best organisation ("-" for
    // none), processed count and row indexes. Comparing two such lists also catches a difference
    // in order.
    QStringList out;
    for (const staged::Group& g : c.groups()) {
        QStringList rows;
        for (int r : g.rows) rows.append(QString::number(r));
        out.append(g.key + u" " + g.letter + u" " + g.bestOrg.value_or(u"-"_s) + u" " +
                   QString::number(g.processed) + u" [" + rows.join(u',') + u"]");
    }
    return out;
}

}  // namespace

// The controller under test talks to a fake backend through the real API client and repositories.
// Members are declared so that each is destroyed before the ones it uses: the controller before
// its repositories, they before the client, and the client before the backend.
class TstMasterContactsController : public QObject {
    Q_OBJECT

    std::unique_ptr<FakeBackend> m_backend;
    std::unique_ptr<ApiClient> m_api;
    std::unique_ptr<PersonImportRepository> m_repo;
    std::unique_ptr<ContactListsRepository> m_lists;
    std::unique_ptr<MasterContactsController> m_c;
    std::unique_ptr<QSignalSpy> m_messages;
    QList<QJsonObject> m_statusReplies;  // served in order, the last one repeated

    // The text of each message signal since init(), oldest first. Tests compare the whole list
    // when an extra message would be wrong, and just the last one when earlier messages don't
    // matter.
    QStringList messages() const {
        QStringList out;
        for (const auto& args : *m_messages) out.append(args.at(0).toString());
        return out;
    }
    // Counts reads of the contact list, which is how tests see that the controller reloaded. It
    // grows through the whole test, so some compare it with a value taken beforehand.
    int listings() const { return m_backend->count("GET", u"/person-import"_s); }
    int statusReads() const { return m_backend->count("GET", u"/person-import/premap/status"_s); }

    // One timer tick, waited on until its reply has been handled (reload included).
    bool tick() {
        // The spy is attached before the tick so that a signal sent during the call itself is not
        // missed. The count is looked at first because wait() notices only signals that arrive
        // after it starts. False means nothing was handled within five seconds.
        QSignalSpy handled(m_c.get(), &MasterContactsController::pollHandled);
        m_c->pollTick();
        return handled.count() > 0 || handled.wait(5000);
    }

    // The route stays in place afterwards, so later reloads in the same test get these rows too,
    // until it is called again.
    void loadRows(const QJsonArray& rows) {
        m_backend->onJson("GET", u"/person-import"_s, QJsonObject{{u"rows"_s, rows}});
        awaitTask(m_c->load());
    }

private slots:
    void init() {
        // A backend of its own for each test: a request the previous test's controller left in
        // flight cannot reach this one and be counted here.
        m_c.reset();
        // Torn down from the user to the used: the controller has pointers to both repositories,
        // and each repository was made from the client.
        m_lists.reset();
        m_repo.reset();
        m_api.reset();
        m_backend = std::make_unique<FakeBackend>();
        QVERIFY(m_backend->start());
        m_api = std::make_unique<ApiClient>(ApiClientOptions{m_backend->baseUrl()});
        m_repo = std::make_unique<PersonImportRepository>(*m_api);
        m_lists = std::make_unique<ContactListsRepository>(*m_api);
        // A route that a test doesn't set up answers with an empty object, so each test describes
        // only the replies it cares about.
        m_backend->setFallback(FakeReply::json(QJsonObject()));
        ErrorLog::resetForTests();
        m_c = std::make_unique<MasterContactsController>(m_repo.get(), m_lists.get());
        m_c->setPollInterval(3600 * 1000);  // ticks are driven by hand
        m_messages = std::make_unique<QSignalSpy>(m_c.get(), &MasterContactsController::message);
        m_statusReplies.clear();
        // Replies are taken off the front until one is left, and that one then repeats: {A, B}
        // gives A, B, B and so on. An empty list reports a run that isn't running. A test that
        // sets this route itself replaces the handler and leaves the list unused.
        m_backend->handle("GET", u"/person-import/premap/status"_s, [this](const FakeRequest&) {
            if (m_statusReplies.isEmpty()) return FakeReply::json(job(false, 0));
            const QJsonObject next =
                m_statusReplies.size() > 1 ? m_statusReplies.takeFirst() : m_statusReplies.first();
            return FakeReply::json(next);
        });
    }
    // Destroys the controller while the backend is still up, and with it the question callbacks
    // that refer to variables of the finished test.
    void cleanup() { m_c.reset(); }

    // ---- Upload and sync ----

    void uploadProgress_data() {
        QTest::addColumn<int>("rows");
        QTest::addColumn<QStringList>("shown");
        // Progress appears after 500 and after 1,000 rows. The last 200 complete the upload, so no
        // "1,200 / 1,200" is shown, and 300 rows are done before there is any progress to tell.
        QTest::newRow("1200: 500 and 1000, never 1200")
            << 1200 << QStringList{u"Uploading 500 / 1,200…"_s, u"Uploading 1,000 / 1,200…"_s};
        QTest::newRow("300: none") << 300 << QStringList{};
    }
    void uploadProgress() {
        QFETCH(int, rows);
        QFETCH(QStringList, shown);
        m_backend->onJson("POST", u"/person-import/upload"_s, json(R"({"inserted": 1, "updated": 0})"));
        QStringList seen;
        // The changed signal may come several times with the same progress, or with none, so a
        // text is recorded only when it differs from the last one.
        connect(m_c.get(), &MasterContactsController::changed, this, [&] {
            if (m_c->uploadProgress() && (seen.isEmpty() || seen.last() != *m_c->uploadProgress()))
                seen.append(*m_c->uploadProgress());
        });
        awaitTask(m_c->uploadPeople(people(rows), u"p.csv"_s));
        QCOMPARE(seen, shown);
        QVERIFY(!m_c->isUploading());
        QCOMPARE(m_c->uploadProgress(), std::nullopt);
        // The list reload the upload starts reaches the backend here, not during the next test,
        // where a busy machine would otherwise let it be counted.
        QTRY_COMPARE(listings(), 1);
    }

    void uploadMessages_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("reloads");
        // The skipped part appears only when the reply has that count. On failure the server's own
        // message is quoted, and the list is not read again because nothing was saved.
        QTest::newRow("with skipped")
            << 200 << uR"({"inserted": 3, "updated": 2, "skippedNoEmail": 1})"_s
            << u"Uploaded “p.csv”: 3 new, 2 updated, 1 skipped (no email)."_s << true;
        QTest::newRow("without skipped") << 200 << uR"({"inserted": 3, "updated": 2})"_s
                                         << u"Uploaded “p.csv”: 3 new, 2 updated."_s << true;
        QTest::newRow("failure") << 500 << uR"({"message": "disk full"})"_s << u"Upload failed: disk full."_s
                                 << false;
    }
    void uploadMessages() {
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QString, text);
        QFETCH(bool, reloads);
        m_backend->onJson("POST", u"/person-import/upload"_s, json(reply.toUtf8().constData()), status);
        awaitTask(m_c->uploadPeople(people(2), u"p.csv"_s));
        QCOMPARE(messages(), QStringList{text});
        // The upload starts the reload without waiting for it, so its arrival is polled for.
        if (reloads)
            QTRY_COMPARE(listings(), 1);
        else
            QCOMPARE(listings(), 0);
    }

    void sync_data() {
        QTest::addColumn<bool>("silent");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("shown");
        const QString nothing = uR"({"backfilled": 0, "repaired": 0})"_s;
        const QString some = uR"({"backfilled": 3, "repaired": 1})"_s;
        // A silent sync speaks up only when something changed, and swallows a failure too. A
        // pressed one answers even when there was nothing to do.
        QTest::newRow("silent, nothing changed") << true << 200 << nothing << QStringList{};
        QTest::newRow("silent, failed") << true << 500 << nothing << QStringList{};
        QTest::newRow("silent, changed")
            << true << 200 << some << QStringList{u"Synced: 3 contacts added from companies, 1 repaired."_s};
        QTest::newRow("pressed, nothing changed")
            << false << 200 << nothing << QStringList{u"Already in sync — nothing to update."_s};
        // A count missing from the reply is taken as none and its part of the sentence is dropped.
        // One contact is written in the singular.
        QTest::newRow("pressed, one added") << false << 200 << uR"({"backfilled": 1})"_s
                                            << QStringList{u"Synced: 1 contact added from companies."_s};
    }
    void sync() {
        QFETCH(bool, silent);
        QFETCH(int, status);
        QFETCH(QString, reply);
        QFETCH(QStringList, shown);
        m_backend->onJson("POST", u"/person-import/reconcile"_s, json(reply.toUtf8().constData()), status);
        awaitTask(m_c->reconcile(silent));
        QCOMPARE(messages(), shown);
        // The flag must be cleared in the failing row as well, or no later sync could start.
        QVERIFY(!m_c->isSyncing());
    }

    void secondSyncWhileOneRuns() {
        // The 300 ms delay keeps the first sync open long enough for the second call to find it
        // running.
        m_backend->on("POST", u"/person-import/reconcile"_s,
                      FakeReply::json(json(R"({"backfilled": 0})")).after(std::chrono::milliseconds(300)));
        // The first task is already under way when it is stored here, so the next call meets a
        // busy controller. Only one request may reach the backend in the end.
        auto first = m_c->reconcile();
        awaitTask(m_c->reconcile());  // returns at once
        QVERIFY(m_c->isSyncing());
        awaitTask(std::move(first));
        QCOMPARE(m_backend->count("POST", u"/person-import/reconcile"_s), 1);
    }

    // ---- Auto-map ----

    void startWithNothingToMap() {
        // A total of 0 with nothing running means every staged domain was mapped before.
        m_backend->onJson("POST", u"/person-import/premap"_s, job(false, 0, 0));
        awaitTask(m_c->startPremap());
        QCOMPARE(messages(), QStringList{u"Nothing new to map — every staged domain is already mapped."_s});
        // The finished job is still kept for display, but it counts as neither busy nor active,
        // and polling isn't started.
        QVERIFY(m_c->premapJob());
        QCOMPARE(m_c->premapJob()->total, 0);
        QVERIFY(!m_c->premapBusy());
        QVERIFY(!m_c->premapActive());
        QVERIFY(!m_c->isPolling());
    }

    void reloadsAtEveryTwentiethDomain() {
        m_backend->onJson("POST", u"/person-import/premap"_s, job(true, 0));
        awaitTask(m_c->startPremap());
        QVERIFY(m_c->isPolling());
        // The list is read again when the done count is a multiple of 20 other than 0. A second
        // reply of 20 reloads once more, since the rule looks at the count and not at whether it
        // moved, and 21 does nothing.
        const QList<int> dones{0, 19, 20, 20, 21};
        QList<int> reloadsAfter;
        for (int d : dones) {
            m_statusReplies = {job(true, d)};
            // Only the difference across one tick is recorded. That is reliable because tick()
            // returns after the reload belonging to it has been handled.
            const int before = listings();
            QVERIFY(tick());
            reloadsAfter.append(listings() - before);
        }
        QCOMPARE(reloadsAfter, (QList<int>{0, 0, 1, 1, 0}));
    }

    void stalledTicksInterrupt() {
        // The run starts at 5 done, so the first status reply of 5 already counts as unchanged.
        m_backend->onJson("POST", u"/person-import/premap"_s, job(true, 5));
        awaitTask(m_c->startPremap());
        // 23 unchanged ticks, then a paused one and a changed one each start the count again.
        m_statusReplies = {job(true, 5)};
        for (int i = 0; i < 23; ++i) QVERIFY(tick());
        // Paused with the same done count: standing still is expected here, so this tick must not
        // count towards a stall.
        m_statusReplies = {job(true, 5, 100, true)};
        QVERIFY(tick());
        m_statusReplies = {job(true, 5)};
        // Without the restart at the pause, the count would have reached 24 on the first of these
        // ticks.
        for (int i = 0; i < 23; ++i) QVERIFY(tick());
        QVERIFY(m_c->isPolling());
        // Progress from 5 to 6 starts the count once more. The 23 ticks after it still leave the
        // run followed, and one more ends it.
        m_statusReplies = {job(true, 6)};
        QVERIFY(tick());
        m_statusReplies = {job(true, 6)};
        for (int i = 0; i < 23; ++i) QVERIFY(tick());
        QVERIFY(m_c->isPolling());
        QVERIFY(tick());  // the 24th unchanged tick
        QVERIFY(!m_c->isPolling());
        QVERIFY(m_c->isInterrupted());
        QVERIFY(!m_c->premapBusy());
        QCOMPARE(messages().last(),
                 u"Auto-map stalled — it stopped making progress. Re-run to continue where it left off."_s);
    }

    void failedReadsInterruptOnTheFourth() {
        m_backend->onJson("POST", u"/person-import/premap"_s, job(true, 1));
        awaitTask(m_c->startPremap());
        // Replaces the status handler from init() with one that answers 503, until the route is
        // set again.
        auto fail = [&] { m_backend->onJson("GET", u"/person-import/premap/status"_s, json("{}"), 503); };
        fail();
        for (int i = 0; i < 3; ++i) QVERIFY(tick());
        // One good read between the failures clears their count. Three failures, a success and
        // three more failures therefore leave polling on, and only a fourth in a row gives up.
        m_backend->onJson("GET", u"/person-import/premap/status"_s, job(true, 2));
        QVERIFY(tick());
        fail();
        for (int i = 0; i < 3; ++i) QVERIFY(tick());
        QVERIFY(m_c->isPolling());
        QVERIFY(tick());
        QVERIFY(!m_c->isPolling());
        QVERIFY(m_c->isInterrupted());
        QCOMPARE(
            messages().last(),
            u"Lost contact with the server — the auto-map was interrupted. Re-run to continue where it left off."_s);
        // The panel's bar turns to the error colour for a run it gave up following.
        AutoMapPanel panel(m_c.get());
        panel.refresh();
        QCOMPARE(panel.progressBar()->colorRole(), velmora::ColorRole::error);
    }

    void slowReadIsNotPiledUpAndLateReplyIgnored() {
        m_backend->onJson("POST", u"/person-import/premap"_s, job(true, 1));
        awaitTask(m_c->startPremap());
        // The reply takes 800 ms, which leaves time to tick again and to stop the run before it
        // arrives.
        m_backend->on("GET", u"/person-import/premap/status"_s,
                      FakeReply::json(job(true, 1)).after(std::chrono::milliseconds(800)));
        // tick() can't be used here, because it would wait for the very reply that has to stay
        // pending.
        QSignalSpy handled(m_c.get(), &MasterContactsController::pollHandled);
        m_c->pollTick();
        // The read must have reached the backend before the extra ticks; otherwise the count of 1
        // at the end would prove nothing about them.
        QTRY_COMPARE(statusReads(), 1);
        for (int i = 0; i < 5; ++i) m_c->pollTick();  // skipped: one read at a time
        // Stopped meanwhile (a failed stop interrupts); the late "running" reply changes nothing.
        m_backend->onJson("POST", u"/person-import/premap/cancel"_s, json("{}"), 500);
        // The refusal has no message in its body, so the text falls back to the status number.
        awaitTask(m_c->cancelPremap());
        QVERIFY(m_c->isInterrupted());
        QCOMPARE(messages(),
                 QStringList{u"Couldn’t stop the auto-map: the server answered with status 500."_s});
        // The late reply is still reported as handled, which gives the test a moment to look. By
        // then the controller has to be interrupted, with the old done count and no second
        // message.
        QVERIFY(handled.wait(5000));
        QCOMPARE(statusReads(), 1);
        QVERIFY(!m_c->premapBusy());
        QVERIFY(m_c->isInterrupted());
        QCOMPARE(m_c->premapJob()->done, 1);
        QCOMPARE(messages().size(), 1);
    }

    void endOfRun_data() {
        QTest::addColumn<QJsonObject>("last");
        QTest::addColumn<int>("filter");  // -1 none
        QTest::addColumn<QString>("text");
        // A run that has ended with all 10 domains done. The four outcome values decide the
        // closing message and the chip chosen after it.
        auto end = [](int committed, int suggested, int unresolved, bool cancelled) {
            QJsonObject o = job(false, 10, 10);
            o.insert(u"committed"_s, committed);
            o.insert(u"suggested"_s, suggested);
            o.insert(u"unresolved"_s, unresolved);
            o.insert(u"cancelled"_s, cancelled);
            return o;
        };
        // Suggestions win over links when the chip is chosen, because they need a decision from
        // the user. With links alone the auto-linked chip is set, and with neither the filter is
        // left as it was.
        QTest::newRow("suggestions: to review") << end(5, 3, 2, false) << int(staged::PremapFilter::toReview)
                                                << u"Auto-map done: 5 linked, 3 to review, 2 unresolved."_s;
        // An unresolved count of 0 is left out of the sentence, while "0 to review" is still said.
        QTest::newRow("links only: auto-linked")
            << end(5, 0, 0, false) << int(staged::PremapFilter::autoLinked)
            << u"Auto-map done: 5 linked, 0 to review."_s;
        QTest::newRow("thousands: with separators")
            << end(1205, 3, 2000, false) << int(staged::PremapFilter::toReview)
            << u"Auto-map done: 1,205 linked, 3 to review, 2,000 unresolved."_s;
        QTest::newRow("neither: unchanged")
            << end(0, 0, 0, false) << -1 << u"Auto-map done: 0 linked, 0 to review."_s;
        // A stopped run picks its chip by the same rule, so its one suggestion leads to the rows
        // to review.
        QTest::newRow("cancelled")
            << end(2, 1, 0, true) << int(staged::PremapFilter::toReview)
            << u"Auto-map stopped: 2 linked, 1 to review so far. Re-run to continue."_s;
    }
    void endOfRun() {
        QFETCH(QJsonObject, last);
        QFETCH(int, filter);
        QFETCH(QString, text);
        m_backend->onJson("POST", u"/person-import/premap"_s, job(true, 1));
        awaitTask(m_c->startPremap());
        m_statusReplies = {last};
        QVERIFY(tick());
        // Exactly one message for the whole run: starting it normally says nothing.
        QTRY_COMPARE(messages().size(), 1);
        QCOMPARE(messages().last(), text);
        QVERIFY(!m_c->isPolling());
        QVERIFY(!m_c->premapBusy());
        // An unset chip is turned into -1 so that "no filter" can be compared as a plain number.
        QCOMPARE(m_c->filter().premap.has_value() ? int(*m_c->filter().premap) : -1, filter);
        // At least one reload is required; the exact number is left open.
        QVERIFY(listings() >= 1);
    }

    // ---- Review actions ----

    void rejectCounts_data() {
        QTest::addColumn<int>("cleared");
        QTest::addColumn<QString>("text");
        // The number of contacts is added only when more than one was returned.
        QTest::newRow("one: no count") << 1 << u"Rejected — acme.com returned to unmapped."_s;
        QTest::newRow("five") << 5 << u"Rejected — acme.com returned to unmapped (5 contacts)."_s;
    }
    void rejectCounts() {
        QFETCH(int, cleared);
        QFETCH(QString, text);
        m_backend->onJson("POST", u"/person-import/premap/clear"_s, QJsonObject{{u"cleared"_s, cleared}});
        // The address has a capital letter, but the message must name the domain in lower case.
        const StagedPerson p = StagedPerson::fromJson(personJson(1, u"a@Acme.com"_s, u"suggested"_s));
        awaitTask(m_c->rejectSuggestion(p));
        QCOMPARE(messages(), QStringList{text});
        // The reload is part of the awaited action here, so the list read is already the last
        // request the backend saw.
        QCOMPARE(m_backend->last().method, QByteArray("GET"));  // reloaded
    }

    void undoUnacceptsThenClears() {
        // The 200 ms delay keeps the action open so that the busy flag can be seen while it runs.
        m_backend->on(
            "POST", u"/person-import/unaccept-domain"_s,
            FakeReply::json(json(R"({"watchRemoved": true})")).after(std::chrono::milliseconds(200)));
        const StagedPerson p = StagedPerson::fromJson(personJson(1, u"a@acme.com"_s, u"committed"_s));
        auto undo = m_c->undoAutoLink(p);
        QVERIFY(m_c->rowActionBusy());
        awaitTask(std::move(undo));
        QVERIFY(!m_c->rowActionBusy());
        const auto& sent = m_backend->requests();
        QCOMPARE(sent[0].path, u"/person-import/unaccept-domain"_s);
        // The company number comes from the person's auto-map result and the domain from the
        // address. The link is taken back first and the mapping cleared second.
        QCOMPARE(sent[0].json(),
                 json(R"({"companyNumber": "0123", "domain": "acme.com", "removeWatch": true})"));
        QCOMPARE(sent[1].path, u"/person-import/premap/clear"_s);
        QCOMPARE(messages(), QStringList{u"Unlinked acme.com — back to unmapped."_s});

        m_backend->onJson("POST", u"/person-import/accept-domain"_s, json("{}"));
        // The same person can be linked again, as accepting goes by the company and domain it
        // carries. The company's name in the message comes from there too.
        awaitTask(m_c->acceptSuggestion(p));
        QCOMPARE(messages().last(), u"Linked acme.com → Acme Ltd."_s);
    }

    // ---- Filters and selection ----

    void chipsAndSelectShown() {
        QJsonArray rows{personJson(1, u"a@alpha.com"_s, u"committed"_s), personJson(2, u"b@beta.com"_s),
                        personJson(3, u"c@beta.com"_s, u"suggested"_s)};
        loadRows(rows);
        QCOMPARE(m_c->autoLinkedCount(), 1);
        QCOMPARE(m_c->suggestedCount(), 1);
        // Status and auto-map chips exclude each other: choosing one clears the other, in both
        // directions. These rows have no status in their JSON and are treated as staged, so the
        // staged chip keeps all three.
        m_c->chooseStatus(PersonImportStatus::processed);
        m_c->chooseAutoMap(staged::PremapFilter::autoLinked);
        QCOMPARE(m_c->filter().status, std::nullopt);
        QCOMPARE(m_c->filteredRows().size(), 1);
        m_c->chooseStatus(PersonImportStatus::staged);
        QCOMPARE(m_c->filter().premap, std::nullopt);

        m_c->chooseLetter(u"A"_s);
        QCOMPARE(m_c->groups().size(), 1);
        m_c->toggleSelectionMode();
        m_c->selectShown();  // what the letter shows, and nothing under other letters
        QCOMPARE(m_c->selectedIds(), QList<qint64>{1});
        m_c->chooseLetter(u"A"_s);  // cleared: every filtered row shows
        m_c->selectShown();
        QCOMPARE(m_c->selectedIds(), (QList<qint64>{1, 2, 3}));
        // No group starts with Q, so the empty list names the letter. Once the letter is cleared
        // and a search finds nothing, the text speaks of the filter instead.
        m_c->chooseLetter(u"Q"_s);
        QVERIFY(m_c->groups().isEmpty());
        QCOMPARE(m_c->emptyListText(), u"No companies under “Q”."_s);
        m_c->chooseLetter(std::nullopt);
        m_c->setSearch(u"zzz"_s);
        QCOMPARE(m_c->emptyListText(), u"No rows match this filter."_s);
    }

    // A letter only picks among the groups already made; a search under it and a reload with
    // other rows both show what the rows now hold.
    void letterSearchAndReload() {
        loadRows({personJson(1, u"a@alpha.com"_s), personJson(2, u"b@beta.com"_s),
                  personJson(3, u"bo@beta.com"_s), personJson(4, u"ab@apex.com"_s)});
        m_c->chooseLetter(u"A"_s);
        auto keys = [this] {
            QStringList out;
            for (const staged::Group& g : m_c->groups()) out.append(g.key);
            return out;
        };
        QCOMPARE(keys(), (QStringList{u"alpha.com"_s, u"apex.com"_s}));
        // The enabled letters follow the search and chips but not the chosen letter, so B can
        // still be picked while A is shown. After the search only A has rows left.
        QCOMPARE(m_c->enabledLetters(), (QSet<QString>{u"A"_s, u"B"_s}));
        m_c->setSearch(u"ab@"_s);
        QCOMPARE(keys(), (QStringList{u"apex.com"_s}));
        QCOMPARE(m_c->enabledLetters(), (QSet<QString>{u"A"_s}));
        m_c->chooseLetter(u"A"_s);  // cleared
        QCOMPARE(keys(), (QStringList{u"apex.com"_s}));

        m_c->chooseLetter(u"B"_s);
        // Both the search "ab@" and the letter B survive the reload. Of the two bravo.com people
        // only the first matches, hence row 0 alone; clearing the search brings back row 1.
        loadRows({personJson(5, u"ab@bravo.com"_s), personJson(6, u"cd@bravo.com"_s)});
        QCOMPARE(keys(), (QStringList{u"bravo.com"_s}));
        QCOMPARE(m_c->groups().first().rows, (QList<int>{0}));
        m_c->setSearch(QString());
        QCOMPARE(m_c->groups().first().rows, (QList<int>{0, 1}));
    }

    // A large listing is filtered and grouped on a worker: the keys typed while it works leave the
    // window free (the groups shown stay the last ones until then), only the newest filter's groups
    // are shown, once, and they are exactly what working them out at once gives.
    void largeListingRegroupsOnAWorker_data() {
        QTest::addColumn<QStringList>("steps");
        QTest::newRow("a search typed key by key")
            << QStringList{u"search:a"_s, u"search:ab"_s, u"search:ab1"_s, u"search:ab1@"_s};
        // Ends on the filter it began with, so the groups come out unchanged, but they still have
        // to be worked out and shown once.
        QTest::newRow("a search typed and rubbed out")
            << QStringList{u"search:z"_s, u"search:zu"_s, u"search:z"_s, u"search:"_s};
        QTest::newRow("a status chip, then a search, under a letter")
            << QStringList{u"letter:A"_s, u"status:staged"_s, u"search:p1"_s};
        // The last step also clears the auto-map chip, so the comparison shows that the newest
        // filter is used whole.
        QTest::newRow("auto-map chips, then a status")
            << QStringList{u"premap:review"_s, u"premap:linked"_s, u"status:processed"_s};
        QTest::newRow("a search nothing matches") << QStringList{u"search:qqq"_s};
    }
    void largeListingRegroupsOnAWorker() {
        QFETCH(QStringList, steps);
        const QJsonArray rows = mixedListing();
        loadRows(rows);  // small by default: grouped at once
        // The same listing and steps worked out at once, as a small listing is.
        MasterContactsController atOnce(m_repo.get(), m_lists.get());
        // This second controller keeps the default limit and groups at once, which makes it the
        // reference. Its timer is kept out of the way in the same manner as the one in init().
        atOnce.setPollInterval(3600 * 1000);
        awaitTask(atOnce.load());
        QVERIFY(!atOnce.groups().isEmpty());
        applyFilterSteps(atOnce, steps);
        QVERIFY(!atOnce.isRegrouping());

        // From one row on, regrouping now goes to a worker. It is set after the load, so the
        // groups recorded next were made at once and are complete.
        m_c->setRegroupOnWorkerFrom(1);
        const QStringList before = shownGroups(*m_c);
        const quint64 version = m_c->groupsVersion();
        // Keeps the worker pool occupied until release(), so the state between a key press and its
        // result can be examined for as long as needed.
        PoolHold hold;
        applyFilterSteps(*m_c, steps);
        QCoreApplication::processEvents();
        // Every key answered; the rows wait for a worker.
        QVERIFY(m_c->isRegrouping());
        // The filter itself changes straight away, even though the groups don't.
        QCOMPARE(m_c->filter().search, atOnce.filter().search);
        QCOMPARE(m_c->filter().status, atOnce.filter().status);
        QCOMPARE(m_c->filter().premap, atOnce.filter().premap);
        // Choosing a letter only picks among groups already made, so it shows at once and counts
        // as one version. Searches and chips wait for the worker and add none yet.
        QCOMPARE(m_c->groupsVersion() - version, quint64(steps.first().startsWith(u"letter") ? 1 : 0));
        if (!steps.first().startsWith(u"letter")) QCOMPARE(shownGroups(*m_c), before);

        hold.release();
        QTRY_VERIFY(!m_c->isRegrouping());
        // However many steps were taken, the worker's result is shown once: one new version in
        // all, or two when the letter had already added its own.
        QCOMPARE(m_c->groupsVersion() - version, quint64(steps.first().startsWith(u"letter") ? 2 : 1));
        QCOMPARE(m_c->filteredRows(), atOnce.filteredRows());
        QCOMPARE(shownGroups(*m_c), shownGroups(atOnce));
        QCOMPARE(m_c->enabledLetters(), atOnce.enabledLetters());
        QCOMPARE(m_c->emptyListText(), atOnce.emptyListText());
    }

    // A worker grouping a large listing shares its rows: choosing people meanwhile reads them
    // without copying a hundred thousand of them on the window's thread.
    void choosingPeopleWhileAWorkerGroupsCopiesNoRows_data() {
        QTest::addColumn<QString>("action");
        QTest::newRow("every row shown") << u"shown"_s;
        QTest::newRow("a group") << u"group"_s;
        QTest::newRow("suppressing the chosen") << u"suppress"_s;
    }
    void choosingPeopleWhileAWorkerGroupsCopiesNoRows() {
        QFETCH(QString, action);
        loadRows(mixedListing());
        m_c->toggleSelectionMode();
        m_c->setRegroupOnWorkerFrom(1);
        // Answering with no value cancels the question, so nothing is sent and the selection is
        // kept.
        m_c->setSuppressAsk([](QString) -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; });
        // The address of the row storage. A QList shares its data with the worker's copy, and
        // asking for it in a way that could modify it would copy the rows first and change this
        // address.
        const StagedPerson* const rows = m_c->listing()->rows.constData();
        PoolHold hold;
        m_c->setSearch(u"ab1"_s);
        // Makes sure the rows really are shared with waiting work while people are chosen; without
        // that there would be nothing to copy.
        QVERIFY(m_c->isRegrouping());
        if (action == u"group"_s) {
            m_c->setGroupSelected(m_c->groups().first(), true);
        } else {
            m_c->selectShown();
            if (action == u"suppress"_s) awaitTask(m_c->suppressSelected());
        }
        QVERIFY(!m_c->selectedIds().isEmpty());
        QCOMPARE(m_c->listing()->rows.constData(), rows);
        hold.release();
        QTRY_VERIFY(!m_c->isRegrouping());
    }

    // ---- Bulk actions ----

    void suppressAsksAboutUsableAddresses() {
        // The second person has a blank address. Three are selected, but the question and the
        // requests cover only the two that can be suppressed.
        QJsonArray rows{personJson(1, u"a@x.com"_s), personJson(2, u"  "_s), personJson(3, u"c@x.com"_s)};
        loadRows(rows);
        m_c->toggleSelectionMode();
        m_c->selectShown();
        QString asked;
        m_c->setSuppressAsk([&](QString title) -> QCoro::Task<std::optional<QString>> {
            asked = title;
            // A blank reason still means yes, unlike no value at all, and it is sent without a
            // note.
            co_return std::optional<QString>(u"   "_s);
        });
        // Set after the selection was made, and hides every selected row, since none has a
        // suggestion. The chosen people are kept all the same, and the question still speaks of
        // two.
        m_c->chooseAutoMap(staged::PremapFilter::toReview);
        m_c->setSearch(u"x.com"_s);
        awaitTask(m_c->suppressSelected());
        QCOMPARE(asked, u"Never email 2 people?"_s);
        // One request for each address, not one for the whole selection.
        const auto sent = m_backend->requestsTo("POST", u"/person-import/suppress"_s);
        QCOMPARE(sent.size(), 2);
        QCOMPARE(sent[0].json(), json(R"({"email": "a@x.com"})"));  // a blank reason: no note key
        QCOMPARE(messages().last(), u"2 addresses suppressed — they will not be emailed again."_s);
        // The selection ended; search, status and letter cleared; the auto-map chip stays.
        QVERIFY(!m_c->selectionMode());
        QCOMPARE(m_c->filter().search, QString());
        QCOMPARE(m_c->filter().premap, staged::PremapFilter::toReview);
    }

    void suppressFailsPartWay() {
        QJsonArray rows{personJson(1, u"a@x.com"_s), personJson(2, u"b@x.com"_s),
                        personJson(3, u"c@x.com"_s)};
        loadRows(rows);
        m_c->toggleSelectionMode();
        m_c->selectShown();
        m_c->setSearch(u"x.com"_s);
        int calls = 0;
        // Accepts the first address and refuses the second. The third must not be tried, so the
        // count stops at 2.
        m_backend->handle("POST", u"/person-import/suppress"_s, [&](const FakeRequest&) {
            return ++calls == 2 ? FakeReply::json(json(R"({"message": "nope"})"), 500)
                                : FakeReply::json(QJsonObject());
        });
        m_c->setSuppressAsk(
            [](QString) -> QCoro::Task<std::optional<QString>> { co_return u" asked by phone "_s; });
        const int before = listings();
        awaitTask(m_c->suppressSelected());
        QCOMPARE(calls, 2);
        // Spaces around the given reason are trimmed before it is sent as the note.
        QCOMPARE(m_backend->requestsTo("POST", u"/person-import/suppress"_s)[0].json(),
                 json(R"({"email": "a@x.com", "note": "asked by phone"})"));
        // One bulk write: it stops at the refusal and says how far it got, in plain words. The one
        // saved shows suppressed and leaves the selection; the two not sent show as they were and
        // stay selected. What is shown is right, so nothing is read again.
        QCOMPARE(messages().last(), u"Couldn’t finish: nope. 1 address suppressed, 2 not suppressed."_s);
        QCOMPARE(listings(), before);
        QCOMPARE(m_c->filter().search, u"x.com"_s);
        QCOMPARE(m_c->selectedIds(), (QList<qint64>{2, 3}));
        QCOMPARE(m_c->listing()->rows[0].status, PersonImportStatus::suppressed);
        QCOMPARE(m_c->listing()->rows[1].status, PersonImportStatus::staged);
        QCOMPARE(m_c->listing()->rows[2].status, PersonImportStatus::staged);

        // One usable address is named.
        m_c->toggleSelectionMode();
        // Toggling the mode has dropped the two people still chosen, so this one is alone in the
        // selection. A single usable address is named in the question where several would be
        // counted.
        m_c->setSelected(2, true);
        QString asked;
        m_c->setSuppressAsk([&](QString title) -> QCoro::Task<std::optional<QString>> {
            asked = title;
            co_return std::nullopt;
        });
        awaitTask(m_c->suppressSelected());
        QCOMPARE(asked, u"Never email b@x.com?"_s);
    }

    void deleteOneIsSingular() {
        loadRows({personJson(1, u"a@x.com"_s)});
        m_c->toggleSelectionMode();
        m_c->setSelected(1, true);
        int askedAbout = 0;
        // The question is given the number of chosen records, and answering true lets the delete
        // go ahead.
        m_c->setDeleteAsk([&](int n) -> QCoro::Task<bool> {
            askedAbout = n;
            co_return true;
        });
        awaitTask(m_c->deleteSelected());
        QCOMPARE(askedAbout, 1);
        // The ids travel together as a list in one request, even when there is just one.
        QCOMPARE(m_backend->requestsTo("POST", u"/person-import/delete"_s)[0].json(),
                 json(R"({"ids": [1]})"));
        QCOMPARE(messages().last(), u"Deleted 1 record."_s);
    }

    // ---- Quick import ----

    void quickImport_data() {
        QTest::addColumn<int>("preview");
        QTest::addColumn<bool>("dismiss");
        QTest::addColumn<QJsonValue>("listId");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("shown");
        // An undefined value stands for a key that isn't there, which differs from a key holding
        // null.
        const QJsonValue none(QJsonValue::Undefined);
        QTest::newRow("nothing matched: no sheet")
            << 0 << false << none << QString() << QString()
            << QStringList{
                   u"No staged contacts match a company yet. Use Process to resolve domains via Companies House first."_s};
        QTest::newRow("sheet dismissed: no message")
            << 4 << true << none << QString() << QString() << QStringList{};
        QTest::newRow("no list") << 4 << false << none << QString() << uR"({"processed": 4, "matched": 3})"_s
                                 << QStringList{u"Quick import: 4 processed, 3 attached to a company."_s};
        // The list's name in the message comes from the user's choice, not from the reply. The
        // failed part is added only because this reply reports failures.
        QTest::newRow("Prospects, 2 failed")
            << 4 << false << QJsonValue(7) << u"Prospects"_s
            << uR"({"processed": 4, "matched": 2, "failed": 2})"_s
            << QStringList{u"Quick import: 4 processed, 2 attached to a company → Prospects, 2 failed."_s};
    }
    void quickImport() {
        QFETCH(int, preview);
        QFETCH(bool, dismiss);
        QFETCH(QJsonValue, listId);
        QFETCH(QString, name);
        QFETCH(QString, reply);
        QFETCH(QStringList, shown);
        m_backend->onJson("GET", u"/person-import/quick-import/preview"_s,
                          QJsonObject{{u"matched"_s, preview}});
        if (!reply.isEmpty())
            m_backend->onJson("POST", u"/person-import/quick-import"_s, json(reply.toUtf8().constData()));
        // Counts how often the sheet is shown, to tell "shown and dismissed" from "not shown at
        // all". The preview decides: with 0 matches the user isn't asked.
        int picked = 0;
        m_c->setListPick([&](qint64) -> QCoro::Task<std::optional<QuickImportListChoice>> {
            ++picked;
            // No value means the sheet was dismissed, and the import ends without a request. A
            // choice with neither id nor name means importing without a list.
            if (dismiss) co_return std::nullopt;
            QuickImportListChoice choice;
            if (!listId.isUndefined()) choice.id = listId.toInteger();
            if (!name.isEmpty()) choice.name = name;
            co_return choice;
        });
        awaitTask(m_c->quickImport());
        QCOMPARE(messages(), shown);
        QVERIFY(!m_c->quickImportBusy());
        QCOMPARE(picked, preview == 0 ? 0 : 1);
        const auto sent = m_backend->requestsTo("POST", u"/person-import/quick-import"_s);
        // Rows with no reply are those where the import must not be sent.
        QCOMPARE(sent.size(), reply.isEmpty() ? 0 : 1);
        // Looking up a missing key in a JSON object gives an undefined value, so for the row
        // without a list this checks that the key was left out of the request.
        if (!sent.isEmpty()) QCOMPARE(sent[0].json().toObject().value(u"listId"_s), listId);
    }
};

// One test builds a real panel widget, so the main function made here has to provide a widget
// application and not just an event loop.
QTEST_MAIN(TstMasterContactsController)
#include "tst_master_contacts_controller.moc"
