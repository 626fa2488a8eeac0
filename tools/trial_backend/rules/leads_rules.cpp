/*
 * Answers the "/leads" requests from one in-memory LeadsData and offers the same data to other
 * rules. installLeadsRules() fills it from the seed, sets the id counters and adds a handler that
 * calls answer(), which deals with board, league, stages and single leads and passes life-cycle
 * actions to lifeCycle(). Scheduled activities and deals are held elsewhere, so timelines, merges
 * and deletions reach into the agenda and the pipeline's state. addImportedLead(), takeBackDeal()
 * and leadsOfAddresses() work outside the request path and find the data through a weak pointer to
 * the latest installation.
 */
#include "rules/leads_rules.h"

#include "rules/activities_rules.h"
#include "rules/engagement_rules.h"
#include "rules/leads_data.h"
#include "rules/pipeline_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <memory>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;

// Decodes as UTF-8, which matters for the texts below that hold a long dash or curly quotes.
QString s(const char* text) {
    return QString::fromUtf8(text);
}

// A collection held by the store comes first; otherwise the list is read from the seeded GET reply
// under `key`. With neither, the result is an empty list, which callers treat as nothing seeded.
QList<QJsonObject> itemsAt(const TrialStore& store, const QString& path, const QString& key) {
    if (auto items = store.collectionItems(path)) return *items;
    QList<QJsonObject> out;
    if (auto reply = store.seeded("GET", path))
        for (const QJsonValue& v : reply->toObject().value(key).toArray()) out.append(v.toObject());
    return out;
}

QJsonArray toArray(const QList<QJsonObject>& items) {
    QJsonArray a;
    for (const QJsonObject& o : items) a.append(o);
    return a;
}

// UTC in whole seconds, so entries logged in quick succession can carry the same time; code that
// sorts by time has to keep their order itself.
QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

qint64 idOf(const QJsonObject& o, const char* key) {
    return o.value(s(key)).toInteger();
}

FakeReply message(int status, const QString& text) {
    return FakeReply::json(QJsonObject{{s("message"), text}}, status);
}

// Marks the leads the tidy-up may take. The flag is internal and shownLead() strips it before a
// lead is sent.
bool automated(const QJsonObject& lead) {
    return lead.value(s("automatedEngagement")).toBool();
}
// Only an owner counts here, unlike the qualification bar's test, which also looks at notes, calls
// and the stage.
bool worked(const QJsonObject& lead) {
    return !lead.value(s("ownerUid")).toString().isEmpty();
}

// Gives "Title — Organisation (Campaign)", leaving out the organisation or the campaign with its
// punctuation when it is empty.
QString sampleOf(const QJsonObject& lead) {
    QString text = lead.value(s("title")).toString();
    const QString org = lead.value(s("organisation")).toString();
    if (!org.isEmpty()) text += s(" — ") + org;
    const QString campaign = lead.value(s("sourceRef")).toString();
    if (!campaign.isEmpty()) text += s(" (") + campaign + s(")");
    return text;
}

// A lead as the screens are sent it: its number is its contact's score as the engagement store
// holds it (the one Top Contacts and the contact page show), and a lead whose contact has none held
// carries no number. Its contact's opens and clicks come with it for the league.
QJsonObject shownLead(const TrialStore& store, QJsonObject lead, QJsonObject* held = nullptr) {
    // The lead is a copy, so the flag and the score of the stored one stay as they are.
    lead.remove(s("automatedEngagement"));
    const QJsonObject engagement = engagementOf(store, lead.value(s("contactEmail")).toString());
    // leadScore is preferred and engagementScore is the fallback, the same choice the
    // qualification bar makes, so that the bar and the cards judge by one number.
    const QJsonValue score = engagement.value(s("leadScore")).isDouble()
                                 ? engagement.value(s("leadScore"))
                                 : engagement.value(s("engagementScore"));
    // A score stored on the lead itself is replaced or dropped, never shown: a lead stored with 40
    // whose contact now holds 55 is sent with 55.
    if (score.isDouble())
        lead.insert(s("score"), score.toInteger());
    else
        lead.remove(s("score"));
    if (held) *held = engagement;
    return lead;
}

// A lead without a status counts as open.
bool isOpen(const QJsonObject& lead) {
    return lead.value(s("status")).toString(s("open")) == s("open");
}

// A stage without an "active" value counts as shown. Leads are filtered by status alone, so an
// open lead standing in a hidden stage is still in the reply.
QJsonObject board(const TrialStore& store, const LeadsData& d) {
    QList<QJsonObject> shown;
    for (const QJsonObject& st : d.stages)
        if (st.value(s("active")).toBool(true)) shown.append(st);
    QList<QJsonObject> leads;
    for (const QJsonObject& l : d.leads)
        // Snoozed, archived, promoted and merged leads are off the board.
        if (isOpen(l)) leads.append(shownLead(store, l));
    return {{s("stages"), toArray(shown)}, {s("leads"), toArray(leads)}};
}

// The league: the open leads whose contacts have a score, hottest first, each with its contact's
// opens and clicks, so the ranking agrees with the board's cards, the lead's timeline and the
// contact page, and follows every lead created, removed or archived.
QJsonObject league(const TrialStore& store, const LeadsData& d, int limit) {
    QList<QJsonObject> entries;
    for (const QJsonObject& l : d.leads) {
        if (!isOpen(l)) continue;
        QJsonObject held;
        QJsonObject entry = shownLead(store, l, &held);
        // shownLead() has removed the score when the contact has none, so a missing key here means
        // there is nothing to rank by.
        if (!entry.contains(s("score"))) continue;
        entry.insert(s("openCount"), held.value(s("openCount")).toInteger());
        entry.insert(s("clickCount"), held.value(s("clickCount")).toInteger());
        entries.append(entry);
    }
    // The stable sort keeps leads with equal scores in the order the board holds them.
    std::stable_sort(entries.begin(), entries.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(s("score")).toInteger() > b.value(s("score")).toInteger();
    });
    // Cut only after sorting, so the hottest remain. A limit of 0, which a missing or unreadable
    // query value becomes, gives the whole league.
    if (limit > 0 && entries.size() > limit) entries.resize(limit);
    return {{s("leads"), toArray(entries)}};
}

// Works on open leads marked as automated and passes all others through unchanged. The outcome is
// built in `remaining` and only put in place at the end, so a dry run counts exactly what a real
// run would do.
std::optional<FakeReply> tidyUp(LeadsData& d, bool dryRun) {
    qint64 deleted = 0, kept = 0;
    QJsonArray samples;
    QList<QJsonObject> remaining;
    for (const QJsonObject& l : d.leads) {
        if (!automated(l) || l.value(s("status")).toString(s("open")) != s("open")) {
            remaining.append(l);
            continue;
        }
        if (worked(l)) {
            // Someone worked it: archived, not deleted.
            ++kept;
            QJsonObject archived = l;
            archived.insert(s("status"), s("archived"));
            archived.insert(s("archivedReason"), s("Mailshot tidy-up"));
            remaining.append(archived);
        } else {
            ++deleted;
            if (samples.size() < 5) samples.append(sampleOf(l));
        }
    }
    // Read before the masked leads are moved and cleared, so the reply still gives their number
    // after a real run.
    const qint64 created = d.masked.size();
    if (!dryRun) {
        d.leads = remaining;
        const qint64 firstStage = d.stages.isEmpty() ? 0 : idOf(d.stages.first(), "stageId");
        for (QJsonObject m : d.masked) {
            m.insert(s("leadId"), d.nextLeadId++);
            m.insert(s("stageId"), firstStage);
            m.insert(s("createdAt"), now());
            m.insert(s("updatedAt"), now());
            d.leads.append(m);
        }
        // Emptied so that a second tidy-up does not add the same leads again; it then reports 0
        // created.
        d.masked.clear();
    }
    return FakeReply::json(QJsonObject{{s("dryRun"), dryRun},
                                       {s("deleted"), deleted},
                                       {s("created"), created},
                                       {s("keptWorked"), kept},
                                       {s("samples"), samples}});
}

// Takes the next activity id and puts the entry at the front, which keeps each lead's list newest
// first. An empty subject or body is left out of the entry altogether. A lead with no entries yet
// gets its list here.
void logActivity(LeadsData& d, qint64 leadId, const QString& type, const QString& subject,
                 const QString& body = QString()) {
    QJsonObject a{{s("activityId"), d.nextActivityId++},
                  {s("leadId"), leadId},
                  {s("type"), type},
                  {s("createdAt"), now()}};
    if (!subject.isEmpty()) a.insert(s("subject"), subject);
    if (!body.isEmpty()) a.insert(s("body"), body);
    d.activities[leadId].prepend(a);
}

// A lead's timeline, newest first: what was logged on it and the activities scheduled on it (those
// of a deal sent back among them), which stay activities, open or done, shown at their due time.
QList<QJsonObject> timelineOf(const LeadsData& d, qint64 leadId) {
    // Merges two sources into one list without changing either: the entries logged on the lead and
    // the agenda's activities that carry its id. Each row gets an "activityAt", which the sort at
    // the end relies on.
    QList<QJsonObject> rows;
    for (QJsonObject a : d.activities.value(leadId)) {
        if (!a.contains(s("activityAt"))) a.insert(s("activityAt"), a.value(s("createdAt")));
        rows.append(a);
    }
    // Taken once, so that all rows are held against the same moment when deciding what is overdue.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    for (const QJsonObject& a : agendaActivities()) {
        // The key is checked first because idOf() gives 0 for a missing one, which would make a
        // deal's activity look like lead 0's.
        if (!a.contains(s("leadId")) || idOf(a, "leadId") != leadId) continue;
        QJsonObject row{{s("activityId"), a.value(s("activityId"))},
                        {s("leadId"), leadId},
                        {s("type"), a.value(s("type")).toString(s("note"))}};
        // Only fields holding a non-empty text are copied, so the row has no blank keys.
        for (const char* key : {"subject", "body", "dueAt", "assignedTo", "createdBy", "outcomeName"})
            if (!a.value(s(key)).toString().isEmpty()) row.insert(s(key), a.value(s(key)));
        const bool done = a.value(s("done")).toBool();
        const QString due = a.value(s("dueAt")).toString();
        row.insert(s("done"), done);
        // The due time places the row, so an activity planned for next week stands above an entry
        // logged today. Without a due time the activity's own time is used.
        row.insert(s("activityAt"), due.isEmpty() ? a.value(s("activityAt")) : QJsonValue(due));
        // Done wins over the due time: an activity due yesterday is "done" if ticked off and
        // "overdue" if not, and one due tomorrow is "planned". An open activity without a due time
        // gets no status.
        if (done)
            row.insert(s("status"), s("done"));
        else if (!due.isEmpty())
            row.insert(s("status"),
                       QDateTime::fromString(due, Qt::ISODateWithMs) < now ? s("overdue") : s("planned"));
        rows.append(row);
    }
    // The lead's own entries are kept newest first, so of two logged in the same instant the later
    // one stays first.
    std::stable_sort(rows.begin(), rows.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return QDateTime::fromString(a.value(s("activityAt")).toString(), Qt::ISODateWithMs) >
               QDateTime::fromString(b.value(s("activityAt")).toString(), Qt::ISODateWithMs);
    });
    return rows;
}

// The activities scheduled on a lead go where the lead goes: to the lead or deal it is merged
// into, or away with it.
void movePlannedActivities(qint64 leadId, const QString& toKey, qint64 toId) {
    // The agenda is changed in place through a reference, so the move shows wherever
    // agendaActivities() is read.
    QList<QJsonObject>& agenda = agendaActivities();
    // Runs from the end, so removing an entry does not shift the ones still to be visited.
    for (qsizetype i = agenda.size() - 1; i >= 0; --i) {
        QJsonObject& a = agenda[i];
        if (!a.contains(s("leadId")) || idOf(a, "leadId") != leadId) continue;
        if (toKey.isEmpty()) {
            agenda.removeAt(i);
            continue;
        }
        // The old key goes before the new one is set. On a merge into another lead both are
        // "leadId", and the other order would remove the id just written.
        a.remove(s("leadId"));
        a.insert(toKey, toId);
    }
}

// The pointer leads into d.leads and holds only until a lead is added or removed there. The
// life-cycle actions that use it change leads in place and do not resize the list.
QJsonObject* leadById(LeadsData& d, qint64 id) {
    for (QJsonObject& l : d.leads)
        if (idOf(l, "leadId") == id) return &l;
    return nullptr;
}

// A reason of blanks only counts as none, so no empty note is logged and no empty text stored.
std::optional<QString> reasonIn(const QJsonObject& body) {
    const QString r = body.value(s("reason")).toString().trimmed();
    return r.isEmpty() ? std::nullopt : std::optional<QString>(r);
}

// What merging `source` into a lead or deal moves and fills in; carried out unless `dryRun`.
std::optional<FakeReply> merge(LeadsData& d, QJsonObject& source, const QJsonObject& body) {
    const qint64 sourceId = idOf(source, "leadId");
    const QString type = body.value(s("targetType")).toString();
    const qint64 targetId = body.value(s("targetId")).toInteger();
    // Without an explicit false this is a preview. The tidy-up does the opposite and runs for real
    // unless told otherwise.
    const bool dryRun = body.value(s("dryRun")).toBool(true);
    if (source.value(s("status")).toString() == s("merged"))
        return message(409, s("This lead has already been merged."));
    QJsonArray filled;
    qint64 moved = d.activities.value(sourceId).size();
    QString title;
    if (type == s("lead")) {
        if (targetId == sourceId) return message(400, s("A lead cannot merge into itself."));
        QJsonObject* target = leadById(d, targetId);
        if (!target) return message(404, s("No such lead."));
        title = target->value(s("title")).toString();
        moved += d.activities.value(targetId).size();
        // Pairs the field as stored with the name it is reported under. Only the target's empty
        // fields are filled: if the target has no phone and the source has one, "contact_phone" is
        // reported and the number copied, but a phone the target already holds stays.
        const QList<std::pair<QString, QString>> fields{{s("contactName"), s("contact_name")},
                                                        {s("contactEmail"), s("contact_email")},
                                                        {s("contactPhone"), s("contact_phone")},
                                                        {s("organisation"), s("organisation")},
                                                        {s("companyNumber"), s("company_number")}};
        for (const auto& [field, key] : fields) {
            const QString theirs = source.value(field).toString();
            if (target->value(field).toString().isEmpty() && !theirs.isEmpty()) {
                filled.append(key);
                if (!dryRun) target->insert(field, theirs);
            }
        }
        if (!dryRun) {
            // take() empties the source's timeline as it hands it over. Each entry's lead id is
            // rewritten to match the list it now sits in, and the scheduled activities follow
            // separately because they live in the agenda.
            QList<QJsonObject> list = d.activities.take(sourceId);
            for (QJsonObject& a : list) a.insert(s("leadId"), targetId);
            d.activities[targetId] = list + d.activities.value(targetId);
            movePlannedActivities(sourceId, s("leadId"), targetId);
        }
    } else if (type == s("deal")) {
        // A reference to the pipeline's own deals, so the checks see their present state. They run
        // before anything is changed and in a dry run too, so a preview gets the same refusals as
        // the real merge.
        QList<QJsonObject>& deals = pipelineTrialState().deals;
        const auto deal = std::find_if(deals.begin(), deals.end(), [targetId](const QJsonObject& x) {
            return idOf(x, "dealId") == targetId;
        });
        if (deal == deals.end()) return message(404, s("No such deal."));
        if (deal->value(s("status")).toString() == s("merged"))
            return message(409, s("That deal has been merged into another."));
        if (deal->value(s("myPermission")).toString() == s("view"))
            return message(403, s("You may only view that deal."));
        title = deal->value(s("title")).toString();
        if (deal->value(s("primaryEmail")).toString().isEmpty() &&
            !source.value(s("contactEmail")).toString().isEmpty())
            filled.append(s("contact_email"));
        if (!dryRun) {
            d.activities.remove(sourceId);
            movePlannedActivities(sourceId, s("dealId"), targetId);
        }
    } else {
        return message(400, s("targetType must be \"lead\" or \"deal\"."));
    }
    const qint64 companyMoved = source.value(s("companyNumber")).toString().isEmpty() ? 0 : 1;
    if (!dryRun) {
        // The source is not erased but marked merged, which takes it off the board and puts it on
        // the parked list. A second merge of it is refused above.
        source.insert(s("status"), s("merged"));
        source.insert(s("mergedIntoId"), targetId);
        // Both texts go in with one arg() call, so a title that itself holds "%1" stays as typed.
        // For a deal the result reads "Merged into deal “Title”".
        source.insert(s("archivedReason"), s("Merged into %1 “%2”").arg(type, title));
        source.insert(s("updatedAt"), now());
    }
    return FakeReply::json(QJsonObject{{s("activitiesMoved"), moved},
                                       {s("companyActivitiesMoved"), companyMoved},
                                       {s("fieldsFilled"), filled}});
}

// Timeline entries, the flag, snooze, put back, archive, promote, merge, the parked list and the
// To Process signals.
std::optional<FakeReply> lifeCycle(LeadsData& d, const FakeRequest& r) {
    // The patterns are static, so they are compiled once and reused for every request.
    static const QRegularExpression action(
        s("^/leads/(\\d+)/(activities|clear-attention|snooze|unsnooze|archive|promote|merge)$"));
    static const QRegularExpression activityPath(s("^/leads/activities/(\\d+)$"));
    static const QRegularExpression signalPath(s("^/leads/signals/(\\d+)/process$"));
    const QString path = r.path;
    const QByteArray m = r.method;
    const QJsonObject body = r.json().toObject();

    if (m == "GET" && path == s("/leads/parked")) {
        QList<QJsonObject> parked;
        for (const QJsonObject& l : d.leads) {
            // A missing status gives an empty text here and so does not match: only leads
            // explicitly snoozed or merged are parked.
            const QString status = l.value(s("status")).toString();
            if (status == s("snoozed") || status == s("merged")) parked.append(l);
        }
        return FakeReply::json(QJsonObject{{s("leads"), toArray(parked)}});
    }
    if (m == "GET" && path == s("/leads/signals"))
        return FakeReply::json(QJsonObject{{s("signals"), toArray(d.signals_)}});
    if (m == "GET" && path == s("/leads/signals/count"))
        return FakeReply::json(QJsonObject{{s("count"), d.signals_.size()}});
    if (const auto match = signalPath.match(path); match.hasMatch() && m == "POST") {
        const qint64 id = match.captured(1).toLongLong();
        const auto at = std::find_if(d.signals_.begin(), d.signals_.end(),
                                     [id](const QJsonObject& x) { return idOf(x, "signalId") == id; });
        if (at == d.signals_.end()) return message(404, s("No such signal."));
        // Copied before the erase, since the new lead is built from it. The signal leaves To
        // Process whatever the action; any action but "create" simply drops it.
        const QJsonObject signal = *at;
        d.signals_.erase(at);
        if (body.value(s("action")).toString() != s("create")) return FakeReply::json(QJsonObject{});
        const qint64 leadId = d.nextLeadId++;
        QJsonObject lead{{s("leadId"), leadId},
                         {s("stageId"), firstShownStage(d)},
                         {s("title"), signal.value(s("email"))},
                         {s("contactEmail"), signal.value(s("email"))},
                         {s("source"), signal.value(s("clickCount")).toInteger() > 0 ? s("mailshot-click")
                                                                                     : s("mailshot-open")},
                         {s("status"), s("open")},
                         {s("sortOrder"), 0},
                         {s("createdAt"), now()},
                         {s("updatedAt"), now()},
                         {s("interactionCount"), signal.value(s("openCount")).toInteger() +
                                                     signal.value(s("clickCount")).toInteger()},
                         {s("campaignCount"), 1}};
        if (signal.contains(s("lastCampaign"))) lead.insert(s("sourceRef"), signal.value(s("lastCampaign")));
        const QString number = body.value(s("companyNumber")).toString();
        // A company is set only when the request names its number; a company number held by the
        // signal is not taken over by itself.
        if (!number.isEmpty()) {
            lead.insert(s("companyNumber"), number);
            if (signal.contains(s("companyName")))
                lead.insert(s("companyName"), signal.value(s("companyName")));
        }
        d.leads.append(lead);
        logActivity(d, leadId, s("email"),
                    s("Engaged with ") + signal.value(s("lastCampaign")).toString(s("a mailshot")));
        return FakeReply::json(QJsonObject{{s("leadId"), leadId}});
    }
    // The path gives no lead, so the timelines of all leads are searched. Returning straight after
    // the removal matters, as the loop's position no longer fits the shortened list.
    if (const auto match = activityPath.match(path); match.hasMatch() && m == "DELETE") {
        const qint64 id = match.captured(1).toLongLong();
        for (auto it = d.activities.begin(); it != d.activities.end(); ++it)
            for (int i = 0; i < it->size(); ++i)
                if (idOf(it->at(i), "activityId") == id) {
                    it->removeAt(i);
                    return FakeReply::empty();
                }
        return message(404, s("No such entry."));
    }
    const auto match = action.match(path);
    // No answer here is not a refusal: answer() goes on to try the plain lead paths, such as a
    // move or a delete.
    if (!match.hasMatch()) return std::nullopt;
    const qint64 id = match.captured(1).toLongLong();
    const QString what = match.captured(2);
    QJsonObject* lead = leadById(d, id);
    if (!lead) return message(404, s("No such lead."));
    const QString status = lead->value(s("status")).toString(s("open"));
    // Archive and promote accept both states; snooze and unsnooze each ask for the one state they
    // start from.
    const bool live = status == s("open") || status == s("snoozed");
    if (what == s("activities")) {
        if (m == "GET") return FakeReply::json(QJsonObject{{s("activities"), toArray(timelineOf(d, id))}});
        if (m != "POST") return std::nullopt;
        // Read before logging, because logActivity() gives the entry this very number and then
        // moves the counter on.
        const qint64 activityId = d.nextActivityId;
        logActivity(d, id, body.value(s("type")).toString(s("note")), body.value(s("subject")).toString(),
                    body.value(s("body")).toString());
        return FakeReply::json(QJsonObject{{s("activityId"), activityId}});
    }
    if (m != "POST") return std::nullopt;
    lead->insert(s("updatedAt"), now());
    if (what == s("clear-attention")) {
        lead->insert(s("attention"), false);
        lead->remove(s("attentionReason"));
        return FakeReply::empty();
    }
    if (what == s("snooze")) {
        // Refusing all but open leads means a snoozed, archived or merged one cannot slip back
        // onto the parked list as snoozed.
        if (status != s("open")) return message(409, s("Only an open lead can be snoozed."));
        lead->insert(s("status"), s("snoozed"));
        // The reason is kept as a note in the timeline. The qualification bar counts a note as
        // work, so a lead snoozed with a reason is later archived by it, not removed.
        if (const auto reason = reasonIn(body)) logActivity(d, id, s("note"), s("Snoozed"), *reason);
        return FakeReply::empty();
    }
    if (what == s("unsnooze")) {
        if (status != s("snoozed")) return message(409, s("This lead is not snoozed."));
        lead->insert(s("status"), s("open"));
        return FakeReply::empty();
    }
    if (what == s("archive")) {
        if (!live) return message(409, s("Only a live lead can be archived."));
        lead->insert(s("status"), s("archived"));
        if (const auto reason = reasonIn(body)) lead->insert(s("archivedReason"), *reason);
        return FakeReply::empty();
    }
    if (what == s("promote")) {
        if (!live) return message(409, s("This lead is no longer live."));
        // The company is checked before the deal is made, so a refused promotion leaves no deal
        // behind.
        if (lead->value(s("companyNumber")).toString().isEmpty())
            return message(400, s("Exception: A lead needs a matched company before it can be promoted."));
        // The lead becomes a deal on the pipeline board.
        const qint64 dealId = dealFromLead(*lead);
        // The lead stays in the list with the deal's id. It is off the board, is no longer live
        // for a second promotion and cannot be deleted.
        lead->insert(s("status"), s("promoted"));
        lead->insert(s("dealId"), dealId);
        return FakeReply::json(QJsonObject{{s("dealId"), dealId}});
    }
    if (what == s("merge")) return merge(d, *lead, body);
    return std::nullopt;
}

// Tries the fixed paths first, then stages, then single leads. An empty result means that no
// handler here matched and the request is left to others.
std::optional<FakeReply> answer(const TrialStore& store, LeadsData& d, const FakeRequest& r) {
    static const QRegularExpression leadPath(s("^/leads/(\\d+)(/move)?$"));
    static const QRegularExpression stagePath(s("^/leads/stages/(\\d+)$"));
    const QString path = r.path;
    const QByteArray m = r.method;
    const QJsonObject body = r.json().toObject();

    if (m == "GET" && path == s("/leads/board")) return FakeReply::json(board(store, d));
    if (m == "GET" && path == s("/leads/league"))
        return FakeReply::json(league(store, d, r.queryValue(s("limit")).toInt()));
    if (m == "POST" && path == s("/leads/reconcile-mailshot"))
        return tidyUp(d, body.value(s("dryRun")).toBool());

    // Stages.
    if (path == s("/leads/stages")) {
        if (m == "GET") {
            // Hidden stages are listed only for the exact text "true"; the board leaves them out
            // regardless.
            const bool all = r.queryValue(s("includeInactive")) == s("true");
            QList<QJsonObject> list;
            for (const QJsonObject& st : d.stages)
                if (all || st.value(s("active")).toBool(true)) list.append(st);
            return FakeReply::json(QJsonObject{{s("stages"), toArray(list)}});
        }
        if (m == "POST") {
            // New stages go last. The sort order counts the stages already there plus one, in
            // steps of ten, so a stage added to two gets 30.
            const qint64 id = d.nextStageId++;
            d.stages.append(QJsonObject{{s("stageId"), id},
                                        {s("name"), body.value(s("name")).toString()},
                                        {s("sortOrder"), (d.stages.size() + 1) * 10},
                                        {s("active"), true}});
            return FakeReply::json(QJsonObject{{s("stageId"), id}});
        }
    }
    if (m == "PUT" && path == s("/leads/stages/reorder")) {
        QList<QJsonObject> ordered;
        for (const QJsonValue& v : body.value(s("order")).toArray())
            for (const QJsonObject& st : d.stages)
                if (idOf(st, "stageId") == v.toInteger()) ordered.append(st);
        // A stage left out, or an id that fits no stage, makes the collected list shorter or
        // longer than the board's. With three stages an order naming two collects two and is
        // refused before anything is changed.
        if (ordered.size() != d.stages.size())
            return message(400, s("The order must name every stage once."));
        // Renumbered to 10, 20, 30 and so on, to agree with the new position in the list.
        for (int i = 0; i < ordered.size(); ++i) ordered[i].insert(s("sortOrder"), (i + 1) * 10);
        d.stages = ordered;
        return FakeReply::empty();
    }
    if (const auto match = stagePath.match(path); match.hasMatch()) {
        const qint64 id = match.captured(1).toLongLong();
        const auto at = std::find_if(d.stages.begin(), d.stages.end(),
                                     [id](const QJsonObject& st) { return idOf(st, "stageId") == id; });
        if (at == d.stages.end()) return message(404, s("No such stage."));
        if (m == "PUT") {
            // Only the fields sent are changed, so hiding a stage does not need its name.
            if (body.contains(s("name"))) at->insert(s("name"), body.value(s("name")));
            if (body.contains(s("active"))) at->insert(s("active"), body.value(s("active")));
            return FakeReply::empty();
        }
        if (m == "DELETE") {
            // Leads of every status count, archived and promoted ones too, because they keep their
            // stage id and would otherwise point at a stage that is gone.
            const auto held = std::count_if(d.leads.begin(), d.leads.end(),
                                            [id](const QJsonObject& l) { return idOf(l, "stageId") == id; });
            if (held > 0)
                return message(409, s("This stage still holds %1 lead%2. Move them to another stage, or hide "
                                      "the stage instead.")
                                        .arg(held)
                                        .arg(held == 1 ? QString() : s("s")));
            d.stages.erase(at);
            return FakeReply::empty();
        }
    }

    // Leads.
    if (m == "POST" && path == s("/leads")) {
        // Starts from the body as sent, then sets id, status, sort order and dates over it, so a
        // request cannot choose those. A stage named in the body is kept; otherwise the first
        // shown stage is used.
        QJsonObject lead = body;
        const qint64 id = d.nextLeadId++;
        lead.insert(s("leadId"), id);
        if (!lead.contains(s("stageId"))) lead.insert(s("stageId"), firstShownStage(d));
        lead.insert(s("status"), s("open"));
        lead.insert(s("sortOrder"), 0);
        lead.insert(s("createdAt"), now());
        lead.insert(s("updatedAt"), now());
        d.leads.append(lead);
        return FakeReply::json(QJsonObject{{s("leadId"), id}});
    }
    if (auto reply = lifeCycle(d, r)) return reply;
    if (const auto match = leadPath.match(path); match.hasMatch()) {
        const qint64 id = match.captured(1).toLongLong();
        const bool move = !match.captured(2).isEmpty();
        const auto at = std::find_if(d.leads.begin(), d.leads.end(),
                                     [id](const QJsonObject& l) { return idOf(l, "leadId") == id; });
        if (at == d.leads.end()) return message(404, s("No such lead."));
        if (m == "POST" && move) {
            const qint64 to = body.value(s("stageId")).toInteger();
            // Dropping a card back on its own stage logs nothing; only a real change adds a
            // timeline entry.
            if (idOf(*at, "stageId") != to) {
                QString name;
                for (const QJsonObject& st : d.stages)
                    if (idOf(st, "stageId") == to) name = st.value(s("name")).toString();
                logActivity(d, id, s("stage_change"), s("Moved to ") + name);
            }
            at->insert(s("stageId"), body.value(s("stageId")));
            at->insert(s("updatedAt"), now());
            return FakeReply::empty();
        }
        if (m == "PUT" && !move) {
            // Only the matched company is taken from the body. A field that is left out is
            // undefined, and inserting that removes the key, so an empty body clears the match.
            at->insert(s("companyNumber"), body.value(s("companyNumber")));
            at->insert(s("companyName"), body.value(s("companyName")));
            at->insert(s("updatedAt"), now());
            return FakeReply::empty();
        }
        if (m == "DELETE" && !move) {
            // The deal made from this lead still refers back to its story, so the lead is kept
            // even though the board no longer shows it.
            if (at->value(s("status")).toString() == s("promoted"))
                return message(409, s("A lead that became a deal cannot be deleted."));
            // `at` is no longer valid after this line; the clean-up below works with the id.
            // Timeline and scheduled activities go as well, so nothing is left under a number that
            // has no lead.
            d.leads.erase(at);
            d.activities.remove(id);
            movePlannedActivities(id, QString(), 0);
            return FakeReply::empty();
        }
        if (m == "GET" && !move) return FakeReply::json(shownLead(store, *at));
    }
    return std::nullopt;
}

// The data of the leads rules installed last, for deals the pipeline sends back.
std::weak_ptr<LeadsData>& installedLeads() {
    // A weak pointer, so this static does not keep the data alive: it lasts as long as the
    // installed handler or a caller holds it.
    static std::weak_ptr<LeadsData> data;
    return data;
}

}  // namespace

// Gives a null pointer when no leads are installed or their handler is gone, so callers must check
// it. While held, the result keeps the data alive.
std::shared_ptr<LeadsData> installedLeadsData() {
    return installedLeads().lock();
}

// If the first stage is hidden and the second shown, this is the second. With all hidden it falls
// back to the first one, and with no stages to 0.
qint64 firstShownStage(const LeadsData& d) {
    for (const QJsonObject& st : d.stages)
        if (st.value(s("active")).toBool(true)) return idOf(st, "stageId");
    return d.stages.isEmpty() ? 0 : idOf(d.stages.first(), "stageId");
}

// Makes a new lead from a deal and returns its id, or nothing when no leads data is installed. The
// deal itself is not touched here; the caller deals with it.
std::optional<qint64> takeBackDeal(const QJsonObject& deal, const QJsonObject& detail,
                                   const QList<QJsonObject>& timeline, const QString& reason) {
    const std::shared_ptr<LeadsData> d = installedLeads().lock();
    if (!d) return std::nullopt;
    const auto shown = std::find_if(d->stages.begin(), d->stages.end(),
                                    [](const QJsonObject& st) { return st.value(s("active")).toBool(true); });
    const qint64 stageId = shown != d->stages.end() ? idOf(*shown, "stageId")
                           : d->stages.isEmpty()    ? 0
                                                    : idOf(d->stages.first(), "stageId");
    // A fresh id, even for a deal that once came from a lead. The deal's creation date is kept
    // where it has one, so the lead shows its real age.
    const qint64 leadId = d->nextLeadId++;
    QJsonObject lead{{s("leadId"), leadId},
                     {s("stageId"), stageId},
                     {s("title"), deal.value(s("title")).toString()},
                     {s("source"), s("pipeline")},
                     {s("status"), s("open")},
                     {s("sortOrder"), 0},
                     {s("createdAt"), deal.value(s("createdAt")).toString(now())},
                     {s("updatedAt"), now()}};
    const QString number = deal.value(s("companyNumber")).toString();
    if (!number.isEmpty()) lead.insert(s("companyNumber"), number);
    const QString company = deal.value(s("companyName")).toString();
    if (!company.isEmpty()) {
        lead.insert(s("companyName"), company);
        lead.insert(s("organisation"), company);
    }
    const QString owner = deal.value(s("ownerUid")).toString();
    if (!owner.isEmpty()) lead.insert(s("ownerUid"), owner);
    // The deal's primary contact (else its first) becomes the lead's contact.
    QJsonObject contact;
    // The first contact is taken because nothing is held yet, and a later one replaces it only if
    // marked primary. Of three contacts with the second marked, the second is used; with none
    // marked, the first.
    for (const QJsonValue& v : detail.value(s("contacts")).toArray())
        if (contact.isEmpty() || v.toObject().value(s("isPrimary")).toBool()) contact = v.toObject();
    const QString name =
        QString(contact.value(s("firstName")).toString() + u' ' + contact.value(s("lastName")).toString())
            .trimmed();
    if (!name.isEmpty()) lead.insert(s("contactName"), name);
    // The deal's own primaryEmail stands in when the contact has no email value.
    const QString email = contact.value(s("email")).toString(deal.value(s("primaryEmail")).toString());
    if (!email.isEmpty()) lead.insert(s("contactEmail"), email);
    const QString phone = contact.value(s("phone")).toString();
    if (!phone.isEmpty()) lead.insert(s("contactPhone"), phone);
    d->leads.append(lead);

    // The deal's history comes along, then a note of why it came back.
    QList<QJsonObject>& entries = d->activities[leadId];
    for (const QJsonObject& a : timeline) {
        // Each entry gets a new id, since deletion finds timeline entries by id across all leads.
        // Its time is when the activity took place, or else when it was created.
        QJsonObject entry{
            {s("activityId"), d->nextActivityId++},
            {s("leadId"), leadId},
            {s("type"), a.value(s("type")).toString(s("note"))},
            {s("createdAt"), a.value(s("activityAt")).toString(a.value(s("createdAt")).toString())}};
        for (const char* key : {"subject", "body"})
            if (!a.value(s(key)).toString().isEmpty()) entry.insert(s(key), a.value(s(key)));
        entries.append(entry);
    }
    // Logged after the history is copied, because logActivity() puts its entry at the front and
    // this one is the newest. A blank reason leaves the note without a body.
    logActivity(*d, leadId, s("note"), s("Sent back from the pipeline"), reason.trimmed());
    return leadId;
}

// Adds the lead as open in the first shown stage and returns its id, or nothing when no leads data
// is installed. Whether the contact already has a lead is not checked; the qualification bar does
// that before calling. Appending may move the list's storage, so no pointer to a lead should be
// held across the call.
std::optional<qint64> addImportedLead(QJsonObject lead) {
    const std::shared_ptr<LeadsData> d = installedLeads().lock();
    if (!d) return std::nullopt;
    const qint64 stageId = firstShownStage(*d);
    qint64 last = 0;
    for (const QJsonObject& l : d->leads)
        if (idOf(l, "stageId") == stageId) last = std::max(last, idOf(l, "sortOrder"));
    const qint64 leadId = d->nextLeadId++;
    lead.insert(s("leadId"), leadId);
    lead.insert(s("stageId"), stageId);
    // Placed below the stage's last card: with cards at 10 and 30 the new one gets 40, and in an
    // empty stage 10.
    lead.insert(s("sortOrder"), last + 10);
    lead.insert(s("status"), s("open"));
    lead.insert(s("createdAt"), now());
    lead.insert(s("updatedAt"), now());
    if (!lead.contains(s("source"))) lead.insert(s("source"), s("import"));
    d->leads.append(lead);
    return leadId;
}

// Finds leads of every status, in the order held, comparing addresses trimmed and in lower case on
// both sides. Each result carries only the fields listed below, and only those the lead has.
QList<QJsonObject> leadsOfAddresses(const QStringList& emails) {
    const std::shared_ptr<LeadsData> d = installedLeads().lock();
    QList<QJsonObject> out;
    if (!d) return out;
    QSet<QString> wanted;
    for (const QString& e : emails) wanted.insert(e.trimmed().toLower());
    for (const QJsonObject& l : d->leads) {
        if (!wanted.contains(l.value(s("contactEmail")).toString().trimmed().toLower())) continue;
        QJsonObject entry;
        for (const char* key : {"leadId", "title", "status", "companyNumber", "companyName", "attention",
                                "createdAt", "updatedAt"})
            if (l.contains(s(key))) entry.insert(s(key), l.value(s(key)));
        for (const QJsonObject& st : d->stages)
            if (idOf(st, "stageId") == idOf(l, "stageId")) entry.insert(s("stageName"), st.value(s("name")));
        out.append(entry);
    }
    return out;
}

void installLeadsRules(TrialStore& store) {
    // Cleared first because of the early return below: with nothing seeded, callers must find no
    // data rather than that of an earlier installation.
    installedLeads().reset();
    auto data = std::make_shared<LeadsData>();
    if (auto b = store.seeded("GET", s("/leads/board")))
        for (const QJsonValue& v : b->toObject().value(s("leads")).toArray())
            data->leads.append(v.toObject());
    data->stages = itemsAt(store, s("/leads/stages"), s("stages"));
    data->masked = itemsAt(store, s("/leads/reconcile-mailshot/masked"), s("leads"));
    data->signalCount =
        store.seeded("GET", s("/leads/signals/count")).value_or(QJsonObject{}).toObject().value(s("count"));
    data->signals_ = itemsAt(store, s("/leads/signals"), s("signals"));
    // The counters start at their defaults and are only ever raised, so new ids stay clear of
    // seeded ones. A highest seeded lead id of 5200 makes the next 5201, while one of 12 leaves it
    // at 5000.
    for (const QJsonObject& sig : data->signals_)
        data->nextSignalId = std::max(data->nextSignalId, idOf(sig, "signalId") + 1);
    for (const QJsonObject& l : data->leads) {
        const qint64 id = idOf(l, "leadId");
        data->nextLeadId = std::max(data->nextLeadId, id + 1);
        // Each seeded lead has its timeline at a path of its own. It is taken in the order seeded,
        // which should be newest first like the entries logged later.
        const QList<QJsonObject> timeline =
            itemsAt(store, s("/leads/%1/activities").arg(id), s("activities"));
        for (const QJsonObject& a : timeline)
            data->nextActivityId = std::max(data->nextActivityId, idOf(a, "activityId") + 1);
        if (!timeline.isEmpty()) data->activities.insert(id, timeline);
    }
    for (const QJsonObject& st : data->stages)
        data->nextStageId = std::max(data->nextStageId, idOf(st, "stageId") + 1);
    if (data->leads.isEmpty() && data->stages.isEmpty())
        return;  // no leads seeded: the generic store answers
    // Only a weak reference; the copy captured by the handler below is what keeps the data alive
    // after this function returns. The store is captured as a bare pointer and must outlive the
    // handler.
    installedLeads() = data;
    TrialStore* st = &store;
    store.addRule([st, data](const FakeRequest& r) { return answer(*st, *data, r); });
}

}  // namespace kelvanto::trial
