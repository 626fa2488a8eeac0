#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>

#include <coroutine>

namespace kelvanto {

// Lets work on one key (a company's contacts) run one at a time across awaits, while work on
// other keys goes on. Usage: co_await lock.acquire(key); KeyedLock::Guard guard(lock, key);
class KeyedLock : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QCoro::Task<void> acquire(QString key);
    bool isHeld(const QString& key) const { return m_held.contains(key); }

    // Releases the key when it goes out of scope, however the work ends.
    class Guard {
    public:
        Guard(KeyedLock& lock, QString key) : m_lock(&lock), m_key(std::move(key)) {}
        ~Guard() {
            if (m_lock) m_lock->release(m_key);
        }
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        QPointer<KeyedLock> m_lock;
        QString m_key;
    };

private:
    void release(const QString& key);
    QSet<QString> m_held;
    // Coroutines waiting for some key to be released; each looks again at its own key when woken.
    // (Ours, not a signal's awaiter: a waiter woken from inside a signal's slot may end and take
    // the awaiter with it while the slot still runs.)
    QList<std::coroutine_handle<>> m_waiters;
};

}  // namespace kelvanto
