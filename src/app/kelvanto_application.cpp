/*
 * Names the application for Qt and wraps event delivery in a try block, so that exceptions end in
 * the log.
 */
#include "app/kelvanto_application.h"

#include "core/diagnostics/error_routing.h"
#include "kelvanto/build_config.h"

#include <exception>

namespace kelvanto {

KelvantoApplication::KelvantoApplication(int& argc, char** argv) : QApplication(argc, argv) {
    // Qt builds default QSettings and QStandardPaths locations from these names, so a new name
    // means a new place.
    setOrganizationName(QStringLiteral("Kelvanto"));
    setApplicationName(QStringLiteral("Kelvanto"));
    setApplicationVersion(QString::fromUtf8(build::version));
}

bool KelvantoApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        logUncaught(QString::fromUtf8(e.what()));
    } catch (...) {
        logUncaught(QStringLiteral("Unknown error"));
    }
    // Reached only after an exception: the event counts as not handled.
    return false;
}

}  // namespace kelvanto

#include "moc_kelvanto_application.cpp"
