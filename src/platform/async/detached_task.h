#pragma once

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>

namespace kelvanto {

// What a task nobody awaits threw: its text, and the source it was started under.
using DetachedFailureSink = std::function<void(const QString& message, const QString& source)>;

// Starts a task nobody awaits. Whatever it throws goes to `onFailure` instead of vanishing with
// the task; the frame owns itself and runs until its first suspension before this returns.
void startDetached(QCoro::Task<void> task, QString source, DetachedFailureSink onFailure);

// The same for the platform layer, which cannot reach the error log: failures go to the
// process's sink, which start-up points at the error log (until then, a critical message).
void startDetached(QCoro::Task<void> task, QString source);
void setDetachedFailureSink(DetachedFailureSink sink);

}  // namespace kelvanto
