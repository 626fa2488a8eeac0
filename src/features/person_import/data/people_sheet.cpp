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

// The words of a header, split at anything that is not a letter ("Account_Name" → account, name).
QStringList headerWords(const QString& header) {
    QStringList words;
    QString word;
    for (const QChar c : header) {
        if (c.isLetter()) {
            word.append(c);
        } else if (!word.isEmpty()) {
            words.append(word);
            word.clear();
        }
    }
    if (!word.isEmpty()) words.append(word);
    return words;
}

// A header that names something other than a person: an account, a company, an organisation or a
// user's log-in ("Account Name", "Company Name", "Username").
bool namesSomethingElse(const QString& header) {
    static const QStringList others{u"account"_s,  u"company"_s,  u"organisation"_s, u"organization"_s,
                                    u"org"_s,      u"employer"_s, u"business"_s,     u"user"_s,
                                    u"username"_s, u"login"_s};
    const QStringList words = headerWords(header);
    return std::any_of(words.begin(), words.end(), [](const QString& w) { return others.contains(w); });
}

// A header that is plainly a person's full name, and so wins over a given- and family-name pair.
bool plainlyFullName(const QString& header) {
    static const QStringList plain{u"name"_s,         u"full name"_s,         u"fullname"_s,
                                   u"contact name"_s, u"contact full name"_s, u"person name"_s};
    return plain.contains(headerWords(header).join(u' '));
}

// The person's full-name column, -1 when there is none (the given- and family-name pair is then
// joined when the sheet has one). With a pair, only a header that is plainly a full name counts;
// without one, the leftmost header holding "name". Never the organisation's column nor a header
// naming an account, a company or a user.
int nameColumn(const QStringList& headers, int organisationColumn, int first, int last) {
    const bool pair = first >= 0 && last >= 0;
    for (int i = 0; i < headers.size(); ++i) {
        if (i == organisationColumn || i == first || i == last || namesSomethingElse(headers[i])) continue;
        if (pair ? plainlyFullName(headers[i]) : headers[i].contains(u"name"_s)) return i;
    }
    if (pair) return -1;
    // A lone given- or family-name column ("First Name") is the best name there is.
    for (const int part : {first, last})
        if (part >= 0 && headers[part].contains(u"name"_s)) return part;
    return -1;
}

// The organisation: the first header holding one of its aliases; else an account's name ("Account
// Name", "Account"), which CRM exports use for the company a person works for.
int organisationColumn(const QStringList& headers) {
    const int organisation = columnIndex(headers, {u"organisation"_s, u"organization"_s, u"company"_s}, -1);
    if (organisation >= 0) return organisation;
    for (int i = 0; i < headers.size(); ++i) {
        const QString words = headerWords(headers[i]).join(u' ');
        if (words == u"account name"_s || words == u"account"_s) return i;
    }
    return -1;
}

std::optional<QString> cell(const QStringList& row, int column) {
    if (column < 0 || column >= row.size()) return std::nullopt;
    const QString t = row[column].trimmed();
    if (t.isEmpty()) return std::nullopt;
    return t;
}

}  // namespace

QList<PersonImportRow> rowsToPersonRows(const QList<QStringList>& rows, int* withoutAddress) {
    if (withoutAddress) *withoutAddress = 0;
    QList<PersonImportRow> people;
    if (rows.isEmpty()) return people;
    QStringList headers;
    for (const QString& h : rows.first()) headers.append(cleanHeader(h));
    const int fallback = columnIndex(headers, {u"email"_s}, -1);
    if (fallback < 0) return people;

    const int organisation = organisationColumn(headers);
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
        if (!work && !other) {
            // A row of someone without an address is dropped, and said; a blank line is no one.
            const bool blank =
                std::all_of(row.begin(), row.end(), [](const QString& c) { return c.trimmed().isEmpty(); });
            if (withoutAddress && !blank) ++*withoutAddress;
            continue;
        }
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
                                                                       const QByteArray& bytes,
                                                                       int* withoutAddress) {
    if (withoutAddress) *withoutAddress = 0;
    const QList<QStringList> rows = peopleFileRows(fileName, bytes);
    // A CSV of blank lines reads as empty rows: no rows to speak of.
    const bool anyCell =
        std::any_of(rows.begin(), rows.end(), [](const QStringList& r) { return !r.isEmpty(); });
    if (!anyCell) return PeopleFileProblem{u"Couldn’t read any rows from that file."_s};
    QList<PersonImportRow> people = rowsToPersonRows(rows, withoutAddress);
    if (people.isEmpty())
        return PeopleFileProblem{u"No people found — expected a header with Email columns."_s};
    return people;
}

}  // namespace kelvanto
