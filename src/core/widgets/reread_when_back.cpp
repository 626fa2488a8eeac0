/*
 * Runs a screen's read again after an unanswered write. Two triggers meet in start(): the
 * single-shot timer, and the health service reporting the server up. arm() sets m_waiting and
 * starts the timer, run() awaits the read, and the end of the read either clears the wait or
 * starts the timer again. m_running keeps two reads from overlapping; what arrives during one is
 * held in m_again or m_armedWhileRunning and settled when it ends.
 */
#include "core/widgets/reread_when_back.h"

#include "core/diagnostics/spawn.h"
#include "core/health/backend_health_service.h"
#include "core/nav/shell_services.h"

#include <algorithm>
#include <utility>

namespace kelvanto {

namespace {

struct RereadDelays {
    std::chrono::milliseconds first{5'000};
    std::chrono::milliseconds longest{60'000};
};
RereadDelays& rereadDelays() {
    static RereadDelays delays;
    return delays;
}

const QString kRereadSource = QStringLiteral("Read again");

// Answers true whenever reload() returns, so one run ends the wait unless arm() was called during
// it; only a throw counts as unanswered.
QCoro::Task<bool> runReload(std::function<void()> reload) {
    reload();
    co_return true;
}

}  // namespace

void RereadWhenBack::setDelays(std::chrono::milliseconds first, std::chrono::milliseconds longest) {
    rereadDelays() = RereadDelays{first, std::max(first, longest)};
}

void RereadWhenBack::resetDelaysForTests() {
    rereadDelays() = RereadDelays{};
}

RereadWhenBack::RereadWhenBack(std::function<QCoro::Task<bool>()> reread, QObject* parent)
    : QObject(parent), m_reread(std::move(reread)) {
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RereadWhenBack::start);
}

void RereadWhenBack::follow(BackendHealthService* health) {
    // arm() comes here on every call, and this check keeps the same service from being connected
    // twice.
    if (health == m_health) return;
    if (m_health) disconnect(m_health, nullptr, this, nullptr);
    m_health = health;
    if (!health) return;
    connect(health, &BackendHealthService::changed, this, [this] {
        if (m_health && m_health->state() == BackendHealth::up && m_waiting) {
            if (m_running)
                m_again = true;
            else
                start();
        }
    });
}

RereadWhenBack* RereadWhenBack::of(QObject* owner, const std::function<QCoro::Task<bool>()>& reread) {
    static const QString name = QStringLiteral("rereadWhenBack");
    if (auto* held = owner->findChild<RereadWhenBack*>(name, Qt::FindDirectChildrenOnly)) return held;
    auto* made = new RereadWhenBack(reread, owner);
    made->setObjectName(name);
    return made;
}

void RereadWhenBack::reloadWhenBack(QObject* owner, const std::function<void()>& reload) {
    of(owner, [reload] { return runReload(reload); })->arm();
}

void RereadWhenBack::arm() {
    // The health service the shell runs now (tests set their own).
    follow(ShellServices::get().backendHealth);
    if (m_running) {
        // The read under way went out before this write: another one follows it.
        m_waiting = true;
        m_armedWhileRunning = true;
        return;
    }
    if (m_waiting) return;
    m_waiting = true;
    m_delay = rereadDelays().first;
    m_timer.start(m_delay);
}

// A read under way is not stopped: run() still emits reread(), then finds m_waiting false and
// starts no timer.
void RereadWhenBack::cancel() {
    m_waiting = false;
    m_again = false;
    m_armedWhileRunning = false;
    m_timer.stop();
}

void RereadWhenBack::start() {
    m_timer.stop();
    if (!m_waiting || m_running) return;
    spawn(run(), kRereadSource);
}

QCoro::Task<void> RereadWhenBack::run() {
    QPointer<RereadWhenBack> self(this);
    m_running = true;
    m_again = false;
    // The read may end the owner, and this with it: it runs from a copy.
    const std::function<QCoro::Task<bool>()> read = m_reread;
    bool answered = false;
    try {
        answered = co_await read();
    } catch (...) {
        answered = false;
    }
    if (!self) co_return;
    m_running = false;
    const bool armedMeanwhile = std::exchange(m_armedWhileRunning, false);
    if (answered && !armedMeanwhile) {
        m_waiting = false;
        m_again = false;
    }
    // A slot may delete this object or call cancel(), so both are checked again below.
    emit reread(answered);
    if (!self || !m_waiting) co_return;
    if (std::exchange(m_again, false)) {
        start();
        co_return;
    }
    // With the default delays the waits run 5, 10, 20, 40 and then 60 s, as 80 is capped. A write
    // left unanswered during the read starts again at 5 s.
    m_delay = armedMeanwhile ? rereadDelays().first : std::min(m_delay * 2, rereadDelays().longest);
    m_timer.start(m_delay);
}

}  // namespace kelvanto

#include "moc_reread_when_back.cpp"
