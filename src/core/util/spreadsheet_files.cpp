#include "core/util/spreadsheet.h"

#include "platform/file_picker/file_picker.h"
#include "platform/share/export_folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>

namespace kelvanto {

QCoro::Task<std::optional<PickedSpreadsheet>> pickFileWithContents(QString caption, QStringList nameFilters) {
    // Named, not a braced temporary: GCC 12 destroys aggregate temporaries in a co_await twice.
    OpenFileRequest request;
    request.caption = caption;
    request.nameFilters = nameFilters;
    const std::optional<PickedFile> picked = co_await FilePicker::instance().pickFile(std::move(request));
    if (!picked) co_return std::nullopt;
    QByteArray bytes = picked->bytes;
    if (bytes.isEmpty() && !picked->path.isEmpty()) {
        QFile file(picked->path);
        if (!file.open(QIODevice::ReadOnly))
            throw FilePickerError(
                QStringLiteral("Could not read %1: %2").arg(picked->name, file.errorString()));
        if (file.size() > kMaxPickedFileBytes)
            throw FilePickerError(QStringLiteral("%1 is too large to open (more than %2 MB).")
                                      .arg(picked->name)
                                      .arg(kMaxPickedFileBytes >> 20));
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw FilePickerError(
                QStringLiteral("Could not read %1: %2").arg(picked->name, file.errorString()));
    }
    if (bytes.isEmpty()) co_return std::nullopt;
    PickedSpreadsheet result;
    result.name = picked->name;
    result.bytes = bytes;
    co_return result;
}

QCoro::Task<std::optional<PickedSpreadsheet>> pickSpreadsheetImpl() {
    return pickFileWithContents(QStringLiteral("Choose a spreadsheet"),
                                {QStringLiteral("Excel workbooks (*.xlsx *.xls)")});
}

QString cleanExportFileName(const QString& fileName, const QString& mimeType) {
    static const QRegularExpression unsafe(QStringLiteral("[^A-Za-z0-9 _.-]"));
    QString name = fileName;
    name.replace(unsafe, QStringLiteral("_"));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        name = QStringLiteral("export");
        if (mimeType == QLatin1String("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"))
            name += QStringLiteral(".xlsx");
        else if (mimeType == QLatin1String("text/csv"))
            name += QStringLiteral(".csv");
    }
    return name;
}

QCoro::Task<ShareResult> saveExportImpl(QByteArray bytes, QString fileName, QString mimeType) {
    const QString path = QDir(exportFolderPath()).filePath(cleanExportFileName(fileName, mimeType));
    {
        QSaveFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
            throw ShareError(
                QStringLiteral("Could not write %1: %2").arg(QFileInfo(path).fileName(), file.errorString()));
    }
    ShareRequest request;  // named, not a braced temporary (see above)
    request.filePath = path;
    request.mimeType = mimeType;
    request.subject = QStringLiteral("Kelvanto import export");
    co_return co_await ShareService::instance().shareFile(std::move(request));
}

QString exportSavedText(const QString& savedPath) {
    if (savedPath.isEmpty()) return QStringLiteral("Saved.");
    return QStringLiteral("Saved to ") + QDir::toNativeSeparators(QFileInfo(savedPath).absoluteFilePath());
}

}  // namespace kelvanto
