#pragma once

#include "platform/spreadsheet/spreadsheet_error.h"
#include "platform/spreadsheet/text_rows.h"
#include "platform/spreadsheet/workbook_reader.h"

#include <QByteArray>

namespace kelvanto {

// Reads CSV (RFC 4180, read leniently) into rows of texts: UTF-8 with malformed bytes replaced,
// a leading byte-order mark dropped, fields split at "," and quoted with '"' (a doubled quote
// inside quotes is one quote), records ended by CR LF, LF or CR (inside quotes a line break is
// part of the field). Every field stays text exactly as written, blanks included; nothing is
// turned into a number. A blank line gives an empty row. Rows are not padded. Bad quoting is
// tolerated, never an error; only a file past the limits (its size, its cells, its rows, blank
// lines included) fails, with a SpreadsheetError.
SheetRows readCsv(const QByteArray& bytes, const SpreadsheetLimits& limits = {});
// The same rows held compactly, for files read in full (an import): every cell as readCsv gives it.
TextRows readCsvTextRows(const QByteArray& bytes, const SpreadsheetLimits& limits = {});

struct CsvWriteOptions {
    // Prefix "'" to fields that begin with "=", "+", "-", "@", a tab or a carriage return, so a
    // spreadsheet program opening the file takes them for text rather than formulas. Off by
    // default: it changes the text, so such files no longer read back as written.
    bool guardFormulas = false;
};

// Writes rows as RFC 4180 CSV: UTF-8 without a byte-order mark, fields separated by ",", only a
// field holding a comma, a double quote or a line break (or starting the file with U+FEFF, which
// would read as a byte-order mark) enclosed in double quotes (quotes inside doubled), every row
// ended by CR LF. What readCsv reads back is what was written.
QByteArray writeCsv(const SheetRows& rows, const CsvWriteOptions& options = {});

}  // namespace kelvanto
