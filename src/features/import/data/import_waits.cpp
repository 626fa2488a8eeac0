/*
 * Supplies the real clock and waits behind ImportWaits, using Qt timers, so a sleep or a tick
 * needs a running event loop. Clock readings count from the object's construction, so compare only
 * those of one object.
 */
#include "features/import/data/import_waits.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

namespace kelvanto {

namespace {

class RealWaits final : public ImportWaits {
public:
    RealWaits() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
        // Zero or less finishes at once, without a turn of the event loop.
        if (duration.count() > 0) co_await QCoro::sleepFor(duration);
    }

    std::unique_ptr<Repeater> every(std::chrono::milliseconds interval, std::function<void()> tick) override {
        auto repeater = std::make_unique<TimerRepeater>();
        repeater->timer.setInterval(interval);
        QObject::connect(&repeater->timer, &QTimer::timeout, &repeater->timer, std::move(tick));
        repeater->timer.start();
        return repeater;
    }

private:
    // The timer lives in the handle, so dropping the handle ends the ticks.
    struct TimerRepeater final : Repeater {
        QTimer timer;
    };
    QElapsedTimer m_timer;
};

}  // namespace

std::shared_ptr<ImportWaits> ImportWaits::real() {
    return std::make_shared<RealWaits>();
}

}  // namespace kelvanto
