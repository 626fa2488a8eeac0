#pragma once

#include <QString>
#include <QtGlobal>

class QNetworkReply;

namespace kelvanto {

// The largest reply body taken from the backend or the cloud services. Larger replies are
// aborted while they arrive instead of being held in memory whole.
inline constexpr qint64 kMaxReplyBytes = 32LL * 1024 * 1024;

// Aborts `reply` once its announced length or the body received so far passes `maxBytes`.
// Call it before awaiting the reply. What it keeps lives on the reply itself, so nothing of the
// caller's frame is captured.
void capReplySize(QNetworkReply* reply, qint64 maxBytes);
// Whether capReplySize() aborted this reply.
bool replyTooLarge(const QNetworkReply* reply);
// "32 MB": a cap as people read it, for failure messages.
QString replyCapText(qint64 maxBytes);

}  // namespace kelvanto
