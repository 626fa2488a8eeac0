/*
 * Decides which import rows a filter lets through, how they are counted and labelled, and how
 * typed text becomes a cap, a company number or a file name. isMatched() and bandOf() are the
 * base: the filter and the counts both go through them, so a chip's number and the rows behind it
 * follow one rule. passes() judges a single row and apply() runs it over a list, while tally()
 * does the same for counts and countsOf() sums it. The functions keep no state about rows, so
 * results depend on the arguments.
 */
#include "features/import/import_results_logic.h"

#include "core/sic_codes.h"
#include "core/util/parallel_for.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace kelvanto::import_results {

namespace {
QString lower(const std::optional<QString>& text) {
    return text ? text->toLower() : QString();
}
}  // namespace

bool isMatched(const ImportedCompany& row) {
    // An empty number counts as no match, like a missing one; the row's status plays no part.
    return row.companyNumber && !row.companyNumber->isEmpty();
}

bool isInactive(const std::optional<QString>& companyStatus) {
    const QString s = lower(companyStatus);
    // A missing status is not held against the company. One that is neither "active" nor contains
    // a word below, such as "open", passes neither the active nor the dissolved filter.
    if (s.isEmpty() || s == u"active") return false;
    static const QStringList words{QStringLiteral("dissolved"),      QStringLiteral("dormant"),
                                   QStringLiteral("liquidation"),    QStringLiteral("administration"),
                                   QStringLiteral("receiver"),       QStringLiteral("insolvency"),
                                   QStringLiteral("closed"),         QStringLiteral("converted")};
    return std::any_of(words.begin(), words.end(), [&](const QString& w) { return s.contains(w); });
}

QString initialOf(const ImportedCompany& row) {
    // The register's name wins over the sheet's, so a row can move to another letter once matched;
    // a blank one falls back to the sheet.
    const QString matched = row.companyName.value_or(QString()).trimmed();
    const QString name = matched.isEmpty() ? row.sourceName.trimmed() : matched;
    if (name.isEmpty()) return QStringLiteral("#");
    const QChar c = name.at(0).toUpper();
    // Digits and accented capitals go under "#" too: "3i" and "Énergie" both do.
    return c >= u'A' && c <= u'Z' ? QString(c) : QStringLiteral("#");
}

QString bandOf(const ImportedCompany& row) {
    if (!isMatched(row)) return {};
    const double c = row.matchConfidence;
    if (c >= 0.90) return QStringLiteral("high");
    // The bounds differ on purpose of the comparison signs: exactly 0.90 is high, while exactly
    // 0.80 falls to mid_low and exactly 0.60 stays there.
    if (c > 0.80) return QStringLiteral("mid_high");
    if (c >= 0.60) return QStringLiteral("mid_low");
    return QStringLiteral("low");
}

QString statusKey(ImportStatus s) {
    return importStatusWire(s);
}

// The filters combine with AND, and the first one that fails rejects the row.
bool passes(const ImportedCompany& row, const ImportFilter& f) {
    if (f.status != u"all" && importStatusWire(row.status) != f.status) return false;
    const QString search = f.search.trimmed().toLower();
    if (!search.isEmpty() && !row.sourceName.toLower().contains(search) &&
        !lower(row.companyName).contains(search) && !lower(row.companyNumber).contains(search))
        return false;
    if (!f.letter.isEmpty() && initialOf(row) != f.letter) return false;
    const QString sic = f.sic.trimmed().toLower();
    if (!sic.isEmpty()) {
        const bool any = std::any_of(row.sicCodes.begin(), row.sicCodes.end(), [&](const QString& code) {
            // One fitting code is enough, by number or by description: "351" finds 35110. A row
            // without codes fails as soon as this filter is set.
            return code.toLower().contains(sic) || lower(SicCodes::describe(code)).contains(sic);
        });
        if (!any) return false;
    }
    if (f.state == u"active" && lower(row.companyStatus) != u"active") return false;
    if (f.state == u"dissolved" && !isInactive(row.companyStatus)) return false;
    if (f.state == u"matched" && !isMatched(row)) return false;
    if (f.state == u"unmatched" && isMatched(row)) return false;
    // Compared with case, against the trimmed cell, so the filter value should be one that
    // technologiesOf() returned.
    if (!f.technology.isEmpty() && row.sourceTechnology.trimmed() != f.technology) return false;
    if (!f.band.isEmpty() && bandOf(row) != f.band) return false;
    return true;
}

QList<ImportedCompany> apply(const QList<ImportedCompany>& rows, const ImportFilter& filter) {
    QList<ImportedCompany> out;
    for (const ImportedCompany& r : rows)
        if (passes(r, filter)) out.append(r);
    return out;
}

ImportCounts countsOf(const QList<ImportedCompany>& rows) {
    ImportCounts c;
    for (const ImportedCompany& r : rows) tally(c, r, 1);
    return c;
}

// To take a row out, pass it as it was when added: status and band are read from the row, so a
// changed one would lower the wrong counters.
void tally(ImportCounts& c, const ImportedCompany& r, int sign) {
    c.all += sign;
    switch (r.status) {
        case ImportStatus::done:
            c.done += sign;
            break;
        case ImportStatus::needsReview:
            c.needsReview += sign;
            break;
        case ImportStatus::failed:
            c.failed += sign;
            break;
        case ImportStatus::retriable:
            c.retriable += sign;
            break;
        case ImportStatus::duplicate:
            c.duplicate += sign;
            break;
        // Other statuses count in `all` alone, so the status counters can add up to less than it.
        default:
            break;
    }
    const QString band = bandOf(r);
    if (band == u"high")
        c.high += sign;
    else if (band == u"mid_high")
        c.midHigh += sign;
    else if (band == u"mid_low")
        c.midLow += sign;
    else if (band == u"low")
        c.low += sign;
}

// The three fields apart, so a search never matches across two of them.
QString searchTextOf(const ImportedCompany& row) {
    return row.sourceName.toLower() + QChar(u'\n') + lower(row.companyName) + QChar(u'\n') +
           lower(row.companyNumber);
}

QList<QString> searchTextsOf(const QList<ImportedCompany>& rows) {
    QList<QString> texts(rows.size());
    // The list gets its full size and its data pointer before the threads start; each index is
    // then written once, so no lock is needed.
    QString* into = texts.data();
    parallelFor(size_t(rows.size()), [&](size_t begin, size_t end) {
        for (size_t i = begin; i < end; ++i) into[i] = searchTextOf(rows.at(qsizetype(i)));
    });
    return texts;
}

QStringList sicCodesOf(const QList<ImportedCompany>& rows) {
    QSet<QString> seen;
    for (const ImportedCompany& r : rows)
        for (const QString& code : r.sicCodes) seen.insert(code);
    QStringList out(seen.begin(), seen.end());
    std::sort(out.begin(), out.end());
    return out;
}

QStringList technologiesOf(const QList<ImportedCompany>& rows) {
    QSet<QString> seen;
    QStringList out;
    for (const ImportedCompany& r : rows) {
        const QString t = r.sourceTechnology.trimmed();
        // "Wind" and "wind" are both kept, and the stable sort leaves them in the order first
        // seen.
        if (!t.isEmpty() && !seen.contains(t)) {
            seen.insert(t);
            out.append(t);
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.toLower() < b.toLower(); });
    return out;
}

QStringList sicSuggestions(const QStringList& codes, const QString& typed) {
    const QString q = typed.trimmed().toLower();
    QStringList out;
    if (q.isEmpty()) return out;
    for (const QString& code : codes) {
        if (code.toLower().contains(q) || lower(SicCodes::describe(code)).contains(q)) out.append(code);
        if (out.size() == 50) break;
    }
    return out;
}

QString sicLabel(const QString& code) {
    const std::optional<QString> d = SicCodes::describe(code);
    return d ? code + QStringLiteral(" — ") + *d : code;
}

qint64 capFromText(const QString& text) {
    bool ok = false;
    const qint64 v = text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

qint64 creditEstimate(qint64 cap, qint64 rowCount) {
    // A cap of 50 with 200 rows gives 50; a cap of 0 means none and gives 200.
    return cap != 0 && cap < rowCount ? cap : rowCount;
}

std::optional<QString> normalisedCompanyNumber(const QString& typed) {
    QString n = typed.toUpper();
    // White space goes before the length test, so "sc 123 456" becomes "SC123456" and passes with
    // 8 characters.
    n.remove(QRegularExpression(QStringLiteral("\\s")));
    static const QRegularExpression shape(QStringLiteral("^[A-Z0-9]{6,10}$"));
    if (!shape.match(n).hasMatch()) return std::nullopt;
    return n;
}

bool inRegion(const QString& region, const std::optional<QString>& addressSnippet) {
    QStringList kept;
    // Words of up to three letters are dropped, so "Isle of Man" asks for "isle" alone.
    for (const QString& w : region.toLower().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (w.size() > 3) kept.append(w);
    // Needed because all_of is true for an empty list, which would put every address in the
    // region.
    if (kept.isEmpty()) return false;
    const QString address = lower(addressSnippet);
    return std::all_of(kept.begin(), kept.end(), [&](const QString& w) { return address.contains(w); });
}

QString exportFileName(const QString& sourceFileName, bool workbook) {
    QString base = sourceFileName.isEmpty() ? QStringLiteral("company-import") : sourceFileName;
    static const QRegularExpression ext(QStringLiteral("\\.(xlsx|xls|csv)$"),
                                        QRegularExpression::CaseInsensitiveOption);
    // Only an ending is cut: "sites.v2.XLSX" becomes "sites.v2-results.csv" for a CSV export.
    base.remove(ext);
    return base + (workbook ? QStringLiteral("-results.xlsx") : QStringLiteral("-results.csv"));
}

// Spreadsheet letters: A … Z, then AA … AZ, BA … (a position counted from 0).
static QString columnLetters(int column) {
    QString letters;
    // There is no zero digit, hence the n - 1: column 27 starts with n = 28, gives B, then n = 1
    // gives A, so "AB".
    for (int n = column + 1; n > 0; n = (n - 1) / 26) letters.prepend(QChar(char16_t(u'A' + (n - 1) % 26)));
    return letters;
}

QString columnLabel(int column, const QString& header) {
    const QString letter = columnLetters(column);
    if (header.trimmed().isEmpty()) return QStringLiteral("Column ") + letter;
    return letter + QStringLiteral(" — ") + header;
}

int roundedShare(int n, double fraction) {
    // 5 × 0.5 = 2.5 gives 3.
    return int(std::floor(n * fraction + 0.5));
}

}  // namespace kelvanto::import_results
