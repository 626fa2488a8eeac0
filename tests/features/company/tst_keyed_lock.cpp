// Work on one key runs one at a time; waiters wake from the event loop, each in turn, and a waiter
// that ends as soon as it wakes leaves nothing behind (the sanitizers watch).
#include "await_task.h"
#include "features/company/data/keyed_lock.h"

#include <QCoro/QCoroTimer>
#include <QtTest>

using namespace kelvanto;
using kelvanto::test::awaitTask;

namespace {

QCoro::Task<void> holdKeyedLock(KeyedLock& lock, QString key, QStringList* log, QString name, bool* letGo) {
    co_await lock.acquire(key);
    KeyedLock::Guard guard(lock, key);
    log->append(name + QStringLiteral(" in"));
    while (letGo && !*letGo) co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    log->append(name + QStringLiteral(" out"));
}

}  // namespace

class TestKeyedLock : public QObject {
    Q_OBJECT
private slots:
    void oneKeyAtATimeOtherKeysGoOn() {
        KeyedLock lock;
        QStringList log;
        bool letGo = false;
        QCoro::Task<void> first =
            holdKeyedLock(lock, QStringLiteral("A"), &log, QStringLiteral("first"), &letGo);
        QCoro::Task<void> second =
            holdKeyedLock(lock, QStringLiteral("A"), &log, QStringLiteral("second"), nullptr);
        QCoro::Task<void> third =
            holdKeyedLock(lock, QStringLiteral("A"), &log, QStringLiteral("third"), nullptr);
        awaitTask(holdKeyedLock(lock, QStringLiteral("B"), &log, QStringLiteral("other"), nullptr));
        QCOMPARE(log, (QStringList{QStringLiteral("first in"), QStringLiteral("other in"),
                                   QStringLiteral("other out")}));
        QVERIFY(lock.isHeld(QStringLiteral("A")));
        letGo = true;
        awaitTask(std::move(first));
        awaitTask(std::move(second));
        awaitTask(std::move(third));
        QCOMPARE(log.mid(3), (QStringList{QStringLiteral("first out"), QStringLiteral("second in"),
                                          QStringLiteral("second out"), QStringLiteral("third in"),
                                          QStringLiteral("third out")}));
        QVERIFY(!lock.isHeld(QStringLiteral("A")));
    }

    // Waiters nobody holds a task of (work started and left to run, as the screens do) end, and
    // are freed, as soon as they wake.
    void waitersLeftToRunEndCleanly() {
        KeyedLock lock;
        QStringList log;
        bool letGo = false;
        QCoro::Task<void> first = holdKeyedLock(lock, QStringLiteral("A"), &log, QStringLiteral("first"), &letGo);
        for (const QString& name : {QStringLiteral("second"), QStringLiteral("third")})
            holdKeyedLock(lock, QStringLiteral("A"), &log, name, nullptr);  // the task is dropped at once
        letGo = true;
        awaitTask(std::move(first));
        QTRY_COMPARE(log.size(), 6);
        QCOMPARE(log.last(), QStringLiteral("third out"));
        QVERIFY(!lock.isHeld(QStringLiteral("A")));
    }
};

QTEST_GUILESS_MAIN(TestKeyedLock)
#include "tst_keyed_lock.moc"
