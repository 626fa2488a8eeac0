#include "features/person_import/data/people_sheet.h"

#include "core/util/spreadsheet.h"
#include "platform/spreadsheet/csv_table.h"

#include <algorithm>
#include <initializer_list>

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

// Trimming takes a byte-order mark along with white space.
QString cleanHeader(const QString& h) {
    QString s = h;
    while (!s.isEmpty() && (s.front().isSpace() || s.front() == QChar(0xFEFF))) s.remove(0, 1);
    while (!s.isEmpty() && (s.back().isSpace() || s.back() == QChar(0xFEFF))) s.chop(1);
    return s.toLower();
}

// The leftmost header of one part of a person's name: one holding `word` and "name" ("First
// name", "Last name") or any of `alone` ("Surname"); -1 when there is none.
int namePartColumn(const QStringList& headers, QStringView word, std::initializer_list<QStringView> alone) {
    for (int i = 0; i < headers.size(); ++i) {
        const QString& h = headers[i];
        if (h.contains(word) && h.contains(u"name"_s)) return i;
        if (std::any_of(alone.begin(), alone.end(), [&h](QStringView w) { return h.contains(w); })) return i;
    }
    return -1;
}

// Headers of a given name and a family name ("First name", "Surname", …): -1 when there is none.
int firstNameColumn(const QStringList& headers) {
    return namePartColumn(headers, u"first", {u"given name", u"forename"});
}

int lastNameColumn(const QStringList& headers) {
    return namePartColumn(headers, u"last", {u"surname", u"family name"});
}

// The leftmost header holding "name" other than the organisation's and the given- and family-name
// columns; else, when there is no given-and-family pair, the leftmost holding "name" other than the
// organisation's, and the organisation's own when it is the only one; -1 when there is none.
int nameColumn(const QStringList& headers, int organisationColumn, int first, int last) {
    for (int i = 0; i < headers.size(); ++i)
        if (i != organisationColumn && i != first && i != last && headers[i].contains(u"name"_s)) return i;
    if (first >= 0 && last >= 0) return -1;
    for (int i = 0; i < headers.size(); ++i)
        if (i != organisationColumn && headers[i].contains(u"name"_s)) return i;
    return columnIndex(headers, {u"name"_s}, -1);
}

std::optional<QString> cell(const QStringList& row, int column) {
    if (column < 0 || column >= row.size()) return std::nullopt;
    const QString t = row[column].trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

QList<PersonImportRow> rowsToPersonRows(const QList<QStringList>& rows) {
    QList<PersonImportRow> people;
    if (rows.isEmpty()) return people;
    QStringList headers;
    for (const QString& h : rows.first()) headers.append(cleanHeader(h));
    const int fallback = columnIndex(headers, {u"email"_s}, -1);
    if (fallback < 0) return people;

    const int organisation = columnIndex(headers, {u"organisation"_s, u"organization"_s, u"company"_s}, -1);
    const int first = firstNameColumn(headers);
    const int last = lastNameColumn(headers);
    const int fullName = nameColumn(headers, organisation, first, last);
    // A sheet with a given-name and a family-name column and no full name: the two joined.
    const bool joinNames = fullName < 0 && first >= 0 && last >= 0;
    const int position = columnIndex(headers, {u"position"_s, u"title"_s, u"role"_s, u"job"_s}, -1);
    const int phoneWork = columnIndex(headers, {u"phone - work"_s, u"phone work"_s}, -1);
    const int phoneMobile = columnIndex(headers, {u"phone - mobile"_s, u"phone mobile"_s, u"mobile"_s}, -1);
    const int phoneOther = columnIndex(headers, {u"phone - other"_s, u"phone other"_s}, -1);
    const int emailWork = columnIndex(headers, {u"email - work"_s, u"email work"_s}, -1);
    const int emailOther = columnIndex(headers, {u"email - other"_s, u"email other"_s}, -1);

    for (qsizetype r = 1; r < rows.size(); ++r) {
        const QStringList& row = rows[r];
        std::optional<QString> work = cell(row, emailWork);
        if (!work) work = cell(row, fallback);
        const std::optional<QString> other = cell(row, emailOther);
        if (!work && !other) continue;
        std::optional<QString> name = cell(row, fullName);
        if (joinNames) {
            QStringList parts;
            for (const int column : {first, last})
                if (const std::optional<QString> part = cell(row, column)) parts.append(*part);
            if (!parts.isEmpty()) name = parts.join(u' ');
        }
        people.append(PersonImportRow{cell(row, organisation), name, cell(row, position),
                                      cell(row, phoneWork), cell(row, phoneMobile), cell(row, phoneOther),
                                      work, other});
    }
    return people;
}

QList<QStringList> peopleFileRows(const QString& fileName, const QByteArray& bytes) {
    const QString lower = fileName.toLower();
    if (lower.endsWith(u".xlsx"_s) || lower.endsWith(u".xls"_s)) return excelRows(bytes);
    try {
        return readCsv(bytes);
    } catch (const SpreadsheetError&) {
        return {};
    }
}

std::variant<QList<PersonImportRow>, PeopleFileProblem> readPeopleFile(const QString& fileName,
                                                                       const QByteArray& bytes) {
    const QList<QStringList> rows = peopleFileRows(fileName, bytes);
    // A CSV of blank lines reads as empty rows: no rows to speak of.
    const bool anyCell =
        std::any_of(rows.begin(), rows.end(), [](const QStringList& r) { return !r.isEmpty(); });
    if (!anyCell) return PeopleFileProblem{u"Couldn’t read any rows from that file."_s};
    QList<PersonImportRow> people = rowsToPersonRows(rows);
    if (people.isEmpty())
        return PeopleFileProblem{u"No people found — expected a header with Email columns."_s};
    return people;
}

}  // namespace kelvanto
