#pragma once

#include <memory>

namespace kelvanto {

// Keeps the computer from sleeping (and the screen from idling) while long work runs nobody
// watches. Failures are ignored: the work goes on either way.
class KeepAwake {
public:
    virtual ~KeepAwake() = default;
    virtual void enable() = 0;
    virtual void disable() = 0;

    // The system's form: logind's inhibitor over D-Bus on Linux, SetThreadExecutionState on
    // Windows, nothing elsewhere.
    static std::shared_ptr<KeepAwake> system();
};

// Holds the wake lock for its own lifetime, so every way out of a scope (exceptions included)
// lets the computer sleep again.
class KeepAwakeGuard {
public:
    explicit KeepAwakeGuard(std::shared_ptr<KeepAwake> keepAwake) : m_keepAwake(std::move(keepAwake)) {
        if (m_keepAwake) m_keepAwake->enable();
    }
    ~KeepAwakeGuard() {
        if (m_keepAwake) m_keepAwake->disable();
    }
    KeepAwakeGuard(const KeepAwakeGuard&) = delete;
    KeepAwakeGuard& operator=(const KeepAwakeGuard&) = delete;

private:
    std::shared_ptr<KeepAwake> m_keepAwake;
};

}  // namespace kelvanto
