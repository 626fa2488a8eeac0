#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/suggestions/data/suggestion.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace kelvanto {

// The client of the backend's "/suggestions" family. Made by the suggestions board from the
// ApiClient of AppDependencies whenever it needs one. Every failure reaches the caller as an
// ApiException (a reply that cannot be read fails with status 0).
class SuggestionsRepository {
public:
    explicit SuggestionsRepository(ApiClient& api) : m_api(api) {}

    // GET "/suggestions" (with "status" only when given): the suggestions in the reply's order.
    QCoro::Task<QList<Suggestion>> list(std::optional<SuggestionStatus> status = std::nullopt);
    // GET "/suggestions/counts": every state (all six) with its number; missing counts are 0.
    QCoro::Task<QMap<SuggestionStatus, int>> counts();
    // POST "/suggestions" {"title", "detail" and "area" only when given}: the new suggestion.
    QCoro::Task<Suggestion> create(WriteTicket ticket, QString title,
                                   std::optional<QString> detail = std::nullopt,
                                   std::optional<QString> area = std::nullopt);
    // PUT "/suggestions/<id>/status" {"status", and "note", "targetRelease", "releaseLink" only
    // when given}: the suggestion as it now stands. The backend decides who may move one.
    QCoro::Task<Suggestion> setStatus(WriteTicket ticket, qint64 suggestionId, SuggestionStatus status,
                                      std::optional<QString> note = std::nullopt,
                                      std::optional<QString> targetRelease = std::nullopt,
                                      std::optional<QString> releaseLink = std::nullopt);

    // Reply readers (they throw std::runtime_error for a reply of the wrong shape).
    static QList<Suggestion> suggestionsFromReply(const QJsonValue& reply);
    static QMap<SuggestionStatus, int> countsFromReply(const QJsonValue& reply);
    static Suggestion suggestionFromReply(const QJsonValue& reply);

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
