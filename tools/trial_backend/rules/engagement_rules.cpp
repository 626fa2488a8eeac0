#include "rules/engagement_rules.h"

#include "rules/person_import_rules.h"
#include "rules/recorded_events.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <algorithm>

#include <memory>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;

QString str(const char* text) {
    return QString::fromUtf8(text);
}

QJsonObject seededObject(const TrialStore& store, const char* path) {
    if (auto reply = store.seeded("GET", str(path))) return reply->toObject();
    return {};
}

// What the store has recorded, so a re-upload of the same export counts as already held.
struct Recorded {
    QSet<QString> keys;
};

QString eventKey(const QJsonObject& e) {
    return e.value(str("email")).toString().toLower() + QLatin1Char('|') + e.value(str("event")).toString() +
           QLatin1Char('|') + e.value(str("campaign")).toString() + QLatin1Char('|') +
           e.value(str("eventAt")).toString() + QLatin1Char('|') + e.value(str("seq")).toString() +
           QLatin1Char('|') + e.value(str("messageId")).toString() + QLatin1Char('|') +
           e.value(str("url")).toString();
}

// The backend ranks the top contacts: by lead score across all campaigns, by engagement within
// one; people without a score come last, in the order the seed holds them.
QJsonArray ranked(const QJsonArray& list, const QString& scoreKey) {
    QList<QJsonObject> rows;
    for (const QJsonValue& v : list) rows.append(v.toObject());
    std::stable_sort(rows.begin(), rows.end(), [&](const QJsonObject& a, const QJsonObject& b) {
        const QJsonValue x = a.value(scoreKey), y = b.value(scoreKey);
        if (!x.isDouble() || !y.isDouble()) return x.isDouble() && !y.isDouble();
        return x.toDouble() > y.toDouble();
    });
    QJsonArray out;
    for (const QJsonObject& row : rows) out.append(row);
    return out;
}

// A person's engagement facts, the one set every screen reads (with the events they come from).
const char* const kFigures[] = {"openCount",    "clickCount",    "leadScore", "engagementScore", "bounced",
                                "bounceType",   "unsubscribed",  "lastEngagedAt", "events"};

QJsonObject figuresOf(const QJsonObject& held) {
    QJsonObject out;
    for (const char* key : kFigures)
        if (held.contains(str(key)) && !held.value(str(key)).isNull())
            out.insert(str(key), held.value(str(key)));
    return out;
}

// The roles the explainer calls senior (director, CEO…).
bool seniorRole(const QString& position) {
    const QString p = position.toLower();
    for (const char* word : {"ceo", "cfo", "coo", "cto", "chief", "founder", "owner", "president", "partner",
                             "director", "managing", "head of", "vp", "vice president", "principal"})
        if (p.contains(QLatin1String(word))) return true;
    return false;
}

// The lead score as the explainer builds it, so the number and the parts it lists agree: the
// engagement part, 15 more for a senior role, at most 100; a hard bounce caps it at 10 (the
// address cannot be reached). A record without an engagement part keeps the score it holds.
QJsonObject scoredFigures(const TrialStore& store, const QString& email, QJsonObject figures) {
    if (figures.value(str("engagementScore")).isDouble()) {
        const qint64 engagement = figures.value(str("engagementScore")).toInteger();
        const bool senior = seniorRole(heldPerson(store, email).value(str("position")).toString());
        figures.insert(str("leadScore"), std::min<qint64>(100, engagement + (senior ? 15 : 0)));
    }
    if (figures.value(str("bounced")).toBool() && figures.value(str("bounceType")).toString() == str("hard") &&
        figures.value(str("leadScore")).isDouble())
        figures.insert(str("leadScore"), std::min<qint64>(10, figures.value(str("leadScore")).toInteger()));
    return figures;
}

// The all-campaigns ranking with each person's figures as their engagement holds them.
QJsonArray allCampaigns(const TrialStore& store, const QJsonArray& seeded) {
    QJsonArray out;
    for (const QJsonValue& v : seeded) {
        QJsonObject row = v.toObject();
        const QJsonObject held = engagementOf(store, row.value(str("email")).toString());
        for (const char* key : {"openCount", "clickCount", "leadScore", "engagementScore"}) {
            if (held.contains(str(key)))
                row.insert(str(key), held.value(str(key)));
            else
                row.remove(str(key));
        }
        out.append(row);
    }
    return out;
}

}  // namespace

QJsonObject engagementOf(const TrialStore& store, const QString& email) {
    const QString key = email.trimmed().toLower();
    const QJsonObject byEmail = seededObject(store, "/engagement/contact").value(str("byEmail")).toObject();
    if (byEmail.contains(key)) return scoredFigures(store, key, figuresOf(byEmail.value(key).toObject()));
    // People ranked without an engagement record of their own: the ranking's figures are theirs.
    for (const QJsonValue& v : seededObject(store, "/engagement/top-contacts").value(str("all")).toArray())
        if (v.toObject().value(str("email")).toString().trimmed().toLower() == key)
            return scoredFigures(store, key, figuresOf(v.toObject()));
    return {};
}

QJsonArray withHeldScores(const TrialStore& store, const QJsonArray& rows) {
    QJsonArray out;
    for (const QJsonValue& v : rows) {
        QJsonObject row = v.toObject();
        if (row.contains(str("leadScore"))) {
            const QJsonObject held = engagementOf(store, row.value(str("email")).toString());
            if (held.contains(str("leadScore"))) row.insert(str("leadScore"), held.value(str("leadScore")));
        }
        out.append(row);
    }
    return out;
}

void installEngagementRules(TrialStore& store) {
    auto recorded = std::make_shared<Recorded>();
    TrialStore* st = &store;
    store.addRule([st, recorded](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method == "GET" && r.decodedPath == str("/engagement/top-contacts")) {
            const QJsonObject seed = seededObject(*st, "/engagement/top-contacts");
            const QString campaign = r.queryValue(str("campaign"));
            QJsonArray list =
                campaign.isEmpty()
                    ? ranked(allCampaigns(*st, seed.value(str("all")).toArray()), str("leadScore"))
                    : ranked(withHeldScores(*st, seed.value(str("byCampaign")).toObject().value(campaign).toArray()),
                             str("engagementScore"));
            const int limit = r.queryValue(str("limit")).toInt();
            while (limit > 0 && list.size() > limit) list.removeLast();
            return FakeReply::json(list);
        }
        if (r.method == "GET" && r.decodedPath == str("/engagement/contact")) {
            const QJsonObject byEmail =
                seededObject(*st, "/engagement/contact").value(str("byEmail")).toObject();
            const QString email = r.queryValue(str("email")).trimmed().toLower();
            // Someone ranked without a record of their own has the ranking's figures.
            return FakeReply::json(byEmail.contains(email)
                                       ? scoredFigures(*st, email, byEmail.value(email).toObject())
                                       : engagementOf(*st, email));
        }
        if (r.method == "POST" && r.decodedPath == str("/engagement/recompute-scores")) {
            // The scores are kept as the events come in; a recomputation goes over everyone the
            // store holds figures for, and looks every record over for scanner traffic.
            QSet<QString> people;
            QJsonObject contactSeed = seededObject(*st, "/engagement/contact");
            QJsonObject byEmail = contactSeed.value(str("byEmail")).toObject();
            for (auto it = byEmail.begin(); it != byEmail.end(); ++it) {
                people.insert(it.key().toLower());
                QJsonObject record = it.value().toObject();
                if (record.contains(str("scannerChecked"))) {
                    record.remove(str("scannerChecked"));
                    it.value() = record;
                }
            }
            contactSeed.insert(str("byEmail"), byEmail);
            st->setSeeded("GET", str("/engagement/contact"), contactSeed);
            for (const QJsonValue& v :
                 seededObject(*st, "/engagement/top-contacts").value(str("all")).toArray())
                if (!engagementOf(*st, v.toObject().value(str("email")).toString()).isEmpty())
                    people.insert(v.toObject().value(str("email")).toString().trimmed().toLower());
            return FakeReply::json(QJsonObject{{str("updated"), qint64(people.size())}});
        }
        if (r.method == "POST" && r.decodedPath == str("/engagement/events")) {
            QSet<QString> matched;
            QSet<QString> unmatched;
            QList<QJsonObject> recordedNow;
            QSet<QString> suppressedNow;
            qint64 fresh = 0, held = 0, opens = 0, clicks = 0, bounces = 0, internal = 0;
            for (const QJsonValue& v : r.json().toObject().value(str("events")).toArray()) {
                const QJsonObject e = v.toObject();
                const QString email = e.value(str("email")).toString().toLower();
                if (email.endsWith(str("@kelvanto.example"))) {
                    ++internal;
                    unmatched.insert(email);
                    continue;
                }
                const QString key = eventKey(e);
                if (recorded->keys.contains(key)) {
                    ++held;
                    continue;
                }
                recorded->keys.insert(key);
                recordedNow.append(e);
                ++fresh;
                const QString type = e.value(str("event")).toString();
                if (type == str("open")) ++opens;
                if (type == str("click")) ++clicks;
                if (type == str("bounce")) ++bounces;
                // A bounce or an opt-out keeps the address from being e-mailed again, whoever it is.
                const bool optedOut = type == str("unsubscribe") || type == str("group_unsubscribe") ||
                                      type == str("spamreport");
                if ((type == str("bounce") || optedOut) && !suppressedNow.contains(email)) {
                    suppressedNow.insert(email);
                    suppressAddress(email, type == str("bounce") ? str("bounced") : str("unsubscribed"));
                }
                if (matched.contains(email) || unmatched.contains(email)) continue;
                if (isKnownContact(*st, email))
                    matched.insert(email);
                else
                    unmatched.insert(email);
            }
            // What was recorded counts from now on, on every screen the event store feeds.
            foldRecordedEvents(*st, recordedNow);
            return FakeReply::json(QJsonObject{{str("recorded"), fresh},
                                               {str("skipped"), held},
                                               {str("matched"), qint64(matched.size())},
                                               {str("unmatched"), qint64(unmatched.size())},
                                               {str("opens"), opens},
                                               {str("clicks"), clicks},
                                               {str("bounces"), bounces},
                                               {str("suppressed"), qint64(suppressedNow.size())},
                                               {str("internalSkipped"), internal}});
        }
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
