/*
 * Picks the support address from the environment or the build, trimming either one first so that a
 * trailing blank cannot hide the ".invalid" ending.
 */
#include "core/support_address.h"

#include "kelvanto/build_config.h"

namespace kelvanto {

QString supportEmailAddress() {
    const QString address = qEnvironmentVariableIsSet("KELVANTO_SUPPORT_EMAIL")
                                ? qEnvironmentVariable("KELVANTO_SUPPORT_EMAIL").trimmed()
                                : QString::fromUtf8(build::supportEmail).trimmed();
    if (address.endsWith(QStringLiteral(".invalid"), Qt::CaseInsensitive)) return {};
    return address;
}

}  // namespace kelvanto
