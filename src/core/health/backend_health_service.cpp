#include "core/health/backend_health_service.h"

#include "core/diagnostics/spawn.h"

#include <QPointer>

namespace kelvanto {

BackendHealthService::BackendHealthService(ApiClient& api, QObject* parent)
    : BackendHealthService(api, Intervals{}, parent) {}

BackendHealthService::BackendHealthService(ApiClient& api, Intervals intervals, QObject* parent)
    : QObject(parent), m_api(api), m_intervals(intervals) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] {
        // Wait for the check, then arm again, so checks never overlap.
        spawn([](QPointer<BackendHealthService> self) -> QCoro::Task<void> {
            co_await self->check();
            if (self) self->arm();
        }(QPointer<BackendHealthService>(this)),
              QStringLiteral("Health"));
    });
    // A request left unanswered is a sign the server is out of reach: look now, not at the next
    // turn, so the window says so within seconds. An answer to any request says it is there.
    connect(&m_api, &ApiClient::unanswered, this, &BackendHealthService::missed);
    connect(&m_api, &ApiClient::answered, this, &BackendHealthService::heard);
}

void BackendHealthService::missed() {
    if (m_disposed || m_state == BackendHealth::down) return;
    // Not known to be online any more: the miss counts as the first, and a look already under way
    // makes the second when it finds nobody either.
    if (m_failures == 0) {
        m_failures = 1;
        if (m_state == BackendHealth::up) emit changed();
    }
    if (!m_checking) spawn(check(), QStringLiteral("Health"));
}

void BackendHealthService::heard() {
    if (m_disposed) return;
    ++m_heard;
    if (m_state == BackendHealth::up && m_failures == 0) return;
    const bool wasMissed = m_failures > 0;
    m_failures = 0;
    if (wasMissed && m_state == BackendHealth::up) emit changed();
    setState(BackendHealth::up);
}

void BackendHealthService::start() {
    m_disposed = false;
    m_timer.stop();
    spawn(check(), QStringLiteral("Health"));
    arm();
}

void BackendHealthService::dispose() {
    m_disposed = true;
    m_timer.stop();
    disconnect(this, &BackendHealthService::changed, nullptr, nullptr);
}

void BackendHealthService::arm() {
    m_timer.stop();
    if (m_disposed) return;
    m_timer.start(currentInterval());
}

QCoro::Task<void> BackendHealthService::check() {
    if (m_checking) co_return;
    m_checking = true;
    QPointer<BackendHealthService> self(this);
    const quint64 heardBefore = m_heard;
    std::optional<QVariantMap> answer;
    try {
        answer = co_await m_api.ping();
    } catch (...) {
        if (self) m_checking = false;
        throw;
    }
    if (!self) co_return;
    m_checking = false;
    // Another request was answered while this look waited: the server is there whatever the look
    // found.
    if (!answer && m_heard != heardBefore) co_return;
    if (answer) {
        const bool missed = m_failures > 0;
        m_failures = 0;
        if (missed && m_state == BackendHealth::up) emit changed();
        setState(BackendHealth::up);
    } else {
        ++m_failures;
        if (m_failures >= 2) {
            setState(BackendHealth::down);
        } else {
            // One miss: "Online" is no longer known, and the second look comes soon.
            if (m_state == BackendHealth::up) emit changed();
            arm();
        }
    }
}

void BackendHealthService::setState(BackendHealth s) {
    if (s == m_state) return;
    m_state = s;
    emit changed();
    arm();  // the new interval applies at once
}

}  // namespace kelvanto

#include "moc_backend_health_service.cpp"
