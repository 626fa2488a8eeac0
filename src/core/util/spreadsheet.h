#pragma once

#include "platform/share/share_service.h"
#include "platform/spreadsheet/workbook_reader.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto {

// ---- Reading the workbooks users give us ----

// The rows of text of the first sheet, in workbook order, that has any value, of an xlsx or xls
// workbook; every row padded with empty texts to the sheet's widest row; the first row is
// whatever the sheet's first row holds (callers take it as the header). Bytes that are no
// readable workbook, or one past the reader's limits, give no rows. Never throws.
// Cell texts are as WorkbookReader describes (dates "yyyy-MM-dd", plain decimals, "TRUE").
QList<QStringList> excelRows(const QByteArray& bytes);

// The rows excelRows gives, but failing with SpreadsheetError (its message fit to show) for bytes
// that are no readable workbook, a damaged one, or one past `limits`. No rows when no sheet has
// a value.
SheetRows firstSheetRows(const QByteArray& bytes, const SpreadsheetLimits& limits = {});

// One sheet of a workbook with its name.
struct NamedSheet {
    QString name;
    SheetRows rows;
};

// Every sheet of an xlsx or xls workbook, in workbook order, with its rows as firstSheetRows reads
// them; fails with SpreadsheetError as firstSheetRows does, and for a workbook without sheets.
QList<NamedSheet> allSheets(const QByteArray& bytes, const SpreadsheetLimits& limits = {});

// The same readings on a worker thread, so a screen stays responsive while a big file is read:
// the awaiting coroutine resumes on its own thread with the same rows as the synchronous form,
// under the same limits, or with the same SpreadsheetError. excelRowsAsync, like excelRows,
// never throws.
QCoro::Task<QList<QStringList>> excelRowsAsync(QByteArray bytes);
QCoro::Task<SheetRows> firstSheetRowsAsync(QByteArray bytes, SpreadsheetLimits limits = {});
QCoro::Task<QList<NamedSheet>> allSheetsAsync(QByteArray bytes, SpreadsheetLimits limits = {});
QCoro::Task<SheetRows> readCsvAsync(QByteArray bytes, SpreadsheetLimits limits = {});

// The position of a column by the words of its header: for each candidate in the given order,
// the first header from the left that contains it (exact, case-sensitive); the first candidate
// that finds one decides. `fallback` when none does (-1 for a column that may be absent).
// Callers pass trimmed, lower-cased headers and lower-case candidates.
int columnIndex(const QStringList& headers, const QStringList& candidates, int fallback);

// ---- Picking a file and saving an export ----

// A spreadsheet the user picked: the file's name as the dialog gives it and its contents (never
// empty).
struct PickedSpreadsheet {
    QString name;
    QByteArray bytes;
};

// Files larger than this are refused when picked, with a message, rather than read into memory.
inline constexpr qint64 kMaxPickedFileBytes = 256ll * 1024 * 1024;

// Lets the user pick one file through the FilePicker seam and reads it. None when the user
// cancels or the file is empty; throws FilePickerError when no dialog can be shown or the file
// cannot be read (or is larger than kMaxPickedFileBytes).
QCoro::Task<std::optional<PickedSpreadsheet>> pickFileWithContents(QString caption, QStringList nameFilters);

// pickFileWithContents for one .xlsx or .xls file.
QCoro::Task<std::optional<PickedSpreadsheet>> pickSpreadsheetImpl();

// The name an export is saved under: every character other than A-Z, a-z, 0-9, blank, "_", "."
// and "-" becomes "_"; a name left empty, "." or ".." becomes "export" with the extension of
// `mimeType` (".xlsx", ".csv") when it has one.
QString cleanExportFileName(const QString& fileName, const QString& mimeType = {});

// Writes the bytes, flushed, under the cleaned name in this process's private export folder
// (replacing a file of that name), then offers that file through the ShareService seam with
// `mimeType` and the subject "Kelvanto import export". Completes when the user has dealt with
// the offer, with where the file was saved; dismissing it is no failure (ShareOutcome::dismissed).
// A failure of the folder, the write or the share throws ShareError, for the caller to report.
QCoro::Task<ShareResult> saveExportImpl(QByteArray bytes, QString fileName, QString mimeType);

// What every export tells the user once its file is saved: "Saved to " and the file's full path
// as the system writes paths ("Saved." when the place is not known).
QString exportSavedText(const QString& savedPath);

}  // namespace kelvanto
