/*
 * Serves the segments of contact lists: listing them with counts, previewing unsaved rules, naming
 * a segment's members, and creating, replacing and deleting. Requests that need members gather
 * them anew from the stored contacts, add each person's engagement, and test them against the
 * rules, so counts and member rows come from the same selection. Writes read the whole set of
 * segments, change it and put it back, and no count is ever stored with a segment. Requests that
 * fit none of these shapes are left unanswered by the rule.
 */
#include "rules/segments_rules.h"

#include "rules/engagement_rules.h"
#include "rules/recorded_events.h"

#include "trial_store.h"

#include <QDate>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

const QString kSegments = u"/segments"_s;

FakeReply failure(const QString& message, int status) {
    return FakeReply::json(QJsonObject{{u"message"_s, message}}, status);
}

// A stable number from an address, for when a contact was added and last updated.
quint32 spread(const QString& email) {
    quint32 h = 2166136261u;
    for (const QChar c : email.toLower()) {
        h ^= c.unicode();
        h *= 16777619u;
    }
    return h;
}

// The fixed time of day keeps the made-up dates in ISO form, so dateOf can read them back from the
// first ten characters.
QString day(QDate d) {
    return d.toString(Qt::ISODate) + u"T10:00:00.000"_s;
}

// One contact of a list, with what segment rules test. When they were added and last updated is
// made up from the address; everything about their e-mail (scores, bounce, opt-out, when they were
// last mailed, opened, clicked or engaged) is the person's own engagement as every other screen
// shows it, and nothing at all for someone with none.
QJsonObject withEngagement(QJsonObject m, const QJsonObject& held) {
    const QString email = m.value(u"email"_s).toString();
    const quint32 h = spread(email);
    // A hash of 1234 gives 234 days after 6 January 2025, which is 28 August 2025; 1234 >> 3 is
    // 154, so the last update falls 154 days later, on 29 January 2026. The offset is never
    // negative, so an update cannot come before the adding.
    const QDate added = QDate(2025, 1, 6).addDays(h % 500);
    m.insert(u"dateAdded"_s, day(added));
    m.insert(u"lastUpdated"_s, day(added.addDays((h >> 3) % 200)));
    // A score is copied only when it is a number. Someone without one keeps the key absent, and so
    // fails a rule that sets a bound on it, where a zero could have passed.
    for (const QString& key : {u"leadScore"_s, u"engagementScore"_s})
        if (held.value(key).isDouble()) m.insert(key, held.value(key));
    m.insert(u"bounced"_s, held.value(u"bounced"_s).toBool());
    m.insert(u"unsubscribed"_s, held.value(u"unsubscribed"_s).toBool());
    // The latest time is found by comparing text, which gives the right order as long as the event
    // times share one ISO format. An empty string sorts before them, so it serves as "none yet".
    QString emailed, opened, clicked;
    for (const QJsonValue& v : held.value(u"events"_s).toArray()) {
        const QJsonObject e = v.toObject();
        const QString at = e.value(u"eventAt"_s).toString();
        const QString type = e.value(u"eventType"_s).toString();
        if (type == u"delivered"_s || type == u"processed"_s || type == u"open"_s || type == u"click"_s)
            emailed = std::max(emailed, at);
        // Automated opens and clicks still prove that a mail was sent, so they count towards the
        // last mailing above, but not towards the person's own last open or click.
        if (automatedEvent(e)) continue;
        if (type == u"open"_s) opened = std::max(opened, at);
        if (type == u"click"_s) clicked = std::max(clicked, at);
    }
    if (!emailed.isEmpty()) m.insert(u"lastEmailed"_s, emailed);
    if (!opened.isEmpty()) m.insert(u"lastOpened"_s, opened);
    if (!clicked.isEmpty()) m.insert(u"lastClicked"_s, clicked);
    // The held engagement time wins when it is a string; otherwise the later of the last open and
    // click stands in for it.
    const QString engaged = held.value(u"lastEngagedAt"_s).toString(std::max(opened, clicked));
    if (!engaged.isEmpty()) m.insert(u"lastEngaged"_s, engaged);
    return m;
}

// The list's members now: a system list holds every held contact.
std::optional<QList<QJsonObject>> listMembers(TrialStore& store, qint64 listId) {
    bool found = false, system = false;
    for (const QJsonObject& l : store.collectionItems(u"/contact-lists"_s).value_or(QList<QJsonObject>()))
        if (qint64(l.value(u"listId"_s).toDouble()) == listId) {
            found = true;
            system = l.value(u"system"_s).toBool();
        }
    if (!found) return std::nullopt;
    QList<QJsonObject> out;
    const auto companies =
        store.collectionItems(u"/contact-lists/company-contacts"_s).value_or(QList<QJsonObject>());
    for (const QJsonObject& company : companies)
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray()) {
            const QJsonObject c = v.toObject();
            // For a list that is not a system one, the contact must carry the list's id among its
            // own listIds.
            if (!system && !c.value(u"listIds"_s).toArray().contains(QJsonValue(listId))) continue;
            QJsonObject m{{u"companyNumber"_s, company.value(u"companyNumber"_s)},
                          {u"companyName"_s, company.value(u"companyName"_s)},
                          {u"email"_s, c.value(u"email"_s)},
                          {u"validated"_s, c.value(u"validated"_s).toBool()},
                          {u"targetProspect"_s, c.value(u"targetProspect"_s).toBool()}};
            for (const QString& key : {u"firstName"_s, u"lastName"_s, u"position"_s})
                if (c.contains(key)) m.insert(key, c.value(key));
            // The figures every other screen shows for the person under this company.
            out.append(withEngagement(m, engagementOf(store, c.value(u"email"_s).toString(),
                                                      company.value(u"companyNumber"_s).toString())));
        }
    return out;
}

// Only the first ten characters count, so "2025-08-28T10:00:00.000" becomes 28 August 2025 and a
// rule's end date takes in that whole day. Missing, blank or unreadable values give nullopt.
std::optional<QDate> dateOf(const QJsonValue& v) {
    const QString text = v.toString().trimmed();
    if (text.isEmpty()) return std::nullopt;
    const QDate d = QDate::fromString(text.left(10), Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

// Takes a JSON number or text holding one, such as "12.5", since rule bounds may arrive in either
// form. Blank or other text gives nullopt instead of zero, so it does not act as a bound.
std::optional<double> numberOf(const QJsonValue& v) {
    if (v.isDouble()) return v.toDouble();
    bool ok = false;
    const double d = v.toString().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(d) : std::nullopt;
}

// The field picks the kind of test: flags compare with the value, dates and scores use from and
// to, and the rest is a text search. Only the text search looks at the operator.
bool matchesRule(const QJsonObject& m, const QJsonObject& rule) {
    const QString field = rule.value(u"field"_s).toString();
    const QString op = rule.value(u"op"_s).toString();
    const QJsonValue value = rule.value(u"value"_s);
    static const QStringList dates{u"dateAdded"_s,  u"lastUpdated"_s, u"lastClicked"_s,
                                   u"lastOpened"_s, u"lastEmailed"_s, u"lastEngaged"_s};
    static const QStringList flags{u"validated"_s, u"targetProspect"_s, u"bounced"_s, u"unsubscribed"_s};
    if (flags.contains(field)) {
        // The wanted state may be a JSON boolean or the text "true"; other values ask for members
        // whose flag is off.
        const bool want = value.isBool() ? value.toBool() : value.toString() == u"true"_s;
        return m.value(field).toBool() == want;
    }
    if (dates.contains(field) || field == u"leadScore"_s || field == u"engagementScore"_s) {
        const bool isDate = dates.contains(field);
        const QJsonValue have = m.value(field);
        const QJsonValue from = rule.value(u"from"_s), to = rule.value(u"to"_s);
        // A range with neither bound passes everyone, even members without the value. Once either
        // key is present, even as null, a member without a readable value fails.
        const bool open = from.isUndefined() && to.isUndefined();
        if (open) return true;
        if (isDate) {
            const std::optional<QDate> d = dateOf(have);
            if (!d) return false;
            if (const auto f = dateOf(from); f && *d < *f) return false;
            if (const auto t = dateOf(to); t && *d > *t) return false;
            return true;
        }
        const std::optional<double> n = numberOf(have);
        if (!n) return false;
        // Both bounds are inclusive and a bound that cannot be read is ignored: from 10 to 20
        // keeps 10 and 20 and drops 21, while from 10 alone keeps 21.
        if (const auto f = numberOf(from); f && *n < *f) return false;
        if (const auto t = numberOf(to); t && *n > *t) return false;
        return true;
    }
    // Rules say "company" where members hold "companyName"; other field names are used as they
    // are. A missing field reads as empty text, so it passes "notContains" for a non-empty value,
    // and an operator other than that one works as contains.
    const QString key = field == u"company"_s ? u"companyName"_s : field;
    const bool has = m.value(key).toString().contains(value.toString(), Qt::CaseInsensitive);
    return op == u"notContains"_s ? !has : has;
}

// With no rules at all, "any" selects nobody and every other mode selects everyone, since a mode
// other than "any" is treated as "all".
bool matches(const QJsonObject& m, const QString& match, const QJsonArray& rules) {
    if (match == u"any"_s) {
        for (const QJsonValue& r : rules)
            if (matchesRule(m, r.toObject())) return true;
        return false;
    }
    for (const QJsonValue& r : rules)
        if (!matchesRule(m, r.toObject())) return false;
    return true;
}

QList<QJsonObject> selected(const QList<QJsonObject>& members, const QString& match,
                            const QJsonArray& rules) {
    QList<QJsonObject> out;
    for (const QJsonObject& m : members)
        if (matches(m, match, rules)) out.append(m);
    return out;
}

// The segments may be held as a collection or inside a seeded GET reply. The collection is tried
// first, and keep() writes in the same order of preference.
QList<QJsonObject> segments(TrialStore& store) {
    if (auto items = store.collectionItems(kSegments)) return *items;
    QList<QJsonObject> out;
    for (const QJsonValue& v :
         store.seeded("GET", kSegments).value_or(QJsonValue()).toObject().value(u"segments"_s).toArray())
        out.append(v.toObject());
    return out;
}

// Replaces the whole stored set, so callers must pass the segments of all lists and not just those
// of one; any left out are lost.
void keep(TrialStore& store, const QList<QJsonObject>& items) {
    if (store.setCollectionItems(kSegments, items)) return;
    QJsonArray list;
    for (const QJsonObject& s : items) list.append(s);
    store.setSeeded("GET", kSegments, QJsonObject{{u"segments"_s, list}});
}

// A missing id reads as 0, which is not negative and so does not count as automatic.
qint64 idOf(const QJsonObject& s) {
    return qint64(s.value(u"segmentId"_s).toDouble());
}
qint64 listOf(const QJsonObject& s) {
    return qint64(s.value(u"baseListId"_s).toDouble());
}

// "/segments/<id>" or "/segments/<id>/members" → the id.
std::optional<qint64> segmentIdOf(const QString& path, bool members) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() != (members ? 3 : 2) || parts[0] != u"segments"_s) return std::nullopt;
    if (members && parts[2] != u"members"_s) return std::nullopt;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Only a JSON number is taken; an id sent as text gives nullopt, which the callers answer as an
// unknown list.
std::optional<qint64> numberIn(const QJsonObject& body, const QString& key) {
    return body.value(key).isDouble() ? std::optional<qint64>(qint64(body.value(key).toDouble()))
                                      : std::nullopt;
}

// Request bodies name the mode "match" while stored segments name it "matchMode", and this is
// where the one becomes the other. The record is built from the body and id alone, so a replaced
// segment carries nothing over from its earlier form.
QJsonObject saved(const QJsonObject& body, qint64 id) {
    return QJsonObject{{u"segmentId"_s, id},
                       {u"name"_s, body.value(u"name"_s).toString()},
                       {u"baseListId"_s, body.value(u"baseListId"_s)},
                       {u"matchMode"_s, body.value(u"match"_s).toString() == u"any"_s ? u"any"_s : u"all"_s},
                       {u"rules"_s, body.value(u"rules"_s).toArray()}};
}

std::optional<FakeReply> answer(TrialStore& store, const FakeRequest& r) {
    if (r.path == kSegments && r.method == "GET") {
        bool ok = false;
        const qint64 listId = r.queryValue(u"listId"_s).toLongLong(&ok);
        const std::optional<QList<QJsonObject>> members = ok ? listMembers(store, listId) : std::nullopt;
        if (!members) return failure(u"No such list."_s, 404);
        QJsonArray out;
        // Automatic segments first, as the backend keeps them.
        QList<QJsonObject> mine;
        // Members were gathered once above and serve each segment's count, so the engagement
        // lookups are not repeated per segment.
        for (const QJsonObject& s : segments(store))
            if (listOf(s) == listId) mine.append(s);
        // A negative id marks an automatic segment. The stable sort keeps the stored order within
        // both groups: ids 4, -2, 1, -1 become -2, -1, 4, 1.
        std::stable_sort(mine.begin(), mine.end(), [](const QJsonObject& a, const QJsonObject& b) {
            return (idOf(a) < 0) > (idOf(b) < 0);
        });
        // Each segment is a copy, so the count goes into the reply and never into the stored
        // segment.
        for (QJsonObject s : mine) {
            s.insert(
                u"count"_s,
                selected(*members, s.value(u"matchMode"_s).toString(), s.value(u"rules"_s).toArray()).size());
            out.append(s);
        }
        return FakeReply::json(QJsonObject{{u"segments"_s, out}});
    }
    if (r.path == u"/segments/preview"_s && r.method == "POST") {
        const QJsonObject body = r.json().toObject();
        const std::optional<qint64> listId = numberIn(body, u"baseListId"_s);
        const std::optional<QList<QJsonObject>> members = listId ? listMembers(store, *listId) : std::nullopt;
        if (!members) return failure(u"No such list."_s, 404);
        const qsizetype count =
            selected(*members, body.value(u"match"_s).toString(), body.value(u"rules"_s).toArray()).size();
        return FakeReply::json(QJsonObject{{u"count"_s, count}});
    }
    if (const std::optional<qint64> id = segmentIdOf(r.path, true); id && r.method == "GET") {
        bool ok = false;
        const qint64 listId = r.queryValue(u"baseListId"_s).toLongLong(&ok);
        const std::optional<QList<QJsonObject>> members = ok ? listMembers(store, listId) : std::nullopt;
        if (!members) return failure(u"No such list."_s, 404);
        for (const QJsonObject& s : segments(store)) {
            // The id and the base list must both fit; a segment asked for under another existing
            // list answers 404.
            if (idOf(s) != *id || listOf(s) != listId) continue;
            QJsonArray out;
            for (const QJsonObject& m :
                 selected(*members, s.value(u"matchMode"_s).toString(), s.value(u"rules"_s).toArray())) {
                QJsonObject row;
                // Rows carry only these fields, and a field the member lacks is left out instead
                // of being sent as null.
                for (const QString& key : {u"companyNumber"_s, u"companyName"_s, u"email"_s, u"firstName"_s,
                                           u"lastName"_s, u"position"_s, u"leadScore"_s})
                    if (m.contains(key)) row.insert(key, m.value(key));
                out.append(row);
            }
            return FakeReply::json(QJsonObject{{u"members"_s, out}});
        }
        return failure(u"No such segment."_s, 404);
    }
    if (r.path == kSegments && r.method == "POST") {
        const QJsonObject body = r.json().toObject();
        const std::optional<qint64> listId = numberIn(body, u"baseListId"_s);
        if (!listId || !listMembers(store, *listId)) return failure(u"No such list."_s, 404);
        if (body.value(u"name"_s).toString().trimmed().isEmpty())
            return failure(u"A segment needs a name."_s, 400);
        QList<QJsonObject> items = segments(store);
        // The new id is one above the highest held, and at least 1, so it never falls among the
        // negative automatic ids: -2, 1 and 4 give 5, and -2 alone gives 1.
        qint64 next = 1;
        for (const QJsonObject& s : items) next = std::max(next, idOf(s) + 1);
        items.append(saved(body, next));
        keep(store, items);
        return FakeReply::json(QJsonObject{{u"segmentId"_s, next}});
    }
    if (const std::optional<qint64> id = segmentIdOf(r.path, false);
        id && (r.method == "PUT" || r.method == "DELETE")) {
        // This comes before the lookup, so a negative id answers 403 whether or not such a segment
        // exists.
        if (*id < 0) return failure(u"Automatic segments are kept by the system."_s, 403);
        QList<QJsonObject> items = segments(store);
        // When nothing matches, the distance equals the size of the list, which the next line
        // tests before the index is used.
        const qsizetype at =
            std::find_if(items.cbegin(), items.cend(), [&](const QJsonObject& s) { return idOf(s) == *id; }) -
            items.cbegin();
        if (at == items.size()) return failure(u"No such segment."_s, 404);
        if (r.method == "DELETE")
            items.removeAt(at);
        else
            items[at] = saved(r.json().toObject(), *id);
        keep(store, items);
        return FakeReply::json(QJsonObject{{u"ok"_s, true}});
    }
    return std::nullopt;
}

}  // namespace

void installSegmentsRules(TrialStore& store) {
    // The rule holds the store by reference, so the store must outlive every call to it.
    store.addRule([&store](const FakeRequest& r) { return answer(store, r); });
}

}  // namespace kelvanto::trial
