/*
 * Talks to the suggestions endpoints and turns their replies into typed values. Each coroutine
 * hands the API client a path, a query or body where needed, and one of the static reply readers,
 * which throw when the reply has the wrong shape. The two writing calls also pass on a write
 * ticket and share one reader, as both get a single suggestion back. Parsing of a single entry is
 * left to Suggestion::fromJson.
 */
#include "features/suggestions/data/suggestions_repository.h"

#include "core/api/api_path.h"
#include "core/util/json_read.h"

#include <QJsonArray>
#include <QJsonObject>

#include <cmath>
#include <stdexcept>

namespace kelvanto {

namespace {

// Requests are built outside the coroutines: GCC 12 cannot keep the string literals of braced
// initialisers in a coroutine frame.
const QString kList = QStringLiteral("/suggestions");
const QString kCounts = QStringLiteral("/suggestions/counts");

// Without a status the query stays empty, which asks for suggestions in all states.
ApiQuery listQuery(const std::optional<SuggestionStatus>& status) {
    ApiQuery query;
    if (status) query.append({QStringLiteral("status"), SuggestionStatusX::wire(*status)});
    return query;
}

// What counts is whether the optional is set, not whether its text is empty: a detail of "" is
// sent as "", while an unset one leaves the key out.
QJsonObject createBody(const QString& title, const std::optional<QString>& detail,
                       const std::optional<QString>& area) {
    QJsonObject body{{QStringLiteral("title"), title}};
    if (detail) body.insert(QStringLiteral("detail"), *detail);
    if (area) body.insert(QStringLiteral("area"), *area);
    return body;
}

// Moving to released with only a target release of "2.0" gives {"status": "released",
// "targetRelease": "2.0"}; the unset note and link do not appear, not even as null.
QJsonObject statusBody(SuggestionStatus status, const std::optional<QString>& note,
                       const std::optional<QString>& targetRelease,
                       const std::optional<QString>& releaseLink) {
    QJsonObject body{{QStringLiteral("status"), SuggestionStatusX::wire(status)}};
    if (note) body.insert(QStringLiteral("note"), *note);
    if (targetRelease) body.insert(QStringLiteral("targetRelease"), *targetRelease);
    if (releaseLink) body.insert(QStringLiteral("releaseLink"), *releaseLink);
    return body;
}

QString statusPath(qint64 suggestionId) {
    return apiPath({QStringLiteral("suggestions"), QString::number(suggestionId), QStringLiteral("status")});
}

// The check is needed because QJsonValue::toObject returns an empty object for any other type,
// which would make a malformed reply look like an empty list or six zero counts.
QJsonObject replyObject(const QJsonValue& reply) {
    if (!reply.isObject()) throw std::runtime_error("The suggestions reply is not an object.");
    return reply.toObject();
}

}  // namespace

QList<Suggestion> SuggestionsRepository::suggestionsFromReply(const QJsonValue& reply) {
    // A bare list is read too, as every list reply is.
    const QJsonValue items = reply.isArray() ? reply : replyObject(reply).value(QLatin1String("suggestions"));
    // An object without "suggestions", or with null there, counts as an empty list; any other type
    // that is not an array is an error.
    if (items.isUndefined() || items.isNull()) return {};
    if (!items.isArray()) throw std::runtime_error("The reply's \"suggestions\" is not a list.");
    QList<Suggestion> out;
    const QJsonArray array = items.toArray();
    out.reserve(array.size());
    for (const QJsonValue& e : array) {
        // One bad entry fails the whole list instead of being skipped, so the caller never gets a
        // silently shortened result.
        if (!e.isObject()) throw std::runtime_error("A suggestion is not an object.");
        out.append(Suggestion::fromJson(e.toObject()));
    }
    return out;
}

// Walks the known states rather than the reply's keys, so the map holds an entry for each state
// and extra keys are ignored. For {"accepted": 3}, accepted gets 3 and the other five get 0.
QMap<SuggestionStatus, int> SuggestionsRepository::countsFromReply(const QJsonValue& reply) {
    const QJsonObject o = replyObject(reply);
    QMap<SuggestionStatus, int> out;
    for (const SuggestionStatus s : SuggestionStatusX::all()) {
        const QJsonValue v = o.value(SuggestionStatusX::wire(s));
        if (v.isUndefined() || v.isNull()) {
            out.insert(s, 0);
        } else if (v.isDouble() && std::isfinite(v.toDouble())) {
            // A finite number that json::truncated cannot turn into an int counts as 0, while a
            // value of another type, such as the text "3", throws below.
            out.insert(s, json::truncated<int>(v.toDouble()).value_or(0));
        } else {
            throw std::runtime_error("A suggestion count is not a number.");
        }
    }
    return out;
}

Suggestion SuggestionsRepository::suggestionFromReply(const QJsonValue& reply) {
    return Suggestion::fromJson(replyObject(reply));
}

QCoro::Task<QList<Suggestion>> SuggestionsRepository::list(std::optional<SuggestionStatus> status) {
    co_return co_await m_api.get(kList, &suggestionsFromReply, listQuery(status));
}

QCoro::Task<QMap<SuggestionStatus, int>> SuggestionsRepository::counts() {
    co_return co_await m_api.get(kCounts, &countsFromReply);
}

// The texts are taken by value so that the coroutine frame owns them and the caller's strings may
// go away while the request is under way.
QCoro::Task<Suggestion> SuggestionsRepository::create(WriteTicket ticket, QString title,
                                                      std::optional<QString> detail,
                                                      std::optional<QString> area) {
    co_return co_await m_api.post(ticket, kList, createBody(title, detail, area), &suggestionFromReply);
}

// Returns the suggestion as read from the reply, so callers should show that instead of assuming
// the values they sent.
QCoro::Task<Suggestion> SuggestionsRepository::setStatus(WriteTicket ticket, qint64 suggestionId,
                                                         SuggestionStatus status, std::optional<QString> note,
                                                         std::optional<QString> targetRelease,
                                                         std::optional<QString> releaseLink) {
    co_return co_await m_api.put(ticket, statusPath(suggestionId),
                                 statusBody(status, note, targetRelease, releaseLink), &suggestionFromReply);
}

}  // namespace kelvanto
