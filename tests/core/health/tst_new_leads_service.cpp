/*
 * Checks how the service counts new leads and the leads and deals needing attention, with a fixed
 * clock and two boards held in memory. A test fills a shared Boards, builds a service whose two
 * loaders read from it, and awaits check(). Later edits to the same Boards are seen by the next
 * check, and its two flags make a loader fail. A lead is new if it was created after the local
 * midnight that starts the previous working day.
 */
#include "await_task.h"

#include "core/health/new_leads_service.h"
#include "core/util/clock.h"

#include <QSignalSpy>
#include <QtTest>

#include <stdexcept>

using namespace kelvanto;
using namespace kelvanto::test;

namespace {
struct Boards {
    QList<BoardItem> leads;
    QList<BoardItem> deals;
    bool leadsFail = false;
    bool dealsFail = false;
};

// The items are taken by value, so the coroutine owns its copy whatever the test later does to the
// board. Being a coroutine, it hands the exception to whoever awaits the task; the call itself
// does not throw.
QCoro::Task<QList<BoardItem>> serve(QList<BoardItem> items, bool fail) {
    if (fail) throw std::runtime_error("board unavailable");
    co_return items;
}

// Both loaders share ownership of the boards and read them when called, not when the service is
// built. That is what lets a test change the data between checks.
std::unique_ptr<NewLeadsService> serviceFor(std::shared_ptr<Boards> b) {
    return std::make_unique<NewLeadsService>([b] { return serve(b->leads, b->leadsFail); },
                                             [b] { return serve(b->deals, b->dealsFail); });
}

// Text without an offset is read as local time, so with the test time zone it means London time.
// The "created" texts end in Z and are UTC.
QDateTime london(const QString& text) { return QDateTime::fromString(text, Qt::ISODate); }
}  // namespace

class TestNewLeadsService : public QObject {
    Q_OBJECT

private slots:
    // The clock is replaced through a static call, so a fixed time would otherwise carry over into
    // the next row or test.
    void cleanup() { Clock::setForTests({}); }

    // TZ is Europe/London for every test run.
    void newSinceThePreviousWorkingDay_data() {
        QTest::addColumn<QString>("now");
        QTest::addColumn<QString>("created");
        QTest::addColumn<bool>("isNew");
        QTest::newRow("Monday: Friday 08:00 counts") << "2026-12-14T09:00:00" << "2026-12-11T08:00:00Z" << true;
        QTest::newRow("Monday: Thursday 23:00 does not") << "2026-12-14T09:00:00" << "2026-12-10T23:00:00Z" << false;
        QTest::newRow("Sunday counts from Friday") << "2026-12-13T12:00:00" << "2026-12-11T00:00:01Z" << true;
        QTest::newRow("Saturday counts from Friday") << "2026-12-12T12:00:00" << "2026-12-10T23:59:59Z" << false;
        // The comparison is strict: a lead created exactly at the cutoff, Tuesday 00:00:00, is not
        // new, while one second later is.
        QTest::newRow("Wednesday: exactly Tuesday midnight does not") << "2026-12-16T10:00:00" << "2026-12-15T00:00:00Z" << false;
        QTest::newRow("Wednesday: a second later does") << "2026-12-16T10:00:00" << "2026-12-15T00:00:01Z" << true;
        // Clocks went back on Sunday 25 October 2026: Friday midnight was 23:00 UTC on Thursday.
        QTest::newRow("clock-change Monday: Friday 00:30 BST counts") << "2026-10-26T09:00:00" << "2026-10-22T23:30:00Z" << true;
        // 22:30 UTC is 23:30 BST on Thursday, half an hour before the cutoff at 23:00 UTC. Using
        // Monday's winter offset for Friday would put the cutoff an hour late and lose the row
        // above.
        QTest::newRow("clock-change Monday: Thursday 23:30 BST does not") << "2026-10-26T09:00:00" << "2026-10-22T22:30:00Z" << false;
        QTest::newRow("empty never new") << "2026-12-16T10:00:00" << "" << false;
        QTest::newRow("malformed never new") << "2026-12-16T10:00:00" << "yesterday" << false;
    }
    void newSinceThePreviousWorkingDay() {
        QFETCH(QString, now);
        QFETCH(QString, created);
        QFETCH(bool, isNew);
        const QDateTime t = london(now);
        Clock::setForTests([t] { return t; });
        auto boards = std::make_shared<Boards>();
        boards->leads = {BoardItem{created, true}};
        auto service = serviceFor(boards);
        awaitTask(service->check());
        QCOMPARE(service->newLeads(), isNew ? 1 : 0);
        QCOMPARE(service->leadsNeedingAttention(), 1);  // attention counts whatever the date
    }

    void cutoffIsLocalMidnight() {
        // Monday goes back three days to Friday 23 October. The expected value is built from a
        // local date and time, so it takes Friday's summer offset, not Monday's.
        QCOMPARE(NewLeadsService::cutoff(london(QStringLiteral("2026-10-26T09:00:00"))),
                 QDateTime(QDate(2026, 10, 23), QTime(0, 0)));
        // At exactly midnight on Wednesday the day has already begun, so the cutoff is Tuesday's
        // midnight.
        QCOMPARE(NewLeadsService::cutoff(london(QStringLiteral("2026-12-16T00:00:00"))),
                 QDateTime(QDate(2026, 12, 15), QTime(0, 0)));
    }

    void failuresKeepTheirCountsAndNotifyOnlyOnChange() {
        const QDateTime t = london(QStringLiteral("2026-12-16T10:00:00"));
        Clock::setForTests([t] { return t; });
        auto boards = std::make_shared<Boards>();
        boards->leads = {BoardItem{QStringLiteral("2026-12-16T08:00:00Z"), false}};
        // The deals have no creation date; only the flag matters for them, and two of the three
        // have it set.
        boards->deals = {BoardItem{{}, true}, BoardItem{{}, true}, BoardItem{{}, false}};
        auto service = serviceFor(boards);
        QSignalSpy changed(service.get(), &NewLeadsService::changed);
        awaitTask(service->check());
        // The first check sets the new leads to 1 and the deals to 2, yet sends one signal for the
        // whole check.
        QCOMPARE(changed.count(), 1);
        QCOMPARE(service->dealsNeedingAttention(), 2);
        awaitTask(service->check());
        QCOMPARE(changed.count(), 1);  // same counts: nobody told

        // Deals board failing: fresh leads still show, the deals count stays.
        boards->dealsFail = true;
        boards->leads.append(BoardItem{QStringLiteral("2026-12-16T09:00:00Z"), true});
        awaitTask(service->check());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(service->newLeads(), 2);
        QCOMPARE(service->dealsNeedingAttention(), 2);

        // Leads board failing: nothing changes.
        boards->leadsFail = true;
        boards->dealsFail = false;
        // With the deals board working again and empty, a fresh count would be 0. The 2 expected
        // below shows that a failing leads board also holds back the new deals count.
        boards->deals.clear();
        awaitTask(service->check());
        QCOMPARE(changed.count(), 2);
        QCOMPARE(service->dealsNeedingAttention(), 2);
    }
};

QTEST_GUILESS_MAIN(TestNewLeadsService)
#include "tst_new_leads_service.moc"
