/*
 * Shows the desktop's open and save dialogs as coroutines and copies an exported file to the place
 * chosen. Both dialogs start in the folder last used by either of them, which is kept for the life
 * of the process. A dialog that is closed or destroyed gives an empty or dismissed result, while a
 * copy that fails throws ShareError.
 */
#include "core/widgets/file_dialogs.h"
#include "velmora_design/dialog_wait.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMimeDatabase>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace kelvanto {

namespace {

// Returned by reference so that callers can assign to it; empty until a first file is chosen.
QString& lastFolder() {
    static QString folder;
    return folder;
}

// The remembered folder may have been removed or unmounted since, so it is checked each time
// before it is used.
QString startFolder() {
    if (!lastFolder().isEmpty() && QFileInfo(lastFolder()).isDir()) return lastFolder();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

// The type's own filter comes first and "All files (*)" last. An unknown type with the suffix
// "dat" gives "*.dat" in first place, and without a suffix just "All files (*)" is left.
QStringList saveFilters(const QString& mimeType, const QString& suffix) {
    QStringList filters;
    if (mimeType == QLatin1String("application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"))
        filters << QStringLiteral("Excel workbook (*.xlsx)");
    else if (mimeType == QLatin1String("text/csv"))
        filters << QStringLiteral("CSV file (*.csv)");
    else if (const QMimeType type = QMimeDatabase().mimeTypeForName(mimeType); type.isValid())
        filters << type.filterString();
    else if (!suffix.isEmpty())
        filters << QStringLiteral("*.") + suffix;
    filters << QStringLiteral("All files (*)");
    return filters;
}

// Copies `from` to `to` through a QSaveFile, so a failed copy never leaves half a file.
void copyFile(const QString& from, const QString& to) {
    QFile in(from);
    if (!in.open(QIODevice::ReadOnly))
        throw ShareError(QStringLiteral("Could not read the exported file: ") + in.errorString());
    QSaveFile out(to);
    if (!out.open(QIODevice::WriteOnly))
        throw ShareError(QStringLiteral("Could not save to %1: %2").arg(to, out.errorString()));
    QByteArray chunk;
    // Copies in pieces of up to 1 MiB (1 << 20 bytes), so a large export is not held in memory
    // whole. An empty piece means the end or a read error, which the check after the loop tells
    // apart.
    while (!(chunk = in.read(1 << 20)).isEmpty())
        if (out.write(chunk) != chunk.size()) break;
    // The read error is tested first, so a file read in part is not committed and an existing
    // target keeps its content. A failed write makes commit() return false.
    if (in.error() != QFileDevice::NoError || !out.commit())
        throw ShareError(QStringLiteral("Could not save to %1: %2").arg(to, out.errorString()));
}

}  // namespace

QCoro::Task<std::optional<PickedFile>> DialogFilePicker::pickFile(OpenFileRequest request) {
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), request.caption);
    dialog->setObjectName(QStringLiteral("openFileDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    if (!request.nameFilters.isEmpty()) dialog->setNameFilters(request.nameFilters);
    dialog->setDirectory(startFolder());
    dialog->open();
    const int result = co_await velmora::dialogResult(dialog.data());
    // Null when the window that owns the dialog was destroyed during the wait.
    if (!dialog) co_return std::nullopt;
    // value(0) gives an empty path for an empty selection, so that case ends like a cancel.
    const QString path = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    dialog->deleteLater();
    if (path.isEmpty()) co_return std::nullopt;
    const QFileInfo info(path);
    lastFolder() = info.absolutePath();
    PickedFile file;  // named, not a braced temporary: GCC 12 mishandles those in coroutines
    file.name = info.fileName();
    file.path = info.absoluteFilePath();
    co_return file;
}

QCoro::Task<ShareResult> SaveAsShareService::shareFile(ShareRequest request) {
    const QFileInfo source(request.filePath);
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("Save as…"));
    dialog->setObjectName(QStringLiteral("saveAsDialog"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setNameFilters(saveFilters(request.mimeType, source.suffix()));
    // A name typed without a suffix gets the source's: "report" for an exported .xlsx file is
    // saved as "report.xlsx".
    dialog->setDefaultSuffix(source.suffix());
    dialog->setDirectory(startFolder());
    dialog->selectFile(source.fileName());
    dialog->open();
    const int result = co_await velmora::dialogResult(dialog.data());
    ShareResult outcome;  // dismissed until the file is where the user asked
    if (!dialog) co_return outcome;
    const QString target = result == QDialog::Accepted ? dialog->selectedFiles().value(0) : QString();
    dialog->deleteLater();
    if (target.isEmpty()) co_return outcome;

    const QFileInfo targetInfo(target);
    lastFolder() = targetInfo.absolutePath();
    // When the user picks the exported file itself, it is already in place and the copy is
    // skipped. Otherwise a failed copy throws here, before the outcome is set to shared.
    if (targetInfo.absoluteFilePath() != source.absoluteFilePath())
        copyFile(source.absoluteFilePath(), target);
    outcome.outcome = ShareOutcome::shared;
    outcome.savedPath = targetInfo.absoluteFilePath();
    co_return outcome;
}

void installFileDialogs() {
    FilePicker::install(std::make_unique<DialogFilePicker>());
    ShareService::install(std::make_unique<SaveAsShareService>());
}

}  // namespace kelvanto
