// The wake lock is held for a guard's lifetime, released on every way out, and the system's form
// never fails where no lock can be had.
#include "platform/keep_awake/keep_awake.h"
#include "recording_keep_awake.h"

#include <QTest>

#include <stdexcept>

using namespace kelvanto;
using kelvanto::test::RecordingKeepAwake;

class TestKeepAwake : public QObject {
    Q_OBJECT

private slots:
    void guardReleasesOnEveryWayOut() {
        auto lock = std::make_shared<RecordingKeepAwake>();
        {
            KeepAwakeGuard guard(lock);
            QVERIFY(lock->held);
        }
        QVERIFY(!lock->held);
        try {
            KeepAwakeGuard guard(lock);
            throw std::runtime_error("work failed");
        } catch (const std::runtime_error&) {
        }
        QVERIFY(!lock->held);
        QCOMPARE(lock->calls.size(), 4);
    }

    void systemLockIgnoresFailures() {
        // No logind on a test machine's bus (or no bus at all): nothing throws, twice over.
        const std::shared_ptr<KeepAwake> lock = KeepAwake::system();
        QVERIFY(lock);
        lock->enable();
        lock->enable();
        lock->disable();
        lock->disable();
    }
};

QTEST_GUILESS_MAIN(TestKeepAwake)
#include "tst_keep_awake.moc"
