/*
 * Converts the backend's JSON reply into a PersonDossier and maps tab values to their names and
 * back. PersonDossier::fromJson drives the reading: it takes the top-level values itself and hands
 * each nested object to the fromJson of its type through list or optNested. Errors from the strict
 * reader are not caught here, so the caller gets either a complete dossier or none. Dates stay as
 * text and are interpreted only when shown.
 */
#include "features/contacts/data/person_dossier.h"

#include "core/util/strict_json.h"

#include <QJsonValue>

#include <initializer_list>

namespace kelvanto {

namespace {

using namespace Qt::StringLiterals;
using strict::NonList;

// Keys nothing shows, still held to their reading so a malformed reply is caught whole (texts of
// the dossier must be JSON strings).
void checkTexts(const QJsonObject& o, std::initializer_list<const char16_t*> keys) {
    // Only the check matters, so the result is thrown away. The keys must be null-terminated, as
    // u"" literals are, because fromUtf16 is given no length.
    for (const char16_t* k : keys) (void)strict::optString(o, QString::fromUtf16(k));
}
// The same check for keys that must hold whole numbers when they are present.
void checkInts(const QJsonObject& o, std::initializer_list<const char16_t*> keys) {
    for (const char16_t* k : keys) (void)strict::optInt(o, QString::fromUtf16(k));
}

// Reads an array of objects by passing each through T::fromJson, so T must have a static fromJson
// taking a QJsonObject. An absent key gives an empty list, which the tabs show as their muted
// line.
template <typename T>
QList<T> list(const QJsonObject& o, const QString& key) {
    return strict::objects(o, key, NonList::emptyIfAbsent, &T::fromJson);
}

}  // namespace

QString contactTabName(ContactTab tab) {
    // There is no default case, so a compiler with switch warnings on can point out a tab added
    // without a name. The return after the switch serves values outside the enum.
    switch (tab) {
        case ContactTab::overview:
            return u"overview"_s;
        case ContactTab::email:
            return u"email"_s;
        case ContactTab::pipeline:
            return u"pipeline"_s;
        case ContactTab::lists:
            return u"lists"_s;
        case ContactTab::data:
            return u"data"_s;
    }
    return u"overview"_s;
}

// Compares against contactTabName, so the names are spelt in one place only. Overview is missing
// from the loop because it is the fallback; a new tab must be added to the loop or its name will
// open the overview. The match is case-sensitive.
ContactTab contactTabFromName(const QString& name) {
    for (ContactTab t : {ContactTab::email, ContactTab::pipeline, ContactTab::lists, ContactTab::data})
        if (contactTabName(t) == name) return t;
    return ContactTab::overview;
}

PersonTotals PersonTotals::fromJson(const QJsonObject& j) {
    PersonTotals t;
    t.opens = strict::integer(j, u"opens"_s);
    t.clicks = strict::integer(j, u"clicks"_s);
    t.bounced = strict::flag(j, u"bounced"_s);
    t.unsubscribed = strict::flag(j, u"unsubscribed"_s);
    t.openLeads = strict::integer(j, u"openLeads"_s);
    t.openDeals = strict::integer(j, u"openDeals"_s);
    return t;
}

PersonCompanyContext PersonCompanyContext::fromJson(const QJsonObject& j) {
    PersonCompanyContext c;
    // Read as plain text, not as an optional, because the Data tab uses it as the title when the
    // company has no name.
    c.companyNumber = strict::text(j, u"companyNumber"_s);
    c.companyName = strict::optString(j, u"companyName"_s);
    c.position = strict::optString(j, u"position"_s);
    c.phoneNumber = strict::optString(j, u"phoneNumber"_s);
    c.linkedinUrl = strict::optString(j, u"linkedinUrl"_s);
    c.twitterUrl = strict::optString(j, u"twitterUrl"_s);
    // Kept optional so that an unknown confidence stays distinct from 0 per cent, which is shown.
    c.confidence = strict::optInt(j, u"confidence"_s);
    c.verificationStatus = strict::optString(j, u"verificationStatus"_s);
    c.isManual = strict::flag(j, u"isManual"_s);
    c.validated = strict::flag(j, u"validated"_s);
    c.targetProspect = strict::flag(j, u"targetProspect"_s);
    c.leadScore = strict::optInt(j, u"leadScore"_s);
    c.openCount = strict::integer(j, u"openCount"_s);
    c.clickCount = strict::integer(j, u"clickCount"_s);
    // These values have no member to go to, but one of the wrong kind still fails the reply. A key
    // that gains a member should move from here to a read above.
    checkTexts(j, {u"firstName", u"lastName", u"department", u"seniority", u"bounceType", u"lastEmailed",
                   u"lastEngagedAt"});
    checkInts(j, {u"engagementScore"});
    return c;
}

PersonEvent PersonEvent::fromJson(const QJsonObject& j) {
    PersonEvent e;
    e.eventType = strict::text(j, u"eventType"_s);
    // Only the JSON kind is checked, not the date format, so an unusual time stamp does not fail
    // the dossier; formatContactDate hands such text back as it came.
    e.eventAt = strict::optString(j, u"eventAt"_s);
    e.url = strict::optString(j, u"url"_s);
    e.reason = strict::optString(j, u"reason"_s);
    e.campaign = strict::optString(j, u"campaign"_s);
    e.isMachine = strict::flag(j, u"isMachine"_s);
    checkTexts(j, {u"subject"});
    return e;
}

// An empty optional never equals a string, so a lead without a status is not live. The comparison
// is case-sensitive: "open" and "snoozed" count, "Open" does not.
bool PersonLead::isLive() const {
    return status == u"open"_s || status == u"snoozed"_s;
}

PersonLead PersonLead::fromJson(const QJsonObject& j) {
    PersonLead l;
    // The id is read as required because an untitled lead is named by it on the Pipeline tab.
    l.leadId = strict::requiredInt(j, u"leadId"_s);
    l.title = strict::optString(j, u"title"_s);
    l.status = strict::optString(j, u"status"_s);
    l.stageName = strict::optString(j, u"stageName"_s);
    l.companyName = strict::optString(j, u"companyName"_s);
    l.attention = strict::flag(j, u"attention"_s);
    l.updatedAt = strict::optString(j, u"updatedAt"_s);
    checkTexts(j, {u"companyNumber", u"createdAt"});
    checkInts(j, {u"leadScore"});
    return l;
}

// Unlike a lead, a deal has just one open state; a missing status again counts as not open.
bool PersonDeal::isOpen() const {
    return status == u"open"_s;
}

PersonDeal PersonDeal::fromJson(const QJsonObject& j) {
    PersonDeal d;
    d.dealId = strict::requiredInt(j, u"dealId"_s);
    d.title = strict::optString(j, u"title"_s);
    d.status = strict::optString(j, u"status"_s);
    d.stageName = strict::optString(j, u"stageName"_s);
    d.companyName = strict::optString(j, u"companyName"_s);
    // Kept as an optional double, so pence survive and a deal without a value differs from one
    // worth 0.
    d.dealValue = strict::optNumber(j, u"dealValue"_s);
    checkTexts(j, {u"companyNumber", u"closedAt", u"createdAt", u"updatedAt"});
    return d;
}

// The activity id must be there for the entry to be accepted, but it is not kept, since rows are
// titled by subject or type and never by id.
PersonHistoryItem PersonHistoryItem::fromJson(const QJsonObject& j) {
    (void)strict::requiredInt(j, u"activityId"_s);
    PersonHistoryItem h;
    h.activityType = strict::optString(j, u"activityType"_s);
    h.subject = strict::optString(j, u"subject"_s);
    h.activityAt = strict::optString(j, u"activityAt"_s);
    checkTexts(j, {u"body", u"companyNumber"});
    checkInts(j, {u"dealId", u"leadId"});
    return h;
}

PersonListMembership PersonListMembership::fromJson(const QJsonObject& j) {
    PersonListMembership m;
    // Required, as it names a list that comes without a name, for example "List 7".
    m.listId = strict::requiredInt(j, u"listId"_s);
    m.name = strict::optString(j, u"name"_s);
    m.addedAt = strict::optString(j, u"addedAt"_s);
    return m;
}

PersonUnsubGroup PersonUnsubGroup::fromJson(const QJsonObject& j) {
    PersonUnsubGroup g;
    // Required for the same reason: it is the title of a group without a name.
    g.groupId = strict::requiredInt(j, u"groupId"_s);
    g.name = strict::optString(j, u"name"_s);
    g.source = strict::optString(j, u"source"_s);
    g.unsubbedAt = strict::optString(j, u"unsubbedAt"_s);
    return g;
}

// The three counts are plain numbers, while the last campaign and the last sighting may be absent.
// Whether there is a signal at all is decided by the caller through optNested.
PersonSignal PersonSignal::fromJson(const QJsonObject& j) {
    PersonSignal s;
    s.openCount = strict::integer(j, u"openCount"_s);
    s.clickCount = strict::integer(j, u"clickCount"_s);
    s.bounceCount = strict::integer(j, u"bounceCount"_s);
    s.lastCampaign = strict::optString(j, u"lastCampaign"_s);
    s.lastSeen = strict::optString(j, u"lastSeen"_s);
    checkInts(j, {u"eventCount"});
    checkTexts(j, {u"lastEvent", u"lastUrl", u"firstSeen", u"status", u"companyNumber"});
    return s;
}

// The import id is checked but not stored. The other values are optional, so a row holding nothing
// but its id is accepted and appears with a dash for its name.
PersonStaged PersonStaged::fromJson(const QJsonObject& j) {
    (void)strict::requiredInt(j, u"personImportId"_s);
    PersonStaged s;
    s.fullName = strict::optString(j, u"fullName"_s);
    s.organisation = strict::optString(j, u"organisation"_s);
    s.position = strict::optString(j, u"position"_s);
    s.phoneWork = strict::optString(j, u"phoneWork"_s);
    s.phoneMobile = strict::optString(j, u"phoneMobile"_s);
    s.phoneOther = strict::optString(j, u"phoneOther"_s);
    s.status = strict::optString(j, u"status"_s);
    // This value decides whether the Data tab shows its suppression section; the date and note
    // read next only add detail to it.
    s.suppressReason = strict::optString(j, u"suppressReason"_s);
    s.suppressedAt = strict::optString(j, u"suppressedAt"_s);
    s.suppressNote = strict::optString(j, u"suppressNote"_s);
    s.sourceFileName = strict::optString(j, u"sourceFileName"_s);
    s.uploadedAt = strict::optString(j, u"uploadedAt"_s);
    checkTexts(j, {u"companyNumber"});
    return s;
}

QString PersonDossier::name() const {
    // An absent name is treated like a blank one: "  " trims to nothing and gives the address,
    // while " Ann " gives "Ann".
    const QString trimmed = displayName.value_or(QString()).trimmed();
    return trimmed.isEmpty() ? email : trimmed;
}

PersonDossier PersonDossier::fromJson(const QJsonObject& j) {
    PersonDossier d;
    d.email = strict::text(j, u"email"_s);
    d.personId = strict::optInt(j, u"personId"_s);
    // An absent list is accepted and leaves emails empty, in which case hasMultipleAddresses() is
    // false.
    d.emails = strict::texts(j, u"emails"_s, NonList::emptyIfAbsent);
    d.displayName = strict::optString(j, u"displayName"_s);
    d.companies = list<PersonCompanyContext>(j, u"companies"_s);
    d.events = list<PersonEvent>(j, u"events"_s);
    d.leads = list<PersonLead>(j, u"leads"_s);
    d.deals = list<PersonDeal>(j, u"deals"_s);
    d.history = list<PersonHistoryItem>(j, u"history"_s);
    d.lists = list<PersonListMembership>(j, u"lists"_s);
    d.unsubGroups = list<PersonUnsubGroup>(j, u"unsubGroups"_s);
    // An absent object leaves the optional empty, and the tabs test for that: without a signal the
    // Email tab words its empty line differently, and without a staged row the Data tab says the
    // address is not listed.
    d.signal = strict::optNested(j, u"signal"_s, &PersonSignal::fromJson);
    d.staged = strict::optNested(j, u"staged"_s, &PersonStaged::fromJson);
    // A reply without totals keeps the defaults of PersonTotals, zero counts and false flags, so
    // readers of totals need no test for absence.
    if (std::optional<PersonTotals> totals = strict::optNested(j, u"totals"_s, &PersonTotals::fromJson))
        d.totals = *totals;
    return d;
}

}  // namespace kelvanto
