/*
 * Chooses a workbook reader from the file's leading bytes and evens out the rows of a sheet. The
 * choice rests on content alone, and bytes matching neither signature end in an exception, so open
 * never returns null.
 */
#include "platform/spreadsheet/workbook_reader.h"

#include "platform/spreadsheet/xls_reader.h"
#include "platform/spreadsheet/xlsx_reader.h"

namespace kelvanto {

SpreadsheetFormat sniffSpreadsheetFormat(const QByteArray& bytes) {
    // Every ordinary zip file starts this way, so a match does not prove that it holds a workbook.
    if (bytes.startsWith(QByteArrayLiteral("PK\x03\x04"))) return SpreadsheetFormat::xlsx;
    if (bytes.startsWith(QByteArrayLiteral("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1")))
        return SpreadsheetFormat::xls;
    return SpreadsheetFormat::unknown;
}

std::unique_ptr<WorkbookReader> WorkbookReader::open(const QByteArray& bytes,
                                                     const SpreadsheetLimits& limits) {
    switch (sniffSpreadsheetFormat(bytes)) {
        case SpreadsheetFormat::xlsx:
            return std::make_unique<XlsxReader>(bytes, limits);
        case SpreadsheetFormat::xls:
            return std::make_unique<XlsReader>(bytes, limits);
        case SpreadsheetFormat::unknown:
            break;
    }
    throw SpreadsheetError(QStringLiteral("The file is not an Excel workbook."));
}

void padSheetRows(SheetRows& rows) {
    qsizetype last = rows.size();
    while (last > 0) {
        const QStringList& r = rows[last - 1];
        bool any = false;
        for (const QString& s : r) any = any || !s.isEmpty();
        if (any) break;
        --last;
    }
    // Trimming comes before measuring, so a long trailing row of empty texts cannot widen the
    // sheet: lengths 3, 1 and an all-empty 5 become two rows of 3.
    rows.resize(last);
    qsizetype width = 0;
    for (const QStringList& r : rows) width = std::max(width, r.size());
    for (QStringList& r : rows)
        if (r.size() < width) r.resize(width);
}

}  // namespace kelvanto
