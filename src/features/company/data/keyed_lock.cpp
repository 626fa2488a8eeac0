/*
 * Makes coroutines that want the same key take turns. acquire parks itself in m_waiters while the
 * key is held; release frees the key and later wakes all waiters, whatever their key.
 */
#include "features/company/data/keyed_lock.h"

#include <QPointer>

#include <utility>

namespace kelvanto {

QCoro::Task<void> KeyedLock::acquire(QString key) {
    struct Released {
        QList<std::coroutine_handle<>>* waiters;
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { waiters->append(waiter); }
        void await_resume() const noexcept {}
    };
    QPointer<KeyedLock> self(this);
    // A loop, because a waiter resumed earlier may have taken the key again.
    while (m_held.contains(key)) {
        Released released{&m_waiters};
        co_await released;
        if (!self) co_return;
    }
    m_held.insert(key);
}

void KeyedLock::release(const QString& key) {
    m_held.remove(key);
    // Wake the waiters from the event loop, never from inside the finishing work's unwinding.
    QMetaObject::invokeMethod(
        this,
        [this] {
            // Empties the list first, since a resumed waiter may park itself again while this loop
            // runs.
            const QList<std::coroutine_handle<>> waiting = std::exchange(m_waiters, {});
            for (std::coroutine_handle<> waiter : waiting) waiter.resume();
        },
        Qt::QueuedConnection);
}

}  // namespace kelvanto

#include "moc_keyed_lock.cpp"
