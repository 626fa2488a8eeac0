#pragma once

#include "bench_clock.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

// How long the window's thread went without a turn of its event loop while watched: a 1 ms
// timer notes each time it fires, so a slot or coroutine step that holds the thread shows as one
// long gap. Gaps over `overMs` are counted: at the default 16 ms, the gaps a 60 Hz screen would have
// missed a frame in.
class StallWatch : public QObject {
public:
    explicit StallWatch(int overMs = 16) : m_overNs(qint64(overMs) * 1'000'000) {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { note(); });
    }
    void start() {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_over = 0;
        m_timer.start();
    }
    void stop() {
        note();
        m_timer.stop();
    }
    double longestMs() const { return double(m_longest) / 1e6; }
    int over() const { return m_over; }
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }

private:
    void note() {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_last;
        m_longest = std::max(m_longest, gap);
        if (gap > m_overNs) {
            ++m_over;
            // To find the gap in a profile taken with `perf record -k CLOCK_MONOTONIC`.
            if (qEnvironmentVariableIsSet("KELVANTO_BENCH_STALL_TIMES"))
                std::printf("    (a gap of %.1f ms ended at %.4f s on the monotonic clock)\n",
                            double(gap) / 1e6, monotonicSeconds());
        }
        m_last = now;
    }
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_overNs;
    qint64 m_longest = 0;
    int m_over = 0;
};
