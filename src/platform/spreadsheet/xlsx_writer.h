#pragma once

#include "platform/spreadsheet/spreadsheet_error.h"
#include "platform/spreadsheet/workbook_reader.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

namespace kelvanto {

// How the data cells of a column are written. The header row is always text.
enum class XlsxColumnKind {
    text,    // every cell as text
    number,  // a plain decimal ("42", "-3.5"; no exponent, no leading zeros, at most 15 digits)
             // as a number cell; any other text stays a text cell
    date,    // a date "yyyy-MM-dd" from 1900-03-01 on as a date cell (its serial number shown as
             // yyyy-mm-dd); any other text, an earlier date among them, stays a text cell
};

// One sheet of a workbook we write.
struct XlsxSheet {
    QString name;
    QStringList header;  // the first row, in bold on a shaded band and kept in view; none when empty
    SheetRows rows;      // the rows after the header
    // Column widths in characters; a column without one is fitted to its longest text (within
    // 8 to 60 characters).
    QList<double> columnWidths;
    // The kind of each column; a column without one is text.
    QList<XlsxColumnKind> columnKinds{};
};

// Writes a workbook with libxlsxwriter: the sheets in the given order (at least one: an empty
// list gives one empty "Sheet1"). Cells are written as text, or as numbers and dates where the
// sheet's column kinds ask for them, never as formulas, so nothing in the data can run as a
// formula when the file is opened. An empty cell is left out. Sheet names are made
// valid (at most 31 characters, none of []:*?/\, unique); texts longer than a cell holds
// (32,767 characters) are cut there. Throws SpreadsheetError when the workbook cannot be written
// (for example more rows than a sheet holds).
QByteArray writeXlsx(const QList<XlsxSheet>& sheets);

}  // namespace kelvanto
