#include "rules/recorded_events.h"

#include "rules/people_events.h"
#include "trial_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;

const QString kContact = u"/engagement/contact"_s;
const QString kNobody = u"/trial/engagement/unmatched"_s;
const QString kMatrix = u"/sendgrid/campaign-matrix"_s;
const QString kPerSend = u"/sendgrid/singlesends/*/stats"_s;

QJsonObject seededReply(const TrialStore& store, const QString& path) {
    if (auto reply = store.seeded("GET", path)) return reply->toObject();
    return {};
}

// The statistic of SendGrid's a recorded event adds to.
QString relayedStatOf(const QString& type) {
    if (type == u"processed"_s) return u"requests"_s;
    if (type == u"delivered"_s) return u"delivered"_s;
    if (type == u"open"_s) return u"opens"_s;
    if (type == u"click"_s) return u"clicks"_s;
    if (type == u"bounce"_s) return u"bounces"_s;
    if (type == u"spamreport"_s) return u"spam_reports"_s;
    if (type == u"unsubscribe"_s || type == u"group_unsubscribe"_s) return u"unsubscribes"_s;
    if (type == u"dropped"_s) return u"blocks"_s;
    return {};
}

// What one batch adds to SendGrid's figures of one campaign.
struct Relayed {
    QHash<QString, qint64> stats;
    QSet<QString> openers, clickers;  // anyone, machines included, as SendGrid's unique counts go
};

// Who has opened and who has clicked a campaign, by the events the store held before the batch.
void heldBefore(const TrialStore& store, const QString& campaign, QSet<QString>& openers,
                QSet<QString>& clickers) {
    const auto look = [&](const QString& email, const QJsonArray& events) {
        for (const QJsonValue& v : events) {
            const QJsonObject e = v.toObject();
            if (e.value(u"campaign"_s).toString() != campaign) continue;
            if (e.value(u"eventType"_s).toString() == u"open"_s) openers.insert(email);
            if (e.value(u"eventType"_s).toString() == u"click"_s) clickers.insert(email);
        }
    };
    const QJsonObject byEmail = seededReply(store, kContact).value(u"byEmail"_s).toObject();
    for (auto it = byEmail.constBegin(); it != byEmail.constEnd(); ++it)
        look(it.key().trimmed().toLower(), it.value().toObject().value(u"events"_s).toArray());
    const QJsonObject nobody = seededReply(store, kNobody).value(u"byEmail"_s).toObject();
    for (auto it = nobody.constBegin(); it != nobody.constEnd(); ++it) look(it.key(), it.value().toArray());
}

// SendGrid's figures with the batch counted in: each event once, each new person once in the unique
// counts, and no fewer requests than messages that were delivered or bounced.
QJsonObject withRelayed(QJsonObject stats, const Relayed& r, qint64 newOpeners, qint64 newClickers) {
    if (stats.isEmpty()) return stats;  // a draft or a scheduled send has none to add to
    const auto add = [&stats](const QString& key, qint64 n) {
        stats.insert(key, stats.value(key).toInteger() + n);
    };
    for (auto it = r.stats.cbegin(); it != r.stats.cend(); ++it) add(it.key(), *it);
    add(u"unique_opens"_s, newOpeners);
    add(u"unique_clicks"_s, newClickers);
    const qint64 reached = stats.value(u"delivered"_s).toInteger() + stats.value(u"bounces"_s).toInteger();
    if (stats.value(u"requests"_s).toInteger() < reached) stats.insert(u"requests"_s, reached);
    return stats;
}

}  // namespace

void foldRecordedEvents(TrialStore& store, const QList<QJsonObject>& events) {
    if (events.isEmpty()) return;
    QMap<QString, Relayed> campaigns;
    for (const QJsonObject& e : events) {
        const QString campaign = e.value(u"campaign"_s).toString();
        if (campaign.isEmpty()) continue;
        Relayed& r = campaigns[campaign];
        const QString type = e.value(u"event"_s).toString();
        if (const QString stat = relayedStatOf(type); !stat.isEmpty()) r.stats[stat] += 1;
        const QString email = e.value(u"email"_s).toString().trimmed().toLower();
        if (type == u"open"_s) r.openers.insert(email);
        if (type == u"click"_s) r.clickers.insert(email);
    }
    QHash<QString, QPair<qint64, qint64>> fresh;  // campaign → people new to its unique opens, clicks
    for (auto it = campaigns.cbegin(); it != campaigns.cend(); ++it) {
        QSet<QString> openers, clickers;
        heldBefore(store, it.key(), openers, clickers);
        fresh.insert(it.key(), {qint64(QSet<QString>(it->openers).subtract(openers).size()),
                                qint64(QSet<QString>(it->clickers).subtract(clickers).size())});
    }

    holdEvents(store, events);

    QJsonObject matrix = seededReply(store, kMatrix);
    QJsonArray sends = matrix.value(u"campaigns"_s).toArray();
    QJsonObject perSend = seededReply(store, kPerSend);
    QJsonObject byId = perSend.value(u"byId"_s).toObject();
    for (qsizetype i = 0; i < sends.size(); ++i) {
        QJsonObject c = sends[i].toObject();
        const QString name = c.value(u"name"_s).toString();
        if (!campaigns.contains(name)) continue;
        const Relayed& r = campaigns[name];
        const auto [opens, clicks] = fresh.value(name);
        c.insert(u"stats"_s, withRelayed(c.value(u"stats"_s).toObject(), r, opens, clicks));
        sends[i] = c;
        // The single send's own statistics are the same figures.
        const QString id = c.value(u"id"_s).toString();
        if (byId.contains(id)) {
            QJsonObject send = byId.value(id).toObject();
            send.insert(u"stats"_s, withRelayed(send.value(u"stats"_s).toObject(), r, opens, clicks));
            byId.insert(id, send);
        }
    }
    matrix.insert(u"campaigns"_s, sends);
    store.setSeeded("GET", kMatrix, matrix);
    if (!byId.isEmpty()) {
        perSend.insert(u"byId"_s, byId);
        store.setSeeded("GET", kPerSend, perSend);
    }
}

}  // namespace kelvanto::trial
