/*
 * Ties a typed company name to one register company and turns the evidence into a row status. A
 * sheet row is first checked for blank, known and repeated names; for a look-up, candidates are
 * scored to choose one, that choice gets a confidence from 0 to 1, the SIC codes may shift it, and
 * the result is held against the review limit. The score only ranks candidates and the confidence
 * judges the winner, so their weights differ. Nothing is kept between calls except constant tables
 * and patterns; the set of batch names belongs to the caller.
 */
#include "features/import/data/register_matching.h"

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <utility>

namespace kelvanto {

namespace {

// Keywords must be lower-case, because expectedSicFor lowers the text before searching it. Codes
// are split at each single space, so a doubled space would add an empty code.
struct SicRow {
    const char* keyword;
    const char* codes;  // separated by spaces
};

const QList<std::pair<QString, QStringList>>& sicTable() {
    static constexpr SicRow rows[] = {
        {"wind", "35110 35111 35112 27110 28110"},
        {"solar", "35110 35111 35112 27900 26110"},
        {"photovoltaic", "35110 35111 35112 26110"},
        {"pv", "35110 35111 35112"},
        {"hydro", "35110 35111 35112"},
        {"wave", "35110 35111 35112"},
        {"tidal", "35110 35111 35112"},
        {"geothermal", "35110 35111 35112"},
        {"biomass", "35110 35111 35112 38210"},
        {"biogas", "35210 35220 38210"},
        {"anaerobic", "38210 35210"},
        {"landfill", "38210 35110"},
        {"energy from waste", "38210 35110"},
        {"efw", "38210 35110"},
        {"battery", "35110 35140 27200"},
        {"storage", "35140 35110"},
        {"bess", "35140 35110"},
        {"hydrogen", "35210 20110 35110"},
        {"gas", "35210 35220 35230"},
        {"grid", "35120 35130 35140"},
        {"transmission", "35120"},
        {"distribution", "35130"},
        {"supply", "35140 35110"},
        {"trading", "35140 35120"},
        {"nuclear", "35110 35111"},
        {"thermal", "35110 35111"},
        {"chp", "35110 35300"},
        {"heat", "35300"},
        {"district heating", "35300"},
        {"energy", "35110 35140 35210"},
        {"renewable", "35110 35111 35112"},
        {"power", "35110 35140"},
        {"electric", "35110 35140"},
    };
    static const QList<std::pair<QString, QStringList>> table = [] {
        QList<std::pair<QString, QStringList>> out;
        for (const SicRow& r : rows)
            out.append(
                {QString::fromLatin1(r.keyword), QString::fromLatin1(r.codes).split(QLatin1Char(' '))});
        return out;
    }();
    return table;
}

// A set, so a word repeated in a name counts once in the overlap.
QSet<QString> wordsOf(const QString& form) {
    QSet<QString> out;
    for (const QString& w : form.split(QLatin1Char(' '), Qt::SkipEmptyParts)) out.insert(w);
    return out;
}

// A candidate without a status counts as not active, and so loses the bonus in _score and 0.1 in
// _confidence.
bool isActive(const CompanySearchResult& c) {
    return c.status.value_or(QString()).toLower() == QLatin1String("active");
}

double clamp(double v, double lo, double hi) {
    return std::clamp(v, lo, hi);
}

}  // namespace

// Rounds the scaled value to a whole number before dividing, so 0.7 + 0.1, held in binary as
// 0.7999999999999999, becomes 0.8 and compares as written.
double RegisterMatching::keep4(double value) {
    return std::round(value * 10000.0) / 10000.0;
}

QSet<QString> TechnologySic::expectedSicFor(const QString& technology) {
    const QString text = technology.toLower();
    QSet<QString> out;
    if (text.trimmed().isEmpty()) return out;
    // Keywords match inside words too: "Hydrogen" contains both "hydro" and "hydrogen", giving
    // 35110, 35111, 35112, 35210 and 20110.
    for (const auto& [keyword, codes] : sicTable())
        if (text.contains(keyword))
            for (const QString& c : codes) out.insert(c);
    return out;
}

bool TechnologySic::sicMatchesTechnology(const QStringList& sicCodes, const QString& technology) {
    if (sicCodes.isEmpty()) return false;
    const QSet<QString> expected = expectedSicFor(technology);
    // One fitting code is enough, whatever the others are.
    return std::any_of(sicCodes.begin(), sicCodes.end(),
                       [&](const QString& c) { return expected.contains(c.trimmed()); });
}

QString RegisterMatching::_norm(const QString& name) {
    static const QRegularExpression punctuation(QStringLiteral("[.,&()/]"));
    static const QRegularExpression forms(QStringLiteral("\\b(limited|ltd|plc|llp|company|co)\\b"));
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = name.toLower();
    s.replace(punctuation, QStringLiteral(" "));
    s.replace(forms, QStringLiteral(" "));
    // Spaces come last because the two steps before leave gaps: "A.B. Wind (UK) Ltd." ends as "a b
    // wind uk". A name of form words alone, such as "Company Ltd", ends empty.
    s.replace(spaces, QStringLiteral(" "));
    return s.trimmed();
}

double RegisterMatching::_nameSimilarity(const QString& a, const QString& b) {
    if (a.isEmpty() || b.isEmpty()) return 0.2;
    if (a == b) return 1.0;
    const QSet<QString> wa = wordsOf(a);
    const QSet<QString> wb = wordsOf(b);
    if (wa.isEmpty() || wb.isEmpty()) return 0.2;
    const qsizetype shared = QSet<QString>(wa).intersect(wb).size();
    if (shared == 0) return 0.2;
    // One name's words all lie within the other's, or both hold the same words in another order.
    if (shared == wa.size() || shared == wb.size()) return 0.9;
    const qsizetype unionSize = QSet<QString>(wa).unite(wb).size();
    // Partial overlap stays below the 0.9 of a contained name: "north wind" and "south wind" share
    // 1 of 3 words, giving 0.55 + 0.1 = 0.65.
    return keep4(clamp(0.55 + 0.3 * (double(shared) / double(unionSize)), 0.0, 0.85));
}

bool RegisterMatching::_regionMatches(const CompanySearchResult& candidate, const QString& region) {
    const QString r = region.trimmed().toLower();
    const QString address = candidate.addressSnippet.value_or(QString()).toLower();
    if (r.isEmpty() || address.isEmpty()) return false;
    QStringList kept;
    for (const QString& w : r.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (w.size() >= 4) kept.append(w);
    // Needed because all_of is true for an empty list: a region of short words only, such as "UK",
    // would otherwise match every address.
    if (kept.isEmpty()) return false;
    return std::all_of(kept.begin(), kept.end(), [&](const QString& w) { return address.contains(w); });
}

// Similarity dominates but can be overtaken: a contained name that is active and in the region
// gets 90 + 5 + 8 = 103, ahead of an exact name with neither, at 100.
int RegisterMatching::_score(const QString& normName, const CompanySearchResult& candidate,
                             const QString& region) {
    // Halves away from zero, as std::round does.
    int score = int(std::round(100.0 * _nameSimilarity(normName, _norm(candidate.title))));
    if (isActive(candidate)) score += 5;
    if (_regionMatches(candidate, region)) score += 8;
    return score;
}

CompanySearchResult RegisterMatching::_bestMatch(const QString& name,
                                                 const QList<CompanySearchResult>& candidates,
                                                 const QString& region) {
    const QString form = _norm(name);
    CompanySearchResult pick = candidates.first();
    int best = _score(form, pick, region);
    for (qsizetype i = 1; i < candidates.size(); ++i) {
        const int s = _score(form, candidates[i], region);
        if (s > best) {
            best = s;
            pick = candidates[i];
        }
    }
    return pick;
}

double RegisterMatching::_confidence(const QString& name, const CompanySearchResult& pick,
                                     const QList<CompanySearchResult>& candidates, const QString& region) {
    const QString pickForm = _norm(pick.title);
    double c = _nameSimilarity(_norm(name), pickForm);
    if (!isActive(pick)) c = keep4(c - 0.1);
    // The pick is normally among the candidates and counts itself, hence the test for more than
    // one. An exact active name with an active namesake drops from 1.0 to 0.8, as the name alone
    // cannot tell them apart.
    const auto sameActive = std::count_if(
        candidates.begin(), candidates.end(),
        [&](const CompanySearchResult& x) { return isActive(x) && _norm(x.title) == pickForm; });
    if (sameActive > 1) c = keep4(c - 0.2);
    if (_regionMatches(pick, region)) c = keep4(c + 0.1);
    return keep4(clamp(c, 0.0, 1.0));
}

double RegisterMatching::_applySicSignal(const QStringList& sicCodes, const QString& technology,
                                         double confidence) {
    // A blank technology or one without a known keyword says nothing about the codes, so the
    // confidence passes through unchanged. A company with no codes is likewise neither raised nor
    // lowered below.
    if (TechnologySic::expectedSicFor(technology).isEmpty()) return confidence;
    double c = confidence;
    if (TechnologySic::sicMatchesTechnology(sicCodes, technology))
        c += 0.1;
    else if (!sicCodes.isEmpty())
        c -= 0.15;
    // A misfit takes 0.9 to 0.75, which still passes the review limit, but 0.85 to 0.7, which does
    // not.
    return keep4(clamp(keep4(c), 0.0, 1.0));
}

// Stricter than _norm: "Acme Ltd" and "Acme Limited" stay different names here, so they are not
// taken as duplicates of each other.
QString RegisterMatching::_normName(const QString& name) {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    QString s = name.trimmed().toLower();
    s.replace(spaces, QStringLiteral(" "));
    return s;
}

// Rows must come in sheet order: the first row with a name stays pending and later ones become
// duplicates. A known name is tested first, so its repeats also carry the known-company note.
ImportedCompany RegisterMatching::_initialRow(const SourceRow& source, qint64 rowNumber,
                                              QSet<QString>& batchNames, const KnownCompanies& known) {
    const QString name = source.name.trimmed();
    ImportedCompany row(rowNumber, name, source.technology.trimmed(), source.region.trimmed(),
                        ImportStatus::pending);
    const QString form = _normName(name);
    if (name.isEmpty()) {
        row.status = ImportStatus::skipped;
    } else if (known.names.contains(form)) {
        row.status = ImportStatus::duplicate;
        row.error = kKnownCompanyError;
    } else if (batchNames.contains(form)) {
        row.status = ImportStatus::duplicate;
        row.error = kDuplicateRowError;
    }
    // Blank names are kept out of the set, and known ones go in as well.
    if (!form.isEmpty()) batchNames.insert(form);
    return row;
}

ImportStatus RegisterMatching::statusFor(const QString& companyNumber, double confidence,
                                         const KnownCompanies& known) {
    // The limit itself passes: 0.75 goes on to the number check, 0.7499 goes to review.
    if (confidence < kReviewBelow) return ImportStatus::needsReview;
    if (known.numbers.contains(companyNumber)) return ImportStatus::duplicate;
    return ImportStatus::done;
}

}  // namespace kelvanto
