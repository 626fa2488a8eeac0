#include "features/segments/data/segments_repository.h"

#include "core/api/api_exception.h"
#include "core/api/api_path.h"
#include "core/api/strict_requests.h"
#include "core/util/strict_json.h"

namespace kelvanto {

using namespace Qt::StringLiterals;

namespace {

QByteArray rulesText(const QList<SegmentRule>& rules) {
    QByteArray out = "[";
    for (qsizetype i = 0; i < rules.size(); ++i) {
        if (i > 0) out += ',';
        out += rules[i].toJsonText();
    }
    out += ']';
    return out;
}

QPointer<ApiClient> required(const QPointer<ApiClient>& api) {
    if (!api) throw ApiException(0, u"The backend client is no longer available."_s);
    return api;
}

QCoro::Task<QJsonValue> sendText(WriteTicket ticket, QPointer<ApiClient> api, QByteArray method, QString path,
                                 QByteArray body) {
    required(api);
    co_return co_await api->sendJsonText(ticket, method, path, body);
}

QCoro::Task<qint64> postPreview(QPointer<ApiClient> api, QByteArray body) {
    const QString path = u"/segments/preview"_s;
    required(api);
    const QJsonValue reply = co_await api->postJsonTextToRead(path, body);
    co_return strict::readReply(u"POST"_s, path, reply, strict::countAt(u"count"_s));
}

QCoro::Task<qint64> postCreate(WriteTicket ticket, QPointer<ApiClient> api, QByteArray body) {
    const QString path = u"/segments"_s;
    const QJsonValue reply = co_await sendText(ticket, api, "POST", path, body);
    co_return strict::readReply(u"POST"_s, path, reply, strict::idAt(u"segmentId"_s));
}

QCoro::Task<void> putUpdate(WriteTicket ticket, QPointer<ApiClient> api, QString path, QByteArray body) {
    (void)co_await sendText(ticket, api, "PUT", path, body);
}

QString segmentPath(qint64 segmentId) {
    return apiPath({u"segments"_s, QString::number(segmentId)});
}

}  // namespace

QByteArray SegmentsRepository::saveBody(qint64 baseListId, const QString& match, const QString& name,
                                        const QList<SegmentRule>& rules) {
    return orderedJsonText({{u"name"_s, encodeJsonValue(name)},
                            {u"baseListId"_s, encodeJsonValue(QJsonValue(baseListId))},
                            {u"match"_s, encodeJsonValue(match)},
                            {u"rules"_s, rulesText(rules)}});
}

QByteArray SegmentsRepository::previewBody(qint64 baseListId, const QString& match,
                                           const QList<SegmentRule>& rules) {
    return orderedJsonText({{u"baseListId"_s, encodeJsonValue(QJsonValue(baseListId))},
                            {u"match"_s, encodeJsonValue(match)},
                            {u"rules"_s, rulesText(rules)}});
}

// Each operation builds its request before the first suspension and hands the client on by
// QPointer, touching nothing of `this` afterwards.

QCoro::Task<QList<Segment>> SegmentsRepository::forList(qint64 listId) {
    return strict::fetchAndRead(
        m_api, strict::Read::get, u"/segments"_s, ApiQuery{{u"listId"_s, QString::number(listId)}},
        QJsonValue(), strict::listAt(u"segments"_s, strict::NonList::emptyIfAbsent, &Segment::fromJson));
}

QCoro::Task<qint64> SegmentsRepository::preview(qint64 baseListId, QString match, QList<SegmentRule> rules) {
    return postPreview(m_api, previewBody(baseListId, match, rules));
}

QCoro::Task<QList<SegmentMember>> SegmentsRepository::members(qint64 segmentId, qint64 baseListId) {
    return strict::fetchAndRead(
        m_api, strict::Read::get, apiPath({u"segments"_s, QString::number(segmentId), u"members"_s}),
        ApiQuery{{u"baseListId"_s, QString::number(baseListId)}}, QJsonValue(),
        strict::listAt(u"members"_s, strict::NonList::emptyIfAbsent, &SegmentMember::fromJson));
}

QCoro::Task<qint64> SegmentsRepository::create(WriteTicket ticket, qint64 baseListId, QString match,
                                               QString name, QList<SegmentRule> rules) {
    return postCreate(ticket, m_api, saveBody(baseListId, match, name, rules));
}

QCoro::Task<void> SegmentsRepository::update(WriteTicket ticket, qint64 segmentId, qint64 baseListId,
                                             QString match, QString name, QList<SegmentRule> rules) {
    return putUpdate(ticket, m_api, segmentPath(segmentId), saveBody(baseListId, match, name, rules));
}

QCoro::Task<void> SegmentsRepository::remove(WriteTicket ticket, qint64 segmentId) {
    return strict::sendOnly(ticket, m_api, "DELETE", segmentPath(segmentId));
}

}  // namespace kelvanto
