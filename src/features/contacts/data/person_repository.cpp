/*
 * Turns two requests about a person into typed results. Both coroutines take the same path: copy
 * the client pointer, send through the strict helpers, insist on a JSON object, then hand it to a
 * typed reader together with the method and path. The object check has to come before the reader,
 * which takes an object and not any JSON value.
 */
#include "features/contacts/data/person_repository.h"

#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/strict_requests.h"
#include "core/util/strict_json.h"

#include <QJsonObject>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;

// The reply must be an object: anything else is the client's own failure to read it (status 0),
// logged once like any other reading failure.
QJsonObject replyAsObject(const QJsonValue& reply, const QString& method, const QString& path) {
    if (reply.isObject()) return reply.toObject();
    const strict::ReplyFormatError e(u"(reply)"_s, u"is not an object"_s);
    strict::logReadFailure(e, method, path);
    throw ApiException(0, e.message());
}

// A refusal comes back as a value, with `added` false and perhaps a reason, so callers must look
// at `added` and not rely on an exception.
AddEmailResult addEmailResultOf(const QJsonObject& o) {
    return AddEmailResult{strict::flag(o, u"added"_s), strict::optText(o, u"reason"_s)};
}

}  // namespace

QCoro::Task<PersonDossier> PersonRepository::dossier(QString email) {
    // Copied into the coroutine's own frame, so nothing after the co_await reads `this`: a
    // repository made for one call may be gone when the reply comes.
    const QPointer<ApiClient> api = m_api;
    const QString path = u"/contacts/person"_s;
    ApiQuery query;
    query.append({u"email"_s, email});
    const QJsonValue reply = co_await strict::sendRequest(api, strict::Read::get, path, query, QJsonValue());
    const QJsonObject object = replyAsObject(reply, u"GET"_s, path);
    co_return strict::readReply(u"GET"_s, path, object, &PersonDossier::fromJson);
}

QCoro::Task<AddEmailResult> PersonRepository::addEmail(WriteTicket ticket, qint64 personId, QString email) {
    const QPointer<ApiClient> api = m_api;
    const QString path = apiPath({u"contacts"_s, u"person"_s, QString::number(personId), u"emails"_s});
    const QJsonObject body{{u"email"_s, email}, {u"makePrimary"_s, false}};
    const ApiQuery noQuery;
    const QJsonValue reply = co_await strict::sendRequest(ticket, api, "POST", path, noQuery, body);
    const QJsonObject object = replyAsObject(reply, u"POST"_s, path);
    co_return strict::readReply(u"POST"_s, path, object, &addEmailResultOf);
}

}  // namespace kelvanto
