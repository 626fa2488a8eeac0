/*
 * Works out engagement figures from mail events held in a trial store: scores per person, and
 * counts, links, days and recipients per campaign. Uploaded events go through holdEvents, which
 * files each under its address, either with the known people or with the unmatched addresses. The
 * public functions that answer figures build a Directory over the store, which reads the seeds
 * and, when first asked, indexes company contacts, leads and the watchlist; tally then adds up a
 * person's events. Scores are not stored: they are computed per call against the moment
 * recomputeScores last wrote, so calling it is what makes older events fade further.
 */
#include "rules/people_events.h"

#include "rules/leads_data.h"
#include "trial_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>
#include <utility>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;

// A seeded reply of the form {"byEmail": {address: {"events": [...]}}}. It is both the source of
// the people's events and the place where holdEvents writes new ones.
const QString kContact = u"/engagement/contact"_s;
// This path and the watchlist are read as collections with collectionItems, not as seeded replies.
const QString kCompanies = u"/contact-lists/company-contacts"_s;
const QString kWatchlist = u"/watchlist"_s;
// The trial's own, where no screen asks: who the engagement store names that no company holds as a
// contact, the events of addresses nobody holds, and when the scores were last worked out.
const QString kPeople = u"/trial/engagement/people"_s;
// Its "byEmail" holds a bare array of events per address, without the record object that the
// contact reply has around them.
const QString kNobody = u"/trial/engagement/unmatched"_s;
const QString kScoredAt = u"/trial/engagement/scored-at"_s;

// Addresses are compared as map keys throughout, so each one has to be trimmed and lower-cased
// before a lookup. A value that is not a string gives an empty address.
QString addressOf(const QJsonValue& v) {
    return v.toString().trimmed().toLower();
}

// A reply that is not there reads as an empty object, so callers can chain value() calls without
// testing first.
QJsonObject seededReply(const TrialStore& store, const QString& path) {
    if (auto reply = store.seeded("GET", path)) return reply->toObject();
    return {};
}

// Looks only at "isUnique" and "userAgent", not at the event's type. Callers that count opens and
// clicks therefore test the type as well.
bool automated(const QJsonObject& e) {
    // The isBool() test matters: toBool() answers false for a missing field, and without it every
    // event lacking "isUnique" would count as automated.
    if (e.value(u"isUnique"_s).isBool() && !e.value(u"isUnique"_s).toBool()) return true;
    // Lower-cased because the markers below are lower case and matched as substrings, so
    // "Googlebot/2.1" is caught by "bot".
    const QString agent = e.value(u"userAgent"_s).toString().toLower();
    for (const QString& marker : {u"googleimageproxy"_s, u"python-requests"_s, u"bot"_s, u"curl"_s})
        if (agent.contains(marker)) return true;
    return false;
}

QString typeOf(const QJsonObject& e) {
    return e.value(u"eventType"_s).toString();
}

// Gives an invalid QDateTime when the text cannot be read as an ISO moment.
QDateTime momentOf(const QJsonObject& e) {
    const QString text = e.value(u"eventAt"_s).toString();
    QDateTime at = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!at.isValid()) at = QDateTime::fromString(text, Qt::ISODate);
    return at;
}

// A bounce's kind as its SMTP answer gives it: a 5xx says the address does not exist, a 4xx is a
// temporary refusal; a reason without a code says neither.
QString bounceTypeOf(const QJsonObject& e) {
    const QString reason = e.value(u"reason"_s).toString().trimmed();
    if (reason.startsWith(u'5')) return u"hard"_s;
    if (reason.startsWith(u'4')) return u"soft"_s;
    return {};
}

// Shared by tally and campaignRecipients, so that both mean the same three event types by a person
// having opted out.
bool optOut(const QString& type) {
    return type == u"unsubscribe"_s || type == u"group_unsubscribe"_s || type == u"spamreport"_s;
}

// The roles the explainer calls senior (director, CEO…), as the program's explainer reads them.
bool seniorRole(const QString& position) {
    // The words are sought anywhere in the lower-cased title, so "Co-Founder" matches "founder".
    // New words in the list must be lower case.
    const QString p = position.toLower();
    for (const char* word : {"ceo", "cfo", "coo", "cto", "chief", "founder", "owner", "president", "partner",
                             "director", "managing", "head of", "vp", "vice president", "principal"})
        if (p.contains(QLatin1String(word))) return true;
    return false;
}

// One event of the store with whose it is.
struct Held {
    // The address in the lower-cased form used as a key, so that counting distinct people by it
    // works.
    QString email;
    QJsonObject event;
    bool person = false;  // the address is someone the trial holds
};

// What the events of one person (or of one person in one campaign) add up to.
struct Tally {
    qint64 opens = 0, clicks = 0;
    // An open adds 6, a click 20 and a bounce that is not hard takes 25 off, each after fading.
    // The sum may be negative or above 100 until engagement() bounds it.
    double points = 0;  // the engagement part before it is rounded and bounded
    bool bounced = false, unsubscribed = false;
    QString bounceType;  // "hard" wins over "soft"; empty when no bounce said which
    QDateTime lastEngaged;
    // The event's own text for lastEngaged, kept so that the reply repeats it unchanged rather
    // than a reformatted moment.
    QString lastEngagedText;

    // The engagement score as the explainer states it: 0 to 100, a hard bounce caps it at 10.
    qint64 engagement() const {
        // Six fresh clicks give 120 points and a score of 100; with a hard bounce the same person
        // gets 10. One fresh open and a soft bounce give 6 - 25 = -19, which becomes 0.
        const qint64 score = std::clamp<qint64>(std::llround(points), 0, 100);
        return bounceType == u"hard"_s ? std::min<qint64>(10, score) : score;
    }
};

// Each event's part halves every 30 days from the moment the scores were worked out; an event
// recorded since counts in full.
double faded(double part, const QDateTime& at, const QDateTime& scoredAt) {
    // Without both moments no age can be worked out, so the part counts in full.
    if (!at.isValid() || !scoredAt.isValid()) return part;
    // An event later than scoredAt would have a negative age and be raised above its full part,
    // hence the floor of 0. A click 60 days old counts 20 * 0.25 = 5, an open 30 days old counts
    // 3.
    const double days = std::max<qint64>(0, at.secsTo(scoredAt)) / 86400.0;
    return part * std::pow(0.5, days / 30.0);
}

// Without a campaign all events count. With one, only events carrying exactly that name do, and
// opens, points, bounces and opt-outs are then all those of the campaign alone.
Tally tally(const QJsonArray& events, const QDateTime& scoredAt,
            const std::optional<QString>& campaign = {}) {
    Tally t;
    for (const QJsonValue& v : events) {
        const QJsonObject e = v.toObject();
        if (campaign && e.value(u"campaign"_s).toString() != *campaign) continue;
        const QString type = typeOf(e);
        const QDateTime at = momentOf(e);
        // An automated open or click adds no count and no points, and does not move the last
        // engaged moment.
        if ((type == u"open"_s || type == u"click"_s) && !automated(e)) {
            (type == u"open"_s ? t.opens : t.clicks) += 1;
            t.points += faded(type == u"open"_s ? 6 : 20, at, scoredAt);
            if (at.isValid() && (!t.lastEngaged.isValid() || at > t.lastEngaged)) {
                t.lastEngaged = at;
                t.lastEngagedText = e.value(u"eventAt"_s).toString();
            }
        }
        if (type == u"bounce"_s) {
            t.bounced = true;
            const QString kind = bounceTypeOf(e);
            // A soft bounce is noted only while nothing is, and a hard one replaces whatever is
            // there, so the order of the events does not matter. A bounce without a code leaves
            // the type as it was.
            if (kind == u"hard"_s || (kind == u"soft"_s && t.bounceType.isEmpty())) t.bounceType = kind;
            // A bounce that is not hard counts as soft, as the explainer reads it.
            if (kind != u"hard"_s) t.points += faded(-25, at, scoredAt);
        }
        // Only reported in the figures; opting out changes no points.
        if (optOut(type)) t.unsubscribed = true;
    }
    return t;
}

// The sort is stable, so events of the same moment stay in the order the store holds them.
QJsonArray oldestFirst(const QJsonArray& events) {
    QList<QJsonObject> list;
    for (const QJsonValue& v : events) list.append(v.toObject());
    std::stable_sort(list.begin(), list.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return momentOf(a) < momentOf(b); });
    QJsonArray out;
    for (const QJsonObject& e : list) out.append(e);
    return out;
}

// Everything the figures of people are worked out from, read once per answer.
class Directory {
public:
    // Copies the contact reply and the scoring moment, so later writes to the store do not show in
    // them. The store itself is kept by reference and must outlive this object. Until
    // recomputeScores has run, the store's start serves as the scoring moment.
    explicit Directory(const TrialStore& store) : m_store(store) {
        m_byEmail = seededReply(store, kContact).value(u"byEmail"_s).toObject();
        const QJsonObject scored = seededReply(store, kScoredAt);
        m_scoredAt = scored.contains(u"at"_s)
                         ? QDateTime::fromString(scored.value(u"at"_s).toString(), Qt::ISODateWithMs)
                         : store.start();
    }

    const QJsonObject& records() const { return m_byEmail; }
    // The address must already be trimmed and lower-cased, as the lookup is exact. An unknown
    // address gives an empty array.
    QJsonArray eventsOf(const QString& email) const {
        return m_byEmail.value(email).toObject().value(u"events"_s).toArray();
    }
    QDateTime scoredAt() const { return m_scoredAt; }

    // The company-contact rows of an address, in Company Contacts' order.
    struct Row {
        QString companyNumber;
        // Kept as a JSON value rather than a string, so that a null name reaches the reply as
        // null.
        QJsonValue companyName;
        QJsonObject contact;
    };
    // The first call walks all companies once and indexes their contacts by address; later calls
    // are plain lookups. An address held by two companies has two rows, in collection order, and
    // callers that take the first rely on that.
    const QList<Row>& rowsOf(const QString& email) const {
        if (!m_rows) {
            m_rows = std::make_unique<QHash<QString, QList<Row>>>();
            for (const QJsonObject& company :
                 m_store.collectionItems(kCompanies).value_or(QList<QJsonObject>()))
                for (const QJsonValue& v : company.value(u"contacts"_s).toArray())
                    (*m_rows)[addressOf(v.toObject().value(u"email"_s))].append(
                        Row{company.value(u"companyNumber"_s).toString(), company.value(u"companyName"_s),
                            v.toObject()});
        }
        // The method returns a reference, so the answer for an unknown address needs an empty list
        // that outlives the call.
        static const QList<Row> none;
        const auto it = m_rows->constFind(email);
        return it == m_rows->cend() ? none : *it;
    }

    // Reads the seed anew at each call, unlike the indexes kept in the members. An empty object
    // means the address is not named there.
    QJsonObject namedPerson(const QString& email) const {
        return seededReply(m_store, kPeople).value(u"byEmail"_s).toObject().value(email).toObject();
    }

    // The lead whose contact the address is, when no company holds it: its name and company.
    QJsonObject leadPerson(const QString& email) const {
        // Made even when no leads rules are installed, so the index is then empty and is not
        // attempted again.
        if (!m_leads) {
            m_leads = std::make_unique<QHash<QString, QJsonObject>>();
            if (const std::shared_ptr<LeadsData> d = installedLeadsData())
                for (const QJsonObject& l : d->leads) {
                    const QString address = addressOf(l.value(u"contactEmail"_s));
                    // The first lead with an address wins, and leads without one are left out, so
                    // an empty address finds nobody.
                    if (address.isEmpty() || m_leads->contains(address)) continue;
                    QJsonObject who;
                    const QString name = l.value(u"contactName"_s).toString().trimmed();
                    if (!name.isEmpty()) who.insert(u"contactName"_s, name);
                    if (!l.value(u"companyNumber"_s).toString().isEmpty())
                        who.insert(u"companyNumber"_s, l.value(u"companyNumber"_s));
                    // The organisation stands in only when "companyName" is not a string. An empty
                    // company name stays empty, and the field is then left out.
                    const QString company =
                        l.value(u"companyName"_s).toString(l.value(u"organisation"_s).toString());
                    if (!company.isEmpty()) who.insert(u"companyName"_s, company);
                    m_leads->insert(address, who);
                }
        }
        return m_leads->value(email);
    }

    // Rows and leads may lack a company number, and such a company is never on the watchlist. Note
    // that the watchlist spells its key "company_number".
    bool watched(const QString& companyNumber) const {
        if (companyNumber.isEmpty()) return false;
        if (!m_watched) {
            m_watched = std::make_unique<QSet<QString>>();
            for (const QJsonObject& c : m_store.collectionItems(kWatchlist).value_or(QList<QJsonObject>()))
                m_watched->insert(c.value(u"company_number"_s).toString());
        }
        return m_watched->contains(companyNumber);
    }

    // Who an address is: the person the engagement store names, else the first company contact of
    // that address, else a lead's contact.
    QJsonObject person(const QString& email) const {
        // The sources are not merged: the first that knows the address gives the whole answer,
        // even if a later one has more fields.
        const QJsonObject named = namedPerson(email);
        if (!named.isEmpty()) return named;
        const QList<Row>& rows = rowsOf(email);
        if (!rows.isEmpty()) return personOf(rows.first());
        return leadPerson(email);
    }

    // Trimming copes with a missing half of the name: no first name and "Smith" gives "Smith", not
    // " Smith". With both missing the name is null.
    static QJsonObject personOf(const Row& row) {
        const QJsonObject& c = row.contact;
        const QString name =
            QString(c.value(u"firstName"_s).toString() + u' ' + c.value(u"lastName"_s).toString()).trimmed();
        QJsonObject out{{u"companyNumber"_s, row.companyNumber},
                        {u"companyName"_s, row.companyName},
                        {u"contactName"_s, name.isEmpty() ? QJsonValue() : QJsonValue(name)}};
        if (c.value(u"position"_s).isString()) out.insert(u"position"_s, c.value(u"position"_s));
        return out;
    }

    // The fit bonuses of the person of an address under a company (the first that holds them when
    // none is named), as the explainer lists them.
    qint64 fitOf(const QString& email, const QString& companyNumber) const {
        // A contact row can earn 15 for a senior role, 20 as a target prospect, 15 when validated
        // and 10 for a watched company, 60 at most.
        const QList<Row>& rows = rowsOf(email);
        const Row* row = nullptr;
        for (const Row& r : rows)
            if (companyNumber.isEmpty() || r.companyNumber == companyNumber) {
                // The rows are in collection order, so stopping at the first match keeps the
                // choice the same from call to call.
                row = &r;
                break;
            }
        if (row) {
            const QJsonObject& c = row->contact;
            return (seniorRole(c.value(u"position"_s).toString()) ? 15 : 0) +
                   (c.value(u"targetProspect"_s).toBool() ? 20 : 0) +
                   (c.value(u"validated"_s).toBool() ? 15 : 0) + (watched(row->companyNumber) ? 10 : 0);
        }
        // Reached when no row fits. If the address has rows under other companies only, their role
        // is not borrowed and just the watchlist bonus of the named company can count; with no
        // rows at all, the named person or lead supplies role and company.
        const QJsonObject who = rows.isEmpty() ? person(email) : QJsonObject();
        const QString company =
            companyNumber.isEmpty() ? who.value(u"companyNumber"_s).toString() : companyNumber;
        return (seniorRole(who.value(u"position"_s).toString()) ? 15 : 0) + (watched(company) ? 10 : 0);
    }

    // An address without events in the contact reply gets an empty object, not zeros, so callers
    // can tell it apart by a missing "leadScore".
    QJsonObject figures(const QString& email, const QString& companyNumber) const {
        const QJsonArray events = eventsOf(email);
        if (events.isEmpty()) return {};
        const Tally t = tally(events, m_scoredAt);
        const qint64 engagement = t.engagement();
        // The fit is added to the already bounded engagement score: 32 from two fresh opens and a
        // click, plus 35 for a senior target prospect, gives 67.
        qint64 lead = std::min<qint64>(100, engagement + fitOf(email, companyNumber));
        // Capped again because the fit was added after engagement() applied its cap: 10 + 60 would
        // otherwise give 70.
        if (t.bounceType == u"hard"_s) lead = std::min<qint64>(10, lead);
        QJsonObject out{{u"openCount"_s, t.opens},          {u"clickCount"_s, t.clicks},
                        {u"bounced"_s, t.bounced},          {u"unsubscribed"_s, t.unsubscribed},
                        {u"engagementScore"_s, engagement}, {u"leadScore"_s, lead},
                        {u"events"_s, oldestFirst(events)}};
        // Left out rather than sent empty when no bounce gave a kind; the same goes for
        // "lastEngagedAt" when nobody engaged at a readable moment.
        if (!t.bounceType.isEmpty()) out.insert(u"bounceType"_s, t.bounceType);
        if (!t.lastEngagedText.isEmpty()) out.insert(u"lastEngagedAt"_s, t.lastEngagedText);
        return out;
    }

    // Every event the store holds: the people's, then nobody's.
    QList<Held> allEvents() const {
        // Unmatched addresses are included and marked with person = false, so campaign counts
        // cover recipients the trial does not hold as contacts.
        QList<Held> out;
        for (auto it = m_byEmail.constBegin(); it != m_byEmail.constEnd(); ++it)
            for (const QJsonValue& v : it->toObject().value(u"events"_s).toArray())
                out.append(Held{addressOf(it.key()), v.toObject(), true});
        const QJsonObject nobody = seededReply(m_store, kNobody).value(u"byEmail"_s).toObject();
        for (auto it = nobody.constBegin(); it != nobody.constEnd(); ++it)
            for (const QJsonValue& v : it->toArray()) out.append(Held{it.key(), v.toObject(), false});
        return out;
    }

    // The name must match exactly. An empty one selects the events that carry no campaign.
    QList<Held> campaignEvents(const QString& campaign) const {
        QList<Held> out;
        for (const Held& h : allEvents())
            if (h.event.value(u"campaign"_s).toString() == campaign) out.append(h);
        return out;
    }

private:
    const TrialStore& m_store;
    QJsonObject m_byEmail;
    QDateTime m_scoredAt;
    // A null pointer means not yet read, while an empty container means read and nothing found.
    // They are mutable so that the const lookups can fill them, and once filled they do not follow
    // changes in the store.
    mutable std::unique_ptr<QHash<QString, QList<Row>>> m_rows;
    mutable std::unique_ptr<QHash<QString, QJsonObject>> m_leads;
    mutable std::unique_ptr<QSet<QString>> m_watched;
};

QJsonArray toArray(const QList<QJsonObject>& rows) {
    QJsonArray out;
    for (const QJsonObject& r : rows) out.append(r);
    return out;
}

// The store's form of an event sent in the upload form.
QJsonObject storedForm(const QJsonObject& uploaded) {
    // The upload's "event" becomes "eventType". The address is not copied, since the event is
    // filed under it.
    QJsonObject entry{{u"eventType"_s, uploaded.value(u"event"_s).toString()}};
    // Null fields are dropped, so a null "userAgent" is stored as if it had not been sent.
    for (const QString& k :
         {u"eventAt"_s, u"campaign"_s, u"url"_s, u"isUnique"_s, u"userAgent"_s, u"subject"_s, u"reason"_s})
        if (uploaded.contains(k) && !uploaded.value(k).isNull()) entry.insert(k, uploaded.value(k));
    return entry;
}

}  // namespace

bool automatedEvent(const QJsonObject& event) {
    return automated(event);
}

// A lead's contact alone does not make an address known, although heldPerson would name that
// person. holdEvents applies the same three tests when it files events.
bool isKnownContact(const TrialStore& store, const QString& email) {
    const QString key = email.trimmed().toLower();
    const Directory d(store);
    return d.records().contains(key) || !d.namedPerson(key).isEmpty() || !d.rowsOf(key).isEmpty();
}

// Gathers the three sources isKnownContact looks in; the set merges an address found in several of
// them.
QStringList knownContactAddresses(const TrialStore& store) {
    QSet<QString> held;
    for (const QString& email : seededReply(store, kContact).value(u"byEmail"_s).toObject().keys())
        held.insert(email.trimmed().toLower());
    for (const QString& email : seededReply(store, kPeople).value(u"byEmail"_s).toObject().keys())
        held.insert(email.trimmed().toLower());
    for (const QJsonObject& company : store.collectionItems(kCompanies).value_or(QList<QJsonObject>()))
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray())
            held.insert(addressOf(v.toObject().value(u"email"_s)));
    // Contacts without an address were all entered under the empty string.
    held.remove(QString());
    QStringList out(held.begin(), held.end());
    // A QSet has no fixed order, so the list is sorted to give the same answer each time.
    out.sort();
    return out;
}

// May answer with a lead's contact, so a non-empty result does not imply isKnownContact. It is
// empty when nobody has the address.
QJsonObject heldPerson(const TrialStore& store, const QString& email) {
    return Directory(store).person(email.trimmed().toLower());
}

// Works on copies of both seeds and writes each back once at the end, so the batch is stored
// together. Events are appended as they come, without looking for duplicates, and earlier
// unmatched events of an address are not moved when it has since become known.
void holdEvents(TrialStore& store, const QList<QJsonObject>& uploaded) {
    if (uploaded.isEmpty()) return;
    const Directory d(store);
    QJsonObject contactSeed = seededReply(store, kContact);
    QJsonObject byEmail = contactSeed.value(u"byEmail"_s).toObject();
    QJsonObject nobodySeed = seededReply(store, kNobody);
    QJsonObject nobody = nobodySeed.value(u"byEmail"_s).toObject();
    // Whose an address is gets decided once per batch, which saves repeated lookups when many
    // events share it.
    QHash<QString, bool> known;
    for (const QJsonObject& e : uploaded) {
        const QString email = addressOf(e.value(u"email"_s));
        auto k = known.find(email);
        if (k == known.end())
            k = known.insert(email, byEmail.contains(email) || !d.namedPerson(email).isEmpty() ||
                                        !d.rowsOf(email).isEmpty());
        if (*k) {
            // The record's other fields are kept. A known address without a record, such as a
            // company contact with no events so far, gets one here.
            QJsonObject record = byEmail.value(email).toObject();
            QJsonArray events = record.value(u"events"_s).toArray();
            events.append(storedForm(e));
            record.insert(u"events"_s, events);
            byEmail.insert(email, record);
        } else {
            QJsonArray events = nobody.value(email).toArray();
            events.append(storedForm(e));
            nobody.insert(email, events);
        }
    }
    // Only "byEmail" is replaced, so whatever else the reply holds stays in place.
    contactSeed.insert(u"byEmail"_s, byEmail);
    store.setSeeded("GET", kContact, contactSeed);
    nobodySeed.insert(u"byEmail"_s, nobody);
    store.setSeeded("GET", kNobody, nobodySeed);
}

// Moves only the moment that fading is measured from. A click recorded 30 days ago, after the
// previous run, counts 20 until this is called and 10 afterwards.
qint64 recomputeScores(TrialStore& store) {
    store.setSeeded("GET", kScoredAt,
                    QJsonObject{{u"at"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs)}});
    const QJsonObject byEmail = seededReply(store, kContact).value(u"byEmail"_s).toObject();
    // The answer is the number of people with at least one event; records without events have no
    // score to work out.
    return std::count_if(byEmail.begin(), byEmail.end(), [](const QJsonValue& v) {
        return !v.toObject().value(u"events"_s).toArray().isEmpty();
    });
}

// The company number chooses which of the person's contact rows gives the fit bonuses. Events
// filed as unmatched are not considered.
QJsonObject engagementOf(const TrialStore& store, const QString& email, const QString& companyNumber) {
    return Directory(store).figures(email.trimmed().toLower(), companyNumber.trimmed());
}

// Ranks people by lead score, or by engagement within the campaign when one is named. Unmatched
// addresses do not appear, as only the contact records are walked.
QJsonArray topContacts(const TrialStore& store, const QString& campaign) {
    const Directory d(store);
    QList<QJsonObject> rows;
    const QJsonObject& records = d.records();
    for (auto it = records.constBegin(); it != records.constEnd(); ++it) {
        const QString email = addressOf(it.key());
        const QJsonArray events = it->toObject().value(u"events"_s).toArray();
        if (events.isEmpty()) continue;
        QJsonObject row = d.person(email);
        row.insert(u"email"_s, email);
        // Taken over all campaigns, so "leadScore" is the person's overall one even in a
        // campaign's list, next to counts and engagement of that campaign alone.
        const QJsonObject figures = d.figures(email, QString());
        if (campaign.isEmpty()) {
            for (const QString& key : {u"openCount"_s, u"clickCount"_s, u"leadScore"_s, u"engagementScore"_s})
                row.insert(key, figures.value(key));
        } else {
            const Tally t = tally(events, d.scoredAt(), campaign);
            // Someone who was only delivered to, bounced, or had nothing but automated opens and
            // clicks is left out of the campaign's list.
            if (t.opens == 0 && t.clicks == 0) continue;
            row.insert(u"openCount"_s, t.opens);
            row.insert(u"clickCount"_s, t.clicks);
            row.insert(u"engagementScore"_s, t.engagement());
            row.insert(u"leadScore"_s, figures.value(u"leadScore"_s));
        }
        rows.append(row);
    }
    const QString first = campaign.isEmpty() ? u"leadScore"_s : u"engagementScore"_s;
    const QString second = campaign.isEmpty() ? u"engagementScore"_s : u"leadScore"_s;
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        const auto key = [&](const QJsonObject& r) {
            // Scores are negated so that ascending tuples put the highest first, while the address
            // still sorts from a to z among equals: 67 and 32 comes before 67 and 20.
            return std::tuple(-r.value(first).toInteger(), -r.value(second).toInteger(),
                              r.value(u"email"_s).toString());
        };
        return key(a) < key(b);
    });
    return toArray(rows);
}

// Nothing means the campaign has no events at all; a campaign with deliveries but no opens answers
// zeros. "opens" and "clicks" count people, while "machine" counts events.
std::optional<QJsonObject> verifiedFigures(const TrialStore& store, const QString& campaign) {
    if (Directory(store).campaignEvents(campaign).isEmpty()) return std::nullopt;
    const QJsonObject truth = campaignTruth(store, campaign);
    return QJsonObject{{u"opens"_s, truth.value(u"humanOpens"_s)},
                       {u"clicks"_s, truth.value(u"humanClicks"_s)},
                       {u"machine"_s, truth.value(u"machineOpens"_s)}};
}

// Human figures count distinct addresses and machine figures count events: three opens by one
// person give humanOpens 1, three automated opens for one address give machineOpens 3 and
// sweptContacts 1. The same address can be in both groups.
QJsonObject campaignTruth(const TrialStore& store, const QString& campaign) {
    QSet<QString> delivered, opened, clicked, swept;
    qint64 machineOpens = 0, machineClicks = 0;
    for (const Held& h : Directory(store).campaignEvents(campaign)) {
        const QString type = typeOf(h.event);
        // The type is tested too, so a delivery that happens to look automated is still counted
        // among the recipients.
        const bool machine = (type == u"open"_s || type == u"click"_s) && automated(h.event);
        if (type == u"delivered"_s) delivered.insert(h.email);
        if (machine) {
            (type == u"open"_s ? machineOpens : machineClicks) += 1;
            swept.insert(h.email);
        }
        if (!machine && type == u"open"_s) opened.insert(h.email);
        if (!machine && type == u"click"_s) clicked.insert(h.email);
    }
    return {{u"campaign"_s, campaign},
            {u"recipients"_s, qint64(delivered.size())},
            {u"humanOpens"_s, qint64(opened.size())},
            {u"machineOpens"_s, machineOpens},
            {u"humanClicks"_s, qint64(clicked.size())},
            {u"machineClicks"_s, machineClicks},
            {u"sweptContacts"_s, qint64(swept.size())}};
}

// Raw figures include automated clicks, the others do not. Two clicks by one person and one by a
// bot at another address give totalClicks 2, uniqueClicks 1, rawClicks 3 and rawUnique 2.
QJsonArray campaignLinks(const TrialStore& store, const QString& campaign) {
    struct Link {
        qint64 human = 0, raw = 0;
        QSet<QString> humanBy, rawBy;
    };
    QMap<QString, Link> byUrl;
    for (const Held& h : Directory(store).campaignEvents(campaign)) {
        const QString url = h.event.value(u"url"_s).toString();
        if (typeOf(h.event) != u"click"_s || url.isEmpty()) continue;
        Link& l = byUrl[url];
        l.raw += 1;
        l.rawBy.insert(h.email);
        // The raw figures have to be counted before this skip. A link with automated clicks only
        // therefore stays listed with totalClicks 0.
        if (automated(h.event)) continue;
        l.human += 1;
        l.humanBy.insert(h.email);
    }
    QList<QJsonObject> rows;
    for (auto it = byUrl.cbegin(); it != byUrl.cend(); ++it)
        rows.append({{u"url"_s, it.key()},
                     {u"totalClicks"_s, it->human},
                     {u"uniqueClicks"_s, qint64(it->humanBy.size())},
                     {u"rawClicks"_s, it->raw},
                     {u"rawUnique"_s, qint64(it->rawBy.size())}});
    // The rows come out of the QMap in URL order, and the stable sort keeps that order among links
    // with equal clicks.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(u"totalClicks"_s).toInteger() > b.value(u"totalClicks"_s).toInteger();
    });
    return toArray(rows);
}

QJsonArray campaignTimeline(const TrialStore& store, const QString& campaign) {
    // Keyed by day text in year-month-day order, so the map's own sorting puts the buckets in time
    // order. Days without a human open or click get no bucket.
    QMap<QString, QPair<qint64, qint64>> days;
    for (const Held& h : Directory(store).campaignEvents(campaign)) {
        const QString type = typeOf(h.event);
        if ((type != u"open"_s && type != u"click"_s) || automated(h.event)) continue;
        // The first ten characters of the stored text are the day as written there; no time zone
        // is converted.
        const QString day = h.event.value(u"eventAt"_s).toString().left(10);
        if (day.isEmpty()) continue;
        (type == u"open"_s ? days[day].first : days[day].second) += 1;
    }
    QJsonArray out;
    for (auto it = days.cbegin(); it != days.cend(); ++it)
        out.append(QJsonObject{{u"bucket"_s, it.key()}, {u"opens"_s, it->first}, {u"clicks"_s, it->second}});
    return out;
}

// With a campaign, all its events are read and `days` is ignored; without one, events of the last
// `days` days across campaigns. `figure` decides who is listed, not what is counted: for "click",
// a person with two opens and a click shows both.
QJsonArray campaignRecipients(const TrialStore& store, const std::optional<QString>& campaign, int days,
                              const QString& figure) {
    const Directory d(store);
    // Zero or a negative number of days is taken as one day.
    const QDateTime since = QDateTime::currentDateTimeUtc().addDays(-std::max(1, days));
    struct Counted {
        QJsonObject row;
        QDateTime first, last;
        bool listed = false;
    };
    QHash<QString, Counted> people;
    // QHash keeps no order, so the addresses are remembered as they first appear.
    QStringList order;
    for (const Held& h : campaign ? d.campaignEvents(*campaign) : d.allEvents()) {
        const QDateTime at = momentOf(h.event);
        if (!campaign && (!at.isValid() || at < since)) continue;
        // A machine's open or click counts for nobody: it lists no one, adds to no row and is no
        // one's latest moment.
        if (automated(h.event) && (typeOf(h.event) == u"open"_s || typeOf(h.event) == u"click"_s)) continue;
        const QString type = typeOf(h.event);
        auto it = people.find(h.email);
        if (it == people.end()) {
            it = people.insert(h.email, Counted{});
            order.append(h.email);
            QJsonObject& row = it->row;
            row = d.person(h.email);
            row.insert(u"email"_s, h.email);
            const QJsonObject figures = d.figures(h.email, QString());
            // Unmatched addresses have no figures, and their rows go without a lead score instead
            // of showing 0.
            if (figures.contains(u"leadScore"_s)) row.insert(u"leadScore"_s, figures.value(u"leadScore"_s));
            for (const QString& k : {u"eventCount"_s, u"opens"_s, u"clicks"_s, u"bounces"_s, u"delivereds"_s})
                row.insert(k, 0);
        }
        QJsonObject& row = it->row;
        const auto bump = [&row](const QString& key) { row.insert(key, row.value(key).toInteger() + 1); };
        bump(u"eventCount"_s);
        if (type == u"open"_s) bump(u"opens"_s);
        if (type == u"click"_s) bump(u"clicks"_s);
        if (type == u"bounce"_s) bump(u"bounces"_s);
        if (type == u"delivered"_s) bump(u"delivereds"_s);
        // The events arrive grouped by address, not by time, so the latest and the earliest moment
        // are each compared for. Events without a readable moment are counted but change neither.
        if (at.isValid() && (!it->last.isValid() || at > it->last)) {
            it->last = at;
            row.insert(u"lastAt"_s, h.event.value(u"eventAt"_s));
        }
        if (at.isValid() && (!it->first.isValid() || at < it->first)) {
            it->first = at;
            row.insert(u"firstAt"_s, h.event.value(u"eventAt"_s));
        }
        // The "unsubscribe" figure takes in all three opt-out types; other figures need the exact
        // event type. One matching event is enough to list the person.
        const bool under = figure == u"unsubscribe"_s ? optOut(type) : type == figure;
        it->listed = it->listed || under;
    }
    QList<const Counted*> listed;
    // Pointers into the hash stay valid because every address in `order` already has its entry, so
    // nothing is inserted from here on.
    for (const QString& email : std::as_const(order))
        if (people.value(email).listed) listed.append(&people[email]);
    // Latest first.
    std::stable_sort(listed.begin(), listed.end(), [](const Counted* a, const Counted* b) {
        if (a->last != b->last) return a->last > b->last;
        return a->row.value(u"email"_s).toString() < b->row.value(u"email"_s).toString();
    });
    QJsonArray out;
    for (const Counted* c : listed) out.append(c->row);
    return out;
}

}  // namespace kelvanto::trial
