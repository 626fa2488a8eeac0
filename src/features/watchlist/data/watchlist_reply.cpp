#include "features/watchlist/data/watchlist_reply.h"

#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

#include <QJsonArray>

#include <map>

namespace kelvanto {

WatchlistReplyRead readWatchlistReply(const QJsonValue& reply, const std::vector<Box::Held>& mirror) {
    const QJsonArray items = BackendOracleWatchlistRepository::replyItems(reply);
    WatchlistReplyRead read;
    QList<WatchedCompany> companies;
    companies.reserve(items.size());
    // Each record as the box stores it: compared with the mirror's bytes, written only when they differ.
    std::map<BoxKey, QByteArray> wanted;
    for (const QJsonValue& item : items) {
        try {
            if (!item.isObject()) throw UnreadableRecord("not an object");
            WatchedCompany c = WatchedCompany::fromMap(item.toObject().toVariantMap());
            wanted.insert_or_assign(BoxKey(c.companyNumber), encodeBoxValue(c.toMap()));
            companies.append(std::move(c));
        } catch (const UnreadableRecord&) {
            ++read.skipped;
        }
    }

    // Both in key order: one walk finds what to write and what to drop.
    auto held = mirror.cbegin();
    for (auto& [key, bytes] : wanted) {
        for (; held != mirror.cend() && held->key < key; ++held) read.mirrorChange.removals.append(held->key);
        bool same = false;
        if (held != mirror.cend() && held->key == key) {
            // A record already read is held as its value: encoded again, it compares alike.
            same = !held->stored.isEmpty() ? held->stored == bytes
                                           : held->value.isValid() && encodeBoxValue(held->value) == bytes;
            ++held;
        }
        if (!same) read.mirrorChange.encodedPuts.emplace(key, std::move(bytes));
    }
    for (; held != mirror.cend(); ++held) read.mirrorChange.removals.append(held->key);

    read.companies = BackendOracleWatchlistRepository::sorted(std::move(companies));
    return read;
}

}  // namespace kelvanto
