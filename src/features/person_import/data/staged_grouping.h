#pragma once

#include "features/person_import/data/staged_person.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

// The Global Contact List's filtering and grouping, computed from the loaded rows once per change.
namespace kelvanto::staged {

// Which auto-map results to show.
enum class PremapFilter { toReview, autoLinked };

struct Filter {
    std::optional<PersonImportStatus> status;
    std::optional<PremapFilter> premap;
    QString search;  // as typed
};

// One e-mail domain's people, in listing order; indexes into the listing's rows.
struct Group {
    QString key;  // lower-cased domain, or "(no domain)"
    QList<int> rows;
    std::optional<QString> bestOrg;
    QString letter;  // "A".."Z" or "#"
    int processed = 0;
};

inline const QString kNoDomain = QStringLiteral("(no domain)");

// What filtering and grouping read of every row, worked out once per listing rather than at every
// keystroke: the domain and the trimmed organisation as indexes into their distinct values, and the
// searched fields case-folded into one text.
struct RowKeys {
    QList<int> domain;          // by row, into `domainKeys`
    QStringList domainKeys;     // lower-cased domains, or "(no domain)"
    QList<int> organisation;    // by row, into `organisations`; -1 when blank
    QStringList organisations;  // trimmed
    QString haystack;           // each row's searched fields, case-folded and separated
    QList<qsizetype> starts;    // where each row's fields begin in `haystack`, and its end
};
RowKeys rowKeys(const QList<StagedPerson>& rows);

// The rows passing the status, auto-map and search filters, in listing order (indexes).
QList<int> filtered(const QList<StagedPerson>& rows, const Filter& filter);
// The same with the rows' keys already worked out.
QList<int> filtered(const RowKeys& keys, const QList<StagedPerson>& rows, const Filter& filter);

// Groups of the filtered rows by domain key, largest first, equal sizes by key; with `letter`,
// only the groups under that letter.
QList<Group> groupedByDomain(const QList<StagedPerson>& rows, const QList<int>& filteredRows,
                             const std::optional<QString>& letter = std::nullopt);
// The same with the rows' keys already worked out.
QList<Group> groupedByDomain(const RowKeys& keys, const QList<StagedPerson>& rows,
                             const QList<int>& filteredRows,
                             const std::optional<QString>& letter = std::nullopt);
// The groups under `letter`, or all of them without one.
QList<Group> underLetter(const QList<Group>& groups, const std::optional<QString>& letter);

// The most frequent trimmed non-empty organisation; the first reached wins a tie.
std::optional<QString> bestOrg(const QList<StagedPerson>& rows, const QList<int>& group);
// "A".."Z" from the best organisation (else the key), "#" otherwise.
QString groupLetter(const std::optional<QString>& bestOrganisation, const QString& key);
// The letters of the groups of the filtered rows.
QSet<QString> enabledLetters(const QList<Group>& groups);

// Red with this opacity over a group not wholly processed; none (green) when it is.
std::optional<double> unprocessedTint(const Group& group);

// "7 Mar 09:05" in local time; "" for a text that is no ISO-8601 time.
QString shortWhen(const QString& iso);

}  // namespace kelvanto::staged
