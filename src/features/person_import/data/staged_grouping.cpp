#include "features/person_import/data/staged_grouping.h"

#include "core/util/json_read.h"

#include <QHash>

#include <algorithm>
#include <numeric>

namespace kelvanto::staged {

using namespace Qt::StringLiterals;

namespace {

// Case-insensitive without lower-casing a copy of every field at every keystroke.
bool contains(const std::optional<QString>& value, const QString& needle) {
    return value && value->contains(needle, Qt::CaseInsensitive);
}

QString domainKey(const StagedPerson& p) {
    const QString e = p.email();
    const qsizetype at = e.indexOf(u'@');
    return at < 0 ? kNoDomain : e.mid(at + 1).toLower();
}

}  // namespace

QList<int> filtered(const QList<StagedPerson>& rows, const Filter& filter) {
    QList<int> out;
    const QString needle = filter.search.trimmed().toLower();
    for (int i = 0; i < rows.size(); ++i) {
        const StagedPerson& p = rows[i];
        if (filter.status && p.status != *filter.status) continue;
        if (filter.premap == PremapFilter::toReview && !p.isSuggested()) continue;
        if (filter.premap == PremapFilter::autoLinked && !p.isAutoLinked()) continue;
        if (!needle.isEmpty() && !contains(p.organisation, needle) && !contains(p.fullName, needle) &&
            !p.emailKey.contains(needle, Qt::CaseInsensitive) && !contains(p.position, needle))
            continue;
        out.append(i);
    }
    return out;
}

namespace {

std::optional<QString> bestOf(const QStringList& organisations, const QList<int>& group) {
    QHash<QString, int> counts;
    QStringList order;
    for (int i : group) {
        const QString& org = organisations[i];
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

}  // namespace

RowKeys rowKeys(const QList<StagedPerson>& rows) {
    RowKeys keys;
    keys.domains.reserve(rows.size());
    keys.organisations.reserve(rows.size());
    for (const StagedPerson& p : rows) {
        keys.domains.append(domainKey(p));
        keys.organisations.append(p.organisation ? p.organisation->trimmed() : QString());
    }
    return keys;
}

std::optional<QString> bestOrg(const QList<StagedPerson>& rows, const QList<int>& group) {
    QStringList organisations(rows.size());
    for (int i : group) organisations[i] = rows[i].organisation ? rows[i].organisation->trimmed() : QString();
    return bestOf(organisations, group);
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
    QList<Group> groups;
    QHash<QString, int> at;
    at.reserve(filteredRows.size() / 4);
    for (int i : filteredRows) {
        const QString& key = keys.domains[i];
        auto it = at.find(key);
        if (it == at.end()) {
            it = at.insert(key, int(groups.size()));
            groups.append(Group{key, {}, {}, {}, 0});
        }
        Group& g = groups[*it];
        g.rows.append(i);
        if (rows[i].status == PersonImportStatus::processed) ++g.processed;
    }
    QList<Group> kept;
    kept.reserve(groups.size());
    for (Group& g : groups) {
        g.bestOrg = bestOf(keys.organisations, g.rows);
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
    static const char* const months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDateTime local = t->toLocalTime();
    return u"%1 %2 %3"_s.arg(local.date().day())
        .arg(QLatin1String(months[local.date().month() - 1]))
        .arg(local.time().toString(u"HH:mm"_s));
}

}  // namespace kelvanto::staged
