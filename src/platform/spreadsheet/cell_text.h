#pragma once

#include <QString>
#include <QStringView>

namespace kelvanto::cell_text {

// How a cell's number format shows a number.
enum class NumberKind { plain, date, time, dateTime };

// A number as an ordinary decimal: at most 15 significant digits (what spreadsheet programs
// keep), never in exponent form, whole numbers without a fraction ("42", "-0.5", "0.3").
QString plainNumber(double value);

// A serial day number as the text of a date ("2024-03-05"), a date and time
// ("2024-03-05 14:30:00") or a time ("14:30:00"), rounded to the second. Workbooks count days
// from 1899-12-30 (or from 1904-01-01 when `from1904`). Empty when the number is no such date.
QString serialDateText(double serial, NumberKind kind, bool from1904);

// The kind of a number format: "yyyy-mm-dd" is a date, "h:mm" a time, "0.00" plain. Quoted
// text, escaped characters and bracketed colours and locales do not count.
NumberKind kindOfFormatCode(QStringView code);
// The kind of one of the built-in formats a workbook refers to by number alone.
NumberKind kindOfBuiltInFormat(int id);

// "A" → 0, "Z" → 25, "AA" → 26; -1 for anything else or past `maxColumns`.
int columnFromLetters(QStringView letters, int maxColumns);

// Undoes the "_x000D_" escapes that workbooks use for characters XML cannot hold.
QString unescapeXmlCharacters(const QString& text);
// For text we write: a literal "_xHHHH_" run gets its "_" escaped, so it reads back unchanged.
// (The writer escapes control characters itself.)
QString protectLiteralEscapes(const QString& text);

}  // namespace kelvanto::cell_text
