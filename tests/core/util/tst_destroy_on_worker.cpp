// A value handed to a worker to be destroyed: its contents are freed there, not on the caller's
// thread, and only once.
#include "core/util/worker_thread.h"

#include <QTest>
#include <QThread>
#include <QThreadPool>

#include <memory>
#include <mutex>
#include <vector>

using namespace kelvanto;

namespace {

struct Freed {
    std::mutex lock;
    std::vector<QThread*> threads;
};

// Notes the thread that frees its payload; a moved-from value holds none.
struct Payload {
    std::shared_ptr<Freed> log;
    explicit Payload(std::shared_ptr<Freed> l) : log(std::move(l)) {}
    Payload(Payload&&) noexcept = default;
    Payload(const Payload&) = default;
    ~Payload() {
        if (!log) return;
        std::scoped_lock hold(log->lock);
        log->threads.push_back(QThread::currentThread());
    }
};

}  // namespace

class TestDestroyOnWorker : public QObject {
    Q_OBJECT

private slots:
    void theContentsAreFreedOnAPoolThreadOnce() {
        auto log = std::make_shared<Freed>();
        Payload value(log);
        destroyOnWorkerThread(std::move(value));
        QVERIFY(QThreadPool::globalInstance()->waitForDone(10'000));
        std::scoped_lock hold(log->lock);
        QCOMPARE(log->threads.size(), size_t(1));
        QVERIFY(log->threads.front() != QThread::currentThread());
    }
};

QTEST_GUILESS_MAIN(TestDestroyOnWorker)
#include "tst_destroy_on_worker.moc"
