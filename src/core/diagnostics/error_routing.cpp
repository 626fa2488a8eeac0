/*
 * Feeds Qt's critical and fatal messages, and the failures of detached tasks, into ErrorLog as
 * unhandled entries. Installing puts handler() in front of the current message handler and sets
 * the sink for detached tasks; uninstalling undoes both. Each message still goes on to the
 * previous handler, whether it was recorded or not.
 */
#include "core/diagnostics/error_routing.h"

#include "core/diagnostics/error_log.h"
#include "platform/async/detached_task.h"

#include <QCoreApplication>
#include <QThread>

namespace kelvanto {

namespace {
QtMessageHandler g_previous = nullptr;
bool g_installed = false;
// Kept per thread: a critical message raised while this thread is recording one is passed on but
// not recorded, which would otherwise recurse.
thread_local bool t_inHandler = false;

void record(const QString& message, const QString& detail, const QString& source) {
    // An empty detail becomes none, so the log's text gets no blank detail line.
    ErrorLog::instance().log(message, detail.isEmpty() ? std::nullopt : std::optional<QString>(detail), source,
                             std::nullopt, false);
}

void handler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if ((type == QtCriticalMsg || type == QtFatalMsg) && !t_inHandler) {
        t_inHandler = true;
        QString where;
        // Stays empty when the message carries no source file.
        if (context.file) where = QStringLiteral("%1:%2").arg(QString::fromUtf8(context.file)).arg(context.line);
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object there is no event loop to hand over to, so the entry is
        // recorded on the spot.
        if (app && QThread::currentThread() != app->thread()) {
            // ErrorLog lives on the event loop's thread; hand the report over.
            QMetaObject::invokeMethod(app, [message, where] { record(message, where, kToolkitErrorSource); },
                                      Qt::QueuedConnection);
        } else {
            record(message, where, kToolkitErrorSource);
        }
        t_inHandler = false;
    }
    if (g_previous) g_previous(type, context, message);
}
}  // namespace

void installToolkitErrorRouting() {
    // A second install would get handler() back as the previous handler, and it would then call
    // itself without end.
    if (g_installed) return;
    g_previous = qInstallMessageHandler(handler);
    // Tasks the platform layer starts and nobody awaits report here too, under their own source.
    setDetachedFailureSink(
        [](const QString& message, const QString& source) { record(message, {}, source); });
    g_installed = true;
}

void uninstallToolkitErrorRouting() {
    if (!g_installed) return;
    qInstallMessageHandler(g_previous);
    setDetachedFailureSink({});
    g_previous = nullptr;
    g_installed = false;
}

void logUncaught(const QString& message, const QString& detail) { record(message, detail, kUncaughtErrorSource); }

}  // namespace kelvanto
