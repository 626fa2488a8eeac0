#pragma once

#include "features/watchlist/data/watched_company.h"

#include <QList>
#include <QSet>
#include <QString>

#include <optional>

namespace kelvanto {

// Picking watched companies by a typed search and by the first letter of their name.
class WatchlistFilter {
public:
    // The trimmed, lower-cased query must occur in the lower-cased name or number; a given
    // letter must equal the upper-cased first character of the trimmed name.
    static bool matches(const WatchedCompany& company, const QString& query,
                        const std::optional<QString>& letter);
    // The same with the query already trimmed and lower-cased (for passes over many companies).
    static bool matchesPrepared(const WatchedCompany& company, const QString& preparedQuery,
                                const std::optional<QString>& letter);
    // The upper-cased first character of every trimmed, non-empty name (digits and symbols too).
    static QSet<QString> availableLetters(const QList<WatchedCompany>& companies);
    // A new list sorted by lower-cased name.
    static QList<WatchedCompany> byName(const QList<WatchedCompany>& companies);
    // Upper-cased first character of the trimmed name; empty for an empty name.
    static QString initialOf(const QString& name);
};

}  // namespace kelvanto
