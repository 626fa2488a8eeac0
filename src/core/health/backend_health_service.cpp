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
    std::optional<QVariantMap> answer;
    try {
        answer = co_await m_api.ping();
    } catch (...) {
        if (self) m_checking = false;
        throw;
    }
    if (!self) co_return;
    m_checking = false;
    if (answer) {
        m_failures = 0;
        setState(BackendHealth::up);
    } else {
        ++m_failures;
        if (m_failures >= 2) setState(BackendHealth::down);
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
