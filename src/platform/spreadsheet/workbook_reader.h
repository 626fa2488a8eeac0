#pragma once

#include "platform/spreadsheet/spreadsheet_error.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <memory>

namespace kelvanto {

// Rows of cell texts.
using SheetRows = QList<QStringList>;

enum class SpreadsheetFormat { unknown, xlsx, xls };

// What a file's first bytes say it is: a zip package (xlsx) or an OLE compound file (xls).
SpreadsheetFormat sniffSpreadsheetFormat(const QByteArray& bytes);

// Reads the sheets of a workbook (xlsx or xls) from its bytes. Only cached cell values are read;
// no formula is ever evaluated.
//
// The rows of a sheet start at its first row and column A, so positions are those the sheet
// shows. Every row is padded with empty texts to the widest row holding a value, and rows past
// the last one holding a value are left out: a sheet without any value has no rows. Cell texts:
// - text as written (shared, inline or the cached text of a formula);
// - numbers as plain decimals, whole numbers without ".0", never in exponent form;
// - numbers whose cell format is a date or time as "yyyy-MM-dd", "yyyy-MM-dd HH:mm:ss" or
//   "HH:mm:ss" (other formats such as currency, percent or thousands separators are not
//   applied: importers want the plain value);
// - booleans as "TRUE" / "FALSE", error values as shown ("#N/A").
class WorkbookReader {
public:
    virtual ~WorkbookReader() = default;

    // Opens the workbook; throws SpreadsheetError for bytes that are no workbook of a known kind,
    // a damaged one, or one past the limits.
    static std::unique_ptr<WorkbookReader> open(const QByteArray& bytes,
                                                const SpreadsheetLimits& limits = {});

    // Sheet names in the workbook's own order.
    virtual QStringList sheetNames() const = 0;
    // The rows of one sheet; throws SpreadsheetError when the sheet is damaged or too large.
    virtual SheetRows readSheet(int index) = 0;
};

// Pads rows to one length (the longest) and drops trailing rows without any text. The reader
// has checked what that costs (HeldRows) as the cells came in.
void padSheetRows(SheetRows& rows);

}  // namespace kelvanto
