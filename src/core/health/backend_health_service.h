#pragma once

#include "core/api/api_client.h"

#include <QObject>
#include <QTimer>

#include <chrono>

namespace kelvanto {

enum class BackendHealth { unknown, up, down };

// Probes the backend's "/health" on a timer: every 15 s, every 5 s while it is down or after a
// miss. Two failed probes in a row mean down (a request left unanswered counts as the first, and
// the look follows at once); one answer means up, and so does any answer to another request.
class BackendHealthService : public QObject {
    Q_OBJECT
public:
    struct Intervals {
        std::chrono::milliseconds normal{15'000};
        std::chrono::milliseconds whileDown{5'000};
    };
    explicit BackendHealthService(ApiClient& api, QObject* parent = nullptr);
    BackendHealthService(ApiClient& api, Intervals intervals, QObject* parent = nullptr);

    void start();
    QCoro::Task<void> check();
    void dispose();

    BackendHealth state() const { return m_state; }
    bool isChecking() const { return m_checking; }
    int failureCount() const { return m_failures; }
    // The wait before the next timed check: the short one while down or after a miss.
    std::chrono::milliseconds currentInterval() const {
        return m_state == BackendHealth::down || m_failures > 0 ? m_intervals.whileDown : m_intervals.normal;
    }
    bool timerActive() const { return m_timer.isActive(); }

signals:
    void changed();

private:
    void arm();
    void setState(BackendHealth s);
    void heard();
    void missed();

    ApiClient& m_api;
    Intervals m_intervals;
    QTimer m_timer;
    bool m_disposed = false;
    int m_failures = 0;
    BackendHealth m_state = BackendHealth::unknown;
    bool m_checking = false;
    // Answers to other requests heard so far: a look that went out before one of them and found
    // nobody is no longer news.
    quint64 m_heard = 0;
};

}  // namespace kelvanto
