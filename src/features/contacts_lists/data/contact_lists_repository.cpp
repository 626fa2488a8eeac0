/*
 * Turns each contact-list operation into a backend request and its reply into the models. Most
 * reads go through `fetchObject`, with `fetchCollectionObject` for the members of a list; writes
 * carry a `WriteTicket` and use `sendOnly` when no result is wanted. `listsForCompany` and
 * `importContacts` call the client directly, one for the raw reply text, the other for a longer
 * timeout. A reply that is not an object ends as an `ApiException` with status 0, while a wrong
 * shape inside it stays a `ReplyFormatError`.
 */
#include "features/contacts_lists/data/contact_lists_repository.h"

#include "core/api/api_path.h"
#include "core/api/strict_requests.h"
#include "core/util/json_key_order.h"
#include "core/util/strict_json.h"

#include <QJsonArray>
#include <QJsonObject>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using strict::NonList;
using strict::sendOnly;

// `listPath(7)` gives `/contact-lists/7`, and with the tail `/members` it gives
// `/contact-lists/7/members`. The tail brings its own slash and is not encoded here, so pass fixed
// text, not user input.
QString listPath(qint64 listId, const QString& tail = QString()) {
    return u"/contact-lists/"_s + QString::number(listId) + tail;
}

// Sends the request and reads its reply with `read`. A reply that is not a JSON object fails as the
// client's own failures do (status 0, logged by the client's rules); a wrong shape inside it
// fails with the reader's error, logged once.
template <typename F>
auto readObject(QByteArray method, QString path, QJsonValue reply, F read) {
    if (!reply.isObject()) {
        const strict::ReplyFormatError e(u"(reply)"_s, u"is not an object"_s);
        // This branch throws before `readReply` is reached, so it has to log the failure itself.
        strict::logReadFailure(e, QString::fromLatin1(method), path);
        throw ApiException(0, e.message());
    }
    return strict::readReply(QString::fromLatin1(method), path, reply, read);
}

// The parameters are taken by value because the coroutine can still be suspended after its caller
// has returned; a reference to a temporary path would then dangle. The task's type follows from
// `read`: a reader giving a `qint64` makes a `Task<qint64>`.
template <typename F>
auto fetchObject(QPointer<ApiClient> api, QString path, F read)
    -> QCoro::Task<std::invoke_result_t<F, const QJsonObject&>> {
    const ApiQuery noQuery;
    const QJsonValue reply = co_await strict::sendRequest(api, strict::Read::get, path, noQuery);
    co_return readObject("GET", path, reply, read);
}

// The form for writes whose reply matters, such as the new id in `create` or the counts in
// `syncUnsubGroups`. The ticket is passed on with the request, and the reply is read by the same
// rules as a GET.
template <typename F>
auto fetchObject(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method, QString path,
                 QJsonValue body, F read) -> QCoro::Task<std::invoke_result_t<F, const QJsonObject&>> {
    const ApiQuery noQuery;
    const QJsonValue reply = co_await strict::sendRequest(ticket, api, method, path, noQuery, body);
    co_return readObject(method, path, reply, read);
}

// The same for a GET of a collection that grows with the user's data, read off the window's
// thread (strict::fetchCollectionAndRead).
template <typename F>
auto fetchCollectionObject(QPointer<ApiClient> api, QString path, F read)
    -> QCoro::Task<std::invoke_result_t<F, const QJsonObject&>> {
    const ApiQuery noQuery;
    try {
        // The await must stay inside the `try`: a failure surfaces when the task is awaited, so
        // returning the task unawaited would bypass the handler below.
        co_return co_await strict::fetchCollectionAndRead(api, path, noQuery, read);
    } catch (const strict::ReplyFormatError& e) {
        // Logged already; a reply that is not an object fails as fetchObject's does.
        if (e.key() == u"(reply)"_s) throw ApiException(0, e.message());
        // An error at any other key, such as a bad field of one member, goes on unchanged.
        throw;
    }
}

// Makes a reader for replies that wrap their list in an object, so `all` can take the lists out of
// `{"lists": […]}`.
template <typename F>
auto listAt(const QString& key, F read) {
    return strict::listAt(key, NonList::empty, read);
}

}  // namespace

// The client is not owned. It may be gone by the time a request is made, which is why the methods
// that call it directly test the pointer first.
ContactListsRepository::ContactListsRepository(ApiClient& api, QObject* parent)
    : QObject(parent), m_api(&api) {}

// ---- Lists and members ----

QCoro::Task<QList<ContactList>> ContactListsRepository::all() {
    // Like most methods here this is no coroutine itself: it returns the task of `fetchObject`,
    // which holds its own copies of the arguments.
    return fetchObject(m_api, u"/contact-lists"_s, listAt(u"lists"_s, &ContactList::fromJson));
}

QCoro::Task<qint64> ContactListsRepository::create(WriteTicket ticket, QString name) {
    // Only the new id is read back; the other fields become known when the lists are next loaded.
    return fetchObject(ticket, m_api, "POST", u"/contact-lists"_s, QJsonObject{{u"name"_s, name}},
                       strict::idAt(u"listId"_s));
}

QCoro::Task<void> ContactListsRepository::rename(WriteTicket ticket, qint64 listId, QString name) {
    return sendOnly(ticket, m_api, "PUT", listPath(listId), QJsonObject{{u"name"_s, name}});
}

QCoro::Task<void> ContactListsRepository::deleteList(WriteTicket ticket, qint64 listId) {
    return sendOnly(ticket, m_api, "DELETE", listPath(listId), {});
}

QCoro::Task<QList<ContactListMember>> ContactListsRepository::members(qint64 listId) {
    // Every member at once: a list can grow to hundreds of thousands, so the collection's room.
    return fetchCollectionObject(m_api, listPath(listId, u"/members"_s),
                                 listAt(u"members"_s, &ContactListMember::fromJson));
}

QCoro::Task<void> ContactListsRepository::addMember(WriteTicket ticket, qint64 listId, QString companyNumber,
                                                    QString email) {
    // Company number and address together name a member; the removals below send the same pair.
    return sendOnly(ticket, m_api, "POST", listPath(listId, u"/members"_s),
                    QJsonObject{{u"companyNumber"_s, companyNumber}, {u"email"_s, email}});
}

QCoro::Task<void> ContactListsRepository::removeMember(WriteTicket ticket, qint64 listId,
                                                       QString companyNumber, QString email) {
    // Here the pair travels in the query and the body stays empty, unlike in `addMember`.
    const ApiQuery query{{u"companyNumber"_s, companyNumber}, {u"email"_s, email}};
    return sendOnly(ticket, m_api, "DELETE", listPath(listId, u"/members"_s), {}, query);
}

QCoro::Task<void> ContactListsRepository::bulkRemoveMembers(WriteTicket ticket, qint64 listId,
                                                            QList<ContactListMember> members) {
    // Only the identifying pair of each member is sent, whatever its other fields hold. An empty
    // `members` still makes a request, with an empty `refs`.
    QJsonArray refs;
    for (const ContactListMember& m : members)
        refs.append(QJsonObject{{u"companyNumber"_s, m.companyNumber}, {u"email"_s, m.email}});
    return sendOnly(ticket, m_api, "POST", listPath(listId, u"/members/bulk-remove"_s),
                    QJsonObject{{u"refs"_s, refs}});
}

QCoro::Task<void> ContactListsRepository::setListUnsubGroup(WriteTicket ticket, qint64 listId,
                                                            std::optional<qint64> groupId) {
    // None is sent as an explicit null rather than by leaving the key out: 12 gives `{"groupId":
    // 12}`, none gives `{"groupId": null}`.
    const QJsonValue group = groupId ? QJsonValue(*groupId) : QJsonValue(QJsonValue::Null);
    return sendOnly(ticket, m_api, "PUT", listPath(listId, u"/unsub-group"_s),
                    QJsonObject{{u"groupId"_s, group}});
}

// ---- Companies and flags ----

QCoro::Task<QMap<QString, QStringList>> ContactListsRepository::listsForCompany(QString companyNumber) {
    // The number is one path segment whatever it holds, so it can never reach another endpoint.
    if (companyNumber.isEmpty())
        throw ApiException(0, u"No company number was given for its contact lists."_s);
    const QString path = apiPath({u"contact-lists"_s, u"for-company"_s, companyNumber});
    const QPointer<ApiClient> api = m_api;
    // As this is a coroutine, the exception reaches the caller when the task is awaited.
    if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
    // Read from the reply's text: a parsed object would lose the order of the addresses.
    QByteArray reply;
    try {
        reply = co_await api->getBytes(path, api->options().receiveTimeout);
    } catch (const ApiException& e) {
        // A company on no list is not known to the lists at all.
        if (e.statusCode() != 404) throw;
        co_return QMap<QString, QStringList>{};
    }
    try {
        co_return readListsByEmail(reply);
    } catch (const strict::ReplyFormatError& e) {
        // This read does not go through `readReply`, so the failure is logged here before it is
        // passed on.
        strict::logReadFailure(e, u"GET"_s, path);
        if (e.key() == u"(reply)"_s) throw ApiException(0, e.message());
        throw;
    }
}

// Takes the values from the parsed object and the key order from the raw text, then merges keys
// that differ only in case. With `AB` holding "One" followed by `ab` holding "Two", the result has
// the single key `ab` with "Two".
QMap<QString, QStringList> ContactListsRepository::readListsByEmail(const QByteArray& reply) {
    QJsonValue value;
    // An empty reply skips the parser and leaves `value` null, so it is reported as not being an
    // object rather than as not being JSON.
    if (!reply.trimmed().isEmpty() && !parseJsonValue(reply, &value))
        throw strict::ReplyFormatError(u"(reply)"_s, u"is not JSON"_s);
    if (!value.isObject()) throw strict::ReplyFormatError(u"(reply)"_s, u"is not an object"_s);
    const QJsonValue lists = value.toObject().value(u"lists"_s);
    QMap<QString, QStringList> out;
    // An absent or null `lists` means no entries, while any other value that is not an object is
    // an error.
    if (lists.isUndefined() || lists.isNull()) return out;
    if (!lists.isObject()) throw strict::ReplyFormatError(u"lists"_s, u"is not an object"_s);
    const QJsonObject byEmail = lists.toObject();
    // The order only decides which of two keys wins, since the resulting map sorts by key anyway.
    // If it cannot be read from the text, the parsed object's own key order is used.
    const QStringList order = json::memberKeysInOrder(reply, u"lists"_s).value_or(byEmail.keys());
    for (const QString& key : order) {
        QStringList names;
        const QJsonValue v = byEmail.value(key);
        // A value that is not an array still makes an entry, with no names.
        if (v.isArray())
            for (const QJsonValue& name : v.toArray()) names.append(strict::textOf(name));
        out.insert(key.toLower(), names);  // a later key of the same address replaces an earlier one
    }
    return out;
}

QCoro::Task<QList<CompanyWithContacts>> ContactListsRepository::companiesWithContacts() {
    return fetchObject(m_api, u"/contact-lists/company-contacts"_s,
                       listAt(u"companies"_s, &CompanyWithContacts::fromJson));
}

QCoro::Task<void> ContactListsRepository::setFlags(WriteTicket ticket, QString companyNumber, QString email,
                                                   std::optional<bool> validated,
                                                   std::optional<bool> targetProspect) {
    QJsonObject body{{u"companyNumber"_s, companyNumber}, {u"email"_s, email}};
    // The flags are optional so that one can be sent without the other: a caller changing only
    // `validated` passes none for `targetProspect`.
    strict::putIf(body, u"validated"_s, validated);
    strict::putIf(body, u"targetProspect"_s, targetProspect);
    return sendOnly(ticket, m_api, "PUT", u"/contact-lists/flags/set"_s, body);
}

// ---- Import ----

QCoro::Task<ContactImportResult> ContactListsRepository::importContacts(WriteTicket ticket,
                                                                        QList<ImportContactEntry> entries,
                                                                        bool addToWatch, bool chLookup,
                                                                        std::optional<qint64> listId) {
    QJsonObject body{{u"addToWatch"_s, addToWatch}, {u"chLookup"_s, chLookup}};
    strict::putIf(body, u"listId"_s, listId);
    QJsonArray contacts;
    // Entries go out in the order given, with no check for duplicates or empty addresses here.
    for (const ImportContactEntry& e : entries) contacts.append(e.toJson());
    body.insert(u"contacts"_s, contacts);
    const QString path = u"/contact-lists/import"_s;
    const QPointer<ApiClient> api = m_api;
    if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
    // The backend matches every contact and may look companies up on the register: a large import
    // takes minutes, and giving up sooner would report as failed an import that goes on to finish.
    const QJsonValue reply = co_await api->post(ticket, path, body, kImportReceiveTimeout);
    // The same rule as in `readObject`; keep the two alike so that a failed import is reported
    // like any other request.
    if (!reply.isObject()) {
        const strict::ReplyFormatError e(u"(reply)"_s, u"is not an object"_s);
        strict::logReadFailure(e, u"POST"_s, path);
        throw ApiException(0, e.message());
    }
    co_return strict::readReply(u"POST"_s, path, reply, &ContactImportResult::fromJson);
}

// ---- Unsubscribe groups ----

QCoro::Task<QList<UnsubGroup>> ContactListsRepository::unsubGroups() {
    return fetchObject(m_api, u"/contact-lists/unsub-groups"_s, listAt(u"groups"_s, &UnsubGroup::fromJson));
}

QCoro::Task<WronglySuppressedReport> ContactListsRepository::wronglySuppressed() {
    // The reply object is itself the report, so its reader is passed directly, without `listAt`.
    return fetchObject(m_api, u"/contact-lists/unsub-groups/wrongly-suppressed"_s,
                       &WronglySuppressedReport::fromJson);
}

QCoro::Task<UnsubGroupSync> ContactListsRepository::syncUnsubGroups(WriteTicket ticket) {
    // The request carries an empty object as its body; the two counts come from the reply.
    return fetchObject(ticket, m_api, "POST", u"/contact-lists/unsub-groups/sync"_s, QJsonObject(),
                       &UnsubGroupSync::fromJson);
}

}  // namespace kelvanto

#include "moc_contact_lists_repository.cpp"
