#include "features/person_import/data/staged_grouping.h"

#include "core/format.h"
#include "core/util/json_read.h"

#include <QHash>

#include <algorithm>
#include <numeric>
#include <vector>

namespace kelvanto::staged {

using namespace Qt::StringLiterals;

namespace {

bool contains(const std::optional<QString>& value, const QString& needle) {
    return value && value->contains(needle, Qt::CaseInsensitive);
}

QString domainKey(const StagedPerson& p) {
    const QString e = p.email();
    const qsizetype at = e.indexOf(u'@');
    return at < 0 ? kNoDomain : e.mid(at + 1).toLower();
}

// Between a row's searched fields in the haystack, so no match runs from one field into the next.
constexpr QChar kFieldEnd = QChar(0);

bool passes(const StagedPerson& p, const Filter& filter) {
    if (filter.status && p.status != *filter.status) return false;
    if (filter.premap == PremapFilter::toReview && !p.isSuggested()) return false;
    if (filter.premap == PremapFilter::autoLinked && !p.isAutoLinked()) return false;
    return true;
}

}  // namespace

RowKeys rowKeys(const QList<StagedPerson>& rows) {
    RowKeys keys;
    keys.domain.reserve(rows.size());
    keys.organisation.reserve(rows.size());
    keys.starts.reserve(rows.size() + 1);
    QHash<QString, int> domains;
    QHash<QString, int> organisations;
    auto intern = [](QHash<QString, int>& seen, QStringList& values, const QString& value) {
        auto it = seen.constFind(value);
        if (it != seen.cend()) return *it;
        values.append(value);
        return *seen.insert(value, int(values.size() - 1));
    };
    qsizetype length = 0;
    for (const StagedPerson& p : rows)
        length += p.organisation.value_or(QString()).size() + p.fullName.value_or(QString()).size() +
                  p.position.value_or(QString()).size() + p.emailKey.size() + 4;
    keys.haystack.reserve(length);
    for (const StagedPerson& p : rows) {
        keys.domain.append(intern(domains, keys.domainKeys, domainKey(p)));
        const QString org = p.organisation ? p.organisation->trimmed() : QString();
        keys.organisation.append(org.isEmpty() ? -1 : intern(organisations, keys.organisations, org));
        keys.starts.append(keys.haystack.size());
        for (const std::optional<QString>* field : {&p.organisation, &p.fullName, &p.position}) {
            if (*field) keys.haystack += **field;
            keys.haystack += kFieldEnd;
        }
        keys.haystack += p.emailKey;
        keys.haystack += kFieldEnd;
    }
    keys.starts.append(keys.haystack.size());
    // Folded in place, all at once; where a letter folded into two, the rows' places moved, so
    // each field is folded on its own instead.
    // Folding only ever lengthens a text, so an unchanged length means every place still holds.
    const qsizetype raw = keys.haystack.size();
    keys.haystack = std::move(keys.haystack).toCaseFolded();
    if (keys.haystack.size() == raw) return keys;
    keys.haystack.clear();
    keys.starts.clear();
    for (const StagedPerson& p : rows) {
        keys.starts.append(keys.haystack.size());
        for (const std::optional<QString>* field : {&p.organisation, &p.fullName, &p.position}) {
            if (*field) keys.haystack += (*field)->toCaseFolded();
            keys.haystack += kFieldEnd;
        }
        keys.haystack += p.emailKey.toCaseFolded();
        keys.haystack += kFieldEnd;
    }
    keys.starts.append(keys.haystack.size());
    return keys;
}

QList<int> filtered(const QList<StagedPerson>& rows, const Filter& filter) {
    return filtered(rowKeys(rows), rows, filter);
}

QList<int> filtered(const RowKeys& keys, const QList<StagedPerson>& rows, const Filter& filter) {
    QList<int> out;
    const QString needle = filter.search.trimmed().toCaseFolded();
    if (needle.isEmpty()) {
        for (int i = 0; i < rows.size(); ++i)
            if (passes(rows[i], filter)) out.append(i);
        return out;
    }
    if (needle.contains(kFieldEnd)) {
        // Could match across fields in the haystack: field by field instead.
        for (int i = 0; i < rows.size(); ++i) {
            const StagedPerson& p = rows[i];
            if (passes(p, filter) &&
                (contains(p.organisation, needle) || contains(p.fullName, needle) ||
                 p.emailKey.contains(needle, Qt::CaseInsensitive) || contains(p.position, needle)))
                out.append(i);
        }
        return out;
    }
    // One search through all rows' folded fields; a hit names its row, and the search goes on
    // from the next row.
    const QStringView hay(keys.haystack);
    int row = 0;
    qsizetype from = 0;
    while (true) {
        const qsizetype at = hay.indexOf(needle, from);
        if (at < 0) break;
        while (keys.starts[row + 1] <= at) ++row;
        if (passes(rows[row], filter)) out.append(row);
        from = keys.starts[++row];
    }
    return out;
}

std::optional<QString> bestOrg(const QList<StagedPerson>& rows, const QList<int>& group) {
    QHash<QString, int> counts;
    QStringList order;
    for (int i : group) {
        const QString org = rows[i].organisation ? rows[i].organisation->trimmed() : QString();
        if (org.isEmpty()) continue;
        if (!counts.contains(org)) order.append(org);
        ++counts[org];
    }
    std::optional<QString> best;
    int bestCount = 0;
    for (const QString& org : order) {
        if (counts.value(org) > bestCount) {
            best = org;
            bestCount = counts.value(org);
        }
    }
    return best;
}

QString groupLetter(const std::optional<QString>& bestOrganisation, const QString& key) {
    const QString t = bestOrganisation.value_or(key).trimmed();
    if (t.isEmpty()) return u"#"_s;
    const QChar c = t.front().toUpper();
    return (c >= u'A' && c <= u'Z') ? QString(c) : u"#"_s;
}

QList<Group> groupedByDomain(const QList<StagedPerson>& rows, const QList<int>& filteredRows,
                             const std::optional<QString>& letter) {
    return groupedByDomain(rowKeys(rows), rows, filteredRows, letter);
}

QList<Group> groupedByDomain(const RowKeys& keys, const QList<StagedPerson>& rows,
                             const QList<int>& filteredRows, const std::optional<QString>& letter) {
    // Domains and organisations are small integers here, so grouping is counting into arrays:
    // no hashing of text and no row list grown one step at a time.
    std::vector<int> slot(keys.domainKeys.size(), -1);
    QList<Group> groups;
    std::vector<int> sizes;
    for (int i : filteredRows) {
        int& s = slot[keys.domain[i]];
        if (s < 0) {
            s = int(groups.size());
            groups.append(Group{keys.domainKeys[keys.domain[i]], {}, {}, {}, 0});
            sizes.push_back(0);
        }
        ++sizes[s];
    }
    for (int g = 0; g < groups.size(); ++g) groups[g].rows.reserve(sizes[g]);
    for (int i : filteredRows) {
        Group& g = groups[slot[keys.domain[i]]];
        g.rows.append(i);
        if (rows[i].status == PersonImportStatus::processed) ++g.processed;
    }

    std::vector<int> counts(keys.organisations.size(), 0);
    QList<Group> kept;
    kept.reserve(groups.size());
    for (Group& g : groups) {
        int most = 0;
        for (int i : g.rows)
            if (const int org = keys.organisation[i]; org >= 0) most = std::max(most, ++counts[org]);
        int best = -1;
        for (int i : g.rows) {
            const int org = keys.organisation[i];
            if (org < 0) continue;
            if (best < 0 && counts[org] == most) best = org;
            counts[org] = 0;
        }
        if (best >= 0) g.bestOrg = keys.organisations[best];
        g.letter = groupLetter(g.bestOrg, g.key);
        if (!letter || g.letter == *letter) kept.append(std::move(g));
    }
    // Keys are unique, so the order is total: sort positions rather than move groups about.
    QList<int> order(kept.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&kept](int a, int b) {
        if (kept[a].rows.size() != kept[b].rows.size()) return kept[a].rows.size() > kept[b].rows.size();
        return kept[a].key < kept[b].key;
    });
    QList<Group> sorted;
    sorted.reserve(kept.size());
    for (int i : order) sorted.append(std::move(kept[i]));
    return sorted;
}

QList<Group> underLetter(const QList<Group>& groups, const std::optional<QString>& letter) {
    if (!letter) return groups;
    QList<Group> out;
    for (const Group& g : groups)
        if (g.letter == *letter) out.append(g);
    return out;
}

QSet<QString> enabledLetters(const QList<Group>& groups) {
    QSet<QString> letters;
    for (const Group& g : groups) letters.insert(g.letter);
    return letters;
}

std::optional<double> unprocessedTint(const Group& group) {
    const qsizetype n = group.rows.size();
    if (n == 0 || group.processed == n) return std::nullopt;
    return 0.06 + 0.24 * double(n - group.processed) / double(n);
}

QString shortWhen(const QString& iso) {
    const std::optional<QDateTime> t = json::parseDateTime(iso);
    if (!t || !t->isValid()) return {};
    return formatDayMonthTime(t->toLocalTime());
}

}  // namespace kelvanto::staged
