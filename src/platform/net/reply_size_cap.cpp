#include "platform/net/reply_size_cap.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace kelvanto {

namespace {

constexpr char kTooLargeProperty[] = "kelvantoReplyTooLarge";

void abortWhenOver(QNetworkReply* reply, qint64 maxBytes, qint64 received, qint64 announced) {
    if (reply->property(kTooLargeProperty).toBool()) return;
    if (received <= maxBytes && announced <= maxBytes && reply->bytesAvailable() <= maxBytes) return;
    reply->setProperty(kTooLargeProperty, true);
    reply->abort();
}

}  // namespace

void capReplySize(QNetworkReply* reply, qint64 maxBytes) {
    // The announced length aborts before any of the body arrives; the running count catches a
    // body sent without one (chunked) or longer than announced.
    QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, [reply, maxBytes] {
        const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
        abortWhenOver(reply, maxBytes, 0, length.isValid() ? length.toLongLong() : -1);
    });
    QObject::connect(reply, &QNetworkReply::downloadProgress, reply,
                     [reply, maxBytes](qint64 received, qint64 total) {
                         abortWhenOver(reply, maxBytes, received, total);
                     });
}

bool replyTooLarge(const QNetworkReply* reply) {
    return reply->property(kTooLargeProperty).toBool();
}

QString replyCapText(qint64 maxBytes) {
    constexpr qint64 mb = 1024 * 1024;
    if (maxBytes >= mb && maxBytes % mb == 0) return QStringLiteral("%1 MB").arg(maxBytes / mb);
    if (maxBytes >= 1024 && maxBytes % 1024 == 0) return QStringLiteral("%1 KB").arg(maxBytes / 1024);
    return QStringLiteral("%1 bytes").arg(maxBytes);
}

}  // namespace kelvanto
