/*
 * Reads a picked sheet into source rows, writes imported companies out as a workbook or as CSV,
 * and rebuilds companies from such a workbook. Both writers take a company's cells from
 * companyCells, whose order must match companyHeaders. Reading goes by header text instead of
 * position, so a workbook with its columns moved still restores. Officers have a sheet of their
 * own and are joined to their company again by company number. Optional values are written as
 * empty cells, and empty cells come back as missing values. The two parse methods are coroutines;
 * the rest run on the caller's thread.
 */
#include "features/import/data/import_io.h"

#include "core/util/json_read.h"
#include "core/util/spreadsheet.h"
#include "platform/spreadsheet/csv_table.h"
#include "platform/spreadsheet/xlsx_writer.h"

#include <QHash>
#include <QRegularExpression>

#include <cmath>

namespace kelvanto {

namespace {

QStringList texts(std::initializer_list<const char*> items) {
    QStringList out;
    for (const char* s : items) out.append(QString::fromUtf8(s));
    return out;
}

// A missing date and an invalid one both give an empty cell. The time of day is not written, so a
// restored date starts at midnight.
QString dateText(const std::optional<QDateTime>& d) {
    return d && d->isValid() ? d->date().toString(QStringLiteral("yyyy-MM-dd")) : QString();
}
QString dateText(const std::optional<QDate>& d) {
    return d && d->isValid() ? d->toString(QStringLiteral("yyyy-MM-dd")) : QString();
}

QString orEmpty(const std::optional<QString>& s) {
    return s.value_or(QString());
}

// The source name stands in when there is no matched name; a matched name that is present but
// empty is used as it is.
QString companyLabel(const ImportedCompany& r) {
    return r.companyName.value_or(r.sourceName);
}

// Name and address of the contact that topContact picks. A contact without a name shows its e-mail
// in both places, so the text before the bracket is not blank.
QString topContactText(const ImportedCompany& r) {
    const std::optional<CompanyContact> top = r.topContact();
    if (!top) return {};
    const QString name = top->fullName().isEmpty() ? top->email : top->fullName();
    return name + QStringLiteral(" <") + top->email + QLatin1Char('>');
}

// Lists at most the first five sources, joined by "; ". Each shows its URI, or its domain when the
// URI is missing or empty, and then the last seen day in brackets. A source with none of these
// adds nothing, so no stray separators appear.
QString sourcesText(const CompanyContact& c) {
    QStringList parts;
    for (const ContactSource& s : c.sources.mid(0, 5)) {
        QStringList bits;
        const QString where = s.uri && !s.uri->isEmpty() ? *s.uri : orEmpty(s.domain);
        if (!where.isEmpty()) bits.append(where);
        if (s.lastSeenOn && !s.lastSeenOn->isEmpty())
            bits.append(QLatin1Char('(') + *s.lastSeenOn + QLatin1Char(')'));
        const QString text = bits.join(QLatin1Char(' '));
        if (!text.isEmpty()) parts.append(text);
    }
    return parts.join(QStringLiteral("; "));
}

// One cell for each of companyHeaders, in the same order. A change here must be made there too,
// and in the column numbers that buildXlsx gives to its date and number columns.
QStringList companyCells(const ImportedCompany& r) {
    // Confidence is a fraction here and a whole percentage in the file: 0.876 is written as 88 and
    // restored as 0.88. The cell stays blank when the fraction itself is 0, so 0.004 still writes
    // "0".
    const long percent = std::lround(r.matchConfidence * 100.0);
    return {r.sourceName,
            r.sourceTechnology,
            r.sourceRegion,
            orEmpty(r.companyName),
            orEmpty(r.companyNumber),
            orEmpty(r.companyStatus),
            dateText(r.dateOfCreation),
            r.sicCodes.join(QStringLiteral(", ")),
            orEmpty(r.registeredOfficeAddress),
            dateText(r.accountsNextDue),
            dateText(r.accountsLastMadeUpTo),
            r.directorNames(),
            orEmpty(r.hunterDomain),
            r.hunterEmails(),
            topContactText(r),
            r.hunterCreditsUsed == 0 ? QString() : QString::number(r.hunterCreditsUsed),
            importStatusLabel(r.status),
            r.matchConfidence == 0 ? QString() : QString::number(percent),
            orEmpty(r.error)};
}

// Header name (trimmed, lower-cased) to column; a repeated header keeps its last column.
struct HeaderMap {
    QHash<QString, int> columns;

    // Header texts are normalised here and names are lower-cased in value, so case and outer
    // spaces make no difference to a match.
    explicit HeaderMap(const QStringList& header) {
        for (qsizetype i = 0; i < header.size(); ++i) columns.insert(header[i].trimmed().toLower(), int(i));
    }
    // A column that is missing and a row too short to reach it both give the empty text, so
    // callers need no bounds checks but can't tell the two from a blank cell.
    QString value(const QStringList& row, const char* name) const {
        const int c = columns.value(QString::fromUtf8(name).toLower(), -1);
        if (c < 0 || c >= row.size()) return {};
        return row[c].trimmed();
    }
};

// Undoes orEmpty when a workbook is read. A value that was present but empty before the export
// comes back as missing.
std::optional<QString> noneWhenEmpty(const QString& s) {
    return s.isEmpty() ? std::nullopt : std::optional<QString>(s);
}

// Text that QDate reads as an ISO date is used directly; what it rejects goes to
// json::parseDateTime, and only the date of that result is kept. Either way the time is midnight,
// and unreadable text counts as no date.
std::optional<QDateTime> dayOf(const QString& text) {
    if (text.isEmpty()) return std::nullopt;
    const QDate plain = QDate::fromString(text, Qt::ISODate);
    if (plain.isValid()) return QDateTime(plain, QTime(0, 0));
    const std::optional<QDateTime> t = json::parseDateTime(text);
    if (!t) return std::nullopt;
    return QDateTime(t->date(), QTime(0, 0));
}

std::optional<QDate> officerDayOf(const QString& text) {
    const std::optional<QDateTime> t = dayOf(text);
    if (!t) return std::nullopt;
    return t->date();
}

// A company number as the register writes them; anything else (a path, a formula) is dropped.
std::optional<QString> checkedNumber(const QString& text) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // Matched after upper-casing and the removal of inner spaces, so "sc 123 456" becomes
    // "SC123456" and passes, while a text of five characters is dropped. Nothing is padded: a
    // number that lost a leading zero keeps its shorter form.
    static const QRegularExpression valid(QStringLiteral("^[A-Z0-9]{6,10}$"));
    QString n = text.toUpper();
    n.remove(spaces);
    if (!valid.match(n).hasMatch()) return std::nullopt;
    return n;
}

// The result points into the given list, so that list must outlive it and stay unchanged. The
// first sheet of that name wins.
const NamedSheet* sheetNamed(const QList<NamedSheet>& sheets, const char* name) {
    for (const NamedSheet& s : sheets)
        if (s.name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0) return &s;
    return nullptr;
}

// The leftmost matching cell wins, whatever the order of the keywords. Cells are lower-cased but
// keywords are not, so keywords must be given in lower case.
int firstContaining(const QStringList& header, const QStringList& keywords, int fallback) {
    for (qsizetype i = 0; i < header.size(); ++i) {
        const QString cell = header[i].toLower();
        for (const QString& k : keywords)
            if (cell.contains(k)) return int(i);
    }
    return fallback;
}

}  // namespace

// parseExportedWorkbook looks columns up by these texts. After a rename on both sides, workbooks
// exported earlier would read as if that column were blank.
const QStringList& ImportIo::companyHeaders() {
    static const QStringList h =
        texts({"Source name", "Source technology", "Source region", "Matched name", "Company number",
               "Status", "Incorporated", "SIC codes", "Registered office", "Accounts next due",
               "Accounts last made up to", "Directors", "Domain", "Contact emails", "Top contact",
               "Hunter credits", "Match status", "Match confidence", "Error"});
    return h;
}

const QStringList& ImportIo::officerHeaders() {
    static const QStringList h = texts({"Company number", "Company name", "Director/Officer", "Role",
                                        "Appointed", "Resigned", "Nationality", "Occupation"});
    return h;
}

const QStringList& ImportIo::contactHeaders() {
    static const QStringList h =
        texts({"Company number", "Company name", "Email", "Name", "Position", "Department", "Seniority",
               "Confidence", "Type", "Verification", "LinkedIn", "Phone", "Twitter", "Sources"});
    return h;
}

const QString& ImportIo::formatErrorText() {
    static const QString t =
        QString::fromUtf8("No \"Companies\" sheet found \u2014 is this a Kelvanto export?");
    return t;
}

QCoro::Task<SheetPreview> ImportIo::parseSpreadsheet(QByteArray bytes) {
    SheetPreview preview;
    preview.rows = co_await firstSheetRowsAsync(std::move(bytes));
    if (!preview.rows.isEmpty()) preview.header = preview.rows.first();
    co_return preview;
}

// A blank row is kept as a SourceRow of three empty texts, so the result has as many entries as
// SheetPreview::rowsToRead gives for the same rows.
QList<SourceRow> ImportIo::sourceRows(const QList<QStringList>& rows, bool firstRowIsHeader, int nameColumn,
                                      int technologyColumn, int regionColumn) {
    const auto cell = [](const QStringList& row, int column) {
        return column < 0 || column >= row.size() ? QString() : row[column].trimmed();
    };
    QList<SourceRow> out;
    for (qsizetype i = firstRowIsHeader ? 1 : 0; i < rows.size(); ++i)
        out.append(SourceRow{cell(rows[i], nameColumn), cell(rows[i], technologyColumn),
                             cell(rows[i], regionColumn)});
    return out;
}

// The name falls back to column 0, as an import needs one; the other two may stay unset. "Project
// name", "Fuel type", "County" gives 0, 1 and 2. The guesses don't exclude each other: a first
// column "Company type" is taken for both name and technology.
ColumnGuess ImportIo::guessColumns(const QStringList& header) {
    ColumnGuess g;
    g.name = firstContaining(header, texts({"company", "name", "entity", "project"}), 0);
    g.technology = firstContaining(header, texts({"technology", "tech", "fuel", "type", "sector"}), -1);
    g.region = firstContaining(header, texts({"region", "area", "location", "county", "country"}), -1);
    return g;
}

namespace {
// Reports every so many rows, and the last one.
void reportRow(const ImportIo::RowsDone& rowsDone, qsizetype done, qsizetype total) {
    // With 2500 rows the callback hears 1000, 2000 and 2500. With no rows it isn't called.
    if (rowsDone && (done % 1000 == 0 || done == total)) rowsDone(done);
}

// The kinds of a sheet's columns: text but for the given ones.
QList<XlsxColumnKind> columnKinds(qsizetype columns,
                                  std::initializer_list<std::pair<int, XlsxColumnKind>> typed) {
    QList<XlsxColumnKind> kinds(columns, XlsxColumnKind::text);
    // The list is not grown here, so each given column must be below the column count.
    for (const auto& [column, kind] : typed) kinds[column] = kind;
    return kinds;
}
}  // namespace

// One pass fills all three sheets. Officer and contact rows repeat the company number, which is
// the key that parseExportedWorkbook uses to give officers back; it skips officer rows with an
// empty number and does not read the "Contacts" sheet.
QByteArray ImportIo::buildXlsx(const QList<ImportedCompany>& rows, const RowsDone& rowsDone) {
    // Dates, counts and percentages go in as dates and numbers, so that they sort and add up in
    // a spreadsheet program; the reader gives them back as the same texts for a restore.
    constexpr auto date = XlsxColumnKind::date;
    constexpr auto number = XlsxColumnKind::number;
    XlsxSheet companies{QStringLiteral("Companies"), companyHeaders(), {}, {}};
    // Positions in companyHeaders, counted from 0: 6 is "Incorporated", 9 and 10 are the accounts
    // dates, 15 is "Hunter credits" and 17 is "Match confidence". Adding or moving a header shifts
    // them.
    companies.columnKinds =
        columnKinds(companyHeaders().size(), {{6, date}, {9, date}, {10, date}, {15, number}, {17, number}});
    XlsxSheet officers{QStringLiteral("Officers"), officerHeaders(), {}, {}};
    // 4 is "Appointed" and 5 is "Resigned" in officerHeaders.
    officers.columnKinds = columnKinds(officerHeaders().size(), {{4, date}, {5, date}});
    XlsxSheet contacts{QStringLiteral("Contacts"), contactHeaders(), {}, {}};
    contacts.columnKinds = columnKinds(contactHeaders().size(), {{7, number}});
    for (const ImportedCompany& r : rows) {
        companies.rows.append(companyCells(r));
        for (const Officer& o : r.officers)
            officers.rows.append({orEmpty(r.companyNumber), companyLabel(r), o.name, orEmpty(o.role),
                                  dateText(o.appointedOn), dateText(o.resignedOn), orEmpty(o.nationality),
                                  orEmpty(o.occupation)});
        for (const CompanyContact& c : r.hunterContacts)
            contacts.rows.append({orEmpty(r.companyNumber), companyLabel(r), c.email, c.fullName(),
                                  orEmpty(c.position), orEmpty(c.department), orEmpty(c.seniority),
                                  c.confidence ? QString::number(*c.confidence) : QString(), orEmpty(c.type),
                                  orEmpty(c.verificationStatus), orEmpty(c.linkedinUrl()),
                                  orEmpty(c.phoneNumber), orEmpty(c.twitterUrl()), sourcesText(c)});
        reportRow(rowsDone, companies.rows.size(), rows.size());
    }
    return writeXlsx({companies, officers, contacts});
}

QByteArray ImportIo::buildCsv(const QList<ImportedCompany>& rows, const RowsDone& rowsDone) {
    SheetRows table{companyHeaders()};
    for (const ImportedCompany& r : rows) {
        table.append(companyCells(r));
        // The table already holds the header row, which is not counted as done.
        reportRow(rowsDone, table.size() - 1, rows.size());
    }
    CsvWriteOptions options;
    options.guardFormulas = true;  // names and e-mail data come from outside
    return writeCsv(table, options);
}

// Officers are gathered by company number first, so that each company row can pick up its list in
// a single pass. The "Directors", "Contact emails", "Top contact" and "Hunter credits" columns are
// not read back.
QCoro::Task<QList<ImportedCompany>> ImportIo::parseExportedWorkbook(QByteArray bytes) {
    const QList<NamedSheet> sheets = co_await allSheetsAsync(std::move(bytes));
    const NamedSheet* companies = sheetNamed(sheets, "Companies");
    if (!companies || companies->rows.isEmpty()) throw ImportFormatError(formatErrorText());

    QHash<QString, QList<Officer>> officersByNumber;
    // A missing "Officers" sheet, or one with just a header, is no error: the companies are
    // restored without officers.
    if (const NamedSheet* sheet = sheetNamed(sheets, "Officers"); sheet && sheet->rows.size() >= 2) {
        const HeaderMap h(sheet->rows.first());
        for (qsizetype i = 1; i < sheet->rows.size(); ++i) {
            const QStringList& row = sheet->rows[i];
            const QString number = h.value(row, "Company number");
            const QString name = h.value(row, "Director/Officer");
            if (number.isEmpty() || name.isEmpty()) continue;
            Officer o;
            o.name = name;
            o.role = noneWhenEmpty(h.value(row, "Role"));
            o.nationality = noneWhenEmpty(h.value(row, "Nationality"));
            o.occupation = noneWhenEmpty(h.value(row, "Occupation"));
            o.appointedOn = officerDayOf(h.value(row, "Appointed"));
            o.resignedOn = officerDayOf(h.value(row, "Resigned"));
            // The key is the checked form of the number, or the written text when the check fails.
            // The company side builds its key in the same way, so "sc123456" on one sheet still
            // meets "SC123456" on the other.
            officersByNumber[checkedNumber(number).value_or(number)].append(o);
        }
    }

    QList<ImportedCompany> out;
    const HeaderMap h(companies->rows.first());
    for (qsizetype i = 1; i < companies->rows.size(); ++i) {
        const QStringList& row = companies->rows[i];
        if (std::all_of(row.begin(), row.end(), [](const QString& c) { return c.trimmed().isEmpty(); }))
            continue;
        // The number is the count of companies kept so far, not the sheet row, so a skipped blank
        // row leaves no gap: company, blank, company gives 0 and 1.
        ImportedCompany r(out.size(), h.value(row, "Source name"), h.value(row, "Source technology"),
                          h.value(row, "Source region"), importStatusFromText(h.value(row, "Match status")));
        const QString writtenNumber = h.value(row, "Company number");
        r.companyNumber = checkedNumber(writtenNumber);
        r.companyName = noneWhenEmpty(h.value(row, "Matched name"));
        r.companyStatus = noneWhenEmpty(h.value(row, "Status"));
        r.registeredOfficeAddress = noneWhenEmpty(h.value(row, "Registered office"));
        r.error = noneWhenEmpty(h.value(row, "Error"));
        r.hunterDomain = noneWhenEmpty(h.value(row, "Domain"));
        r.dateOfCreation = dayOf(h.value(row, "Incorporated"));
        r.accountsNextDue = dayOf(h.value(row, "Accounts next due"));
        r.accountsLastMadeUpTo = dayOf(h.value(row, "Accounts last made up to"));
        // Undoes the ", " join of companyCells. An empty cell splits into one empty part, which
        // the check keeps out of the list.
        for (const QString& code : h.value(row, "SIC codes").split(QLatin1Char(',')))
            if (!code.trimmed().isEmpty()) r.sicCodes.append(code.trimmed());
        // A number that failed the check is left out of the company but still finds its officers
        // by the written text. An empty number finds none, as no officer is stored under it.
        r.officers = officersByNumber.value(r.companyNumber.value_or(writtenNumber));
        bool whole = false;
        // "88" gives 0.88. A blank cell, which is how 0 is exported, and text that is no whole
        // number both give 0.
        const int percent = h.value(row, "Match confidence").toInt(&whole);
        r.matchConfidence = whole ? percent / 100.0 : 0.0;
        out.append(r);
    }
    co_return out;
}

}  // namespace kelvanto
