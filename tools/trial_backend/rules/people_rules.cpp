/*
 * Answers for the page of one person: it finds the record seeded under an e-mail address and lays
 * over it what the contact, list, lead, deal and engagement stores hold now for that person's
 * addresses. Nothing gathered this way is written back, so a later request sees later changes.
 * Installing the rules first makes seeded people contacts of the companies they are listed under,
 * because the companies shown are found through those contacts. Adding an address writes both a
 * company contact and the seeded records. Addresses are compared in one normal form throughout,
 * and a person with several addresses has a record under each.
 */
#include "rules/people_rules.h"

#include "rules/contact_lists_rules.h"
#include "rules/engagement_rules.h"
#include "rules/held_contacts.h"
#include "rules/leads_rules.h"
#include "rules/people_events.h"
#include "rules/person_import_rules.h"
#include "rules/pipeline_rules.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

// An object keyed by lower-case address, with a whole person record as each value. Code that walks
// it can meet the same person more than once and has to tell people apart by "personId".
const QString kDossiers = u"/contacts/person/by-address"_s;
const QString kCompanies = u"/contact-lists/company-contacts"_s;

QString key(const QString& email) {
    return email.trimmed().toLower();
}

// With nothing seeded this is an empty object, so lookups find nobody and loops over it do
// nothing.
QJsonObject dossiers(const TrialStore& store) {
    return store.seeded("GET", kDossiers).value_or(QJsonValue()).toObject();
}

// The list is never empty: a record without addresses, or no record at all, yields the asked
// address alone. When that is empty too, the list holds one empty string, which callers must be
// ready for.
QStringList emailsOf(const QJsonObject& person, const QString& asked) {
    QStringList out;
    for (const QJsonValue& v : person.value(u"emails"_s).toArray()) out.append(v.toString());
    if (out.isEmpty()) out.append(asked.trimmed());
    return out;
}

// The person under each company that holds one of their addresses as a contact, with its flags as
// Company Contacts has them, the company page's details of the contact and the engagement of the
// address: what Company Contacts, the company page and Top Contacts show of them.
QJsonArray companiesOf(const TrialStore& store, const QJsonObject& seeded, const QStringList& emails) {
    // Held in normal form, so a contact row matches whatever its case or outer spaces.
    QSet<QString> wanted;
    for (const QString& e : emails) wanted.insert(key(e));
    QJsonArray out;
    for (const QJsonObject& company : store.collectionItems(kCompanies).value_or(QList<QJsonObject>())) {
        const QString number = company.value(u"companyNumber"_s).toString();
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray()) {
            const QJsonObject row = v.toObject();
            const QString email = row.value(u"email"_s).toString();
            // Each matching row makes its own entry, so a company that holds two of the person's
            // addresses is listed twice, each time with that address's figures.
            if (!wanted.contains(key(email))) continue;
            QJsonObject entry;
            // Starting from the seed's entry for the same company keeps fields that no other
            // source sets. The steps below then replace or remove the ones the stores decide, so
            // their order matters.
            for (const QJsonValue& s : seeded.value(u"companies"_s).toArray())
                if (s.toObject().value(u"companyNumber"_s).toString() == number) entry = s.toObject();
            for (const QJsonObject& c : companyPageContacts(store, number)) {
                if (key(c.value(u"email"_s).toString()) != key(email)) continue;
                // Pairs of names: the field on the company page's contact, then the field it fills
                // here, as "linkedin" fills "linkedinUrl".
                const std::pair<const char*, const char*> details[] = {
                    {"phoneNumber", "phoneNumber"},
                    {"linkedin", "linkedinUrl"},
                    {"twitter", "twitterUrl"},
                    {"confidence", "confidence"},
                    {"verificationStatus", "verificationStatus"},
                    {"department", "department"},
                    {"seniority", "seniority"}};
                // The page only fills gaps: a detail the seed's entry already has stays, and a
                // null or absent one is not copied. "isManual" below differs, as the page's value
                // replaces the seed's.
                for (const auto& [from, to] : details)
                    if (!entry.contains(QLatin1String(to)) && !c.value(QLatin1String(from)).isNull() &&
                        !c.value(QLatin1String(from)).isUndefined())
                        entry.insert(QLatin1String(to), c.value(QLatin1String(from)));
                entry.insert(u"isManual"_s, c.value(u"isManual"_s).toBool());
            }
            entry.insert(u"companyNumber"_s, number);
            entry.insert(u"companyName"_s, company.value(u"companyName"_s));
            // The contact row alone decides name and position. A value it lacks is removed, or the
            // seed's old one would show again after the row had lost it.
            for (const QString& k : {u"firstName"_s, u"lastName"_s, u"position"_s}) {
                if (row.value(k).isString())
                    entry.insert(k, row.value(k));
                else
                    entry.remove(k);
            }
            entry.insert(u"validated"_s, row.value(u"validated"_s).toBool());
            entry.insert(u"targetProspect"_s, row.value(u"targetProspect"_s).toBool());
            // Each company keeps its own figures: the events of the address it holds, scored with
            // the person's fit there.
            const QJsonObject engagement = engagementOf(store, email, number);
            // An address without events has an empty engagement, so figures left in the seed's
            // entry are dropped instead of being shown as current.
            for (const QString& k : {u"leadScore"_s, u"engagementScore"_s, u"openCount"_s, u"clickCount"_s,
                                     u"bounced"_s, u"bounceType"_s, u"unsubscribed"_s}) {
                if (engagement.contains(k))
                    entry.insert(k, engagement.value(k));
                else
                    entry.remove(k);
            }
            // Reached without a value only when neither the seed nor a matching page contact gave
            // one.
            if (!entry.contains(u"isManual"_s)) entry.insert(u"isManual"_s, false);
            out.append(entry);
        }
    }
    return out;
}

// The person's e-mail events: every event the engagement store holds for any of their addresses
// (the recipients sheets and the rankings count those), newest first. An automated open or click is
// marked as such.
QJsonArray emailEventsOf(const TrialStore& store, const QStringList& emails) {
    QList<QJsonObject> events;
    QSet<QString> addresses;
    // Two spellings of one address share a key, so their events are listed once.
    for (const QString& address : emails)
        if (!addresses.contains(key(address))) {
            addresses.insert(key(address));
            for (const QJsonValue& v : engagementOf(store, address).value(u"events"_s).toArray()) {
                const QJsonObject e = v.toObject();
                QJsonObject shown{{u"eventType"_s, e.value(u"eventType"_s)}};
                for (const QString& k : {u"eventAt"_s, u"campaign"_s, u"url"_s, u"reason"_s})
                    if (e.value(k).isString()) shown.insert(k, e.value(k));
                // Judged on the full event, because the user agent and "isUnique" it depends on
                // are not copied into the shown one.
                shown.insert(u"isMachine"_s, automatedEvent(e));
                events.append(shown);
            }
        }
    // Times are compared as text, which gives date order only while they share one sortable
    // format. An event without a time compares as empty and goes last, and events with equal times
    // keep the order they were gathered in.
    std::stable_sort(events.begin(), events.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return a.value(u"eventAt"_s).toString() > b.value(u"eventAt"_s).toString();
    });
    QJsonArray out;
    for (const QJsonObject& e : events) out.append(e);
    return out;
}

// Everything held about the person of an address, gathered from where each screen keeps it; the
// seed adds what only the person's page holds (their history, unsubscribes).
QJsonObject dossierOf(const TrialStore& store, const QString& asked) {
    // An unknown address gives an empty record, and the answer is still built from what the stores
    // hold for that address.
    QJsonObject person = dossiers(store).value(key(asked)).toObject();
    const QStringList emails = emailsOf(person, asked);
    person.insert(u"email"_s, asked);
    person.insert(u"emails"_s, QJsonArray::fromStringList(emails));

    // Must run before "companies" is replaced, since it reads the seed's entries from the same
    // record.
    const QJsonArray companies = companiesOf(store, person, emails);
    person.insert(u"companies"_s, companies);
    if (person.value(u"displayName"_s).toString().trimmed().isEmpty())
        for (const QJsonValue& c : companies) {
            // Trimming drops the joining space when one half is missing: no first name and "Lee"
            // gives "Lee", and two missing names give an empty text, so the next company is tried.
            const QString name = QString(c.toObject().value(u"firstName"_s).toString() + u' ' +
                                         c.toObject().value(u"lastName"_s).toString())
                                     .trimmed();
            if (!name.isEmpty()) {
                person.insert(u"displayName"_s, name);
                break;
            }
        }

    QJsonArray lists;
    // The stores decide which lists the person is on; the seed only supplies a missing "addedAt",
    // matched by list id. The seed's lists are therefore read here before they are replaced below.
    for (QJsonObject l : listsOfAddresses(store, emails)) {
        if (!l.contains(u"addedAt"_s))
            for (const QJsonValue& s : person.value(u"lists"_s).toArray())
                if (s.toObject().value(u"listId"_s) == l.value(u"listId"_s))
                    l.insert(u"addedAt"_s, s.toObject().value(u"addedAt"_s));
        lists.append(l);
    }
    person.insert(u"lists"_s, lists);

    QJsonArray leads, deals;
    qint64 openLeads = 0, openDeals = 0;
    for (const QJsonObject& l : leadsOfAddresses(emails)) {
        leads.append(l);
        // A lead without a status counts as open, and so does a snoozed one. Leads with no status,
        // "snoozed" and "closed" add 1, 1 and 0, making 2. A snoozed deal, unlike a lead, is not
        // counted below.
        const QString status = l.value(u"status"_s).toString(u"open"_s);
        openLeads += status == QLatin1String("open") || status == QLatin1String("snoozed");
    }
    for (const QJsonObject& d : dealsOfAddresses(emails)) {
        deals.append(d);
        openDeals += d.value(u"status"_s).toString(u"open"_s) == QLatin1String("open");
    }
    person.insert(u"leads"_s, leads);
    person.insert(u"deals"_s, deals);

    // The headline counts add up the engagement of every address, each once.
    QJsonObject totals = person.value(u"totals"_s).toObject();
    qint64 opens = 0, clicks = 0;
    // The seed's unsubscribe is the starting value and can only be joined by others, so it
    // survives without any event for it. A bounce starts at false and comes from the engagement
    // alone.
    bool bounced = false, unsubscribed = totals.value(u"unsubscribed"_s).toBool();
    QSet<QString> addresses;
    for (const QString& e : emails) addresses.insert(key(e));
    for (const QString& e : std::as_const(addresses)) {
        const QJsonObject engagement = engagementOf(store, e);
        opens += engagement.value(u"openCount"_s).toInteger();
        clicks += engagement.value(u"clickCount"_s).toInteger();
        bounced = bounced || engagement.value(u"bounced"_s).toBool();
        unsubscribed = unsubscribed || engagement.value(u"unsubscribed"_s).toBool();
    }
    totals.insert(u"opens"_s, opens);
    totals.insert(u"clicks"_s, clicks);
    totals.insert(u"bounced"_s, bounced);
    totals.insert(u"unsubscribed"_s, unsubscribed);
    totals.insert(u"openLeads"_s, openLeads);
    totals.insert(u"openDeals"_s, openDeals);
    person.insert(u"totals"_s, totals);

    person.insert(u"events"_s, emailEventsOf(store, emails));

    // The first address with a staged person wins, in the order the record lists them.
    for (const QString& e : emails)
        if (const std::optional<QJsonObject> staged = stagedPerson(e)) {
            person.insert(u"staged"_s, *staged);
            break;
        }
    return person;
}

// Records a further address for a person, refusing one that already belongs to somebody. The
// address is held as a contact of the company its domain belongs to, else of the person's first
// company, under the person's name.
std::optional<FakeReply> addEmail(TrialStore& store, const FakeRequest& request, qint64 personId) {
    // Normalised at once, because it becomes a key of the records and the address of the contact.
    const QString address = key(request.json().toObject().value(u"email"_s).toString());
    QJsonObject all = dossiers(store);
    if (address.isEmpty())
        return FakeReply::json(QJsonObject{{u"added"_s, false}, {u"reason"_s, u"No address given."_s}});
    if (all.contains(address)) {
        const QJsonObject owner = all.value(address).toObject();
        const QString name = owner.value(u"displayName"_s).toString(address);
        const QString reason = owner.value(u"personId"_s).toInteger() == personId
                                   ? u"That address is already one of theirs."_s
                                   : u"That address already belongs to "_s + name + u"."_s;
        return FakeReply::json(QJsonObject{{u"added"_s, false}, {u"reason"_s, reason}});
    }
    QJsonObject person;
    // Several keys can lead to the same person, and the last one met is used. That works as long
    // as the copies agree, which the writing step below keeps up by storing one record under each
    // address.
    for (const QJsonValue& v : all)
        if (v.toObject().value(u"personId"_s).toInteger() == personId) person = v.toObject();
    if (person.isEmpty()) return FakeReply::json(QJsonObject{{u"message"_s, u"No such person"_s}}, 404);

    const QJsonArray companies = companiesOf(store, person, emailsOf(person, address));
    QString company = companyOfDomain(store, address);
    QJsonObject details;
    // The first company with a number is the fallback when the domain belongs to none. Names are
    // taken from the first company that has either one, so a first and a last name are never mixed
    // from two companies.
    for (const QJsonValue& c : companies) {
        if (company.isEmpty()) company = c.toObject().value(u"companyNumber"_s).toString();
        if (details.isEmpty())
            for (const QString& k : {u"firstName"_s, u"lastName"_s})
                if (c.toObject().value(k).isString()) details.insert(k, c.toObject().value(k));
    }
    // Without a company the address is still added to the person's record, but no contact is made.
    if (!company.isEmpty()) holdContact(store, company, address, details);

    QJsonArray emails = person.value(u"emails"_s).toArray();
    emails.append(address);
    person.insert(u"emails"_s, emails);
    for (const QJsonValue& e : emails) all.insert(key(e.toString()), person);
    store.setSeeded("GET", kDossiers, all);
    return FakeReply::json(QJsonObject{{u"added"_s, true}});
}

// Whether another of the person's companies holds the address, or names it, or has its domain.
bool claimedElsewhere(const TrialStore& store, const QJsonObject& person, const QString& number,
                      const QString& email) {
    for (const QJsonValue& c : person.value(u"companies"_s).toArray()) {
        const QJsonObject other = c.toObject();
        const QString otherNumber = other.value(u"companyNumber"_s).toString();
        // The company being filled is no rival to itself.
        if (otherNumber == number) continue;
        if (key(other.value(u"email"_s).toString()) == key(email) ||
            companyOfDomain(store, email) == otherNumber)
            return true;
        for (const QJsonObject& contact : companyPageContacts(store, otherNumber))
            if (key(contact.value(u"email"_s).toString()) == key(email)) return true;
    }
    return false;
}

}  // namespace

// The rule keeps a reference to the store, so the store must outlive it. Contacts are put in place
// before the rule is added, so its first answer already finds them.
void installPeopleRules(TrialStore& store) {
    // A company a seeded person is listed under holds them as a contact, on every screen.
    QSet<qint64> seen;
    for (const QJsonValue& v : dossiers(store)) {
        const QJsonObject person = v.toObject();
        // A person recorded under three addresses is handled at the first and skipped at the other
        // two.
        if (seen.contains(person.value(u"personId"_s).toInteger())) continue;
        seen.insert(person.value(u"personId"_s).toInteger());
        const QStringList emails = emailsOf(person, QString());
        for (const QJsonValue& c : person.value(u"companies"_s).toArray()) {
            const QJsonObject entry = c.toObject();
            const QString number = entry.value(u"companyNumber"_s).toString();
            // Read afresh for each company, so contacts added earlier in this loop are counted.
            // One held address of the person is enough to leave the company as it is.
            QSet<QString> held;
            for (const QJsonObject& contact : companyPageContacts(store, number))
                held.insert(key(contact.value(u"email"_s).toString()));
            if (std::any_of(emails.begin(), emails.end(),
                            [&](const QString& e) { return held.contains(key(e)); }))
                continue;
            // The address the seed names for the company, else the one at its domain, else one no
            // other company of theirs holds.
            QString email = entry.value(u"email"_s).toString();
            for (const QString& e : emails)
                if (email.isEmpty() && companyOfDomain(store, e) == number) email = e;
            for (const QString& e : emails)
                if (email.isEmpty() && !claimedElsewhere(store, person, number, e)) email = e;
            // The last resort is the first address, even if another company claims it. A person
            // with no address at all still has an empty one here, and the check below then adds no
            // contact.
            if (email.isEmpty()) email = emails.value(0);
            if (!email.isEmpty())
                holdContact(store, number, email, entry, entry.value(u"isManual"_s).toBool());
        }
    }
    store.addRule([&store](const FakeRequest& request) -> std::optional<FakeReply> {
        if (request.method == "GET" && request.decodedPath == u"/contacts/person"_s)
            return FakeReply::json(dossierOf(store, request.queryValue(u"email"_s)));
        // The anchors and digits let only the exact path through: "/contacts/person/42/emails"
        // gives 42, while a longer path or a non-numeric id falls to the empty answer below,
        // meaning this rule has no reply.
        static const QRegularExpression add(u"^/contacts/person/(\\d+)/emails$"_s);
        if (request.method == "POST")
            if (const QRegularExpressionMatch m = add.match(request.decodedPath); m.hasMatch())
                return addEmail(store, request, m.captured(1).toLongLong());
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
