#pragma once

#include "features/import/data/import_waits.h"

#include <QList>

#include <functional>

namespace kelvanto::test {

// Virtual time for the import engine: a wait moves "now" on at once and is recorded, so paced
// calls and back-offs run in no real time. `onWait` runs after each wait (a test may ask for a
// pause there, or end an outage once some time has passed).
class VirtualWaits final : public ImportWaits {
public:
    qint64 nowMs() const override { return now; }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
        waits.append(duration.count());
        now += duration.count();
        if (onWait) onWait(now);
        co_return;
    }

    qint64 now = 1'000'000;
    QList<qint64> waits;  // each wait in milliseconds, in order
    std::function<void(qint64 now)> onWait;
};

}  // namespace kelvanto::test
