/*
 * Turns short status keys into words for the reader. Both public functions hold a fixed table and
 * pass it to labelOfKey(), which falls back to spelledOutCode() for a key the table lacks. A new
 * key therefore needs an entry only where its spelled-out form would read wrongly.
 */
#include "core/key_labels.h"

#include "core/register_texts.h"

#include <QHash>

namespace kelvanto {

namespace {

// Looks up the trimmed key with its case as given: " open " finds "Opened", but "Open" misses the
// table. The fallback also receives the trimmed text, so outer blanks are lost either way.
QString labelOfKey(const QHash<QString, QString>& labels, const QString& key) {
    const QString k = key.trimmed();
    if (const auto found = labels.constFind(k); found != labels.constEnd()) return *found;
    return spelledOutCode(k);
}

}  // namespace

QString emailEventLabel(const QString& key) {
    // Built on the first call and only read afterwards. Entries such as "processed" → "Sent"
    // matter most, since spelling out the key would give a different word. Both spellings of the
    // spam report share one label.
    static const QHash<QString, QString> labels{
        {QStringLiteral("processed"), QStringLiteral("Sent")},
        {QStringLiteral("delivered"), QStringLiteral("Delivered")},
        {QStringLiteral("open"), QStringLiteral("Opened")},
        {QStringLiteral("click"), QStringLiteral("Clicked")},
        {QStringLiteral("bounce"), QStringLiteral("Bounced")},
        {QStringLiteral("dropped"), QStringLiteral("Dropped")},
        {QStringLiteral("deferred"), QStringLiteral("Delayed")},
        {QStringLiteral("blocked"), QStringLiteral("Blocked")},
        {QStringLiteral("unsubscribe"), QStringLiteral("Unsubscribed")},
        {QStringLiteral("group_unsubscribe"), QStringLiteral("Unsubscribed from a group")},
        {QStringLiteral("group_resubscribe"), QStringLiteral("Resubscribed to a group")},
        {QStringLiteral("spamreport"), QStringLiteral("Reported as spam")},
        {QStringLiteral("spam_report"), QStringLiteral("Reported as spam")}};
    return labelOfKey(labels, key);
}

QString campaignStatusLabel(const QString& key) {
    // "canceled" and "cancelled" are both listed so that either spelling shows the same label.
    static const QHash<QString, QString> labels{
        {QStringLiteral("draft"), QStringLiteral("Draft")},
        {QStringLiteral("scheduled"), QStringLiteral("Scheduled")},
        {QStringLiteral("triggered"), QStringLiteral("Triggered")},
        {QStringLiteral("in_progress"), QStringLiteral("In progress")},
        {QStringLiteral("sent"), QStringLiteral("Sent")},
        {QStringLiteral("canceled"), QStringLiteral("Cancelled")},
        {QStringLiteral("cancelled"), QStringLiteral("Cancelled")},
        {QStringLiteral("paused"), QStringLiteral("Paused")}};
    return labelOfKey(labels, key);
}

}  // namespace kelvanto
