#pragma once

#include "features/import/data/import_waits.h"

#include <QList>

#include <functional>
#include <memory>

namespace kelvanto::test {

// Virtual time for the import engine: a wait moves "now" on at once and is recorded, so paced
// calls and back-offs run in no real time. `onWait` runs after each wait (a test may ask for a
// pause there, or end an outage once some time has passed).
class VirtualWaits final : public ImportWaits {
public:
    qint64 nowMs() const override { return now; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
        waits.append(duration.count());
        advance(duration.count());
        if (onWait) onWait(now);
        co_return;
    }

    // Moves "now" on, firing the ticks that fall due on the way.
    void advance(qint64 ms) {
        const qint64 end = now + ms;
        for (;;) {
            std::shared_ptr<Tick> next;
            for (const std::weak_ptr<Tick>& w : ticks)
                if (auto t = w.lock(); t && t->due <= end && (!next || t->due < next->due)) next = t;
            if (!next) break;
            now = next->due;
            next->due += next->interval;
            next->tick();
        }
        now = end;
    }

    std::unique_ptr<Repeater> every(std::chrono::milliseconds interval, std::function<void()> tick) override {
        auto t = std::make_shared<Tick>();
        t->interval = interval.count();
        t->due = now + t->interval;
        t->tick = std::move(tick);
        ticks.append(t);
        return std::make_unique<Handle>(t);
    }

    struct Tick {
        qint64 interval = 0;
        qint64 due = 0;
        std::function<void()> tick;
    };
    struct Handle final : Repeater {
        explicit Handle(std::shared_ptr<Tick> t) : tick(std::move(t)) {}
        std::shared_ptr<Tick> tick;
    };
    QList<std::weak_ptr<Tick>> ticks;

    qint64 now = 1'000'000;
    QList<qint64> waits;  // each wait in milliseconds, in order
    std::function<void(qint64 now)> onWait;
};

}  // namespace kelvanto::test
