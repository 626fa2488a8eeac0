/*
 * Hands a local path to the desktop as a file URL, through one opener made on first use.
 */
#include "platform/file_opener/file_opener.h"

#include <QDesktopServices>
#include <QUrl>

namespace kelvanto {

FileOpener& FileOpener::system() {
    static DesktopFileOpener opener;
    return opener;
}

bool DesktopFileOpener::openFile(const QString& path) {
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace kelvanto
