#pragma once

#include <QCoreApplication>
#include <QMetaObject>

#include <coroutine>
#include <vector>

namespace kelvanto {

// Coroutines waiting for a turn to come free. wakeAll() resumes each waiter once, on a later turn
// of the event loop. (A signal awaited through qCoro() can resume a waiter that has already
// finished when the signal comes twice before the loop runs.) Waiters left when the list goes
// are resumed too, and find their owner gone.
class ImportWaitList {
public:
    class Awaiter {
    public:
        explicit Awaiter(ImportWaitList* list) : m_list(list) {}
        bool await_ready() const noexcept { return false; }
        void await_suspend(std::coroutine_handle<> waiter) { m_list->m_waiting.push_back(waiter); }
        void await_resume() const noexcept {}

    private:
        ImportWaitList* m_list;
    };

    ImportWaitList() = default;
    ImportWaitList(const ImportWaitList&) = delete;
    ImportWaitList& operator=(const ImportWaitList&) = delete;
    ~ImportWaitList() { wakeAll(); }

    Awaiter wait() { return Awaiter(this); }
    bool hasWaiters() const { return !m_waiting.empty(); }

    void wakeAll() {
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;  // the program is ending: nothing runs any more
        std::vector<std::coroutine_handle<>> woken;
        woken.swap(m_waiting);
        for (const std::coroutine_handle<> waiter : woken)
            QMetaObject::invokeMethod(
                app, [waiter] { waiter.resume(); }, Qt::QueuedConnection);
    }

private:
    std::vector<std::coroutine_handle<>> m_waiting;
};

}  // namespace kelvanto
