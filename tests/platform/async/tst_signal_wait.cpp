// Awaiting a signal: a burst of emissions resumes the waiter once and touches nothing after it has
// finished; a sender that goes, or a wait that runs out, ends the wait instead of leaving it hung.
#include "platform/async/signal_wait.h"

#include "await_task.h"

#include <QCoro/QCoroTask>
#include <QTest>

#include <memory>

using namespace kelvanto;
using kelvanto::test::awaitTask;

namespace {

class Emitter : public QObject {
    Q_OBJECT
signals:
    void done();
    void valued(int value, const QString& text);
};

}  // namespace

class TestSignalWait : public QObject {
    Q_OBJECT

private slots:
    void aBurstResumesTheWaiterOnce_data() {
        QTest::addColumn<bool>("withArguments");
        QTest::newRow("no arguments") << false;
        QTest::newRow("arguments dropped") << true;
    }

    void aBurstResumesTheWaiterOnce() {
        QFETCH(bool, withArguments);
        Emitter emitter;
        int resumed = 0;
        // The waiter finishes on the first emission; the ones after it find nothing to resume.
        auto wait = [&]() -> QCoro::Task<SignalWaitEnd> {
            SignalWaitEnd end = SignalWaitEnd::gone;
            if (withArguments)
                end = co_await waitForSignal(&emitter, &Emitter::valued);
            else
                end = co_await waitForSignal(&emitter, &Emitter::done);
            ++resumed;
            co_return end;
        };
        QCoro::Task<SignalWaitEnd> task = wait();
        for (int i = 0; i < 3; ++i) {
            if (withArguments)
                emit emitter.valued(i, QStringLiteral("x"));
            else
                emit emitter.done();
        }
        QCOMPARE(resumed, 0);  // never inside the sender's emit
        QCOMPARE(awaitTask(std::move(task)), SignalWaitEnd::arrived);
        QTest::qWait(20);
        QCOMPARE(resumed, 1);
    }

    void aSenderThatGoesEndsTheWait() {
        auto emitter = std::make_unique<Emitter>();
        Emitter* sender = emitter.get();
        auto wait = [sender]() -> QCoro::Task<SignalWaitEnd> {
            co_return co_await waitForSignal(sender, &Emitter::done);
        };
        QCoro::Task<SignalWaitEnd> task = wait();
        emitter.reset();
        QCOMPARE(awaitTask(std::move(task)), SignalWaitEnd::gone);
    }

    void aWaitThatRunsOutSaysSo() {
        Emitter emitter;
        auto wait = [&]() -> QCoro::Task<SignalWaitEnd> {
            co_return co_await waitForSignal(&emitter, &Emitter::done, std::chrono::milliseconds(30));
        };
        QCOMPARE(awaitTask(wait()), SignalWaitEnd::timedOut);
        emit emitter.done();  // too late: nobody is waiting any more
        QTest::qWait(20);
    }

    void aSignalAfterTheTimeoutWasQueuedIsIgnored() {
        Emitter emitter;
        auto wait = [&]() -> QCoro::Task<SignalWaitEnd> {
            co_return co_await waitForSignal(&emitter, &Emitter::done, std::chrono::milliseconds(0));
        };
        QCoro::Task<SignalWaitEnd> task = wait();
        QTest::qWait(10);  // the timer fires and queues the resume
        emit emitter.done();
        QCOMPARE(awaitTask(std::move(task)), SignalWaitEnd::timedOut);
    }
};

QTEST_GUILESS_MAIN(TestSignalWait)
#include "tst_signal_wait.moc"
