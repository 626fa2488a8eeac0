/*
 * Runs a coroutine nobody awaits by wrapping it in guarded(), which awaits it and hands the text
 * of whatever it throws to a callback. The startDetached without a callback passes report().
 */
#include "platform/async/detached_task.h"

#include <QDebug>

#include <exception>

namespace kelvanto {

namespace {

DetachedFailureSink& sink() {
    static DetachedFailureSink s;
    return s;
}

void report(const QString& message, const QString& source) {
    // Looked up when a failure arrives, not when the task starts, so a sink set in between still
    // receives it.
    if (const DetachedFailureSink& s = sink()) {
        s(message, source);
        return;
    }
    qCritical().noquote() << source + QStringLiteral(": ") + message;
}

QCoro::Task<void> guarded(QCoro::Task<void> task, QString source, DetachedFailureSink onFailure) {
    QString failure;
    try {
        co_await std::move(task);
        // A task that ends normally leaves here and never reaches onFailure.
        co_return;
    } catch (const std::exception& e) {
        failure = QString::fromUtf8(e.what());
    } catch (...) {
        failure = QStringLiteral("Unknown error");
    }
    onFailure(failure, source);
}

}  // namespace

void startDetached(QCoro::Task<void> task, QString source, DetachedFailureSink onFailure) {
    auto t = guarded(std::move(task), std::move(source), std::move(onFailure));
    Q_UNUSED(t);
}

void startDetached(QCoro::Task<void> task, QString source) {
    startDetached(std::move(task), std::move(source), report);
}

void setDetachedFailureSink(DetachedFailureSink s) {
    sink() = std::move(s);
}

}  // namespace kelvanto
