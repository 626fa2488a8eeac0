/*
 * Reads, stores, previews and applies the bar that decides which contacts become leads. A
 * request's rule is turned into a Bar and each known contact's engagement into Figures, and
 * judge() sets one against the other without changing anything; preview() gives the outcome as
 * counts, while carryOut() acts on such a Judgement. The rule is held in a QualificationState
 * shared with the installed handler, but leads, timelines and To Process signals belong to the
 * leads rules and are fetched anew for each request that judges.
 */
#include "rules/lead_qualification_rules.h"

#include "rules/caller.h"
#include "rules/engagement_rules.h"
#include "rules/leads_data.h"
#include "rules/leads_rules.h"
#include "rules/recorded_events.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QSet>

#include <algorithm>
#include <memory>

namespace kelvanto::trial {

namespace lead_qualification_detail {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

// The thresholds of a rule, read with the program's defaults; below 1 is off.
struct Bar {
    // A rule that leaves out clicks and opens still sets both at 1, while campaigns and score stay
    // off until given. Switching clicks or opens off takes an explicit 0.
    qint64 clicks = 1, opens = 1, campaigns = 0, score = 0;
    bool all = false;

    static Bar of(const QJsonObject& rule) {
        Bar b;
        // Anything that is not a number, a missing key or a text such as "3" included, gives the
        // fallback. A fraction is cut, so 2.7 becomes 2.
        const auto number = [&rule](const QString& key, qint64 fallback) {
            const QJsonValue v = rule.value(key);
            return v.isDouble() ? qint64(v.toDouble()) : fallback;
        };
        b.clicks = number(u"minHumanClicks"_s, 1);
        b.opens = number(u"minHumanOpens"_s, 1);
        b.campaigns = number(u"minCampaigns"_s, 0);
        b.score = number(u"minRawScore"_s, 0);
        // Any other word, or none, means that one met threshold is enough.
        b.all = rule.value(u"match"_s).toString() == u"all"_s;
        return b;
    }
    bool anySet() const { return clicks > 0 || opens > 0 || campaigns > 0 || score > 0; }
};

// One contact's human engagement, as the engagement store holds it.
struct Figures {
    qint64 opens = 0, clicks = 0, campaigns = 0, score = 0;
    qint64 rawOpens = 0, rawClicks = 0;  // machines' too, as To Process counts an address
    bool hasScore = false;
    bool checked = true;  // its events have been looked over for scanner traffic
    QString lastCampaign, firstSeen, lastSeen;
};

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

// Joins two sources: the engagement store's totals give opens, clicks and score, and the seeded
// contact record's event list gives campaigns, first and last sighting and the raw counts. A
// contact without a record comes out as checked and with no campaigns.
Figures figuresOf(const TrialStore& store, const QString& email) {
    Figures f;
    const QJsonObject held = engagementOf(store, email);
    f.opens = held.value(u"openCount"_s).toInteger();
    f.clicks = held.value(u"clickCount"_s).toInteger();
    const QJsonValue score =
        held.value(u"leadScore"_s).isDouble() ? held.value(u"leadScore"_s) : held.value(u"engagementScore"_s);
    f.hasScore = score.isDouble();
    f.score = score.toInteger();
    const QJsonObject record = store.seeded("GET", u"/engagement/contact"_s)
                                   .value_or(QJsonValue())
                                   .toObject()
                                   .value(u"byEmail"_s)
                                   .toObject()
                                   .value(email)
                                   .toObject();
    f.checked = record.value(u"scannerChecked"_s).toBool(true);
    QSet<QString> campaigns;
    QString latest;
    for (const QJsonValue& v : record.value(u"events"_s).toArray()) {
        const QJsonObject e = v.toObject();
        const QString type = e.value(u"eventType"_s).toString();
        if (type != u"open"_s && type != u"click"_s) continue;
        const QString at = e.value(u"eventAt"_s).toString();
        (type == u"open"_s ? f.rawOpens : f.rawClicks) += 1;
        // Times are compared as text, which follows time order only while they share one format
        // and zone. Automated events are still included here; they are skipped just below, so they
        // widen the dates and raw counts but add no campaign.
        if (f.firstSeen.isEmpty() || at < f.firstSeen) f.firstSeen = at;
        if (at > f.lastSeen) f.lastSeen = at;
        if (automatedEvent(e)) continue;
        const QString campaign = e.value(u"campaign"_s).toString().trimmed();
        if (campaign.isEmpty()) continue;
        campaigns.insert(campaign);
        // On equal times the event later in the list wins.
        if (at >= latest) {
            latest = at;
            f.lastCampaign = campaign;
        }
    }
    // The set holds a campaign once, so four opens of one mailing and a click on another give 2.
    f.campaigns = campaigns.size();
    // Someone ranked without events of their own still engaged as their figures say.
    f.rawOpens = std::max(f.rawOpens, f.opens);
    f.rawClicks = std::max(f.rawClicks, f.clicks);
    return f;
}

// With clicks at 2 and opens at 3, a contact with no clicks and 5 opens meets the bar under "any"
// but not under "all".
bool meets(const Bar& bar, const Figures& f) {
    // This has to come before the loop: with every threshold off, `every` would stay true and
    // `any` false, so the answer would hang on the match word instead of on engagement.
    if (!bar.anySet()) return f.opens + f.clicks > 0;
    const QList<std::pair<qint64, qint64>> tests{
        {bar.clicks, f.clicks}, {bar.opens, f.opens}, {bar.campaigns, f.campaigns}, {bar.score, f.score}};
    bool any = false, every = true;
    for (const auto& [threshold, value] : tests) {
        if (threshold < 1) continue;
        any = any || value >= threshold;
        every = every && value >= threshold;
    }
    return bar.all ? every : any;
}

// The rule in one sentence, as the program words it when the backend gives none.
QString describe(const Bar& bar) {
    if (!bar.anySet()) return u"Every contact who opens or clicks becomes a lead — no bar is set."_s;
    QStringList parts;
    if (bar.clicks > 0)
        parts << u"%1 or more click%2"_s.arg(bar.clicks).arg(bar.clicks == 1 ? QString() : u"s"_s);
    if (bar.opens > 0)
        parts << u"%1 or more open%2"_s.arg(bar.opens).arg(bar.opens == 1 ? QString() : u"s"_s);
    if (bar.campaigns > 0) parts << u"engagement with %1 or more campaigns"_s.arg(bar.campaigns);
    if (bar.score > 0) parts << u"an engagement score of %1 or more"_s.arg(bar.score);
    // The last part is taken off so that it can follow "and" or "or" instead of a comma. Clicks 2,
    // opens 3 and campaigns 2 under "any" read "2 or more clicks, 3 or more opens or engagement
    // with 2 or more campaigns". There is at least one part here, as anySet() was true.
    QString joined = parts.takeLast();
    if (!parts.isEmpty()) joined = parts.join(u", "_s) + (bar.all ? u" and "_s : u" or "_s) + joined;
    return u"A contact becomes a lead when they have "_s + joined + u"."_s;
}

QString addressOf(const QJsonObject& lead) {
    return lead.value(u"contactEmail"_s).toString().trimmed().toLower();
}

// A lead without a status counts as open. The prefix covers both "mailshot-click" and
// "mailshot-open".
bool isOpenMailshotLead(const QJsonObject& lead) {
    return lead.value(u"status"_s).toString(u"open"_s) == u"open"_s &&
           lead.value(u"source"_s).toString().startsWith(u"mailshot"_s);
}

// Someone worked the lead: an owner, a note or call logged, or moved on from the first stage.
bool worked(const LeadsData& d, const QJsonObject& lead) {
    if (!lead.value(u"ownerUid"_s).toString().isEmpty()) return true;
    // The comparison is with the first stage the board shows, so a lead standing in a hidden stage
    // before it counts as worked. Stage changes in the timeline are not looked at: a lead moved on
    // and back again, with no owner, note or call, counts as untouched.
    if (lead.value(u"stageId"_s).toInteger() != firstShownStage(d)) return true;
    const QList<QJsonObject> timeline = d.activities.value(lead.value(u"leadId"_s).toInteger());
    return std::any_of(timeline.begin(), timeline.end(), [](const QJsonObject& a) {
        const QString type = a.value(u"type"_s).toString();
        return type == u"note"_s || type == u"call"_s;
    });
}

// What a bar does to the trial's contacts and leads; the preview and the apply both read it.
struct Judgement {
    qint64 qualifying = 0, total = 0, openMailshotLeads = 0, unclassified = 0;
    QList<qint64> removed, archived;  // lead ids
    QStringList heldBack;             // addresses of removed leads, for To Process
    QStringList created;              // addresses that get a lead
};

// Two passes: contacts against the bar for what would be created, then open mailshot leads against
// it for what would go. Only ids and addresses are collected, so the result stays usable while
// carryOut() changes the leads.
Judgement judge(const TrialStore& store, const LeadsData& d, const Bar& bar) {
    Judgement j;
    QSet<QString> withLead;
    // Snoozed, promoted and merged leads also keep their contact from getting a second one; an
    // archived lead does not, so that contact can get a new lead.
    for (const QJsonObject& l : d.leads)
        if (l.value(u"status"_s).toString(u"open"_s) != u"archived"_s) withLead.insert(addressOf(l));
    for (const QString& email : knownContactAddresses(store)) {
        const Figures f = figuresOf(store, email);
        ++j.total;
        if (!f.checked) ++j.unclassified;
        if (!meets(bar, f)) continue;
        ++j.qualifying;
        if (!withLead.contains(email)) j.created.append(email);
    }
    for (const QJsonObject& l : d.leads) {
        if (!isOpenMailshotLead(l)) continue;
        ++j.openMailshotLeads;
        const QString email = addressOf(l);
        // A lead without an address has no engagement to look up and is treated as below the bar.
        if (!email.isEmpty() && meets(bar, figuresOf(store, email))) continue;
        if (worked(d, l)) {
            j.archived.append(l.value(u"leadId"_s).toInteger());
        } else {
            j.removed.append(l.value(u"leadId"_s).toInteger());
            // Without an address there is nothing to hold back, so this list can be shorter than
            // `removed`.
            if (!email.isEmpty()) j.heldBack.append(email);
        }
    }
    return j;
}

QJsonObject preview(const Judgement& j, const Bar& bar) {
    return {{u"qualifyingContacts"_s, j.qualifying},
            {u"totalContacts"_s, j.total},
            {u"openMailshotLeads"_s, j.openMailshotLeads},
            {u"wouldFail"_s, qint64(j.removed.size() + j.archived.size())},
            {u"wouldBeCreated"_s, qint64(j.created.size())},
            {u"unclassified"_s, j.unclassified},
            {u"description"_s, describe(bar)}};
}

// A removed lead's engagement waits on To Process, as an address's engagement does.
void holdBack(const TrialStore& store, LeadsData& d, const QJsonObject& lead) {
    const QString email = addressOf(lead);
    // To Process keeps one entry for an address; one that is already waiting is left as it stands.
    for (const QJsonObject& sig : d.signals_)
        if (sig.value(u"email"_s).toString().trimmed().toLower() == email) return;
    const Figures f = figuresOf(store, email);
    QJsonObject signal{{u"signalId"_s, d.nextSignalId++},
                       {u"email"_s, email},
                       {u"emailDomain"_s, email.section(u'@', 1)},
                       {u"openCount"_s, f.rawOpens},
                       {u"clickCount"_s, f.rawClicks},
                       {u"status"_s, u"new"_s}};
    const QString campaign =
        f.lastCampaign.isEmpty() ? lead.value(u"sourceRef"_s).toString() : f.lastCampaign;
    if (!campaign.isEmpty()) signal.insert(u"lastCampaign"_s, campaign);
    if (!f.firstSeen.isEmpty()) signal.insert(u"firstSeen"_s, f.firstSeen);
    if (!f.lastSeen.isEmpty()) signal.insert(u"lastSeen"_s, f.lastSeen);
    for (const QString& key : {u"companyNumber"_s, u"companyName"_s})
        if (!lead.value(key).toString().isEmpty()) signal.insert(key, lead.value(key));
    d.signals_.append(signal);
}

// A lead for a contact that meets the bar, as mailshot engagement makes one.
QJsonObject leadFor(const TrialStore& store, const QString& email) {
    const Figures f = figuresOf(store, email);
    const QJsonObject person = heldPerson(store, email);
    const QString name = person.value(u"contactName"_s).toString().trimmed();
    // Id, stage, status and dates are left to addImportedLead(). The source begins with "mailshot"
    // either way, so a later apply judges this lead like any other mailshot lead.
    QJsonObject lead{{u"title"_s, name.isEmpty() ? email : name},
                     {u"contactEmail"_s, email},
                     {u"source"_s, f.clicks > 0 ? u"mailshot-click"_s : u"mailshot-open"_s},
                     {u"interactionCount"_s, f.opens + f.clicks},
                     {u"campaignCount"_s, f.campaigns},
                     {u"attention"_s, false}};
    if (!name.isEmpty()) lead.insert(u"contactName"_s, name);
    if (!f.lastCampaign.isEmpty()) lead.insert(u"sourceRef"_s, f.lastCampaign);
    if (f.hasScore) lead.insert(u"score"_s, f.score);
    const QString company = person.value(u"companyName"_s).toString();
    if (!company.isEmpty()) {
        lead.insert(u"organisation"_s, company);
        lead.insert(u"companyName"_s, company);
    }
    if (!person.value(u"companyNumber"_s).toString().isEmpty())
        lead.insert(u"companyNumber"_s, person.value(u"companyNumber"_s));
    return lead;
}

// Builds a new list instead of erasing while walking the old one. Removed leads lose their logged
// timeline, archived ones keep it.
void carryOut(const TrialStore& store, LeadsData& d, const Judgement& j) {
    const QSet<qint64> removed(j.removed.begin(), j.removed.end());
    const QSet<qint64> archived(j.archived.begin(), j.archived.end());
    QList<QJsonObject> kept;
    for (QJsonObject l : d.leads) {
        const qint64 id = l.value(u"leadId"_s).toInteger();
        if (removed.contains(id)) {
            if (!addressOf(l).isEmpty()) holdBack(store, d, l);
            d.activities.remove(id);
            continue;
        }
        if (archived.contains(id)) {
            l.insert(u"status"_s, u"archived"_s);
            l.insert(u"archivedReason"_s, u"Below the lead qualification bar"_s);
            l.insert(u"updatedAt"_s, now());
        }
        kept.append(l);
    }
    // The kept list must be in place before leads are created: addImportedLead() appends to this
    // same data, and a later assignment would throw the new leads away.
    d.leads = kept;
    for (const QString& email : j.created) (void)addImportedLead(leadFor(store, email));
}

struct QualificationState {
    QJsonObject stored;  // {"rule", "description", "updatedAt", "updatedBy"}
};

std::optional<FakeReply> answer(TrialStore& store, QualificationState& s, const FakeRequest& r) {
    const QString path = r.decodedPath;
    if (!path.startsWith(u"/leads/qualification"_s)) return std::nullopt;
    if (path == u"/leads/qualification"_s && r.method == "GET") return FakeReply::json(s.stored);
    if (path == u"/leads/qualification"_s && r.method == "PUT") {
        const QJsonObject rule = r.json().toObject();
        // The rule is stored as sent, without filling in defaults; those are applied each time
        // Bar::of() reads it, here for the description and again on apply.
        s.stored.insert(u"rule"_s, rule);
        s.stored.insert(u"description"_s, describe(Bar::of(rule)));
        s.stored.insert(u"updatedAt"_s, now());
        s.stored.insert(u"updatedBy"_s, callerName(r));
        return FakeReply::json(QJsonObject{{u"rule"_s, rule}});
    }
    // Looked up for each request, so a later installation of the leads rules is picked up. With
    // none installed, contacts are judged against an empty board and apply changes nothing.
    const std::shared_ptr<LeadsData> leads = installedLeadsData();
    const LeadsData none;
    const LeadsData& d = leads ? *leads : none;
    if (path == u"/leads/qualification/preview"_s && r.method == "POST") {
        const Bar bar = Bar::of(r.json().toObject());
        return FakeReply::json(preview(judge(store, d, bar), bar));
    }
    if (path == u"/leads/qualification/apply"_s && r.method == "POST") {
        // The stored rule is applied, never the one being edited.
        const bool dryRun = r.json().toObject().value(u"dryRun"_s).toBool();
        // The judgement is complete before any change is made, so a dry run and a real run report
        // figures worked out in the same way.
        const Judgement j = judge(store, d, Bar::of(s.stored.value(u"rule"_s).toObject()));
        QJsonArray samples;
        for (const QString& email : j.heldBack)
            if (samples.size() < 5) samples.append(email);
        if (!dryRun && leads) carryOut(store, *leads, j);
        return FakeReply::json(QJsonObject{{u"demoted"_s, qint64(j.removed.size())},
                                           {u"archived"_s, qint64(j.archived.size())},
                                           {u"heldBack"_s, qint64(j.heldBack.size())},
                                           {u"created"_s, qint64(j.created.size())},
                                           {u"unclassified"_s, j.unclassified},
                                           {u"dryRun"_s, dryRun},
                                           {u"samples"_s, samples}});
    }
    return std::nullopt;
}

}  // namespace lead_qualification_detail

void installLeadQualificationRules(TrialStore& store) {
    using namespace lead_qualification_detail;
    // Shared by the handler for as long as it exists, so a rule saved by PUT is seen by later
    // requests. The store is captured as a bare pointer and must outlive the handler.
    auto s = std::make_shared<QualificationState>();
    s->stored = store.seeded("GET", u"/leads/qualification"_s).value_or(QJsonValue()).toObject();
    TrialStore* st = &store;
    store.addRule([st, s](const FakeRequest& r) { return answer(*st, *s, r); });
}

}  // namespace kelvanto::trial
