/*
 * Serves the mailbox, deal workflow, activity outcome and unsubscribe-group requests of the trial
 * backend from state held in memory. installAdminToolsRules fills that one shared state from the
 * store's seeded answers and adds a single rule, which hands each request by its path to mailbox,
 * workflows or outcomes. Those change the state in place, so a later GET shows what an earlier
 * POST did. A handler returns nullopt for a request it does not answer and a 404 for an id it
 * cannot find. activityOutcomeName reads the same state, so it knows the seeded outcomes only
 * after the install has run.
 */
#include "rules/admin_tools_rules.h"

#include "rules/caller.h"
#include "rules/leads_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace kelvanto::trial {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

namespace {

// What the handlers change between requests. Items stay whole JSON objects, so seeded fields that
// no rule reads still reach the client.
struct AdminToolsState {
    QJsonObject mailbox;
    QList<QJsonObject> inbox;
    QList<QJsonObject> rules;
    QList<QJsonObject> outcomes;
    // Not raised past the seeded ids at install, as nextOutcomeId is, so seeded rules need ids
    // below 100 for new ones to stay unique.
    qint64 nextRuleId = 100;
    qint64 nextOutcomeId = 100;
    int leadsMade = 0;
    // A lead made from a message joins the leads board, with the sender as its contact; without
    // the leads rules (a test of these alone) it is one of the seeded leads 1010–1016.
    qint64 madeLead(const QJsonObject& message) {
        const QString sender = message.value(u"fromName"_s).toString().trimmed();
        const QString address = message.value(u"fromAddress"_s).toString().trimmed();
        const QString subject = message.value(u"subject"_s).toString().trimmed();
        // The title falls back from the sender's name to the address and then to the subject, so
        // it is empty only when all three are blank.
        QString title = sender;
        if (title.isEmpty()) title = address.isEmpty() ? subject : address;
        QJsonObject lead{{u"title"_s, title}, {u"source"_s, u"enquiry"_s}};
        if (!sender.isEmpty()) lead.insert(u"contactName"_s, sender);
        if (!address.isEmpty()) lead.insert(u"contactEmail"_s, address);
        if (!subject.isEmpty()) lead.insert(u"sourceRef"_s, subject);
        if (const std::optional<qint64> id = addImportedLead(lead)) return *id;
        // Reached only when addImportedLead gives no id. The count wraps after seven: the first
        // call gives 1010, the seventh 1016, the eighth 1010 again.
        return 1010 + (leadsMade++ % 7);
    }
};

// The reference stays good across installs, because an install assigns into this object and does
// not replace it.
AdminToolsState& state() {
    static AdminToolsState s;
    return s;
}

// UTC text carries its zone mark, so lastCheckDetail can parse it back and convert it to local
// time correctly.
QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// A value that is not an array gives an empty list, which is how a missing seed ends up as no
// items.
QList<QJsonObject> objectsOf(const QJsonValue& v) {
    QList<QJsonObject> out;
    for (const QJsonValue& item : v.toArray()) out.append(item.toObject());
    return out;
}

QJsonArray toArray(const QList<QJsonObject>& items) {
    QJsonArray out;
    for (const QJsonObject& o : items) out.append(o);
    return out;
}

FakeReply notFound() {
    return FakeReply::json(QJsonObject{{u"message"_s, u"Not found"_s}}, 404);
}

// The status line says when the last check ran, as its details do: one moment, read once.
QString lastCheckDetail(const QJsonObject& lastPoll) {
    const QDateTime at = QDateTime::fromString(lastPoll.value(u"at"_s).toString(), Qt::ISODate).toLocalTime();
    // Picks the noun as well as the number: 1 reads "1 new enquiry", while 0 reads "0 new
    // enquiries".
    const int created = lastPoll.value(u"created"_s).toInt();
    return u"Last check %1 at %2: %3 new %4."_s.arg(at.toString(u"d MMM"_s), at.toString(u"HH:mm"_s))
        .arg(created)
        .arg(created == 1 ? u"enquiry"_s : u"enquiries"_s);
}

// A message as the inbox lists it: without what processing it would answer.
QJsonObject listed(QJsonObject message) {
    // The message is a copy, so the stored one keeps "process" for a later reprocess request.
    message.remove(u"process"_s);
    return message;
}

std::optional<FakeReply> mailbox(const FakeRequest& r, AdminToolsState& s) {
    const QString path = r.decodedPath;
    if (r.method == "GET" && path == u"/mailbox/status"_s) return FakeReply::json(s.mailbox);
    if (r.method == "POST" && path == u"/mailbox/poll-enabled"_s) {
        // A missing or non-boolean "enabled" reads as false and so switches polling off.
        const bool on = r.json().toObject().value(u"enabled"_s).toBool();
        s.mailbox.insert(u"pollEnabled"_s, on);
        s.mailbox.insert(u"health"_s, on ? u"ok"_s : u"paused"_s);
        s.mailbox.insert(u"detail"_s,
                         on ? u"Checking every 5 minutes."_s : u"Switched off from the Admin Panel."_s);
        s.mailbox.insert(u"pollSetting"_s,
                         QJsonObject{{u"updatedBy"_s, callerName(r)}, {u"updatedAt"_s, now()}});
        return FakeReply::json(QJsonObject{{u"ok"_s, true}});
    }
    // A requested poll runs even while polling is switched off; the setting only decides whether
    // the detail text changes.
    if (r.method == "POST" && path == u"/mailbox/poll"_s) {
        int scanned = 0, created = 0, skipped = 0;
        for (QJsonObject& m : s.inbox) {
            if (m.value(u"isRead"_s).toBool()) continue;
            ++scanned;
            // Marked before the message is judged, so one that is no enquiry is not scanned again
            // by the next poll.
            m.insert(u"isRead"_s, true);
            if (!m.value(u"looksLikeEnquiry"_s).toBool()) {
                ++skipped;
                continue;
            }
            // A message set back to unread after processing is scanned again but makes no second
            // lead, and counts as neither created nor skipped. Three unread messages, one no
            // enquiry, one already processed and one new, give scanned 3, created 1, skipped 1.
            if (!m.value(u"processedHere"_s).toBool()) {
                m.insert(u"processedHere"_s, true);
                // A lead id already on the message is kept, though the message still counts as
                // created.
                if (!m.contains(u"leadId"_s)) m.insert(u"leadId"_s, s.madeLead(m));
                ++created;
            }
        }
        const QJsonObject lastPoll{{u"at"_s, now()},
                                   {u"scanned"_s, scanned},
                                   {u"created"_s, created},
                                   {u"duplicates"_s, 0},
                                   {u"skipped"_s, skipped}};
        s.mailbox.insert(u"lastPoll"_s, lastPoll);
        // While polling is off, the detail keeps saying so; the poll itself is still recorded in
        // lastPoll.
        if (s.mailbox.value(u"pollEnabled"_s).toBool()) s.mailbox.insert(u"detail"_s, lastCheckDetail(lastPoll));
        return FakeReply::json(QJsonObject{{u"scanned"_s, scanned}, {u"created"_s, created}});
    }
    if (r.method == "GET" && path == u"/mailbox/inbox"_s) {
        QJsonArray list;
        for (const QJsonObject& m : s.inbox) list.append(listed(m));
        return FakeReply::json(list);
    }
    static const QRegularExpression action(u"^/mailbox/inbox/([^/]+)/(reprocess|unread)$"_s);
    // The id arrives as one encoded segment; match it on the path as sent.
    const QRegularExpressionMatch m = action.match(r.path);
    if (r.method != "POST" || !m.hasMatch()) return std::nullopt;
    // Decoded only after the match: an id "a/b" sent as "a%2Fb" is one segment on the raw path but
    // would be two once decoded.
    const QString id = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    for (QJsonObject& message : s.inbox) {
        if (message.value(u"id"_s).toString() != id) continue;
        if (m.captured(2) == u"unread"_s) {
            // Only the read mark changes; processedHere and the lead id stay, which keeps the next
            // poll from making another lead.
            message.insert(u"isRead"_s, false);
            return FakeReply::json(QJsonObject{{u"ok"_s, true}});
        }
        const bool force = r.json().toObject().value(u"force"_s).toBool();
        QJsonObject reply = message.value(u"process"_s).toObject();
        // Force ignores earlier processing: each call makes a lead, and its id replaces the one
        // stored on the message.
        if (force) {
            const qint64 leadId = s.madeLead(message);
            reply = {{u"status"_s, u"created"_s},
                     {u"leadId"_s, leadId},
                     {u"detail"_s, u"Forced: new lead #%1."_s.arg(leadId)}};
        } else if (message.value(u"processedHere"_s).toBool() && !reply.isEmpty() &&
                   reply.value(u"status"_s).toString() != u"already-processed"_s) {
            // A poll sets processedHere but leaves "process" as it was, so a stored answer such as
            // "created" must be overridden here.
            reply = {{u"status"_s, u"already-processed"_s},
                     {u"detail"_s, u"This system already processed this message."_s}};
        } else if (reply.isEmpty()) {
            reply = {{u"status"_s, u"skipped"_s}, {u"detail"_s, u"Nothing to do for this message."_s}};
        }
        // Only an answer that did something changes the record. After "skipped" the message is
        // merely marked read, and can still be forced later.
        if (reply.value(u"status"_s).toString() != u"already-processed"_s &&
            reply.value(u"status"_s).toString() != u"skipped"_s) {
            message.insert(u"processedHere"_s, true);
            if (reply.contains(u"leadId"_s)) message.insert(u"leadId"_s, reply.value(u"leadId"_s));
            // Processed once: the next plain process reports it.
            message.insert(u"process"_s,
                           QJsonObject{{u"status"_s, u"already-processed"_s},
                                       {u"detail"_s, u"This system already processed this message."_s}});
        }
        message.insert(u"isRead"_s, true);
        return FakeReply::json(reply);
    }
    return notFound();
}

std::optional<FakeReply> workflows(const FakeRequest& r, AdminToolsState& s) {
    const QString path = r.decodedPath;
    if (path == u"/deals/workflows"_s) {
        if (r.method == "GET") return FakeReply::json(QJsonObject{{u"rules"_s, toArray(s.rules)}});
        if (r.method != "POST") return std::nullopt;
        QJsonObject rule = r.json().toObject();
        const qint64 id = s.nextRuleId++;
        // Set after the body is read, so an id or run count sent by the client is overwritten.
        rule.insert(u"ruleId"_s, id);
        rule.insert(u"runCount"_s, 0);
        s.rules.append(rule);
        return FakeReply::json(QJsonObject{{u"ruleId"_s, id}});
    }
    static const QRegularExpression one(u"^/deals/workflows/(\\d+)(/toggle)?$"_s);
    const QRegularExpressionMatch m = one.match(path);
    if (!m.hasMatch()) return std::nullopt;
    const qint64 id = m.captured(1).toLongLong();
    auto it = std::find_if(s.rules.begin(), s.rules.end(),
                           [id](const QJsonObject& o) { return o.value(u"ruleId"_s).toInteger() == id; });
    if (it == s.rules.end()) return notFound();
    // The id was looked up first, so an unknown rule answers 404 whatever the method.
    if (!m.captured(2).isEmpty() && r.method == "POST") {
        it->insert(u"active"_s, r.json().toObject().value(u"active"_s).toBool());
    } else if (m.captured(2).isEmpty() && r.method == "PUT") {
        const QJsonObject body = r.json().toObject();
        // A PUT replaces the whole rule, so fields left out of the body are lost. The id, active
        // flag and run count are carried over from the stored rule; the flag changes only through
        // the toggle path.
        QJsonObject rule = body;
        rule.insert(u"ruleId"_s, id);
        rule.insert(u"active"_s, it->value(u"active"_s));
        rule.insert(u"runCount"_s, it->value(u"runCount"_s));
        const QJsonObject conditions = body.value(u"conditions"_s).toObject();
        // A condition group with no rules in it is stored as no conditions at all.
        if (conditions.value(u"rules"_s).toArray().isEmpty()) rule.remove(u"conditions"_s);
        *it = rule;
    } else if (m.captured(2).isEmpty() && r.method == "DELETE") {
        s.rules.erase(it);
    } else {
        return std::nullopt;
    }
    return FakeReply::json(QJsonObject{{u"ok"_s, true}});
}

std::optional<FakeReply> outcomes(const FakeRequest& r, AdminToolsState& s) {
    const QString path = r.decodedPath;
    // Both writes answer with the full list, inactive outcomes included, whatever filter the
    // client last used.
    const auto whole = [&s] { return FakeReply::json(QJsonObject{{u"outcomes"_s, toArray(s.outcomes)}}); };
    if (path == u"/deals/activity-outcomes"_s && r.method == "GET") {
        const QString type = r.queryValue(u"type"_s);
        const bool inactive = r.queryValue(u"includeInactive"_s) == u"1"_s;
        QJsonArray list;
        for (const QJsonObject& o : s.outcomes) {
            // Compared with false itself, so an outcome without an "active" field counts as
            // active.
            if (!inactive && o.value(u"active"_s) == QJsonValue(false)) continue;
            // An outcome without an activityType fits every type: asking for "call" keeps those
            // marked "call" and the unmarked ones, and drops "email".
            if (!type.isEmpty() && o.contains(u"activityType"_s) &&
                o.value(u"activityType"_s).toString() != type)
                continue;
            list.append(o);
        }
        return FakeReply::json(QJsonObject{{u"outcomes"_s, list}});
    }
    if (path == u"/deals/activity-outcomes"_s && r.method == "POST") {
        QJsonObject o = r.json().toObject();
        o.insert(u"outcomeId"_s, s.nextOutcomeId++);
        o.insert(u"active"_s, true);
        s.outcomes.append(o);
        return whole();
    }
    static const QRegularExpression one(u"^/deals/activity-outcomes/(\\d+)$"_s);
    const QRegularExpressionMatch m = one.match(path);
    if (!m.hasMatch() || r.method != "PUT") return std::nullopt;
    const qint64 id = m.captured(1).toLongLong();
    for (QJsonObject& o : s.outcomes) {
        if (o.value(u"outcomeId"_s).toInteger() != id) continue;
        const QJsonObject body = r.json().toObject();
        // Merges, unlike the workflow PUT: a body of only "active": false hides the outcome from
        // the default list and keeps its name.
        for (auto it = body.begin(); it != body.end(); ++it) o.insert(it.key(), it.value());
        return whole();
    }
    return notFound();
}

}  // namespace

// Inactive outcomes are found too, so an outcome switched off later still has its name.
std::optional<QString> activityOutcomeName(qint64 outcomeId) {
    for (const QJsonObject& o : state().outcomes)
        if (o.value(u"outcomeId"_s).toInteger() == outcomeId) return o.value(u"name"_s).toString();
    return std::nullopt;
}

void installAdminToolsRules(TrialStore& store) {
    AdminToolsState& s = state();
    // Clears edits and counters from an earlier install before the seeds are read; doing it later
    // would wipe them.
    s = AdminToolsState();
    s.mailbox = store.seeded("GET", u"/mailbox/status"_s).value_or(QJsonValue()).toObject();
    if (const QJsonValue last = s.mailbox.value(u"lastPoll"_s); last.isObject() && s.mailbox.value(u"pollEnabled"_s).toBool())
        s.mailbox.insert(u"detail"_s, lastCheckDetail(last.toObject()));
    s.inbox = objectsOf(store.seeded("GET", u"/mailbox/inbox"_s).value_or(QJsonValue()));
    s.rules = objectsOf(
        store.seeded("GET", u"/deals/workflows"_s).value_or(QJsonValue()).toObject().value(u"rules"_s));
    s.outcomes = objectsOf(store.seeded("GET", u"/deals/activity-outcomes"_s)
                               .value_or(QJsonValue())
                               .toObject()
                               .value(u"outcomes"_s));
    // Moves the counter past the highest seeded id: a seeded 120 makes the next 121, while a
    // highest of 12 leaves it at 100.
    for (const QJsonObject& o : s.outcomes)
        s.nextOutcomeId = std::max(s.nextOutcomeId, o.value(u"outcomeId"_s).toInteger() + 1);
    // This answer and the report below are read once and copied into the rule, so they stay the
    // same until the next install.
    const QJsonObject sync =
        store.seeded("POST", u"/contact-lists/unsub-groups/sync"_s).value_or(QJsonValue()).toObject();
    const QJsonObject report = store.seeded("GET", u"/contact-lists/unsub-groups/wrongly-suppressed"_s)
                                   .value_or(QJsonValue())
                                   .toObject();

    store.addRule([sync, report](const FakeRequest& r) -> std::optional<FakeReply> {
        AdminToolsState& st = state();
        const QString path = r.decodedPath;
        // The handler's result is returned as it is, so its nullopt ends this rule without trying
        // the paths below.
        if (path.startsWith(u"/mailbox/"_s)) return mailbox(r, st);
        if (path.startsWith(u"/deals/workflows"_s)) return workflows(r, st);
        if (path.startsWith(u"/deals/activity-outcomes"_s)) return outcomes(r, st);
        if (r.method == "POST" && path == u"/contact-lists/unsub-groups/sync"_s) return FakeReply::json(sync);
        if (r.method == "GET" && path == u"/contact-lists/unsub-groups/wrongly-suppressed"_s)
            return FakeReply::json(report);
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
