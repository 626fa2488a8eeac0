#pragma once

#include "bench_clock.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <functional>

// The longest the window's event loop went without a turn while a flow ran: a timer asks for a
// turn every millisecond, and each tick (and each note() after a call that ran before its first
// wait) measures the time since the last one. The machine's own noise shows in the floor: the
// same probe over an idle loop in the same run.
class StallProbe {
public:
    StallProbe() {
        m_timer.setInterval(1);
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { note(); });
    }
    void start() {
        m_longest = 0;
        m_longestCpu = 0;
        m_tick.start();
        m_cpuAtTick = threadCpuMs();
        m_timer.start();
    }
    // The gap since the last turn, counted now.
    void note() {
        const double gap = double(m_tick.nsecsElapsed()) / 1e6;
        const double cpu = threadCpuMs();
        if (gap > m_longest) {
            m_longest = gap;
            m_longestCpu = cpu - m_cpuAtTick;
            m_longestEnd = monotonicSeconds();
        }
        m_tick.restart();
        m_cpuAtTick = cpu;
    }
    // The window thread's own CPU time within the longest stall: far below the stall, the thread
    // waited (for a core on a busy machine, or on a lock) rather than worked.
    double longestCpu() const { return m_longestCpu; }
    // When the longest stall ended, in CLOCK_MONOTONIC seconds (to find it in a profile).
    double longestEnd() const { return m_longestEnd; }
    double stop() {
        note();
        m_timer.stop();
        return m_longest;
    }

private:
    QTimer m_timer;
    QElapsedTimer m_tick;
    double m_longest = 0;
    double m_longestEnd = 0;
    double m_longestCpu = 0;
    double m_cpuAtTick = 0;
};

// Turns the loop until `done` or `timeoutMs`.
inline void turnUntil(const std::function<bool()>& done, int timeoutMs = 600000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < timeoutMs) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The floor: the longest gap of the probe over `ms` of an idle loop.
inline double stallFloor(int ms) {
    StallProbe probe;
    probe.start();
    QElapsedTimer t;
    t.start();
    turnUntil([&] { return t.elapsed() >= ms; });
    return probe.stop();
}
