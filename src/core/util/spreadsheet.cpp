#include "core/util/spreadsheet.h"

#include "core/util/worker_thread.h"
#include "platform/spreadsheet/csv_table.h"
#include "platform/spreadsheet/spreadsheet_error.h"
#include "platform/spreadsheet/workbook_reader.h"

#include <exception>

namespace kelvanto {

SheetRows firstSheetRows(const QByteArray& bytes, const SpreadsheetLimits& limits) {
    const auto reader = WorkbookReader::open(bytes, limits);
    const int sheets = int(reader->sheetNames().size());
    for (int i = 0; i < sheets; ++i) {
        SheetRows rows = reader->readSheet(i);
        if (!rows.isEmpty()) return rows;
    }
    return {};
}

QList<NamedSheet> allSheets(const QByteArray& bytes, const SpreadsheetLimits& limits) {
    const auto reader = WorkbookReader::open(bytes, limits);
    const QStringList names = reader->sheetNames();
    if (names.isEmpty()) throw SpreadsheetError(QStringLiteral("The workbook holds no sheet."));
    QList<NamedSheet> out;
    for (int i = 0; i < names.size(); ++i) out.append(NamedSheet{names[i], reader->readSheet(i)});
    return out;
}

QList<QStringList> excelRows(const QByteArray& bytes) {
    try {
        return firstSheetRows(bytes);
    } catch (const std::exception&) {
        // Unreadable, damaged or too large: no rows, as for any other file we cannot read.
    }
    return {};
}

QCoro::Task<QList<QStringList>> excelRowsAsync(QByteArray bytes) {
    return runOnWorkerThread([bytes] { return excelRows(bytes); });
}

QCoro::Task<SheetRows> firstSheetRowsAsync(QByteArray bytes, SpreadsheetLimits limits) {
    return runOnWorkerThread([bytes, limits] { return firstSheetRows(bytes, limits); });
}

QCoro::Task<QList<NamedSheet>> allSheetsAsync(QByteArray bytes, SpreadsheetLimits limits) {
    return runOnWorkerThread([bytes, limits] { return allSheets(bytes, limits); });
}

QCoro::Task<SheetRows> readCsvAsync(QByteArray bytes, SpreadsheetLimits limits) {
    return runOnWorkerThread([bytes, limits] { return readCsv(bytes, limits); });
}

int columnIndex(const QStringList& headers, const QStringList& candidates, int fallback) {
    for (const QString& candidate : candidates)
        for (qsizetype i = 0; i < headers.size(); ++i)
            if (headers[i].contains(candidate)) return int(i);
    return fallback;
}

}  // namespace kelvanto
