#pragma once

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QTimer>

#include <chrono>
#include <coroutine>
#include <memory>

namespace kelvanto {

// How a wait for a signal ended.
enum class SignalWaitEnd {
    arrived,  // the signal came
    gone,     // the sender was destroyed first (or was gone already)
    timedOut  // the time given ran out first
};

namespace detail {

struct SignalWaitState {
    std::coroutine_handle<> waiter;
    bool ended = false;
    bool abandoned = false;  // the waiting coroutine was destroyed before it was resumed
    SignalWaitEnd end = SignalWaitEnd::arrived;
    QMetaObject::Connection signal;
    QMetaObject::Connection destroyed;
    std::unique_ptr<QTimer> timer;

    // Only the first end counts. The waiter is resumed on a later turn of the loop, never inside
    // the sender's emit, and not at all if it was destroyed meanwhile.
    static void finish(const std::shared_ptr<SignalWaitState>& state, SignalWaitEnd how) {
        if (state->ended) return;
        state->ended = true;
        state->end = how;
        QObject::disconnect(state->signal);
        QObject::disconnect(state->destroyed);
        if (state->timer) state->timer->stop();
        QCoreApplication* app = QCoreApplication::instance();
        if (!app) return;  // the program is ending: nothing runs any more
        QMetaObject::invokeMethod(
            app,
            [state] {
                if (!state->abandoned) state->waiter.resume();
            },
            Qt::QueuedConnection);
    }
};

}  // namespace detail

// Awaits one emission of `signal` from `sender`; what the signal carries is dropped.
//
// Unlike qCoro(sender, &Signal), a signal emitted twice before the loop runs resumes the waiter
// once: QCoro's own awaiter is freed by the first resume and read again by the second queued
// call. A sender destroyed while it is awaited ends the wait (`gone`) instead of leaving the
// waiter suspended for good. Callers that touch the sender afterwards check the result.
template <typename Sender, typename Signal>
class SignalWait {
public:
    SignalWait(Sender* sender, Signal signal, std::chrono::milliseconds timeout)
        : m_sender(sender),
          m_signal(signal),
          m_timeout(timeout),
          m_state(std::make_shared<detail::SignalWaitState>()) {}
    SignalWait(const SignalWait&) = delete;
    SignalWait& operator=(const SignalWait&) = delete;
    // Moved only before it is awaited (the compiler may move the operand of co_await).
    SignalWait(SignalWait&& other) noexcept = default;
    SignalWait& operator=(SignalWait&&) = delete;
    ~SignalWait() {
        if (!m_state) return;  // moved from
        m_state->abandoned = true;
        QObject::disconnect(m_state->signal);
        QObject::disconnect(m_state->destroyed);
        m_state->timer.reset();
    }

    bool await_ready() const noexcept { return m_sender.isNull(); }

    void await_suspend(std::coroutine_handle<> waiter) {
        using detail::SignalWaitState;
        m_state->waiter = waiter;
        const std::weak_ptr<SignalWaitState> weak = m_state;
        // The connections hold the state weakly: a waiter that is gone owns nothing here.
        m_state->signal = QObject::connect(m_sender.data(), m_signal, m_sender.data(), [weak](auto&&...) {
            if (const std::shared_ptr<SignalWaitState> s = weak.lock())
                SignalWaitState::finish(s, SignalWaitEnd::arrived);
        });
        m_state->destroyed = QObject::connect(m_sender.data(), &QObject::destroyed, [weak] {
            if (const std::shared_ptr<SignalWaitState> s = weak.lock())
                SignalWaitState::finish(s, SignalWaitEnd::gone);
        });
        if (m_timeout.count() >= 0) {
            m_state->timer = std::make_unique<QTimer>();
            m_state->timer->setSingleShot(true);
            QObject::connect(m_state->timer.get(), &QTimer::timeout, [weak] {
                if (const std::shared_ptr<SignalWaitState> s = weak.lock())
                    SignalWaitState::finish(s, SignalWaitEnd::timedOut);
            });
            m_state->timer->start(m_timeout);
        }
    }

    SignalWaitEnd await_resume() const noexcept {
        return m_state->ended ? m_state->end : SignalWaitEnd::gone;
    }

private:
    QPointer<Sender> m_sender;
    Signal m_signal;
    std::chrono::milliseconds m_timeout;
    std::shared_ptr<detail::SignalWaitState> m_state;
};

// co_await waitForSignal(obj, &Obj::done) → SignalWaitEnd. A negative timeout waits for good.
template <typename Sender, typename Signal>
SignalWait<Sender, Signal> waitForSignal(Sender* sender, Signal signal,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(-1)) {
    return SignalWait<Sender, Signal>(sender, signal, timeout);
}

}  // namespace kelvanto
