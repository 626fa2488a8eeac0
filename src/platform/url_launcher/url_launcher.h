#pragma once

#include <QUrl>

namespace kelvanto {

// Opens web pages, mail and telephone links in the system's own programs. A seam: tests put a
// recorder in place of the system launcher.
class UrlLauncher {
public:
    virtual ~UrlLauncher() = default;
    // False when no program could take the address.
    virtual bool openUrl(const QUrl& url) = 0;

    // The process-wide launcher: the system's, unless a test set its own.
    static UrlLauncher& instance();
    // Tests: use `launcher` (not owned) until called again with nullptr.
    static void setInstanceForTests(UrlLauncher* launcher);
};

// The system launcher (QDesktopServices).
class SystemUrlLauncher : public UrlLauncher {
public:
    bool openUrl(const QUrl& url) override;
};

}  // namespace kelvanto
