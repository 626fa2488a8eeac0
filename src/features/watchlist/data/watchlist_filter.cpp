/*
 * Tests companies against a typed query and a first letter, and sorts them by name. The letters
 * availableLetters() offers and the one matchesPrepared() compares both come from initialOf(), so
 * the two cannot disagree on what a name starts with. No state is kept between calls.
 */
#include "features/watchlist/data/watchlist_filter.h"

#include <algorithm>

namespace kelvanto {

QString WatchlistFilter::initialOf(const QString& name) {
    for (const QChar c : name) {
        if (c.isSpace()) continue;
        // A character outside the basic plane is two code units; keep it whole.
        if (c.isHighSurrogate()) {
            // Only spaces were passed before this character, so the first hit of indexOf() is this
            // very one.
            const qsizetype at = name.indexOf(c);
            return name.mid(at, 2).toUpper();
        }
        return QString(c).toUpper();
    }
    return {};
}

bool WatchlistFilter::matchesPrepared(const WatchedCompany& company, const QString& query,
                                      const std::optional<QString>& letter) {
    if (!query.isEmpty() && !company.companyName.contains(query, Qt::CaseInsensitive) &&
        !company.companyNumber.contains(query, Qt::CaseInsensitive))
        return false;
    if (letter) {
        const QString initial = initialOf(company.companyName);
        if (initial.isEmpty() || initial != *letter) return false;
    }
    return true;
}

bool WatchlistFilter::matches(const WatchedCompany& company, const QString& query,
                              const std::optional<QString>& letter) {
    // A query of spaces alone trims to empty and then filters nothing out.
    return matchesPrepared(company, query.trimmed().toLower(), letter);
}

QSet<QString> WatchlistFilter::availableLetters(const QList<WatchedCompany>& companies) {
    QSet<QString> out;
    for (const WatchedCompany& c : companies) {
        const QString initial = initialOf(c.companyName);
        if (!initial.isEmpty()) out.insert(initial);
    }
    return out;
}

QList<WatchedCompany> WatchlistFilter::byName(const QList<WatchedCompany>& companies) {
    QList<std::pair<QString, qsizetype>> keys;
    keys.reserve(companies.size());
    // Each name is lower-cased once, not per comparison, and the index leads back to its company:
    // "beta", "Alpha" give ("beta", 0), ("alpha", 1), which sort to 1, 0.
    for (qsizetype i = 0; i < companies.size(); ++i) keys.append({companies[i].companyName.toLower(), i});
    // Stable, so names that differ only in case keep their given order.
    std::stable_sort(keys.begin(), keys.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<WatchedCompany> out;
    out.reserve(companies.size());
    for (const auto& k : keys) out.append(companies[k.second]);
    return out;
}

}  // namespace kelvanto
