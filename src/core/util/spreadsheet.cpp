#include "core/util/spreadsheet.h"

#include "platform/spreadsheet/workbook_reader.h"

#include <exception>

namespace kelvanto {

QList<QStringList> excelRows(const QByteArray& bytes) {
    try {
        const auto reader = WorkbookReader::open(bytes);
        const int sheets = int(reader->sheetNames().size());
        for (int i = 0; i < sheets; ++i) {
            SheetRows rows = reader->readSheet(i);
            if (!rows.isEmpty()) return rows;
        }
    } catch (const std::exception&) {
        // Unreadable, damaged or too large: no rows, as for any other file we cannot read.
    }
    return {};
}

int columnIndex(const QStringList& headers, const QStringList& candidates, int fallback) {
    for (const QString& candidate : candidates)
        for (qsizetype i = 0; i < headers.size(); ++i)
            if (headers[i].contains(candidate)) return int(i);
    return fallback;
}

}  // namespace kelvanto
