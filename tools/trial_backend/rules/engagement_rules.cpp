/*
 * Serves the engagement routes from a single rule. The two reads pass straight to the shared
 * people-event functions. A recomputation first clears the scanner marks in the seeded contact
 * records and then has the scores worked out again. Posted events are sorted into internal,
 * already held and new; the new ones may suppress their address and are folded into the store
 * before the reply with the counts goes out.
 */
#include "rules/engagement_rules.h"

#include "rules/people_events.h"
#include "rules/person_import_rules.h"
#include "rules/recorded_events.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QSet>

#include <memory>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;

QString str(const char* text) {
    return QString::fromUtf8(text);
}

// Gives an empty object when nothing is seeded at the path or the seeded reply is not an object,
// so callers can read fields without checking first.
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

}  // namespace

void installEngagementRules(TrialStore& store) {
    // Starts empty at install and lives as long as the rule, so an event counts as held only if it
    // was posted here earlier. The shared pointer lets copies of the rule use one set.
    auto recorded = std::make_shared<Recorded>();
    TrialStore* st = &store;
    store.addRule([st, recorded](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method == "GET" && r.decodedPath == str("/engagement/top-contacts")) {
            QJsonArray list = topContacts(*st, r.queryValue(str("campaign")));
            // A missing or unreadable limit becomes 0, which leaves the list whole. Otherwise
            // entries are dropped from the end: a limit of 5 on 8 contacts removes the last three.
            const int limit = r.queryValue(str("limit")).toInt();
            while (limit > 0 && list.size() > limit) list.removeLast();
            return FakeReply::json(list);
        }
        if (r.method == "GET" && r.decodedPath == str("/engagement/contact"))
            return FakeReply::json(
                engagementOf(*st, r.queryValue(str("email")), r.queryValue(str("companyNumber"))));
        if (r.method == "POST" && r.decodedPath == str("/engagement/recompute-scores")) {
            // A recomputation works every score out again as of now, and looks every record over
            // for scanner traffic.
            QJsonObject contactSeed = seededObject(*st, "/engagement/contact");
            QJsonObject byEmail = contactSeed.value(str("byEmail")).toObject();
            for (auto it = byEmail.begin(); it != byEmail.end(); ++it) {
                QJsonObject record = it.value().toObject();
                if (record.contains(str("scannerChecked"))) {
                    record.remove(str("scannerChecked"));
                    // The record is a copy, so it has to be put back here, then into the seed
                    // object, and then into the store. Leaving out any of these steps would lose
                    // the change.
                    it.value() = record;
                }
            }
            contactSeed.insert(str("byEmail"), byEmail);
            // Must come before the scores are recomputed, since that call works from the store.
            st->setSeeded("GET", str("/engagement/contact"), contactSeed);
            return FakeReply::json(QJsonObject{{str("updated"), recomputeScores(*st)}});
        }
        if (r.method == "POST" && r.decodedPath == str("/engagement/events")) {
            QSet<QString> matched;
            QSet<QString> unmatched;
            QList<QJsonObject> recordedNow;
            QSet<QString> suppressedNow;
            qint64 fresh = 0, held = 0, opens = 0, clicks = 0, bounces = 0, internal = 0;
            // Read once before the loop, so every event in the request is matched against the same
            // set of addresses.
            const QStringList knownList = knownContactAddresses(*st);
            const QSet<QString> known(knownList.begin(), knownList.end());
            for (const QJsonValue& v : r.json().toObject().value(str("events")).toArray()) {
                const QJsonObject e = v.toObject();
                const QString email = e.value(str("email")).toString().toLower();
                if (email.endsWith(str("@kelvanto.example"))) {
                    // Internal events leave the loop before the key check, so posting them again
                    // counts them as internal again. They are not folded in and do not suppress
                    // their address.
                    ++internal;
                    unmatched.insert(email);
                    continue;
                }
                const QString key = eventKey(e);
                if (recorded->keys.contains(key)) {
                    ++held;
                    continue;
                }
                // Adding the key straight away means a repeat within the same request is also
                // counted as held.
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
                // The first reason in a request wins: a bounce followed by an unsubscribe from one
                // address suppresses it once, as "bounced".
                if ((type == str("bounce") || optedOut) && !suppressedNow.contains(email)) {
                    suppressedNow.insert(email);
                    suppressAddress(email, type == str("bounce") ? str("bounced") : str("unsubscribed"));
                }
                if (matched.contains(email) || unmatched.contains(email)) continue;
                if (known.contains(email.trimmed()))
                    matched.insert(email);
                else
                    unmatched.insert(email);
            }
            // What was recorded counts from now on, on every screen the event store feeds.
            foldRecordedEvents(*st, recordedNow);
            // Events and addresses are counted separately. Two identical opens from a known
            // contact and one bounce from a stranger give recorded 2, skipped 1, matched 1,
            // unmatched 1, opens 1, bounces 1 and suppressed 1.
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
