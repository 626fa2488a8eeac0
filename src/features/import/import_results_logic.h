#pragma once

#include "features/import/data/import_records.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace kelvanto {

// The results list's filter choices; an empty text means "no filter of that kind".
struct ImportFilter {
    QString status = QStringLiteral("all");  // all, done, needsReview, failed, retriable, duplicate
    QString state;                           // active, dissolved, matched, unmatched
    QString technology;
    QString band;    // high, mid_high, mid_low, low
    QString search;
    QString letter;  // "#" or "A".."Z"
    QString sic;

    bool operator==(const ImportFilter&) const = default;
};

// Counts over all rows, for the chips.
struct ImportCounts {
    qint64 all = 0, done = 0, needsReview = 0, failed = 0, retriable = 0, duplicate = 0;
    qint64 high = 0, midHigh = 0, midLow = 0, low = 0;
};

// The rules of the results list, pure so the list, "Select all" and the tests share them.
namespace import_results {

bool isMatched(const ImportedCompany& row);
// Whether the register status marks the company as no longer trading.
bool isInactive(const std::optional<QString>& companyStatus);
// "#" or the capital letter under which the row sits in the A-Z strip.
QString initialOf(const ImportedCompany& row);
// The match band of a matched row; empty for an unmatched one.
QString bandOf(const ImportedCompany& row);
bool passes(const ImportedCompany& row, const ImportFilter& filter);
QList<ImportedCompany> apply(const QList<ImportedCompany>& rows, const ImportFilter& filter);
ImportCounts countsOf(const QList<ImportedCompany>& rows);
// Adds one row to the counts (sign 1) or takes it out again (sign -1), `all` included.
void tally(ImportCounts& counts, const ImportedCompany& row, int sign);
// The lower-case text the search looks in: source name, matched name and number, a line break
// between them. For a search without a line break, holding it is passing the search.
QString searchTextOf(const ImportedCompany& row);
// searchTextOf() of every row, in row order, made on several threads at once.
QList<QString> searchTextsOf(const QList<ImportedCompany>& rows);
// Every SIC code of the rows, without repeats, ascending.
QStringList sicCodesOf(const QList<ImportedCompany>& rows);
// Trimmed technologies, without repeats or blanks, ordered by their lower-case forms.
QStringList technologiesOf(const QList<ImportedCompany>& rows);
// The SIC suggestions for a typed text: codes whose code or description holds it, at most 50.
QStringList sicSuggestions(const QStringList& codes, const QString& typed);
// "<code> — <description>", or the code alone.
QString sicLabel(const QString& code);

// The row key of each status chip, in order, with its label.
QString statusKey(ImportStatus s);

// The cap's text as a whole number, 0 when it does not read as one.
qint64 capFromText(const QString& text);
// The credits the estimate line names.
qint64 creditEstimate(qint64 cap, qint64 rowCount);
// A typed company number made canonical (upper case, no white space); none when it does not
// look like one.
std::optional<QString> normalisedCompanyNumber(const QString& typed);
// Whether the "in region" chip shows for a candidate's address snippet.
bool inRegion(const QString& region, const std::optional<QString>& addressSnippet);
// The name an export is saved under.
QString exportFileName(const QString& sourceFileName, bool workbook);
// "A — Company" or "Column C".
QString columnLabel(int column, const QString& header);
// n × fraction rounded to the nearest whole number, halves up.
int roundedShare(int n, double fraction);

}  // namespace import_results

}  // namespace kelvanto
