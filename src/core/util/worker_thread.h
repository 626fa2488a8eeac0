#pragma once

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTask>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>
#include <type_traits>
#include <utility>

namespace kelvanto {

namespace detail {

template <typename T>
struct WorkerOutcome {
    std::optional<T> value;
    std::exception_ptr error;
};

}  // namespace detail

// Runs `work` on a thread of Qt's global pool and resumes the awaiting coroutine on the thread it
// awaited from (a screen's: the UI thread) with what `work` returned. Whatever `work` throws is
// rethrown there as it was thrown, type and message alike. `work` must own everything it uses:
// it runs on after a screen that stopped waiting for it is gone.
template <typename Work>
QCoro::Task<std::invoke_result_t<Work&>> runOnWorkerThread(Work work) {
    using T = std::invoke_result_t<Work&>;
    QFuture<detail::WorkerOutcome<T>> future = QtConcurrent::run([work = std::move(work)]() mutable {
        detail::WorkerOutcome<T> outcome;
        try {
            outcome.value.emplace(work());
        } catch (...) {
            outcome.error = std::current_exception();
        }
        return outcome;
    });
    detail::WorkerOutcome<T> outcome = co_await future;
    if (outcome.error) std::rethrow_exception(outcome.error);
    co_return std::move(*outcome.value);
}

// Destroys `value` on a thread of Qt's global pool. Freeing a table or list of hundreds of
// thousands of entries holds the thread that does it for a noticeable moment; not the window's.
template <typename T>
void destroyOnWorkerThread(T&& value) {
    static_assert(!std::is_lvalue_reference_v<T>, "hand the value over with std::move");
    QThreadPool::globalInstance()->start(
        [held = std::move(value)]() mutable { [[maybe_unused]] const T gone = std::move(held); });
}

}  // namespace kelvanto
