/*
 * Drives the backend and mailbox pollers against a fake backend and checks the state, polling
 * interval and change signals that follow from its replies. A test starts the fake, builds a
 * client on an address, hands the client to a service and awaits check() by hand;
 * timerRunsChecksOnItsOwn uses start() instead. Setting a reply for a path again changes what the
 * next check sees, which is how a test moves a service from one state to another. The services
 * take the client by reference, so the client is declared first and destroyed last. The error log
 * is shared by the whole process and is reset before each test.
 */
#include "await_task.h"
#include "fake_backend.h"

#include "core/diagnostics/error_log.h"
#include "core/health/backend_health_service.h"
#include "core/health/mailbox_health_service.h"

#include <QJsonObject>
#include <QSignalSpy>
#include <QtTest>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

// addColumn<MailboxHealth> and QFETCH carry the enum as a meta type, so it is declared as one
// here, outside any namespace.
Q_DECLARE_METATYPE(kelvanto::MailboxHealth)

class TestHealthPollers : public QObject {
    Q_OBJECT

    static std::unique_ptr<ApiClient> client(const QUrl& base) {
        ApiClientOptions o;
        o.baseUrl = base;
        // Limits of a few seconds keep an unanswered check from holding up the run. The 200 ms
        // reply delay in checksDoNotOverlap stays well below both.
        o.pingTimeout = 1s;
        o.receiveTimeout = 2s;
        return std::make_unique<ApiClient>(o);
    }

private slots:
    // Two tests compare the number of log entries with an exact figure, 0 and 2, so entries left
    // by an earlier test or data row would break them.
    void init() { ErrorLog::resetForTests(); }

    // Refused from the start: still "unknown" after one failure, down after the second, then the
    // short interval; one answer brings it back up on the long interval.
    void backendGoesDownAndComesBack() {
        FakeBackend backend;
        QVERIFY(backend.start());
        const QUrl up = backend.baseUrl();
        auto down = client(FakeBackend::refusedUrl());
        // The pair is the interval while up, then the one while down: 5 s is expected after the
        // second failure, 15 s after an answer.
        BackendHealthService health(*down, {15s, 5s});
        QSignalSpy changed(&health, &BackendHealthService::changed);

        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::unknown);
        QCOMPARE(changed.count(), 0);
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::down);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(health.currentInterval(), 5s);
        // start() was not called, so a check run by hand leaves the timer armed too.
        QVERIFY(health.timerActive());
        awaitTask(health.check());  // still down: nobody is told again
        QCOMPARE(changed.count(), 1);
        QCOMPARE(ErrorLog::instance().entries().size(), 0);  // probes never log

        auto working = client(up);
        BackendHealthService recovering(*working, {15s, 5s});
        backend.on("GET", QStringLiteral("/health"), FakeReply::text("fine", 200, "text/plain"));  // not JSON: still up
        awaitTask(recovering.check());
        QCOMPARE(recovering.state(), BackendHealth::up);
        QCOMPARE(recovering.currentInterval(), 15s);
        QCOMPARE(recovering.failureCount(), 0);
    }

    // Replies of ok, 500, 500 give up, up, down: an error status counts as a failure, and a single
    // one does not change the state.
    void upNeedsTwoFailuresToGoDown() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/health"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        auto api = client(backend.baseUrl());
        BackendHealthService health(*api, {15s, 5s});
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::up);
        backend.on("GET", QStringLiteral("/health"), FakeReply::text("", 500));
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::up);
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::down);
    }

    void checksDoNotOverlap() {
        FakeBackend backend;
        QVERIFY(backend.start());
        // The delay keeps the first request open long enough for the second check() to arrive
        // while it is still running.
        backend.on("GET", QStringLiteral("/health"), FakeReply::json(QJsonObject{}).after(200ms));
        auto api = client(backend.baseUrl());
        BackendHealthService health(*api, {15s, 5s});
        // The task is kept, not awaited. The call already runs up to its first wait, which is why
        // isChecking() is true on the next line.
        auto first = health.check();
        QVERIFY(health.isChecking());
        awaitTask(health.check());  // returns at once
        // The first check has to finish before the last two assertions: until then isChecking() is
        // still true. The task cannot be copied, so it is moved in.
        awaitTask(std::move(first));
        QCOMPARE(backend.requests().size(), 1);
        QVERIFY(!health.isChecking());
    }

    void timerRunsChecksOnItsOwn() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/health"), QJsonObject{});
        auto api = client(backend.baseUrl());
        // Millisecond intervals let three requests arrive far inside the 5 s allowed below.
        BackendHealthService health(*api, {50ms, 20ms});
        health.start();
        QTRY_VERIFY_WITH_TIMEOUT(backend.requests().size() >= 3, 5000);
        health.dispose();
        // dispose() can land in the middle of a check. Waiting for that check to end matters,
        // because its end is the moment at which the timer could be armed again.
        QTRY_VERIFY(!health.isChecking());
        QVERIFY(!health.timerActive());  // a check still running when disposed arms nothing
    }

    // A readable reply gives its own state, or unknown for a word that is not recognised, with a
    // stock detail if it has none. A wrong type or a 500 gives unavailable. A 401 stands apart:
    // unknown, with the sign-in text.
    void mailboxReplies_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<MailboxHealth>("health");
        QTest::addColumn<QString>("detail");
        QTest::newRow("paused, no detail") << 200 << QByteArray(R"({"health":"paused"})") << MailboxHealth::paused
                                           << "No detail reported.";
        QTest::newRow("ok with detail") << 200 << QByteArray(R"({"health":"ok","detail":"Last poll 2 min ago","mailbox":"x","lastPoll":{"at":"2026-01-01T00:00:00Z","created":2,"scanned":9}})")
                                        << MailboxHealth::ok << "Last poll 2 min ago";
        QTest::newRow("unknown health word") << 200 << QByteArray(R"({"health":"sleepy"})") << MailboxHealth::unknown
                                             << "No detail reported.";
        QTest::newRow("wrong form") << 200 << QByteArray(R"({"health":3})") << MailboxHealth::unavailable
                                    << "Enquiry mailbox status unavailable.";
        // A good health word is not enough: one field of the wrong type makes the whole reply
        // unavailable, so "ok" is not reported here.
        QTest::newRow("lastPoll not an object") << 200 << QByteArray(R"({"health":"ok","lastPoll":"now"})")
                                                << MailboxHealth::unavailable << "Enquiry mailbox status unavailable.";
        QTest::newRow("not an object") << 200 << QByteArray("[]") << MailboxHealth::unavailable
                                       << "Enquiry mailbox status unavailable.";
        QTest::newRow("server error") << 500 << QByteArray("{}") << MailboxHealth::unavailable
                                      << "Enquiry mailbox status unavailable.";
        QTest::newRow("signed out") << 401 << QByteArray(R"({"message":"Unauthorised"})") << MailboxHealth::unknown
                                    << "Waiting for sign-in…";
    }
    void mailboxReplies() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(MailboxHealth, health);
        QFETCH(QString, detail);
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.on("GET", QStringLiteral("/mailbox/status"), FakeReply::text(body, status, "application/json"));
        auto api = client(backend.baseUrl());
        MailboxHealthService mailbox(*api, {60s, 5s});
        QSignalSpy changed(&mailbox, &MailboxHealthService::changed);
        awaitTask(mailbox.check());
        QCOMPARE(mailbox.health(), health);
        QCOMPARE(mailbox.detail(), detail);
        // One signal is expected from the first check in each row, including those that end in
        // unknown.
        QCOMPARE(changed.count(), 1);
        // Only the 401 row shortens the interval. A 500 or an unreadable body stays on 60 s.
        QCOMPARE(mailbox.currentInterval(), status == 401 ? 5s : 60s);
    }

    // Signed out: every check is a 401, logged once each, every 5 s; after sign-in, 60 s.
    void mailboxWaitsForSignIn() {
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/mailbox/status"), QJsonObject{{QStringLiteral("message"), QStringLiteral("No token")}}, 401);
        auto api = client(backend.baseUrl());
        MailboxHealthService mailbox(*api, {60s, 5s});
        awaitTask(mailbox.check());
        awaitTask(mailbox.check());
        QVERIFY(mailbox.waitingForSignIn());
        // Two checks, two 401 replies, two entries. The backend poller differs: its failed probes
        // leave the log empty.
        QCOMPARE(ErrorLog::instance().entries().size(), 2);
        // Swapping the reply stands in for signing in; the same service then leaves the waiting
        // state on its next check.
        backend.onJson("GET", QStringLiteral("/mailbox/status"), QJsonObject{{QStringLiteral("health"), QStringLiteral("idle")}});
        awaitTask(mailbox.check());
        QVERIFY(!mailbox.waitingForSignIn());
        QCOMPARE(mailbox.health(), MailboxHealth::idle);
        QCOMPARE(mailbox.currentInterval(), 60s);
    }
};

// No widgets are used, so a core application is enough; it still supplies the event loop that the
// timers and requests need.
QTEST_GUILESS_MAIN(TestHealthPollers)
#include "tst_health_pollers.moc"
