#pragma once

#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QElapsedTimer>

#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>

namespace kelvanto::test {

// Runs the event loop until `task` finishes and gives its result, rethrowing what it threw.
// (QCoro::waitFor hangs on a task that throws in QCoro 0.8.) Fails after `timeoutMs`.
template <typename T>
T awaitTask(QCoro::Task<T> task, int timeoutMs = 15000) {
    struct State {
        std::optional<T> value;
        std::exception_ptr error;
        bool done = false;
    };
    auto state = std::make_shared<State>();
    [](QCoro::Task<T> t, std::shared_ptr<State> s) -> QCoro::Task<void> {
        try {
            s->value.emplace(co_await std::move(t));
        } catch (...) {
            s->error = std::current_exception();
        }
        s->done = true;
    }(std::move(task), state);
    QElapsedTimer timer;
    timer.start();
    while (!state->done && timer.elapsed() < timeoutMs)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    if (!state->done) throw std::runtime_error("awaitTask: the task did not finish in time");
    if (state->error) std::rethrow_exception(state->error);
    return std::move(*state->value);
}

inline void awaitTask(QCoro::Task<void> task, int timeoutMs = 15000) {
    awaitTask([](QCoro::Task<void> t) -> QCoro::Task<bool> {
        co_await std::move(t);
        co_return true;
    }(std::move(task)),
              timeoutMs);
}

// Awaits a task that must fail with E; gives the exception, or fails with std::runtime_error.
template <typename E, typename T>
E awaitFailure(QCoro::Task<T> task, int timeoutMs = 15000) {
    try {
        if constexpr (std::is_void_v<T>)
            awaitTask(std::move(task), timeoutMs);
        else
            (void)awaitTask(std::move(task), timeoutMs);
    } catch (const E& e) {
        return e;
    }
    throw std::runtime_error("awaitFailure: the task did not fail as expected");
}

}  // namespace kelvanto::test
