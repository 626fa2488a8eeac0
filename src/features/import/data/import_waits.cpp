#include "features/import/data/import_waits.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>

namespace kelvanto {

namespace {

class RealWaits final : public ImportWaits {
public:
    RealWaits() { m_timer.start(); }
    qint64 nowMs() const override { return m_timer.elapsed(); }
    QCoro::Task<void> sleep(std::chrono::milliseconds duration) override {
        if (duration.count() > 0) co_await QCoro::sleepFor(duration);
    }

private:
    QElapsedTimer m_timer;
};

}  // namespace

std::shared_ptr<ImportWaits> ImportWaits::real() {
    return std::make_shared<RealWaits>();
}

}  // namespace kelvanto
