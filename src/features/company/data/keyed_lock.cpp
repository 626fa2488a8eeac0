#include "features/company/data/keyed_lock.h"

#include <QCoro/QCoroSignal>
#include <QPointer>

namespace kelvanto {

QCoro::Task<void> KeyedLock::acquire(QString key) {
    QPointer<KeyedLock> self(this);
    while (m_held.contains(key)) {
        co_await qCoro(this, &KeyedLock::released);
        if (!self) co_return;
    }
    m_held.insert(key);
}

void KeyedLock::release(const QString& key) {
    m_held.remove(key);
    // Wake the waiters from the event loop, never from inside the finishing work's unwinding.
    QMetaObject::invokeMethod(
        this, [this] { emit released(); }, Qt::QueuedConnection);
}

}  // namespace kelvanto

#include "moc_keyed_lock.cpp"
