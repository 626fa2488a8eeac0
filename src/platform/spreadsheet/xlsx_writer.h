#pragma once

#include "platform/spreadsheet/spreadsheet_error.h"
#include "platform/spreadsheet/workbook_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelvanto {

// One sheet of a workbook we write.
struct XlsxSheet {
    QString name;
    QStringList header;  // the first row, in bold on a shaded band and kept in view; none when empty
    SheetRows rows;      // the rows after the header
    // Column widths in characters; a column without one is fitted to its longest text (within
    // 8 to 60 characters).
    QList<double> columnWidths;
};

// Writes a workbook with libxlsxwriter: the sheets in the given order (at least one: an empty
// list gives one empty "Sheet1"). Every cell is written as text, never as a number or formula,
// so nothing in the data can run as a formula when the file is opened. Sheet names are made
// valid (at most 31 characters, none of []:*?/\, unique); texts longer than a cell holds
// (32,767 characters) are cut there. Throws SpreadsheetError when the workbook cannot be written
// (for example more rows than a sheet holds).
QByteArray writeXlsx(const QList<XlsxSheet>& sheets);

}  // namespace kelvanto
