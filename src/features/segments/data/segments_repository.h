#pragma once

#include "core/api/api_client.h"
#include "core/api/write_ticket.h"
#include "features/segments/data/segment_models.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

namespace kelvanto {

// The client's whole access to "/segments". It holds the ApiClient and nothing else, so screens
// make one for each call; an operation may still be awaited after the repository is gone.
// Failures: the client's ApiException unchanged; strict::ReplyFormatError for a reply of the
// wrong shape (a segment without a numeric "segmentId" fails the whole call).
// The match mode goes out as "match" and comes back as "matchMode".
class SegmentsRepository {
public:
    explicit SegmentsRepository(ApiClient& api) : m_api(&api) {}

    QCoro::Task<QList<Segment>> forList(qint64 listId);
    // How many members of the list match the rules now.
    QCoro::Task<qint64> preview(qint64 baseListId, QString match, QList<SegmentRule> rules);
    QCoro::Task<QList<SegmentMember>> members(qint64 segmentId, qint64 baseListId);
    // The new segment's id.
    QCoro::Task<qint64> create(WriteTicket ticket, qint64 baseListId, QString match, QString name,
                               QList<SegmentRule> rules);
    QCoro::Task<void> update(WriteTicket ticket, qint64 segmentId, qint64 baseListId, QString match,
                             QString name, QList<SegmentRule> rules);
    QCoro::Task<void> remove(WriteTicket ticket, qint64 segmentId);

    // The JSON text of a create or update body: "name", "baseListId", "match", "rules", in order.
    static QByteArray saveBody(qint64 baseListId, const QString& match, const QString& name,
                               const QList<SegmentRule>& rules);
    static QByteArray previewBody(qint64 baseListId, const QString& match, const QList<SegmentRule>& rules);

private:
    QPointer<ApiClient> m_api;
};

}  // namespace kelvanto
