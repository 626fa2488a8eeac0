#pragma once

#include "features/person_import/data/staged_person.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <variant>

namespace kelvanto {

// People read from the rows of a sheet whose first row is the header. Columns are found by parts
// of their trimmed, lower-cased headers; the full name is the leftmost header holding "name"
// other than the organisation's column (the organisation's own when it is the only one). A sheet
// that splits the name into given-name and family-name columns ("First name", "Last name") and
// has no other name column gives the two joined with a space. A row with neither a work nor an
// other address is dropped, and counted in `withoutAddress` when given (a row of blank cells is no
// person and is not counted). Pure.
QList<PersonImportRow> rowsToPersonRows(const QList<QStringList>& rows, int* withoutAddress = nullptr);

// The rows of a picked people file: a workbook when the name ends in ".xlsx" or ".xls" (any
// letter case), anything else as CSV through the spreadsheet layer's reader. An unreadable
// workbook or CSV gives no rows.
QList<QStringList> peopleFileRows(const QString& fileName, const QByteArray& bytes);

// What reading a people file came to: the people, or the message to show. `withoutAddress`, when
// given, counts the rows dropped for want of an e-mail address.
struct PeopleFileProblem {
    QString message;
};
std::variant<QList<PersonImportRow>, PeopleFileProblem> readPeopleFile(const QString& fileName,
                                                                       const QByteArray& bytes,
                                                                       int* withoutAddress = nullptr);

}  // namespace kelvanto
