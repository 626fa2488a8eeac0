#pragma once

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <memory>

namespace kelvanto {

// The import engine's time: a steady "now" and waits. Tests give a virtual one, so pacing,
// back-off and the watchdog run without sleeping.
class ImportWaits {
public:
    virtual ~ImportWaits() = default;
    // Milliseconds on a steady clock.
    virtual qint64 nowMs() const = 0;
    virtual QCoro::Task<void> sleep(std::chrono::milliseconds duration) = 0;

    // A tick every `interval` until the returned handle is dropped.
    class Repeater {
    public:
        virtual ~Repeater() = default;
    };
    virtual std::unique_ptr<Repeater> every(std::chrono::milliseconds interval,
                                            std::function<void()> tick) = 0;

    // The real clock and timers.
    static std::shared_ptr<ImportWaits> real();
};

}  // namespace kelvanto
