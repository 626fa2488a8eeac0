#include "rules/recorded_events.h"

#include "rules/engagement_rules.h"
#include "trial_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>

#include <algorithm>

namespace kelvanto::trial {

namespace recorded_events_detail {

using namespace Qt::StringLiterals;

const QString kContact = u"/engagement/contact"_s;
const QString kTopContacts = u"/engagement/top-contacts"_s;
const QString kCompanyContacts = u"/contact-lists/company-contacts"_s;
const QString kMatrix = u"/sendgrid/campaign-matrix"_s;
const QString kTruth = u"/engagement/campaign/truth"_s;
const QString kLinks = u"/engagement/campaign/links"_s;
const QString kTimeline = u"/engagement/campaign/timeline"_s;
const QString kRecipients = u"/engagement/campaign/recipients"_s;
const QString kCampaignRanking = u"/engagement/campaign/top-contacts"_s;
const QString kCounted = u"/trial/engagement/counted-people"_s;  // the trial's own: no screen asks

QString addressOf(const QJsonValue& v) {
    return v.toString().trimmed().toLower();
}

QJsonObject seededReply(const TrialStore& store, const QString& path) {
    if (auto reply = store.seeded("GET", path)) return reply->toObject();
    return {};
}

// As the program's engagement sheet judges an event: not unique, or a scanner's or a script's
// user agent, is a machine's.
bool automated(const QJsonObject& e) {
    if (e.value(u"isUnique"_s).isBool() && !e.value(u"isUnique"_s).toBool()) return true;
    const QString agent = e.value(u"userAgent"_s).toString().toLower();
    for (const QString& marker : {u"googleimageproxy"_s, u"python-requests"_s, u"bot"_s, u"curl"_s})
        if (agent.contains(marker)) return true;
    return false;
}

// The recipients sheet's figure an event belongs under, or empty.
QString figureOf(const QString& type) {
    if (type == u"open"_s || type == u"click"_s || type == u"bounce"_s || type == u"delivered"_s) return type;
    if (type == u"unsubscribe"_s || type == u"group_unsubscribe"_s || type == u"spamreport"_s)
        return u"unsubscribe"_s;
    return {};
}

// Who an address is, as the rankings and recipient lists name them.
QJsonObject personOf(const TrialStore& store, const QString& email) {
    for (const QJsonValue& v : seededReply(store, kTopContacts).value(u"all"_s).toArray()) {
        const QJsonObject row = v.toObject();
        if (addressOf(row.value(u"email"_s)) != email) continue;
        QJsonObject out;
        for (const QString& k : {u"contactName"_s, u"companyNumber"_s, u"companyName"_s, u"position"_s})
            if (row.contains(k)) out.insert(k, row.value(k));
        return out;
    }
    for (const QJsonObject& company : store.collectionItems(kCompanyContacts).value_or(QList<QJsonObject>()))
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray()) {
            const QJsonObject c = v.toObject();
            if (addressOf(c.value(u"email"_s)) != email) continue;
            const QString name =
                QString(c.value(u"firstName"_s).toString() + u' ' + c.value(u"lastName"_s).toString())
                    .trimmed();
            QJsonObject out{{u"companyNumber"_s, company.value(u"companyNumber"_s)},
                            {u"companyName"_s, company.value(u"companyName"_s)},
                            {u"contactName"_s, name.isEmpty() ? QJsonValue() : QJsonValue(name)}};
            if (c.value(u"position"_s).isString()) out.insert(u"position"_s, c.value(u"position"_s));
            return out;
        }
    return {};
}

QString later(const QString& a, const QString& b) {
    return a.isEmpty() || b > a ? b : a;
}

// One person's engagement record with the event counted in.
void countIntoEngagement(QJsonObject& rec, const QJsonObject& e) {
    const QString type = e.value(u"event"_s).toString();
    const QString at = e.value(u"eventAt"_s).toString();
    const bool human = !automated(e);
    const auto bump = [&rec](const QString& key) { rec.insert(key, rec.value(key).toInteger() + 1); };
    // The engagement part of the score moves as the explainer says: +6 an open, +20 a click, at
    // most 100; a soft bounce takes 25 off, a hard one resets it.
    const auto engage = [&rec](qint64 change) {
        const qint64 held = rec.value(u"engagementScore"_s).toInteger();
        rec.insert(u"engagementScore"_s, std::clamp<qint64>(held + change, 0, 100));
    };
    if ((type == u"open"_s || type == u"click"_s) && human) {
        bump(type == u"open"_s ? u"openCount"_s : u"clickCount"_s);
        engage(type == u"open"_s ? 6 : 20);
        if (!at.isEmpty())
            rec.insert(u"lastEngagedAt"_s, later(rec.value(u"lastEngagedAt"_s).toString(), at));
    }
    if (type == u"bounce"_s) {
        rec.insert(u"bounced"_s, true);
        // A 4xx answer is a temporary refusal; anything else says the address does not exist.
        const bool soft = e.value(u"reason"_s).toString().trimmed().startsWith(u'4');
        // A hard bounce stays hard whatever follows.
        if (rec.value(u"bounceType"_s).toString() != u"hard"_s) rec.insert(u"bounceType"_s, soft ? u"soft"_s : u"hard"_s);
        engage(soft ? -25 : -100);
    }
    if (figureOf(type) == u"unsubscribe"_s) rec.insert(u"unsubscribed"_s, true);
    QJsonObject entry{{u"eventType"_s, type}};
    for (const QString& k :
         {u"eventAt"_s, u"campaign"_s, u"url"_s, u"isUnique"_s, u"userAgent"_s, u"subject"_s, u"reason"_s})
        if (e.contains(k)) entry.insert(k, e.value(k));
    QJsonArray events = rec.value(u"events"_s).toArray();
    events.append(entry);
    rec.insert(u"events"_s, events);
}

// What one batch adds to one campaign.
struct CampaignTally {
    qint64 humanOpens = 0, machineOpens = 0, humanClicks = 0, machineClicks = 0;
    struct Link {
        qint64 human = 0, raw = 0;
        QSet<QString> humanBy, rawBy;
    };
    QMap<QString, Link> links;                  // by URL, in a stable order
    QMap<QString, QPair<qint64, qint64>> days;  // day → verified opens, clicks
    QList<QJsonObject> events;
    QMap<QString, QPair<qint64, qint64>> people;  // known address → verified opens, clicks
    // Who opened and clicked (a person by hand, or anyone at all), for the figures that count people.
    QSet<QString> humanOpeners, humanClickers, openers, clickers;
    // The batch's events by SendGrid's own statistic.
    QHash<QString, qint64> relayed;
};

// The statistic of SendGrid's a recorded event adds to: the events are SendGrid's own, so what it
// relays for the campaign counts them too.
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

QSet<QString> addressesOf(const QJsonValue& rows) {
    QSet<QString> out;
    for (const QJsonValue& v : rows.toArray()) out.insert(addressOf(v.toObject().value(u"email"_s)));
    return out;
}

// SendGrid's figures with the batch counted in: each event once, each new person once in the unique
// counts, and no fewer requests than messages that were delivered or bounced.
QJsonObject withRelayed(QJsonObject stats, const CampaignTally& t, qint64 newOpeners, qint64 newClickers) {
    if (stats.isEmpty()) return stats;  // a draft or a scheduled send has none to add to
    const auto add = [&stats](const QString& key, qint64 n) { stats.insert(key, stats.value(key).toInteger() + n); };
    for (auto it = t.relayed.cbegin(); it != t.relayed.cend(); ++it) add(it.key(), *it);
    add(u"unique_opens"_s, newOpeners);
    add(u"unique_clicks"_s, newClickers);
    const qint64 reached = stats.value(u"delivered"_s).toInteger() + stats.value(u"bounces"_s).toInteger();
    if (stats.value(u"requests"_s).toInteger() < reached) stats.insert(u"requests"_s, reached);
    return stats;
}

QJsonArray withLinks(QJsonArray links, const CampaignTally& t) {
    for (auto it = t.links.cbegin(); it != t.links.cend(); ++it) {
        qsizetype at = -1;
        for (qsizetype i = 0; i < links.size(); ++i)
            if (links[i].toObject().value(u"url"_s).toString() == it.key()) at = i;
        QJsonObject link = at >= 0 ? links[at].toObject() : QJsonObject{{u"url"_s, it.key()}};
        const auto add = [&link](const QString& key, qint64 n) {
            link.insert(key, link.value(key).toInteger() + n);
        };
        add(u"totalClicks"_s, it->human);
        add(u"rawClicks"_s, it->raw);
        add(u"uniqueClicks"_s, it->humanBy.size());
        add(u"rawUnique"_s, it->rawBy.size());
        if (at >= 0)
            links[at] = link;
        else
            links.append(link);
    }
    QList<QJsonObject> rows;
    for (const QJsonValue& v : links) rows.append(v.toObject());
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(u"totalClicks"_s).toInteger() > b.value(u"totalClicks"_s).toInteger();
    });
    QJsonArray out;
    for (const QJsonObject& r : rows) out.append(r);
    return out;
}

QJsonArray withDays(const QJsonArray& timeline, const CampaignTally& t) {
    QMap<QString, QJsonObject> byDay;
    for (const QJsonValue& v : timeline)
        byDay.insert(v.toObject().value(u"bucket"_s).toString(), v.toObject());
    for (auto it = t.days.cbegin(); it != t.days.cend(); ++it) {
        QJsonObject day = byDay.value(it.key(), QJsonObject{{u"bucket"_s, it.key()}});
        day.insert(u"opens"_s, day.value(u"opens"_s).toInteger() + it->first);
        day.insert(u"clicks"_s, day.value(u"clicks"_s).toInteger() + it->second);
        byDay.insert(it.key(), day);
    }
    QJsonArray out;
    for (const QJsonObject& day : byDay) out.append(day);
    return out;
}

// The recipient lists of one campaign (or of all e-mail) with the events counted in: a person
// joins the list of their event's figure, and every row of theirs counts the event. Opened and
// Clicked are people, as the verified figures beside them: an open or click a machine made lists
// nobody and counts in no row's opens or clicks, as on the person's own page.
QJsonObject withRecipients(const TrialStore& store, const QJsonObject& sets,
                           const QList<QJsonObject>& events) {
    QMap<QString, QList<QJsonObject>> lists;                  // figure → rows
    QHash<QString, QList<QPair<QString, qsizetype>>> rowsOf;  // address → (figure, row)
    for (auto it = sets.constBegin(); it != sets.constEnd(); ++it) {
        QList<QJsonObject>& rows = lists[it.key()];
        for (const QJsonValue& v : it->toArray()) {
            rowsOf[addressOf(v.toObject().value(u"email"_s))].append({it.key(), rows.size()});
            rows.append(v.toObject());
        }
    }
    for (const QJsonObject& e : events) {
        const QString email = addressOf(e.value(u"email"_s));
        const QString type = e.value(u"event"_s).toString();
        const bool byMachine = (type == u"open"_s || type == u"click"_s) && automated(e);
        const QString figure = byMachine ? QString() : figureOf(type);
        const QString at = e.value(u"eventAt"_s).toString();
        QList<QPair<QString, qsizetype>>& mine = rowsOf[email];
        const bool listed =
            std::any_of(mine.cbegin(), mine.cend(), [&](const auto& p) { return p.first == figure; });
        if (!figure.isEmpty() && !listed) {
            QJsonObject row = personOf(store, email);
            row.insert(u"email"_s, email);
            const QJsonObject figures = engagementOf(store, email);
            if (figures.contains(u"leadScore"_s)) row.insert(u"leadScore"_s, figures.value(u"leadScore"_s));
            // Someone already listed under another figure joins with the events that row counts.
            if (!mine.isEmpty()) {
                const QJsonObject counted = lists[mine.first().first][mine.first().second];
                for (const QString& k : {u"eventCount"_s, u"opens"_s, u"clicks"_s, u"bounces"_s, u"delivereds"_s,
                                         u"firstAt"_s, u"lastAt"_s})
                    if (counted.contains(k)) row.insert(k, counted.value(k));
            }
            mine.append({figure, lists[figure].size()});
            lists[figure].append(row);
        }
        for (const auto& [list, at_] : mine) {
            QJsonObject& row = lists[list][at_];
            const auto bump = [&row](const QString& key) { row.insert(key, row.value(key).toInteger() + 1); };
            bump(u"eventCount"_s);
            if (type == u"open"_s && !byMachine) bump(u"opens"_s);
            if (type == u"click"_s && !byMachine) bump(u"clicks"_s);
            if (type == u"bounce"_s) bump(u"bounces"_s);
            if (type == u"delivered"_s) bump(u"delivereds"_s);
            if (!at.isEmpty()) {
                row.insert(u"lastAt"_s, later(row.value(u"lastAt"_s).toString(), at));
                const QString first = row.value(u"firstAt"_s).toString();
                if (first.isEmpty() || at < first) row.insert(u"firstAt"_s, at);
            }
        }
    }
    QJsonObject out;
    for (auto it = lists.cbegin(); it != lists.cend(); ++it) {
        QJsonArray rows;
        for (const QJsonObject& row : *it) rows.append(row);
        out.insert(it.key(), rows);
    }
    return out;
}

// A campaign's own ranking with the verified opens and clicks of its known people counted in.
QJsonArray withRanking(const TrialStore& store, QJsonArray ranking, const CampaignTally& t) {
    for (auto it = t.people.cbegin(); it != t.people.cend(); ++it) {
        if (it->first == 0 && it->second == 0) continue;
        qsizetype at = -1;
        for (qsizetype i = 0; i < ranking.size(); ++i)
            if (addressOf(ranking[i].toObject().value(u"email"_s)) == it.key()) at = i;
        QJsonObject row = at >= 0 ? ranking[at].toObject() : personOf(store, it.key());
        if (at < 0) {
            row.insert(u"email"_s, it.key());
            const QJsonObject figures = engagementOf(store, it.key());
            if (figures.contains(u"leadScore"_s)) row.insert(u"leadScore"_s, figures.value(u"leadScore"_s));
        }
        row.insert(u"openCount"_s, row.value(u"openCount"_s).toInteger() + it->first);
        row.insert(u"clickCount"_s, row.value(u"clickCount"_s).toInteger() + it->second);
        if (at >= 0)
            ranking[at] = row;
        else
            ranking.append(row);
    }
    return ranking;
}

void foldIntoCampaign(TrialStore& store, const QString& name, const CampaignTally& t) {
    // The verified opens and clicks are people, set beside SendGrid's unique counts: each person
    // counts once, whichever batch brings them. Who was counted is kept per campaign (starting from
    // everyone its recipients sheets list), where no screen reads it.
    QJsonObject counted = seededReply(store, kCounted);
    QJsonObject mine = counted.value(name).toObject();
    if (mine.isEmpty()) {
        const QJsonObject listed =
            seededReply(store, kRecipients).value(u"byCampaign"_s).toObject().value(name).toObject();
        const QJsonArray opened = QJsonArray::fromStringList(addressesOf(listed.value(u"open"_s)).values());
        const QJsonArray clicked = QJsonArray::fromStringList(addressesOf(listed.value(u"click"_s)).values());
        mine = QJsonObject{{u"humanOpeners"_s, opened},
                           {u"openers"_s, opened},
                           {u"humanClickers"_s, clicked},
                           {u"clickers"_s, clicked}};
    }
    const auto grow = [&mine](const QString& key, const QSet<QString>& people) {
        QSet<QString> held;
        for (const QJsonValue& v : mine.value(key).toArray()) held.insert(v.toString());
        const qsizetype before = held.size();
        held.unite(people);
        mine.insert(key, QJsonArray::fromStringList(held.values()));
        return qint64(held.size() - before);
    };
    const qint64 newHumanOpeners = grow(u"humanOpeners"_s, t.humanOpeners);
    const qint64 newHumanClickers = grow(u"humanClickers"_s, t.humanClickers);
    const qint64 newOpeners = grow(u"openers"_s, t.openers);
    const qint64 newClickers = grow(u"clickers"_s, t.clickers);
    counted.insert(name, mine);
    store.setSeeded("GET", kCounted, counted);

    // The campaign matrix: the backend joins its own verified counts to SendGrid's campaign.
    QJsonObject matrix = seededReply(store, kMatrix);
    QJsonArray campaigns = matrix.value(u"campaigns"_s).toArray();
    QString id;
    for (qsizetype i = 0; i < campaigns.size(); ++i) {
        QJsonObject c = campaigns[i].toObject();
        if (c.value(u"name"_s).toString() != name) continue;
        id = c.value(u"id"_s).toString();
        QJsonObject verified = c.value(u"verified"_s).toObject();
        verified.insert(u"opens"_s, verified.value(u"opens"_s).toInteger() + newHumanOpeners);
        verified.insert(u"clicks"_s, verified.value(u"clicks"_s).toInteger() + newHumanClickers);
        verified.insert(u"machine"_s, verified.value(u"machine"_s).toInteger() + t.machineOpens);
        c.insert(u"verified"_s, verified);
        c.insert(u"stats"_s, withRelayed(c.value(u"stats"_s).toObject(), t, newOpeners, newClickers));
        campaigns[i] = c;
    }
    matrix.insert(u"campaigns"_s, campaigns);
    store.setSeeded("GET", kMatrix, matrix);
    // The single send's own statistics are the same figures.
    const QString perSend = u"/sendgrid/singlesends/*/stats"_s;
    if (QJsonObject sends = seededReply(store, perSend); !id.isEmpty() && sends.value(u"byId"_s).toObject().contains(id)) {
        QJsonObject byId = sends.value(u"byId"_s).toObject();
        QJsonObject send = byId.value(id).toObject();
        send.insert(u"stats"_s, withRelayed(send.value(u"stats"_s).toObject(), t, newOpeners, newClickers));
        byId.insert(id, send);
        sends.insert(u"byId"_s, byId);
        store.setSeeded("GET", perSend, sends);
    }

    const auto byCampaign = [&store, &name](const QString& path, const auto& change) {
        QJsonObject seed = seededReply(store, path);
        QJsonObject all = seed.value(u"byCampaign"_s).toObject();
        all.insert(name, change(all.value(name)));
        seed.insert(u"byCampaign"_s, all);
        store.setSeeded("GET", path, seed);
    };
    byCampaign(kTruth, [&](const QJsonValue& old) {
        QJsonObject truth = old.toObject();
        truth.insert(u"campaign"_s, name);
        const auto add = [&truth](const QString& key, qint64 n) {
            truth.insert(key, truth.value(key).toInteger() + n);
        };
        add(u"humanOpens"_s, newHumanOpeners);
        add(u"machineOpens"_s, t.machineOpens);
        add(u"humanClicks"_s, newHumanClickers);
        add(u"machineClicks"_s, t.machineClicks);
        add(u"sweptContacts"_s, 0);
        add(u"recipients"_s, 0);
        return QJsonValue(truth);
    });
    byCampaign(kLinks, [&](const QJsonValue& old) { return QJsonValue(withLinks(old.toArray(), t)); });
    byCampaign(kTimeline, [&](const QJsonValue& old) { return QJsonValue(withDays(old.toArray(), t)); });
    byCampaign(kRecipients, [&](const QJsonValue& old) {
        return QJsonValue(withRecipients(store, old.toObject(), t.events));
    });
    // The campaign's ranking: the SendGrid rules hold some campaigns' rankings, the engagement
    // store the rest.
    const bool rankedBySendgrid =
        seededReply(store, kCampaignRanking).value(u"byCampaign"_s).toObject().contains(name);
    byCampaign(rankedBySendgrid ? kCampaignRanking : kTopContacts,
               [&](const QJsonValue& old) { return QJsonValue(withRanking(store, old.toArray(), t)); });
}

}  // namespace recorded_events_detail

bool isKnownContact(const TrialStore& store, const QString& email) {
    using namespace recorded_events_detail;
    const QString key = email.trimmed().toLower();
    if (seededReply(store, kContact).value(u"byEmail"_s).toObject().contains(key)) return true;
    return !personOf(store, key).isEmpty();
}

QStringList knownContactAddresses(const TrialStore& store) {
    using namespace recorded_events_detail;
    QSet<QString> held;
    for (const QString& email : seededReply(store, kContact).value(u"byEmail"_s).toObject().keys())
        held.insert(addressOf(email));
    for (const QJsonValue& v : seededReply(store, kTopContacts).value(u"all"_s).toArray())
        held.insert(addressOf(v.toObject().value(u"email"_s)));
    for (const QJsonObject& company : store.collectionItems(kCompanyContacts).value_or(QList<QJsonObject>()))
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray())
            held.insert(addressOf(v.toObject().value(u"email"_s)));
    held.remove(QString());
    QStringList out(held.begin(), held.end());
    out.sort();
    return out;
}

QJsonObject heldPerson(const TrialStore& store, const QString& email) {
    return recorded_events_detail::personOf(store, recorded_events_detail::addressOf(email));
}

bool automatedEvent(const QJsonObject& event) {
    return recorded_events_detail::automated(event);
}

void foldRecordedEvents(TrialStore& store, const QList<QJsonObject>& events) {
    using namespace recorded_events_detail;
    if (events.isEmpty()) return;
    QJsonObject contactSeed = seededReply(store, kContact);
    QJsonObject byEmail = contactSeed.value(u"byEmail"_s).toObject();
    QJsonObject ranking = seededReply(store, kTopContacts);
    QJsonArray all = ranking.value(u"all"_s).toArray();
    QSet<QString> ranked;
    for (const QJsonValue& v : all) ranked.insert(addressOf(v.toObject().value(u"email"_s)));

    QHash<QString, bool> known;          // by address
    QMap<QString, QJsonObject> records;  // the engagement records the batch changes, by address
    QMap<QString, CampaignTally> campaigns;
    for (const QJsonObject& e : events) {
        const QString email = addressOf(e.value(u"email"_s));
        const QString type = e.value(u"event"_s).toString();
        const bool human = !automated(e);
        auto k = known.find(email);
        if (k == known.end()) k = known.insert(email, isKnownContact(store, email));
        if (*k) {
            auto rec = records.find(email);
            if (rec == records.end())
                rec = records.insert(email, byEmail.contains(email) ? byEmail.value(email).toObject()
                                                                    : engagementOf(store, email));
            countIntoEngagement(*rec, e);
            // Someone who engaged for the first time joins the all-campaigns ranking.
            if (!ranked.contains(email) && human && (type == u"open"_s || type == u"click"_s)) {
                QJsonObject row = personOf(store, email);
                row.insert(u"email"_s, email);
                all.append(row);
                ranked.insert(email);
            }
        }
        const QString campaign = e.value(u"campaign"_s).toString();
        if (campaign.isEmpty()) continue;
        CampaignTally& t = campaigns[campaign];
        t.events.append(e);
        if (const QString stat = relayedStatOf(type); !stat.isEmpty()) t.relayed[stat] += 1;
        if (type == u"open"_s) {
            t.openers.insert(email);
            if (human) t.humanOpeners.insert(email);
        }
        if (type == u"click"_s) {
            t.clickers.insert(email);
            if (human) t.humanClickers.insert(email);
        }
        const QString day = e.value(u"eventAt"_s).toString().left(10);
        if (type == u"open"_s) {
            (human ? t.humanOpens : t.machineOpens) += 1;
            if (human && !day.isEmpty()) t.days[day].first += 1;
            if (human && *k) t.people[email].first += 1;
        }
        if (type == u"click"_s) {
            (human ? t.humanClicks : t.machineClicks) += 1;
            if (human && !day.isEmpty()) t.days[day].second += 1;
            if (human && *k) t.people[email].second += 1;
            if (e.value(u"url"_s).toString().isEmpty()) continue;
            CampaignTally::Link& link = t.links[e.value(u"url"_s).toString()];
            link.raw += 1;
            link.rawBy.insert(email);
            if (human) {
                link.human += 1;
                link.humanBy.insert(email);
            }
        }
    }
    for (auto it = records.cbegin(); it != records.cend(); ++it) byEmail.insert(it.key(), *it);
    contactSeed.insert(u"byEmail"_s, byEmail);
    store.setSeeded("GET", kContact, contactSeed);
    ranking.insert(u"all"_s, all);
    store.setSeeded("GET", kTopContacts, ranking);

    QList<QJsonObject> dated;
    for (auto it = campaigns.cbegin(); it != campaigns.cend(); ++it) {
        foldIntoCampaign(store, it.key(), *it);
        dated += it->events;
    }
    // Every e-mail's recipients, over the days the sheet asks for.
    QJsonObject recipients = seededReply(store, kRecipients);
    recipients.insert(u"all"_s, withRecipients(store, recipients.value(u"all"_s).toObject(), dated));
    store.setSeeded("GET", kRecipients, recipients);
}

}  // namespace kelvanto::trial
