#pragma once

#include <QString>

namespace kelvanto {

// The source tag of the toolkit's own error reports.
inline const QString kToolkitErrorSource = QStringLiteral("Qt");
inline const QString kUncaughtErrorSource = QStringLiteral("Uncaught");

// Chains a Qt message handler that records critical and fatal reports in ErrorLog (unhandled,
// source "Qt") and then passes every message on to the handler that was there before; also
// records what the platform layer's detached tasks throw (unhandled, under their source).
void installToolkitErrorRouting();
void uninstallToolkitErrorRouting();

// Records an error that escaped an event handler (source "Uncaught", unhandled).
void logUncaught(const QString& message, const QString& detail = {});

}  // namespace kelvanto
