#pragma once

#include "features/company/data/company_models.h"
#include "features/import/data/import_records.h"
#include "features/import/data/source_row.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kelvanto {

// The companies already held: duplicate-normalised names of the watch list, and the company
// numbers of the watch list and of every group.
struct KnownCompanies {
    QSet<QString> names;
    QSet<QString> numbers;
};

// Technology keywords and the SIC codes a company of that technology is expected to carry.
class TechnologySic {
public:
    // The union of the codes of every keyword the lower-cased text contains; empty when blank.
    static QSet<QString> expectedSicFor(const QString& technology);
    // Some trimmed profile code is expected for the technology; never with no codes.
    static bool sicMatchesTechnology(const QStringList& sicCodes, const QString& technology);
};

// How a typed company name is tied to one register company, as pure functions. Confidences are
// kept to four decimal places at every step, so 0.70 + 0.1 is exactly 0.80 and the 0.75 limit
// holds in binary arithmetic.
struct RegisterMatching {
    static constexpr double kReviewBelow = 0.75;

    // Lower-cased, punctuation and company-form words dropped, spaces collapsed.
    static QString _norm(const QString& name);
    // 0.2 to 1 for two matching forms.
    static double _nameSimilarity(const QString& a, const QString& b);
    static bool _regionMatches(const CompanySearchResult& candidate, const QString& region);
    static int _score(const QString& normName, const CompanySearchResult& candidate, const QString& region);
    // The first candidate with the strictly highest score; `candidates` is never empty.
    static CompanySearchResult _bestMatch(const QString& name, const QList<CompanySearchResult>& candidates,
                                          const QString& region);
    static double _confidence(const QString& name, const CompanySearchResult& pick,
                              const QList<CompanySearchResult>& candidates, const QString& region);
    // +0.1 when the profile's SIC codes fit the technology, -0.15 when it has codes that do not.
    static double _applySicSignal(const QStringList& sicCodes, const QString& technology, double confidence);
    // Trimmed, lower-cased, spaces collapsed; punctuation and company forms kept.
    static QString _normName(const QString& name);
    // The first form of a sheet row; `batchNames` holds the earlier rows' names and is extended.
    static ImportedCompany _initialRow(const SourceRow& source, qint64 rowNumber, QSet<QString>& batchNames,
                                       const KnownCompanies& known);

    // The row's status after look-up for a final confidence. A match below the review limit goes to
    // review even when the company is already known: an unsure match to a known company is most
    // likely another company, so only a confident one counts as already added.
    static ImportStatus statusFor(const QString& companyNumber, double confidence,
                                  const KnownCompanies& known);

    static double keep4(double value);
};

inline const QString kKnownCompanyError = QStringLiteral("Already on your watch list or in a group");
// The note of a review row whose suggested company is already known.
inline const QString kKnownCandidateNote =
    QStringLiteral("The suggested company is already on your watch list or in a group");
inline const QString kDuplicateRowError = QStringLiteral("Duplicate of another row in this import");

}  // namespace kelvanto
