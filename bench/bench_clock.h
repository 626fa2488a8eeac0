#pragma once

#include <ctime>

// CPU time spent by the calling thread, in milliseconds. On a machine shared with other work, a
// frame's wall time mixes in waiting for a core; the thread's own CPU time is what the code costs.
inline double threadCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// CPU time spent by every thread of the process, in milliseconds: with work on worker threads, a
// flow's whole cost beside its wall time.
inline double processCpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) * 1e3 + double(ts.tv_nsec) / 1e6;
}

// Now on the monotonic clock, in seconds: the time `perf record -k CLOCK_MONOTONIC` stamps its
// samples with, to find a moment a benchmark printed in a profile.
inline double monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}
