#pragma once

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

namespace kelvanto::test {

// Holds every thread of Qt's global pool from construction until release() or the end of the
// scope: work handed to the pool meanwhile waits for a thread. The held tasks share their
// semaphores with the hold, so a thread that wakes only after the hold is gone (a busy machine
// can leave it unscheduled that long) still finds them; with semaphores on the test's stack it
// waited on whatever the next test put there, and held a thread for good.
class PoolHold {
public:
    explicit PoolHold(QThreadPool* pool = QThreadPool::globalInstance())
        : m_gates(std::make_shared<Gates>()), m_threads(pool->maxThreadCount()) {
        for (int i = 0; i < m_threads; ++i)
            pool->start([gates = m_gates] {
                gates->running.release();
                gates->mayEnd.acquire();
            });
        m_gates->running.acquire(m_threads);
    }
    ~PoolHold() { release(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    void release() {
        if (m_released) return;
        m_released = true;
        m_gates->mayEnd.release(m_threads);
    }

private:
    struct Gates {
        QSemaphore running;
        QSemaphore mayEnd;
    };
    std::shared_ptr<Gates> m_gates;
    int m_threads;
    bool m_released = false;
};

}  // namespace kelvanto::test
