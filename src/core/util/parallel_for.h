#pragma once

#include <QThread>

#include <algorithm>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace kelvanto {

// Calls `work(begin, end)` on consecutive slices of [0, count), the calling thread taking the
// first slice and short-lived threads of our own the others, and returns when every slice is
// done. Threads of our own rather than Qt's pool: a long export queued there must not hold the
// caller up. At most `maxThreads` slices, none smaller than `minSlice`. The first exception a
// slice throws is rethrown here once all have ended. `work` must be safe to run on several
// threads at once over separate slices.
template <typename Work>
void parallelFor(std::size_t count, Work&& work, std::size_t minSlice = 1024, int maxThreads = 8) {
    if (count == 0) return;
    const std::size_t byCores = std::size_t(std::max(1, std::min(QThread::idealThreadCount(), maxThreads)));
    const std::size_t bySize = std::max<std::size_t>(1, count / std::max<std::size_t>(1, minSlice));
    const std::size_t slices = std::min(byCores, bySize);
    if (slices == 1) {
        work(std::size_t(0), count);
        return;
    }
    const std::size_t step = (count + slices - 1) / slices;
    std::exception_ptr failure;
    std::mutex failureLock;
    const auto run = [&](std::size_t begin, std::size_t end) {
        try {
            work(begin, end);
        } catch (...) {
            const std::lock_guard<std::mutex> hold(failureLock);
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> others;
    others.reserve(slices - 1);
    std::size_t handedOut = std::min(count, step);  // the caller's own slice
    for (std::size_t s = 1; s < slices && handedOut < count; ++s) {
        const std::size_t end = std::min(count, handedOut + step);
        try {
            others.emplace_back(run, handedOut, end);
        } catch (const std::system_error&) {
            break;  // no thread to be had: the caller does the rest
        }
        handedOut = end;
    }
    run(0, std::min(count, step));
    if (handedOut < count) run(handedOut, count);
    for (std::thread& t : others) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace kelvanto
