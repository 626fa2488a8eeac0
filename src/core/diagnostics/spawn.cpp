#include "core/diagnostics/spawn.h"

#include "core/diagnostics/error_log.h"

#include <exception>

namespace kelvanto {

namespace {
QCoro::Task<void> guarded(QCoro::Task<void> task, QString source) {
    try {
        co_await std::move(task);
    } catch (const std::exception& e) {
        ErrorLog::instance().log(QString::fromUtf8(e.what()), std::nullopt, source, std::nullopt, false);
    } catch (...) {
        ErrorLog::instance().log(QStringLiteral("Unknown error"), std::nullopt, source, std::nullopt, false);
    }
}
}  // namespace

void spawn(QCoro::Task<void> task, QString source) {
    // The coroutine frame owns itself once started; it runs until its first suspension now.
    auto t = guarded(std::move(task), std::move(source));
    Q_UNUSED(t);
}

}  // namespace kelvanto
