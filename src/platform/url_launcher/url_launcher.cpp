/*
 * Passes addresses to QDesktopServices through one process-wide launcher that a test pointer can
 * override.
 */
#include "platform/url_launcher/url_launcher.h"

#include <QDesktopServices>

namespace kelvanto {

namespace {
UrlLauncher* g_testLauncher = nullptr;
}

UrlLauncher& UrlLauncher::instance() {
    static SystemUrlLauncher system;
    // Checked on each call, so a swap takes effect at once.
    return g_testLauncher ? *g_testLauncher : system;
}

void UrlLauncher::setInstanceForTests(UrlLauncher* launcher) {
    g_testLauncher = launcher;
}

bool SystemUrlLauncher::openUrl(const QUrl& url) {
    return QDesktopServices::openUrl(url);
}

}  // namespace kelvanto
