/*
 * Starts a task detached, with a failure callback that writes the message to ErrorLog as
 * unhandled, without detail or status code.
 */
#include "core/diagnostics/spawn.h"

#include "core/diagnostics/error_log.h"
#include "platform/async/detached_task.h"

namespace kelvanto {

void spawn(QCoro::Task<void> task, QString source) {
    startDetached(std::move(task), std::move(source), [](const QString& message, const QString& from) {
        ErrorLog::instance().log(message, std::nullopt, from, std::nullopt, false);
    });
}

}  // namespace kelvanto
