// The read again after a write left unanswered: when the health check hears the server, else
// after a wait; a read that fails waits again, and a write left unanswered while a read was
// already under way gets a read of its own after it.
#include "await_task.h"
#include "fake_backend.h"

#include "core/api/api_client.h"
#include "core/health/backend_health_service.h"
#include "core/nav/shell_services.h"
#include "core/widgets/reread_when_back.h"

#include <QCoro/QCoroSignal>
#include <QCoreApplication>
#include <QJsonObject>
#include <QList>
#include <QTest>

#include <chrono>
#include <memory>

using namespace kelvanto;
using namespace kelvanto::test;
using namespace std::chrono_literals;

namespace {

// The reads a test lets end, one at a time, with the answer it gives.
class HeldReads : public QObject {
    Q_OBJECT
public:
    int started = 0;
    bool held = false;             // else each read ends at once with the next of `answers`
    QList<bool> answers;           // what the reads not held come to, in turn (then true)

    QCoro::Task<bool> read() {
        ++started;
        if (held) {
            const bool answered = co_await qCoro(this, &HeldReads::release);
            co_return answered;
        }
        co_return answers.isEmpty() ? true : answers.takeFirst();
    }

signals:
    void release(bool answered);
};

}  // namespace

class TstRereadWhenBack : public QObject {
    Q_OBJECT

private slots:
    void cleanup() {
        ShellServices::set({});
        RereadWhenBack::resetDelaysForTests();
    }

    void aFailedReadWaitsAndReadsAgainUntilOneIsAnswered() {
        RereadWhenBack::setDelays(0ms, 0ms);
        HeldReads reads;
        reads.answers = {false, false, true};
        RereadWhenBack reread([&reads] { return reads.read(); }, nullptr);
        reread.arm();
        QVERIFY(reread.isWaiting());
        QTRY_VERIFY(!reread.isWaiting());
        QCOMPARE(reads.started, 3);
        // Nothing more is read once one was answered.
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(reads.started, 3);
    }

    void aWriteLeftUnansweredDuringAReadGetsAReadAfterIt() {
        RereadWhenBack::setDelays(0ms, 0ms);
        HeldReads reads;
        reads.held = true;
        RereadWhenBack reread([&reads] { return reads.read(); }, nullptr);
        reread.arm();
        QTRY_COMPARE(reads.started, 1);
        reread.arm();  // went out before this write: it cannot tell what the server made of it
        emit reads.release(true);
        QTRY_COMPARE(reads.started, 2);
        QVERIFY(reread.isWaiting());
        emit reads.release(true);
        QTRY_VERIFY(!reread.isWaiting());
        QCOMPARE(reads.started, 2);
    }

    void theHealthCheckHearingTheServerReadsAtOnce_data() {
        QTest::addColumn<bool>("armed");
        QTest::addColumn<bool>("cancelled");
        QTest::newRow("waiting") << true << false;
        QTest::newRow("cancelled") << true << true;
        QTest::newRow("never armed") << false << false;
    }
    void theHealthCheckHearingTheServerReadsAtOnce() {
        QFETCH(bool, armed);
        QFETCH(bool, cancelled);
        RereadWhenBack::setDelays(1h, 1h);  // only the health check can bring the read
        FakeBackend backend;
        QVERIFY(backend.start());
        backend.onJson("GET", QStringLiteral("/health"), QJsonObject{{QStringLiteral("status"), QStringLiteral("ok")}});
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        ApiClient api(o);
        BackendHealthService health(api, BackendHealthService::Intervals{1h, 1h});
        ShellServices::set(ShellServices{&health, nullptr, nullptr});
        HeldReads reads;
        RereadWhenBack reread([&reads] { return reads.read(); }, nullptr);
        if (armed) reread.arm();
        if (cancelled) reread.cancel();
        awaitTask(health.check());
        QCOMPARE(health.state(), BackendHealth::up);
        // The read starts as the health service tells of the change.
        QCOMPARE(reads.started, armed && !cancelled ? 1 : 0);
        QVERIFY(!reread.isWaiting());
    }
};

QTEST_MAIN(TstRereadWhenBack)
#include "tst_reread_when_back.moc"
