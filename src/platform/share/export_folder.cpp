#include "platform/share/export_folder.h"

#include "platform/share/share_service.h"

#include <QDir>
#include <QFileDevice>
#include <QTemporaryDir>

namespace kelvanto {

QString exportFolderPath() {
    static QTemporaryDir folder(QDir::tempPath() + QStringLiteral("/kelvanto-export-XXXXXX"));
    if (!folder.isValid())
        throw ShareError(QStringLiteral("Could not make a folder for the export: ") + folder.errorString());
    // mkdtemp makes it 0700; make sure nobody widened it since.
    QFile::setPermissions(folder.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return folder.path();
}

}  // namespace kelvanto
