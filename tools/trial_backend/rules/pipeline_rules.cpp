#include "rules/pipeline_rules.h"

#include "rules/activities_rules.h"
#include "rules/company_activities_rules.h"
#include "rules/engagement_rules.h"
#include "rules/leads_rules.h"
#include "rules/pipeline_import_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

// Handlers share this one object, and the pointers that deal() and stage() return point into its
// lists. Appending to or erasing from a list can invalidate the pointers taken from it.
PipelineTrialState& state() {
    static PipelineTrialState s;
    return s;
}

// What the deal pages add to the board's deals: the seeded facts, timelines and grants, and the
// team. Kept apart from PipelineTrialState so the board's data stays as the board reads it.
struct DealPages {
    // Keyed by deal id. A deal promoted from a lead gets an entry too, holding just its contact,
    // so readers must cope with absent parts.
    QHash<qint64, QJsonObject> details;           // the seeded detail reply without the live deal
    QHash<qint64, QList<QJsonObject>> timelines;  // logged entries and stage changes
    QHash<qint64, QList<QJsonObject>> grants;
    QList<QJsonObject> team;
    // The starting values of this and the next two counters are floors: installing raises them
    // above any higher seeded id, so new ids do not collide with seeded ones.
    qint64 nextDealId = 6000;
    qint64 nextActivityId = 80000;
    qint64 nextStageId = 100;
    // Used only when a deal is sent back and no lead id comes of it.
    qint64 nextLeadId = 7000;
    // Not owned: the store has to outlive its use here. While it is null, detailOf leaves scores
    // and the company count as seeded.
    const TrialStore* store = nullptr;  // for the engagement figures every screen shares
};

DealPages& pages() {
    static DealPages p;
    return p;
}

// An absent or non-numeric key reads as 0, so where 0 could match by accident the caller has to
// check that the key is present.
qint64 idOf(const QJsonObject& o, const QString& key) {
    return o.value(key).toInteger();
}

FakeReply failure(int status, const QString& message) {
    return FakeReply::json(QJsonObject{{u"message"_s, message}}, status);
}

FakeReply ok() {
    return FakeReply::json(QJsonObject{{u"ok"_s, true}});
}

QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
}

bool isSignedIn(const QString& uid, const QString& caller) {
    return uid == PipelineTrialState::kSignedInOwner || (!caller.isEmpty() && uid == caller);
}

// The stand-in owner as whoever asks.
QString shownUid(const QString& uid, const QString& caller) {
    return uid == PipelineTrialState::kSignedInOwner && !caller.isEmpty() ? caller : uid;
}

QString memberName(const QString& uid, const QString& caller) {
    // Tested before the team list, so callers who are also listed as members still read "You". A
    // uid that nobody on the team has is shown as it stands.
    if (isSignedIn(uid, caller)) return u"You"_s;
    for (const QJsonObject& m : pages().team)
        if (m.value(u"uid"_s).toString() == uid) return m.value(u"displayName"_s).toString();
    return uid;
}

// Managers may share, merge and send back; a deal without a level is the caller's own.
bool mayManage(const QJsonObject& deal) {
    // Any other level, such as "view", fails here. This is stricter than mayEdit, which refuses
    // only "view".
    const QJsonValue level = deal.value(u"myPermission"_s);
    return level.isUndefined() || level.isNull() || level.toString() == QLatin1String("manage");
}

QList<QJsonObject> itemsAt(const TrialStore& store, const QString& path, const QString& key) {
    // A collection the store holds wins over the seeded reply, even when it is empty; the seeded
    // array under `key` is read only when there is no collection. With neither, the result is an
    // empty list.
    if (auto items = store.collectionItems(path)) return *items;
    QList<QJsonObject> out;
    if (auto reply = store.seeded("GET", path))
        for (const QJsonValue& v : reply->toObject().value(key).toArray()) out.append(v.toObject());
    return out;
}

// Returns a sorted copy. A pointer into it dies with the copy, so callers that need to keep a
// stage look it up again by id.
QList<QJsonObject> sortedStages() {
    QList<QJsonObject> list = state().stages;
    std::stable_sort(list.begin(), list.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return idOf(a, u"sortOrder"_s) < idOf(b, u"sortOrder"_s);
    });
    return list;
}

// The writable counterpart of PipelineTrialState::stage(). The pointer holds until a stage is
// added or erased.
QJsonObject* stageFor(qint64 stageId) {
    for (QJsonObject& s : state().stages)
        if (idOf(s, u"stageId"_s) == stageId) return &s;
    return nullptr;
}

// ---- Timelines ----

QJsonObject* timelineEntry(qint64 activityId, qint64* dealId) {
    // Searches the timelines of every deal, because an activity request names only the activity.
    // `dealId` is written only on a match, and agenda activities are not looked at.
    for (auto it = pages().timelines.begin(); it != pages().timelines.end(); ++it)
        for (QJsonObject& a : it.value())
            if (idOf(a, u"activityId"_s) == activityId) {
                *dealId = it.key();
                return &a;
            }
    return nullptr;
}

// Gives a position rather than a pointer so that the caller can also remove the entry; -1 means
// the agenda has no such activity.
qsizetype agendaIndex(qint64 activityId) {
    const QList<QJsonObject>& agenda = agendaActivities();
    for (qsizetype i = 0; i < agenda.size(); ++i)
        if (idOf(agenda.at(i), u"activityId"_s) == activityId) return i;
    return -1;
}

// One timeline entry as the deal page reads it: its status worked out now, a scheduled entry
// shown at its due time.
QJsonObject timelineRow(QJsonObject a, const QDateTime& now) {
    // `a` is a copy, so nothing below changes the stored entry. An unfinished entry due yesterday
    // becomes "overdue" and one due tomorrow "planned"; one that is neither done nor due keeps
    // whatever status it came with.
    const bool done = a.value(u"done"_s).toBool();
    const QString due = a.value(u"dueAt"_s).toString();
    if (done)
        a.insert(u"status"_s, u"done"_s);
    else if (!due.isEmpty())
        a.insert(u"status"_s,
                 QDateTime::fromString(due, Qt::ISODateWithMs) < now ? u"overdue"_s : u"planned"_s);
    a.insert(u"done"_s, done);
    // timelineOf sorts on activityAt, so a scheduled entry without one needs its due time here to
    // find its place.
    if (!a.contains(u"activityAt"_s) && !due.isEmpty()) a.insert(u"activityAt"_s, due);
    // These fields leave the page's copy only; the stored entry keeps them.
    a.remove(u"ownerUid"_s);
    a.remove(u"dueInDays"_s);
    a.remove(u"dueTime"_s);
    return a;
}

// The deal's timeline, newest first: its own entries and the agenda's activities on it.
QList<QJsonObject> timelineOf(qint64 dealId) {
    // Taken once, so every row of this reply is judged against the same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QList<QJsonObject> rows;
    for (const QJsonObject& a : pages().timelines.value(dealId)) rows.append(timelineRow(a, now));
    for (const QJsonObject& a : agendaActivities())
        if (idOf(a, u"dealId"_s) == dealId) rows.append(timelineRow(a, now));
    // Of entries logged in the same instant the later one comes first.
    std::reverse(rows.begin(), rows.end());
    // Times are compared after parsing, not as text, because stamps may come with or without
    // milliseconds. The sort has to be stable, or the reversal above would be lost for entries
    // with equal times.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return QDateTime::fromString(a.value(u"activityAt"_s).toString(), Qt::ISODateWithMs) >
               QDateTime::fromString(b.value(u"activityAt"_s).toString(), Qt::ISODateWithMs);
    });
    return rows;
}

// Records something that has already happened: it gets activityAt but no dueAt, so it never counts
// as an open item or a next step. The entry goes at the end of the list, which timelineOf relies
// on to put the later of two simultaneous entries first.
void logEntry(qint64 dealId, const QString& type, const QString& subject, const QString& body = {}) {
    QJsonObject a{{u"activityId"_s, pages().nextActivityId++},
                  {u"dealId"_s, dealId},
                  {u"type"_s, type},
                  {u"subject"_s, subject},
                  {u"activityAt"_s, nowIso()},
                  {u"createdBy"_s, currentCallerName()}};
    if (!body.isEmpty()) a.insert(u"body"_s, body);
    pages().timelines[dealId].append(a);
}

// The earliest open due time of the deal, as the board's "next step": worked out from its open
// activities (its own and the agenda's, however they were ticked or scheduled) whenever it is read,
// never kept, so no card shows a next step that nothing backs.
void refreshNextActivity(QJsonObject& deal) {
    std::optional<QDateTime> next;
    for (const QJsonObject& a : timelineOf(idOf(deal, u"dealId"_s))) {
        // Finished entries and those without a due time cannot be a next step. With open entries
        // due on the 10th and the 12th the 10th is chosen; once that one is ticked, the next read
        // gives the 12th.
        if (a.value(u"done"_s).toBool() || !a.contains(u"dueAt"_s)) continue;
        const QDateTime due = QDateTime::fromString(a.value(u"dueAt"_s).toString(), Qt::ISODateWithMs);
        if (due.isValid() && (!next || due < *next)) next = due;
    }
    // The else branch matters as much: it clears a next step that was seeded or set earlier and no
    // longer has an open activity behind it.
    if (next)
        deal.insert(u"nextActivityAt"_s, next->toUTC().toString(Qt::ISODate));
    else
        deal.remove(u"nextActivityAt"_s);
}

// ---- Reads of one deal ----

QJsonObject detailOf(const QJsonObject& deal, const QString& caller) {
    const qint64 id = idOf(deal, u"dealId"_s);
    const QJsonObject seeded = pages().details.value(id);
    QJsonObject d = state().dealFor(deal, caller);
    const QJsonObject extras = seeded.value(u"deal"_s).toObject();
    // The seeded facts are laid over the live deal, so a key present in both shows the seeded
    // value.
    for (auto it = extras.begin(); it != extras.end(); ++it) d.insert(it.key(), it.value());
    d.insert(u"ownerName"_s, memberName(deal.value(u"ownerUid"_s).toString(), caller));

    QJsonObject company = seeded.value(u"company"_s).toObject();
    // Number and name come from the live deal, over whatever the seeded company block says.
    company.insert(u"companyNumber"_s, deal.value(u"companyNumber"_s));
    company.insert(u"companyName"_s, deal.value(u"companyName"_s));
    if (deal.contains(u"companyStatus"_s)) company.insert(u"companyStatus"_s, deal.value(u"companyStatus"_s));

    // The deal's address decides who is primary once one is set.
    QJsonArray contacts = seeded.value(u"contacts"_s).toArray();
    const QString primary = deal.value(u"primaryEmail"_s).toString();
    if (!primary.isEmpty()) {
        bool listed = false;
        // Each contact gets its flag set again, so a seeded primary loses it when the deal's
        // address is someone else's. Array elements are read as copies, hence the replace. Without
        // an address on the deal the seeded flags stand.
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject c = contacts.at(i).toObject();
            const bool match = c.value(u"email"_s).toString().compare(primary, Qt::CaseInsensitive) == 0;
            listed = listed || match;
            c.insert(u"isPrimary"_s, match);
            contacts.replace(i, c);
        }
        // An address that no contact has still needs to show as the deal's person, so it becomes a
        // contact of its own at the top.
        if (!listed) contacts.prepend(QJsonObject{{u"email"_s, primary}, {u"isPrimary"_s, true}});
    }

    // A person's scores are the ones Top Contacts and their own page show.
    if (const TrialStore* store = pages().store)
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject c = contacts.at(i).toObject();
            const QJsonObject figures = engagementOf(*store, c.value(u"email"_s).toString(),
                                                     deal.value(u"companyNumber"_s).toString());
            // A score the shared figures lack is removed rather than kept, since the seeded one
            // could contradict the other screens.
            for (const QString& key : {u"leadScore"_s, u"engagementScore"_s}) {
                if (figures.contains(key))
                    c.insert(key, figures.value(key));
                else
                    c.remove(key);
            }
            contacts.replace(i, c);
        }

    const QList<QJsonObject> timeline = timelineOf(id);
    // Open means not done and with a due time; plain notes and stage changes are in the timeline
    // count but not in this one.
    const qint64 open = std::count_if(timeline.begin(), timeline.end(), [](const QJsonObject& a) {
        return !a.value(u"done"_s).toBool() && a.contains(u"dueAt"_s);
    });
    // Starts from the seeded history, and the counts below overwrite its own so that they follow
    // what has been logged since.
    QJsonObject history = seeded.value(u"history"_s).toObject();
    // Everything recorded against the company, as its history lists it: its own entries and
    // every entry of its deals, this one's among them.
    if (const TrialStore* store = pages().store)
        history.insert(u"companyActivities"_s,
                       qint64(companyHistory(*store, deal.value(u"companyNumber"_s).toString()).size()));
    history.insert(u"dealActivities"_s, qint64(timeline.size()));
    history.insert(u"openItems"_s, open);
    return QJsonObject{
        {u"deal"_s, d}, {u"company"_s, company}, {u"contacts"_s, contacts}, {u"history"_s, history}};
}

QJsonObject accessOf(const QJsonObject& deal, const QString& caller) {
    QJsonArray grants;
    for (QJsonObject g : pages().grants.value(idOf(deal, u"dealId"_s))) {
        g.insert(u"uid"_s, shownUid(g.value(u"uid"_s).toString(), caller));
        grants.append(g);
    }
    return QJsonObject{{u"ownerUid"_s, shownUid(deal.value(u"ownerUid"_s).toString(), caller)},
                       {u"grants"_s, grants}};
}

// ---- Writes to one deal ----

QString statusOf(const QJsonObject& stage) {
    // Won is tested first, so a stage carrying both flags gives "won". This is how a stage decides
    // the status of deals created in it or moved to it.
    if (stage.value(u"isWon"_s).toBool()) return u"won"_s;
    if (stage.value(u"isLost"_s).toBool()) return u"lost"_s;
    return u"open"_s;
}

FakeReply move(QJsonObject& d, const QJsonObject& body) {
    const QJsonObject* target = state().stage(idOf(body, u"stageId"_s));
    if (!target) return failure(404, u"No such stage"_s);
    // `from` is null when the deal's old stage no longer exists; the log then shows "?" in its
    // place.
    const QJsonObject* from = state().stage(idOf(d, u"stageId"_s));
    // Both pointers lead into the same list, so equal pointers mean the same stage. Reordering a
    // deal within its column therefore logs nothing.
    if (from != target)
        logEntry(idOf(d, u"dealId"_s), u"stage_change"_s,
                 (from ? from->value(u"name"_s).toString() : u"?"_s) + u" → "_s +
                     target->value(u"name"_s).toString());
    d.insert(u"stageId"_s, target->value(u"stageId"_s));
    if (body.contains(u"sortOrder"_s)) d.insert(u"sortOrder"_s, body.value(u"sortOrder"_s));
    const QString status = statusOf(*target);
    // The closing fields change only with the status. A deal going from one won stage to another
    // keeps its original closedAt, while one going back to an open stage loses closedAt and
    // closeReason.
    if (status != d.value(u"status"_s).toString()) {
        d.insert(u"status"_s, status);
        if (status == QLatin1String("open")) {
            d.remove(u"closedAt"_s);
            d.remove(u"closeReason"_s);
        } else {
            d.insert(u"closedAt"_s, nowIso());
            d.insert(u"closeDateExact"_s, true);
        }
    }
    // Comes after the status block, which may have just dropped the old reason; a reason sent with
    // this move is the one that stays.
    if (body.contains(u"closeReason"_s)) d.insert(u"closeReason"_s, body.value(u"closeReason"_s));
    d.insert(u"updatedAt"_s, nowIso());
    return ok();
}

// "value" and "expectedClose" are cleared by null and kept when absent; the address always comes.
FakeReply update(QJsonObject& d, const QJsonObject& body) {
    const QString title = body.value(u"title"_s).toString().trimmed();
    // Checked before anything is written, so a refused update leaves the deal as it was.
    if (title.isEmpty()) return failure(400, u"A deal needs a title"_s);
    d.insert(u"title"_s, title);
    for (const QString& key : {u"value"_s, u"primaryEmail"_s, u"expectedClose"_s}) {
        if (!body.contains(key)) continue;
        const QJsonValue v = body.value(key);
        // Blank text clears a field just as null does: {"value": null} removes the value, whereas
        // a body without "value" keeps it.
        if (v.isNull() || (v.isString() && v.toString().trimmed().isEmpty()))
            d.remove(key);
        else
            d.insert(key, v);
    }
    d.insert(u"updatedAt"_s, nowIso());
    return ok();
}

FakeReply addActivity(QJsonObject& d, const QJsonObject& body, const QString& caller) {
    const qint64 dealId = idOf(d, u"dealId"_s);
    QJsonObject a;
    // Only text is taken over; a field of another type is treated as if it had not been sent.
    for (const QString& key : {u"type"_s, u"subject"_s, u"body"_s, u"link"_s, u"dueAt"_s})
        if (body.value(key).isString()) a.insert(key, body.value(key));
    if (!a.contains(u"type"_s)) a.insert(u"type"_s, u"note"_s);
    // Logged and scheduled entries draw on the same counter, because later requests name an
    // activity by id alone and look in the timelines first, then in the agenda.
    const qint64 id = pages().nextActivityId++;
    a.insert(u"activityId"_s, id);
    a.insert(u"dealId"_s, dealId);
    a.insert(u"createdBy"_s, currentCallerName());
    a.insert(u"done"_s, false);
    if (a.contains(u"dueAt"_s)) {
        // Scheduled: it joins the agenda of whoever it is for.
        const QString assignee = body.value(u"assignedTo"_s).toString();
        // With nobody named, the activity falls to the deal's owner.
        const QString owner = assignee.isEmpty() ? d.value(u"ownerUid"_s).toString() : assignee;
        a.insert(u"ownerUid"_s, isSignedIn(owner, caller) ? PipelineTrialState::kSignedInOwner : owner);
        a.insert(u"assignedTo"_s, memberName(owner, caller));
        // Goes to the agenda and not to the deal's own list as well: timelineOf joins the two, so
        // an entry in both would show twice.
        agendaActivities().append(a);
        refreshNextActivity(d);
    } else {
        // Without a due time it is something that happened now, and it stays on the deal's own
        // timeline.
        a.insert(u"activityAt"_s, nowIso());
        pages().timelines[dealId].append(a);
    }
    d.insert(u"updatedAt"_s, nowIso());
    return FakeReply::json(QJsonObject{{u"activityId"_s, id}});
}

// Pounds as the screens write them: "£1,234" (pence only when there are some).
QString moneyText(double value) {
    // The sign is taken off first so that it can go in front of the pound sign: -250 becomes
    // "-£250".
    const double pounds = std::abs(value);
    // Less than half a penny from a whole pound counts as whole: 1234.004 gives "£1,234", while
    // 1234.5 gives "£1,234.50".
    const bool whole = std::abs(pounds - std::round(pounds)) < 0.005;
    const QString digits = QLocale(QLocale::English, QLocale::UnitedKingdom)
                               .toString(pounds, 'f', whole ? 0 : 2);
    return (value < 0 ? u"-£"_s : u"£"_s) + digits;
}

// What a merge of `loser` into `target` moves; a real merge also applies it.
FakeReply merge(QJsonObject& loser, const QJsonObject& body) {
    PipelineTrialState& s = state();
    DealPages& p = pages();
    const qint64 loserId = idOf(loser, u"dealId"_s);
    const qint64 targetId = idOf(body, u"targetId"_s);
    QJsonObject* target = s.deal(targetId);
    // A deal cannot be merged into itself: the steps below would move its entries onto itself and
    // then mark it as merged.
    if (!target || targetId == loserId) return failure(404, u"No such deal to merge into"_s);
    if (target->value(u"status"_s).toString() == QLatin1String("merged"))
        return failure(409, u"That deal was itself merged away"_s);
    // The route has already checked the caller's rights on the losing deal; this covers the other
    // one.
    if (!mayManage(*target)) return failure(403, u"You need manage rights on both deals"_s);

    // Holds the deal's own entries and the agenda's activities on it, so the count reported covers
    // both of the moves made further down.
    const QList<QJsonObject> moved = timelineOf(loserId);
    const bool otherCompany =
        loser.value(u"companyNumber"_s).toString() != target->value(u"companyNumber"_s).toString();
    // Reported only when the two deals belong to different companies. The figure comes from the
    // losing deal's seeded history, not from a live count.
    const qint64 companyActivities =
        otherCompany ? idOf(p.details.value(loserId).value(u"history"_s).toObject(), u"companyActivities"_s)
                     : 0;
    QList<QJsonObject> newGrants;
    // Someone with access to both deals keeps the level they have on the target. If the loser is
    // shared with A and B and the target with B, only A's grant moves.
    for (const QJsonObject& g : p.grants.value(loserId)) {
        const QList<QJsonObject>& held = p.grants.value(targetId);
        if (std::none_of(held.begin(), held.end(),
                         [&g](const QJsonObject& h) { return h.value(u"uid"_s) == g.value(u"uid"_s); }))
            newGrants.append(g);
    }
    QJsonObject preview{{u"activitiesMoved"_s, qint64(moved.size())},
                        {u"companyActivitiesMoved"_s, companyActivities},
                        {u"grantsMoved"_s, qint64(newGrants.size())}};
    // Two deals for the same work are not twice the money: the target keeps its own value, and
    // the loser's is reported (and noted on the timeline) whenever it has one.
    const QJsonValue droppedValue = loser.value(u"value"_s);
    if (droppedValue.isDouble()) preview.insert(u"valueMoved"_s, droppedValue);
    // A dry run has to return before the first write below; the figures above are worked out
    // without changing anything.
    if (body.value(u"dryRun"_s).toBool()) return FakeReply::json(preview);

    // take() removes the losing deal's list from the hash before the loop starts, so the target's
    // list can be created or extended while the entries are walked.
    for (QJsonObject a : p.timelines.take(loserId)) {
        a.insert(u"dealId"_s, targetId);
        p.timelines[targetId].append(a);
    }
    // Agenda activities stay where they are and only change deal, which keeps their owner, due
    // time and done state.
    for (QJsonObject& a : agendaActivities())
        if (idOf(a, u"dealId"_s) == loserId) a.insert(u"dealId"_s, targetId);
    p.grants[targetId].append(newGrants);
    p.grants.remove(loserId);
    logEntry(targetId, u"note"_s, u"Merged in: "_s + loser.value(u"title"_s).toString(),
             droppedValue.isDouble()
                 ? u"Its value of %1 was not added to this deal."_s.arg(moneyText(droppedValue.toDouble()))
                 : QString());
    // The losing deal is not erased. Its new status is what makes the report, the stage deletion
    // check and the look-ups by address and by company pass over it.
    loser.insert(u"status"_s, u"merged"_s);
    loser.insert(u"updatedAt"_s, nowIso());
    target->insert(u"updatedAt"_s, nowIso());
    refreshNextActivity(*target);
    return FakeReply::json(preview);
}

FakeReply grant(QJsonObject& d, const QJsonObject& body, const QString& caller) {
    const QString uid = body.value(u"uid"_s).toString();
    const QString level = body.value(u"permission"_s).toString();
    if (uid.isEmpty() || level.isEmpty()) return failure(400, u"A grant needs a person and a level"_s);
    const QString stored = isSignedIn(uid, caller) ? PipelineTrialState::kSignedInOwner : uid;
    QList<QJsonObject>& grants = pages().grants[idOf(d, u"dealId"_s)];
    // A person has one grant per deal: granting again changes the level and does not add a second
    // entry.
    for (QJsonObject& g : grants)
        if (g.value(u"uid"_s).toString() == stored) {
            g.insert(u"permission"_s, level);
            return ok();
        }
    grants.append(
        QJsonObject{{u"uid"_s, stored}, {u"permission"_s, level}, {u"name"_s, memberName(uid, caller)}});
    return ok();
}

FakeReply revoke(QJsonObject& d, const QString& uid, const QString& caller) {
    const QString stored = isSignedIn(uid, caller) ? PipelineTrialState::kSignedInOwner : uid;
    QList<QJsonObject>& grants = pages().grants[idOf(d, u"dealId"_s)];
    const auto gone = std::remove_if(grants.begin(), grants.end(), [&stored](const QJsonObject& g) {
        return g.value(u"uid"_s).toString() == stored;
    });
    // remove_if returns the end when nothing matched, meaning there was no access to take away.
    if (gone == grants.end()) return failure(404, u"That person has no access to this deal"_s);
    grants.erase(gone, grants.end());
    return ok();
}

// Erasing from the deal list invalidates pointers into it, so a caller holding the deal must be
// finished with it before this call.
void forget(qint64 dealId) {
    PipelineTrialState& s = state();
    s.deals.erase(std::remove_if(s.deals.begin(), s.deals.end(),
                                 [dealId](const QJsonObject& d) { return idOf(d, u"dealId"_s) == dealId; }),
                  s.deals.end());
    pages().timelines.remove(dealId);
    pages().grants.remove(dealId);
    // Its scheduled activities go with it: off Activities and the overdue count. A deal sent back
    // has already handed them to its lead, where they stay activities.
    agendaActivities().removeIf([dealId](const QJsonObject& a) { return idOf(a, u"dealId"_s) == dealId; });
}

// ---- Routes ----

// The path's segments after "/deals/", each decoded on its own (a uid may hold a "/").
QStringList segmentsAfter(const FakeRequest& r, int skip) {
    // The raw path is split first and decoded afterwards. "/deals/12/access/a%2Fb" with a skip of
    // 2 gives "access" and "a/b"; decoding first would cut the uid in two.
    QStringList parts = r.path.split(u'/', Qt::SkipEmptyParts).mid(skip);
    for (QString& part : parts) part = QUrl::fromPercentEncoding(part.toUtf8());
    return parts;
}

std::optional<FakeReply> answerStages(const FakeRequest& r) {
    PipelineTrialState& s = state();
    // Skipping "deals" and "stages" leaves an empty list for the collection itself, or a single
    // segment that is "reorder" or a stage id.
    const QStringList rest = segmentsAfter(r, 2);
    const QJsonObject body = r.json().toObject();
    if (rest.isEmpty()) {
        if (r.method == "GET") {
            // Hidden stages are listed only on request. A stage without an "active" field counts
            // as active.
            const bool all = r.queryValue(u"includeInactive"_s) == QLatin1String("true");
            QJsonArray list;
            for (const QJsonObject& st : sortedStages())
                if (all || st.value(u"active"_s).toBool(true)) list.append(st);
            return FakeReply::json(QJsonObject{{u"stages"_s, list}});
        }
        if (r.method != "POST") return std::nullopt;
        const QString name = body.value(u"name"_s).toString().trimmed();
        if (name.isEmpty()) return failure(400, u"A stage needs a name"_s);
        // The new stage goes last: with orders 10, 20 and 30 it gets 40, and the first stage of an
        // empty board gets 10. Hidden stages count too.
        qint64 last = 0;
        for (const QJsonObject& st : s.stages) last = std::max(last, idOf(st, u"sortOrder"_s));
        const qint64 id = pages().nextStageId++;
        s.stages.append(QJsonObject{{u"stageId"_s, id},
                                    {u"name"_s, name},
                                    {u"sortOrder"_s, last + 10},
                                    {u"isWon"_s, body.value(u"isWon"_s).toBool()},
                                    {u"isLost"_s, body.value(u"isLost"_s).toBool()},
                                    {u"active"_s, true}});
        return FakeReply::json(QJsonObject{{u"stageId"_s, id}});
    }
    if (rest.size() != 1) return std::nullopt;
    if (rest.first() == QLatin1String("reorder") && r.method == "PUT") {
        const QJsonArray order = body.value(u"order"_s).toArray();
        // An order of [7, 3] gives stage 7 the position 10 and stage 3 the position 20. Ids that
        // match no stage are skipped, and stages not in the list keep the position they had.
        for (qsizetype i = 0; i < order.size(); ++i)
            if (QJsonObject* st = stageFor(order.at(i).toInteger())) st->insert(u"sortOrder"_s, i * 10 + 10);
        return ok();
    }
    bool number = false;
    const qint64 stageId = rest.first().toLongLong(&number);
    // Text that is not a number is no stage id, so the request is declined rather than answered
    // with 404.
    if (!number) return std::nullopt;
    QJsonObject* st = stageFor(stageId);
    if (!st) return failure(404, u"No such stage"_s);
    if (r.method == "PUT") {
        // Only the fields sent are changed; a body without "name" leaves the name alone, but a
        // blank one is refused.
        if (body.contains(u"name"_s)) {
            const QString name = body.value(u"name"_s).toString().trimmed();
            if (name.isEmpty()) return failure(400, u"A stage needs a name"_s);
            st->insert(u"name"_s, name);
        }
        if (body.value(u"active"_s).isBool()) st->insert(u"active"_s, body.value(u"active"_s));
        // A stage is won or lost, never both.
        if (body.value(u"isWon"_s).isBool()) {
            st->insert(u"isWon"_s, body.value(u"isWon"_s));
            if (body.value(u"isWon"_s).toBool()) st->insert(u"isLost"_s, false);
        }
        if (body.value(u"isLost"_s).isBool()) {
            st->insert(u"isLost"_s, body.value(u"isLost"_s));
            if (body.value(u"isLost"_s).toBool()) st->insert(u"isWon"_s, false);
        }
        return ok();
    }
    if (r.method == "DELETE") {
        // A stage that still holds deals cannot go, because a deal whose stage is gone drops off
        // the board. Deals merged away do not count and do not block the deletion.
        const qint64 held = std::count_if(s.deals.begin(), s.deals.end(), [stageId](const QJsonObject& d) {
            return idOf(d, u"stageId"_s) == stageId &&
                   d.value(u"status"_s).toString() != QLatin1String("merged");
        });
        if (held > 0)
            return failure(
                409,
                u"Exception: This stage still holds %1 deal%2; move them to another stage first."_s.arg(held)
                    .arg(held == 1 ? QString() : u"s"_s));
        s.stages.erase(
            std::remove_if(s.stages.begin(), s.stages.end(),
                           [stageId](const QJsonObject& x) { return idOf(x, u"stageId"_s) == stageId; }),
            s.stages.end());
        return ok();
    }
    return std::nullopt;
}

// The company's name as the rest of the trial data spells it.
QString companyNameOf(const TrialStore& store, const QString& number) {
    // Tried in turn: a deal already on the company, then the watchlist, then the seeded company
    // profile. The result is empty when none of them knows the number.
    for (const QJsonObject& d : state().deals)
        if (d.value(u"companyNumber"_s).toString() == number) return d.value(u"companyName"_s).toString();
    for (const QJsonObject& c : itemsAt(store, u"/watchlist"_s, u"items"_s))
        if (c.value(u"company_number"_s).toString() == number) return c.value(u"company_name"_s).toString();
    const QJsonObject profile =
        store.seeded("GET", u"/companies/"_s + number).value_or(QJsonValue()).toObject();
    return profile.value(u"company_name"_s).toString();
}

FakeReply create(const TrialStore& store, const QJsonObject& body) {
    PipelineTrialState& s = state();
    const QString number = body.value(u"companyNumber"_s).toString().trimmed();
    const QString title = body.value(u"title"_s).toString().trimmed();
    if (number.isEmpty() || title.isEmpty()) return failure(400, u"Pick a company and enter a title."_s);
    // A stage named in the request is taken even if it is hidden or closed. With none named, or an
    // unknown one, the first visible open stage in board order is used.
    const QJsonObject* stage = body.contains(u"stageId"_s) ? s.stage(idOf(body, u"stageId"_s)) : nullptr;
    if (!stage)
        for (const QJsonObject& st : sortedStages())
            if (st.value(u"active"_s).toBool(true) && statusOf(st) == QLatin1String("open")) {
                // Looked up again because `st` belongs to the sorted copy, which is gone after the
                // loop.
                stage = s.stage(idOf(st, u"stageId"_s));
                break;
            }
    if (!stage) return failure(400, u"Set up a stage first"_s);
    const qint64 stageId = idOf(*stage, u"stageId"_s);
    // The deal goes to the bottom of its column: below deals at 10 and 20 it gets 30, and in an
    // empty column 10.
    qint64 last = 0;
    for (const QJsonObject& d : s.deals)
        if (idOf(d, u"stageId"_s) == stageId) last = std::max(last, idOf(d, u"sortOrder"_s));
    const qint64 id = pages().nextDealId++;
    QJsonObject deal{{u"dealId"_s, id},
                     {u"companyNumber"_s, number},
                     {u"title"_s, title},
                     {u"stageId"_s, stageId},
                     {u"sortOrder"_s, last + 10},
                     {u"ownerUid"_s, PipelineTrialState::kSignedInOwner},
                     {u"status"_s, statusOf(*stage)},
                     {u"createdAt"_s, nowIso()},
                     {u"updatedAt"_s, nowIso()}};
    const QString name = companyNameOf(store, number);
    // An unknown company leaves the name out instead of storing an empty one.
    if (!name.isEmpty()) deal.insert(u"companyName"_s, name);
    if (body.value(u"value"_s).isDouble()) deal.insert(u"value"_s, body.value(u"value"_s));
    if (body.value(u"primaryEmail"_s).isString())
        deal.insert(u"primaryEmail"_s, body.value(u"primaryEmail"_s));
    s.deals.append(deal);
    logEntry(id, u"note"_s, u"Deal raised"_s);
    return FakeReply::json(QJsonObject{{u"dealId"_s, id}});
}

// Opens a deal in the first visible open stage without checking its input or logging anything; the
// caller writes the timeline entry that says where the deal came from.
qint64 openNewDeal(const QString& number, const QString& companyName, const QString& title,
                   const QJsonObject& extras) {
    PipelineTrialState& s = state();
    const QJsonObject* stage = nullptr;
    for (const QJsonObject& st : sortedStages())
        if (st.value(u"active"_s).toBool(true) && statusOf(st) == QLatin1String("open")) {
            stage = s.stage(idOf(st, u"stageId"_s));
            break;
        }
    // With no open stage to use, the deal gets stage 0. It is still stored, but the board does not
    // list it until it is moved to a real stage.
    const qint64 stageId = stage ? idOf(*stage, u"stageId"_s) : 0;
    qint64 last = 0;
    for (const QJsonObject& d : s.deals)
        if (idOf(d, u"stageId"_s) == stageId) last = std::max(last, idOf(d, u"sortOrder"_s));
    const qint64 id = pages().nextDealId++;
    QJsonObject deal{{u"dealId"_s, id},           {u"companyNumber"_s, number},
                     {u"title"_s, title},         {u"stageId"_s, stageId},
                     {u"sortOrder"_s, last + 10}, {u"ownerUid"_s, PipelineTrialState::kSignedInOwner},
                     {u"status"_s, u"open"_s},    {u"createdAt"_s, nowIso()},
                     {u"updatedAt"_s, nowIso()}};
    if (!companyName.isEmpty()) deal.insert(u"companyName"_s, companyName);
    // Laid on last, so a key in `extras` replaces the default set above.
    for (auto it = extras.begin(); it != extras.end(); ++it) deal.insert(it.key(), it.value());
    s.deals.append(deal);
    return id;
}

std::optional<FakeReply> answerDeal(const FakeRequest& r, qint64 dealId, const QStringList& rest) {
    PipelineTrialState& s = state();
    const QString caller = callerUid(r);
    QJsonObject* d = s.deal(dealId);
    if (!d) return failure(404, u"No such deal"_s);
    // value(0) gives an empty text when nothing follows the deal id, so `what` can be compared
    // without checking the size first.
    const QString what = rest.value(0);

    // Reads are answered ahead of the permission check below, so a view-only deal can still be
    // opened.
    if (r.method == "GET") {
        if (what == QLatin1String("detail") && rest.size() == 1) return FakeReply::json(detailOf(*d, caller));
        if (what == QLatin1String("activities") && rest.size() == 1) {
            QJsonArray list;
            for (const QJsonObject& a : timelineOf(dealId)) list.append(a);
            return FakeReply::json(QJsonObject{{u"activities"_s, list}});
        }
        if (what == QLatin1String("access") && rest.size() == 1) return FakeReply::json(accessOf(*d, caller));
        if (rest.isEmpty()) return FakeReply::json(s.dealFor(*d, caller));
        return std::nullopt;
    }

    // Each kind of write passes this gate. Deleting, merging and changing access then ask for the
    // manage level as well.
    if (!PipelineTrialState::mayEdit(*d)) return failure(403, u"You can only view this deal"_s);
    const QJsonObject body = r.json().toObject();
    if (rest.isEmpty()) {
        if (r.method == "PUT") return update(*d, body);
        if (r.method == "DELETE") {
            if (!mayManage(*d)) return failure(403, u"Only the deal's managers can delete it"_s);
            forget(dealId);
            return ok();
        }
        return std::nullopt;
    }
    if (r.method == "POST" && rest.size() == 1) {
        if (what == QLatin1String("move")) return move(*d, body);
        if (what == QLatin1String("clear-attention")) {
            d->insert(u"attention"_s, false);
            d->remove(u"attentionReason"_s);
            return ok();
        }
        if (what == QLatin1String("activities")) return addActivity(*d, body, caller);
        if (what == QLatin1String("merge")) {
            if (!mayManage(*d)) return failure(403, u"You need manage rights on both deals"_s);
            return merge(*d, body);
        }
        if (what == QLatin1String("access")) {
            if (!mayManage(*d)) return failure(403, u"Only the deal's managers can share it"_s);
            return grant(*d, body, caller);
        }
    }
    // The uid arrives as a segment of its own, already decoded, so it can be compared with the
    // stored grants directly.
    if (r.method == "DELETE" && what == QLatin1String("access") && rest.size() == 2) {
        if (!mayManage(*d)) return failure(403, u"Only the deal's managers can share it"_s);
        return revoke(*d, rest.at(1), caller);
    }
    return std::nullopt;
}

// Done toggles and deletions of timeline entries; the agenda's own entries are changed by the
// activities rules, except a deletion, which they leave alone.
std::optional<FakeReply> answerActivity(const FakeRequest& r, qint64 activityId) {
    qint64 dealId = 0;
    QJsonObject* own = timelineEntry(activityId, &dealId);
    // The agenda is searched only when no deal's own timeline has the entry, so exactly one of
    // `own` and `agenda` is usable below.
    const qsizetype agenda = own ? -1 : agendaIndex(activityId);
    if (!own && agenda < 0) return std::nullopt;
    if (!own) dealId = idOf(agendaActivities().at(agenda), u"dealId"_s);
    // May be null, since an agenda activity need not belong to a deal. In that case there is no
    // deal permission to check and no next step to refresh.
    QJsonObject* d = state().deal(dealId);
    if (d && !PipelineTrialState::mayEdit(*d)) return failure(403, u"You can only view this deal"_s);

    // Ticking an agenda activity ends in the nullopt below, which leaves it to the activities
    // rules.
    if (r.method == "PUT" && own) {
        own->insert(u"done"_s, r.json().toObject().value(u"done"_s).toBool());
    } else if (r.method == "DELETE") {
        if (own) {
            QList<QJsonObject>& list = pages().timelines[dealId];
            list.erase(std::remove_if(list.begin(), list.end(),
                                      [activityId](const QJsonObject& a) {
                                          return idOf(a, u"activityId"_s) == activityId;
                                      }),
                       list.end());
        } else {
            agendaActivities().removeAt(agenda);
        }
    } else {
        return std::nullopt;
    }
    // Runs after the change, so the deal's stored next step reflects the entry just ticked or
    // removed.
    if (d) refreshNextActivity(*d);
    return ok();
}

}  // namespace

QList<QJsonObject> dealsOfAddresses(const QStringList& emails) {
    // Addresses are trimmed and lower-cased on both sides, so case and stray spaces do not hide a
    // match.
    QSet<QString> wanted;
    for (const QString& e : emails) wanted.insert(e.trimmed().toLower());
    QList<QJsonObject> out;
    for (const QJsonObject& d : state().deals) {
        if (d.value(u"status"_s).toString() == QLatin1String("merged")) continue;
        bool theirs = wanted.contains(d.value(u"primaryEmail"_s).toString().trimmed().toLower());
        // A deal also belongs to an address that appears only among its contacts, not just to the
        // one set as its primary.
        for (const QJsonValue& c : pages().details.value(idOf(d, u"dealId"_s)).value(u"contacts"_s).toArray())
            theirs = theirs || wanted.contains(c.toObject().value(u"email"_s).toString().trimmed().toLower());
        if (!theirs) continue;
        QJsonObject entry;
        for (const QString& key : {u"dealId"_s, u"title"_s, u"status"_s, u"companyNumber"_s, u"companyName"_s,
                                   u"closedAt"_s, u"createdAt"_s, u"updatedAt"_s})
            if (d.contains(key)) entry.insert(key, d.value(key));
        // The amount is handed over as "dealValue", not under the name the deal itself uses.
        if (d.value(u"value"_s).isDouble()) entry.insert(u"dealValue"_s, d.value(u"value"_s));
        if (const QJsonObject* st = state().stage(idOf(d, u"stageId"_s)))
            entry.insert(u"stageName"_s, st->value(u"name"_s));
        out.append(entry);
    }
    return out;
}

// Hands out the live object rather than a copy, so a change made through it shows on the next read
// of the board.
PipelineTrialState& pipelineTrialState() {
    return state();
}

qint64 dealFromLead(const QJsonObject& lead) {
    // Collapsing runs of spaces keeps the name comparable in the look-up below and clean to split
    // further down.
    const QString person = lead.value(u"contactName"_s).toString().simplified();
    QString email = lead.value(u"contactEmail"_s).toString().trimmed();
    // An address found for the lead's contact on Lead Contacts is theirs too.
    if (email.isEmpty() && !person.isEmpty())
        email = leadContactEmail(person, lead.value(u"organisation"_s).toString()).value_or(QString());
    QJsonObject extras;
    if (!email.isEmpty()) extras.insert(u"primaryEmail"_s, email);
    if (lead.value(u"value"_s).isDouble()) extras.insert(u"value"_s, lead.value(u"value"_s));
    // An empty date is not copied, so the deal has no expectedClose at all instead of a blank one.
    if (!lead.value(u"expectedClose"_s).toString().isEmpty())
        extras.insert(u"expectedClose"_s, lead.value(u"expectedClose"_s));
    const qint64 id =
        openNewDeal(lead.value(u"companyNumber"_s).toString(),
                    lead.value(u"companyName"_s).toString(lead.value(u"organisation"_s).toString()),
                    lead.value(u"title"_s).toString(), extras);
    // The lead's contact is the deal's person.
    QJsonObject contact{{u"isPrimary"_s, true}};
    // The first word becomes firstName and the rest together lastName; a single word gives a
    // firstName only.
    const QStringList names = person.split(u' ', Qt::SkipEmptyParts);
    if (!names.isEmpty()) contact.insert(u"firstName"_s, names.first());
    if (names.size() > 1) contact.insert(u"lastName"_s, names.mid(1).join(u' '));
    if (!email.isEmpty()) contact.insert(u"email"_s, email);
    if (!lead.value(u"contactPhone"_s).toString().isEmpty())
        contact.insert(u"phone"_s, lead.value(u"contactPhone"_s));
    // isPrimary is always there, so a size of 1 means nothing is known about the person and no
    // contact is stored. Indexing creates the new deal's details entry, which the detail page and
    // the search by address read.
    if (contact.size() > 1) pages().details[id].insert(u"contacts"_s, QJsonArray{contact});
    // Its scheduled activities are the deal's now.
    const qint64 leadId = idOf(lead, u"leadId"_s);
    // The check that leadId is present matters: an activity without one would read as 0. The
    // activities are relabelled in place, so they keep their ids and due times.
    for (QJsonObject& a : agendaActivities())
        if (a.contains(u"leadId"_s) && idOf(a, u"leadId"_s) == leadId) {
            a.remove(u"leadId"_s);
            a.insert(u"dealId"_s, id);
        }
    logEntry(id, u"note"_s, u"Promoted from a lead"_s);
    return id;
}

// Moves entries with a due time out of the timelines and hands them to the caller. They are
// removed, not copied, because timelineOf also reads the agenda and would otherwise show them
// twice.
QList<QJsonObject> takeScheduledTimelineEntries() {
    QList<QJsonObject> out;
    for (auto it = pages().timelines.begin(); it != pages().timelines.end(); ++it) {
        const QJsonObject* deal = state().deal(it.key());
        QList<QJsonObject>& list = it.value();
        // Walking backwards keeps the positions still to come valid after each takeAt, and
        // prepending restores the order the entries had within their deal.
        for (qsizetype i = list.size() - 1; i >= 0; --i) {
            if (!list.at(i).contains(u"dueAt"_s)) continue;
            QJsonObject a = list.takeAt(i);
            // Shown at its due time, for whoever owns the deal.
            a.remove(u"activityAt"_s);
            // An entry whose deal is not found, or whose deal names no owner, goes to the
            // signed-in user.
            a.insert(u"ownerUid"_s,
                     deal ? deal->value(u"ownerUid"_s).toString(PipelineTrialState::kSignedInOwner)
                          : PipelineTrialState::kSignedInOwner);
            out.prepend(a);
        }
    }
    return out;
}

QList<QJsonObject> dealEntriesOfCompany(const QString& companyNumber) {
    QList<QJsonObject> out;
    // An empty number would otherwise match deals that carry no company number.
    if (companyNumber.isEmpty()) return out;
    for (const QJsonObject& d : state().deals) {
        if (d.value(u"companyNumber"_s).toString() != companyNumber ||
            d.value(u"status"_s).toString() == QLatin1String("merged"))
            continue;
        // Entries are newest first within a deal, but the deals simply follow one another; the
        // list as a whole is not sorted by time.
        out.append(timelineOf(idOf(d, u"dealId"_s)));
    }
    return out;
}

// Ticks an entry wherever it is kept, on a deal's timeline or in the agenda, and returns false
// when neither has it. It makes no permission check. The next step needs no refresh here, because
// dealFor works it out on each read.
bool setDealActivityDone(qint64 activityId, bool done) {
    qint64 dealId = 0;
    QJsonObject* a = timelineEntry(activityId, &dealId);
    if (!a) {
        const qsizetype i = agendaIndex(activityId);
        if (i < 0) return false;
        a = &agendaActivities()[i];
    }
    a->insert(u"done"_s, done);
    return true;
}

const QList<QJsonObject>& pipelineTeam() {
    return pages().team;
}

// The pointer allows changes in place and holds until a deal is added or erased. Deals merged away
// are found as well.
QJsonObject* PipelineTrialState::deal(qint64 dealId) {
    for (QJsonObject& d : deals)
        if (idOf(d, u"dealId"_s) == dealId) return &d;
    return nullptr;
}

const QJsonObject* PipelineTrialState::stage(qint64 stageId) const {
    for (const QJsonObject& s : stages)
        if (idOf(s, u"stageId"_s) == stageId) return &s;
    return nullptr;
}

// Only "view" forbids changes; a deal without a level may be edited.
bool PipelineTrialState::mayEdit(const QJsonObject& deal) {
    return deal.value(u"myPermission"_s).toString() != QLatin1String("view");
}

QJsonObject PipelineTrialState::dealFor(const QJsonObject& deal, const QString& uid) const {
    // Worked out on a copy, so the caller's uid, the next step and the stage's name never get into
    // the stored deal. That lets the same deal be shown to different callers.
    QJsonObject d = deal;
    refreshNextActivity(d);
    d.insert(u"ownerUid"_s, shownUid(d.value(u"ownerUid"_s).toString(), uid));
    // A deal whose stage no longer exists is returned without the stage fields.
    if (const QJsonObject* s = stage(idOf(d, u"stageId"_s))) {
        d.insert(u"stageName"_s, s->value(u"name"_s));
        d.insert(u"stageIsWon"_s, s->value(u"isWon"_s).toBool());
        d.insert(u"stageIsLost"_s, s->value(u"isLost"_s).toBool());
    }
    return d;
}

QJsonObject PipelineTrialState::board(const QString& uid) const {
    QList<QJsonObject> shown;
    for (const QJsonObject& s : stages)
        if (s.value(u"active"_s).toBool(true)) shown.append(s);
    std::stable_sort(shown.begin(), shown.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return idOf(a, u"sortOrder"_s) < idOf(b, u"sortOrder"_s);
    });
    QJsonArray stageList;
    for (const QJsonObject& s : shown) stageList.append(s);
    QJsonArray dealList;
    // A deal on a hidden or deleted stage is left out of the board but stays in the state, and
    // returns when its stage is made active again or it is moved.
    for (const QJsonObject& d : deals) {
        const QJsonObject* s = stage(idOf(d, u"stageId"_s));
        if (s && s->value(u"active"_s).toBool(true)) dealList.append(dealFor(d, uid));
    }
    return QJsonObject{{u"stages"_s, stageList}, {u"deals"_s, dealList}};
}

void installPipelineRules(TrialStore& store) {
    PipelineTrialState& pipeline = state();
    DealPages& p = pages();
    const QJsonObject seeded = store.seeded("GET", u"/deals/board"_s).value_or(QJsonValue()).toObject();
    // Installing again starts over: lists, timelines and counters are reset first, so nothing left
    // by an earlier store mixes with this one's data.
    pipeline.stages.clear();
    pipeline.deals.clear();
    p = DealPages();
    for (const QJsonValue& v : seeded.value(u"stages"_s).toArray()) {
        pipeline.stages.append(v.toObject());
        p.nextStageId = std::max(p.nextStageId, idOf(v.toObject(), u"stageId"_s) + 1);
    }
    for (const QJsonValue& v : seeded.value(u"deals"_s).toArray()) {
        const QJsonObject deal = v.toObject();
        const qint64 id = idOf(deal, u"dealId"_s);
        pipeline.deals.append(deal);
        // With a seeded deal 6004 the next new deal gets 6005; if all seeded ids are below 6000,
        // the first one is 6000.
        p.nextDealId = std::max(p.nextDealId, id + 1);
        const QString at = u"/deals/%1/"_s.arg(id);
        p.details.insert(id, store.seeded("GET", at + u"detail"_s).value_or(QJsonValue()).toObject());
        // An absent list gives an empty one, so a deal seeded without activities still gets its
        // timeline entry.
        const QList<QJsonObject> timeline = itemsAt(store, at + u"activities"_s, u"activities"_s);
        for (const QJsonObject& a : timeline)
            p.nextActivityId = std::max(p.nextActivityId, idOf(a, u"activityId"_s) + 1);
        p.timelines.insert(id, timeline);
        const QList<QJsonObject> grants = itemsAt(store, at + u"access"_s, u"grants"_s);
        if (!grants.isEmpty()) p.grants.insert(id, grants);
    }
    p.team = itemsAt(store, u"/deals/users"_s, u"users"_s);
    p.store = &store;

    // Static, so the rule below can use the patterns after this function has returned. This one
    // needs digits after "/deals/", which keeps paths such as "/deals/board" from being read as a
    // deal id.
    static const QRegularExpression dealPath(u"^/deals/(\\d+)(/.*)?$"_s);
    static const QRegularExpression activityPath(u"^/deals/activities/(\\d+)$"_s);
    static const QRegularExpression demotePath(u"^/leads/demote/(\\d+)$"_s);

    // The store is held by reference, so it has to outlive the rule.
    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        PipelineTrialState& s = state();
        const QString path = r.decodedPath;
        const bool get = r.method == "GET";

        if (get && path == QLatin1String("/deals/board")) return FakeReply::json(s.board(callerUid(r)));
        if (get && path == QLatin1String("/deals/users")) {
            QJsonArray list;
            const QString caller = callerUid(r);
            // Starts out true when there is no caller, since there is then nobody to add to the
            // list.
            bool listed = caller.isEmpty();
            for (const QJsonObject& m : pages().team) {
                list.append(m);
                listed = listed || m.value(u"uid"_s).toString() == caller;
            }
            // The signed-in user is one of the team too, so screens can name them.
            if (!listed)
                list.prepend(QJsonObject{
                    {u"uid"_s, caller}, {u"displayName"_s, callerName(r)}, {u"email"_s, callerEmail(r)}});
            return FakeReply::json(QJsonObject{{u"users"_s, list}});
        }
        if (path == QLatin1String("/deals/stages") || path.startsWith(QLatin1String("/deals/stages/")))
            return answerStages(r);
        if (r.method == "POST" && path == QLatin1String("/deals")) return create(store, r.json().toObject());
        if (get) {
            const QStringList segments = r.path.split(u'/', Qt::SkipEmptyParts);
            // The segments come from the undecoded path, so an encoded slash in the company number
            // does not add a segment.
            if (segments.size() == 3 && segments.at(1) == QLatin1String("company")) {
                const QString number = QUrl::fromPercentEncoding(segments.at(2).toUtf8());
                QJsonArray list;
                for (const QJsonObject& d : s.deals)
                    if (d.value(u"companyNumber"_s).toString() == number)
                        list.append(s.dealFor(d, callerUid(r)));
                return FakeReply::json(QJsonObject{{u"deals"_s, list}});
            }
        }
        if (const QRegularExpressionMatch m = activityPath.match(path); m.hasMatch())
            return answerActivity(r, m.captured(1).toLongLong());
        if (const QRegularExpressionMatch m = demotePath.match(path); m.hasMatch() && r.method == "POST") {
            QJsonObject* d = s.deal(m.captured(1).toLongLong());
            if (!d) return failure(404, u"No such deal"_s);
            if (!PipelineTrialState::mayEdit(*d)) return failure(403, u"You can only view this deal"_s);
            const qint64 dealId = m.captured(1).toLongLong();
            const QString reason = r.json().toObject().value(u"reason"_s).toString();
            // What was logged on the deal becomes the lead's history; its scheduled activities stay
            // activities (open or done, with their due times), now the lead's.
            QList<QJsonObject> logged;
            const QDateTime now = QDateTime::currentDateTimeUtc();
            // Only the deal's own entries go into the lead's history. The agenda's activities are
            // passed on separately below, so none is handed over twice.
            for (const QJsonObject& a : pages().timelines.value(dealId)) logged.append(timelineRow(a, now));
            const std::optional<qint64> leadId =
                takeBackDeal(*d, pages().details.value(dealId), logged, reason);
            // This has to happen before forget(), which deletes agenda activities that still carry
            // the deal's id. Without a lead there is nowhere to move them, and they go with the
            // deal.
            if (leadId)
                for (QJsonObject& a : agendaActivities()) {
                    if (idOf(a, u"dealId"_s) != dealId) continue;
                    a.remove(u"dealId"_s);
                    a.insert(u"leadId"_s, *leadId);
                    a.insert(u"companyNumber"_s, d->value(u"companyNumber"_s));
                    if (d->value(u"companyName"_s).isString())
                        a.insert(u"companyName"_s, d->value(u"companyName"_s));
                }
            forget(dealId);
            // When no lead id came back, the reply still carries a number, taken from the local
            // counter.
            return FakeReply::json(QJsonObject{{u"leadId"_s, leadId ? *leadId : pages().nextLeadId++}});
        }

        if (r.method == "POST" && path == QLatin1String("/deals/reorder")) {
            const QJsonObject body = r.json().toObject();
            const qint64 stageId = idOf(body, u"stageId"_s);
            if (!s.stage(stageId)) return failure(404, u"No such stage"_s);
            const QJsonArray order = body.value(u"order"_s).toArray();
            // The list gives the column from top to bottom: [12, 9] puts deal 12 at 10 and deal 9
            // at 20. A listed deal from another column is brought into this stage, and unknown ids
            // are skipped.
            for (qsizetype i = 0; i < order.size(); ++i) {
                if (QJsonObject* d = s.deal(order.at(i).toInteger())) {
                    d->insert(u"stageId"_s, stageId);
                    d->insert(u"sortOrder"_s, i * 10 + 10);
                }
            }
            return ok();
        }

        // Tried last, after the fixed paths. A path that does not match is declined with nullopt,
        // while a numbered deal that does not exist gets a 404 from answerDeal.
        const QRegularExpressionMatch m = dealPath.match(path);
        if (!m.hasMatch()) return std::nullopt;
        return answerDeal(r, m.captured(1).toLongLong(), segmentsAfter(r, 2));
    });
}

}  // namespace kelvanto::trial
