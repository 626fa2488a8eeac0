/*
 * Keeps each company's contacts in two forms: the list its own page shows, and its entry in the
 * Company Contacts collection, which also carries flags and list memberships. Page lists written
 * at run time sit in a map shared by the whole process and take precedence over the store's. A
 * change to a page list goes through one setter that rebuilds the collection entry, carrying over
 * by address what only the entry holds. The rule serves page reads and writes, the bulk upload and
 * the e-mail finder on top of these functions.
 */
#include "rules/held_contacts.h"

#include "rules/watchlist_rules.h"
#include "trial_store.h"

#include <QHash>
#include <QJsonArray>
#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

const QString kCompanies = u"/contact-lists/company-contacts"_s;

// Company page contacts written while the backend runs, by company number; a company not in it
// still has its seeded contacts.
QHash<QString, QList<QJsonObject>>& written() {
    // An entry with an empty list means the company has no contacts, which is not the same as
    // having no entry. The map outlives any one store, so installing the rules clears it.
    static QHash<QString, QList<QJsonObject>> byNumber;
    return byNumber;
}

QString pagePath(const QString& number) {
    return u"/companies/"_s + number + u"/contacts"_s;
}

QString key(const QJsonValue& email) {
    return email.toString().trimmed().toLower();
}

// The company's name and status as the other screens spell them.
QJsonObject companyEntry(const TrialStore& store, const QString& number) {
    // The watch list is asked first and the register only if the company is not on it. An empty
    // result means neither knows the company, and callers test for that.
    QJsonObject entry{{u"companyNumber"_s, number}, {u"contacts"_s, QJsonArray()}};
    for (const QJsonObject& c : store.collectionItems(u"/watchlist"_s).value_or(QList<QJsonObject>()))
        if (c.value(u"company_number"_s).toString() == number) {
            entry.insert(u"companyName"_s, c.value(u"company_name"_s));
            if (c.value(u"status"_s).isString()) entry.insert(u"companyStatus"_s, c.value(u"status"_s));
            return entry;
        }
    const QJsonObject profile = registerProfile(store, number);
    if (profile.isEmpty()) return {};
    entry.insert(u"companyName"_s, profile.value(u"company_name"_s));
    if (profile.value(u"company_status"_s).isString())
        entry.insert(u"companyStatus"_s, profile.value(u"company_status"_s));
    return entry;
}

// Company Contacts' entry for the company, made from the page's contacts.
void syncCompanyContacts(TrialStore& store, const QString& number, const QList<QJsonObject>& page) {
    QList<QJsonObject> companies = store.collectionItems(kCompanies).value_or(QList<QJsonObject>());
    qsizetype at = -1;
    for (qsizetype i = 0; i < companies.size(); ++i)
        if (companies[i].value(u"companyNumber"_s).toString() == number) at = i;
    if (at < 0) {
        // Nothing to show and no entry to update, so no entry is made. A company that already has
        // an entry keeps it with an empty list.
        if (page.isEmpty()) return;
        const QJsonObject entry = companyEntry(store, number);
        // A company that cannot be named gets no entry here; its contacts stay on its page only.
        if (entry.isEmpty()) return;
        companies.append(entry);
        at = companies.size() - 1;
    }
    // The old rows are indexed before they are replaced, because flags and list memberships exist
    // only in them. Rebuilding from the page alone would reset both.
    QHash<QString, QJsonObject> held;
    for (const QJsonValue& v : companies[at].value(u"contacts"_s).toArray())
        held.insert(key(v.toObject().value(u"email"_s)), v.toObject());
    QJsonArray contacts;
    for (const QJsonObject& c : page) {
        // A known address starts from its old row, a new one from cleared flags and no lists. Rows
        // whose address is no longer on the page are left out, and the page sets the order.
        QJsonObject row = held.value(
            key(c.value(u"email"_s)),
            QJsonObject{{u"validated"_s, false}, {u"targetProspect"_s, false}, {u"listIds"_s, QJsonArray()}});
        row.insert(u"email"_s, c.value(u"email"_s));
        // The page decides these fields even when it has nothing in them: if "position" is now
        // blank, the old position is removed instead of lingering in the row.
        for (const QString& k : {u"firstName"_s, u"lastName"_s, u"position"_s}) {
            if (c.value(k).isString() && !c.value(k).toString().isEmpty())
                row.insert(k, c.value(k));
            else
                row.remove(k);
        }
        contacts.append(row);
    }
    companies[at].insert(u"contacts"_s, contacts);
    store.setCollectionItems(kCompanies, companies);
}

// The one-off upload of contacts an older version kept on one computer: each company's contacts
// join those the backend holds (an address held already keeps the backend's record).
FakeReply uploadContacts(TrialStore& store, const QJsonObject& body) {
    qint64 companies = 0;
    for (const QJsonValue& v : body.value(u"companies"_s).toArray()) {
        const QString number = v.toObject().value(u"companyNumber"_s).toString().trimmed();
        if (number.isEmpty()) continue;
        QList<QJsonObject> page = companyPageContacts(store, number);
        QSet<QString> held;
        for (const QJsonObject& c : page) held.insert(key(c.value(u"email"_s)));
        for (const QJsonValue& c : v.toObject().value(u"contacts"_s).toArray())
            if (!key(c.toObject().value(u"email"_s)).isEmpty() &&
                !held.contains(key(c.toObject().value(u"email"_s)))) {
                page.append(c.toObject());
                held.insert(key(c.toObject().value(u"email"_s)));
            }
        setCompanyPageContacts(store, number, page);
        // Counts every company sent with a number, including one that brought no new contact.
        ++companies;
    }
    return FakeReply::json(QJsonObject{{u"companies"_s, companies}});
}

// The held company of that name (as the watch list, the register or Company Contacts spell it,
// in any letter case), or empty.
QString companyNamed(const TrialStore& store, const QString& name) {
    const QString wanted = name.trimmed();
    // Without this, a blank query would match the first company whose name is missing.
    if (wanted.isEmpty()) return {};
    const auto same = [&wanted](const QJsonValue& v) {
        return v.toString().trimmed().compare(wanted, Qt::CaseInsensitive) == 0;
    };
    for (const QJsonObject& c : store.collectionItems(u"/watchlist"_s).value_or(QList<QJsonObject>()))
        if (same(c.value(u"company_name"_s))) return c.value(u"company_number"_s).toString();
    for (const QJsonObject& c : store.collectionItems(kCompanies).value_or(QList<QJsonObject>()))
        if (same(c.value(u"companyName"_s))) return c.value(u"companyNumber"_s).toString();
    // The last pass finds a watched company by its register name when the watch list spells it
    // differently. It comes last, so a direct match on either list's own spelling wins.
    for (const QJsonObject& c : store.collectionItems(u"/watchlist"_s).value_or(QList<QJsonObject>())) {
        const QString number = c.value(u"company_number"_s).toString();
        if (same(registerProfile(store, number).value(u"company_name"_s))) return number;
    }
    return {};
}

// The domain the company's contacts are at, else its website's.
QString domainOfCompany(const TrialStore& store, const QString& number) {
    for (const QJsonObject& c : companyPageContacts(store, number)) {
        const QString domain = key(c.value(u"email"_s)).section(u'@', 1);
        if (!domain.isEmpty()) return domain;
    }
    for (const QJsonObject& c : store.collectionItems(u"/watchlist"_s).value_or(QList<QJsonObject>()))
        if (c.value(u"company_number"_s).toString() == number) {
            QString host = QUrl(c.value(u"website"_s).toString()).host();
            if (host.startsWith(u"www."_s)) host = host.mid(4);
            return host;
        }
    return {};
}

// The e-mail finder for a company the trial holds: the domain its people are at, and those of them
// a lookup finds (everyone not added by hand).
std::optional<FakeReply> finder(const TrialStore& store, const FakeRequest& r) {
    const QString number = companyNamed(store, r.queryValue(u"company"_s));
    // Declines the request so that another rule can answer for a company that is not held.
    if (number.isEmpty()) return std::nullopt;
    const QString domain = domainOfCompany(store, number);
    if (r.decodedPath == QLatin1String("/hunter/domain")) {
        QJsonArray candidates;
        if (!domain.isEmpty())
            candidates.append(QJsonObject{{u"domain"_s, domain},
                                          {u"confidence"_s, 92},
                                          {u"organisation"_s, r.queryValue(u"company"_s)}});
        return FakeReply::json(QJsonObject{{u"candidates"_s, candidates}});
    }
    QJsonArray found;
    // A contact without the manual mark counts as found. The reply charges one credit if there is
    // at least one such contact and none otherwise.
    for (const QJsonObject& c : companyPageContacts(store, number))
        if (!c.value(u"isManual"_s).toBool()) found.append(c);
    return FakeReply::json(QJsonObject{{u"domain"_s, domain.isEmpty() ? QJsonValue() : QJsonValue(domain)},
                                       {u"organisation"_s, r.queryValue(u"company"_s)},
                                       {u"contacts"_s, found},
                                       {u"creditsUsed"_s, found.isEmpty() ? 0 : 1}});
}

std::optional<FakeReply> answer(TrialStore& store, const FakeRequest& r) {
    if (r.method == "GET" && (r.decodedPath == QLatin1String("/hunter/contacts") ||
                              r.decodedPath == QLatin1String("/hunter/domain")))
        return finder(store, r);
    if (r.method == "POST" && r.path == QLatin1String("/contacts/bulk"))
        return uploadContacts(store, r.json().toObject());
    static const QRegularExpression path(u"^/companies/([^/]+)/contacts$"_s);
    const QRegularExpressionMatch m = path.match(r.path);
    if (!m.hasMatch()) return std::nullopt;
    const QString number = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    // "search" fits the pattern but is a word in another route, not a company number, so it is
    // declined before it can be read or written as one.
    if (number == QLatin1String("search")) return std::nullopt;
    if (r.method == "GET") {
        QJsonArray list;
        for (const QJsonObject& c : companyPageContacts(store, number)) list.append(c);
        return FakeReply::json(QJsonObject{{u"contacts"_s, list}});
    }
    if (r.method != "PUT") return std::nullopt;
    const QJsonValue sent = r.json().toObject().value(u"contacts"_s);
    // Refused before anything is written, because treating a missing list as an empty one would
    // wipe the company's contacts.
    if (!sent.isArray())
        return FakeReply::json(QJsonObject{{u"message"_s, u"\"contacts\" must be a list"_s}}, 400);
    QList<QJsonObject> contacts;
    // Entries without an address are dropped, as the address is what identifies a contact. The
    // reply counts those kept: three sent with one blank gives 2.
    for (const QJsonValue& v : sent.toArray())
        if (v.isObject() && !key(v.toObject().value(u"email"_s)).isEmpty()) contacts.append(v.toObject());
    setCompanyPageContacts(store, number, contacts);
    return FakeReply::json(QJsonObject{{u"saved"_s, qint64(contacts.size())}});
}

}  // namespace

// Looks in three places and stops at the first that has an answer: contacts written at run time, a
// collection at the page's path, then the seeded reply. An empty list in either of the first two
// is an answer, so the seed does not show through it.
QList<QJsonObject> companyPageContacts(const TrialStore& store, const QString& companyNumber) {
    if (written().contains(companyNumber)) return written().value(companyNumber);
    const QString path = pagePath(companyNumber);
    if (const auto items = store.collectionItems(path)) return *items;
    QList<QJsonObject> out;
    for (const QJsonValue& v :
         store.seeded("GET", path).value_or(QJsonValue()).toObject().value(u"contacts"_s).toArray())
        out.append(v.toObject());
    return out;
}

// Replaces the whole list, so callers that add a contact must read the current list first and
// append to it. Writing to the map directly would leave the Company Contacts entry out of step.
void setCompanyPageContacts(TrialStore& store, const QString& companyNumber,
                            const QList<QJsonObject>& contacts) {
    written().insert(companyNumber, contacts);
    syncCompanyContacts(store, companyNumber, contacts);
}

// True means the address is on the company's page afterwards, whether it was added now or was
// there already; an existing contact is left unchanged. False means the company is unknown and
// nothing was written.
bool holdContact(TrialStore& store, const QString& companyNumber, const QString& email,
                 const QJsonObject& person, bool manual) {
    QList<QJsonObject> page = companyPageContacts(store, companyNumber);
    for (const QJsonObject& c : page)
        if (key(c.value(u"email"_s)) == key(email)) return true;
    bool known = false;
    for (const QJsonObject& c : store.collectionItems(kCompanies).value_or(QList<QJsonObject>()))
        known = known || c.value(u"companyNumber"_s).toString() == companyNumber;
    // Checked before writing, since the sync skips an unknown company silently and the contact
    // would then be on the page but not in Company Contacts.
    if (!known && companyEntry(store, companyNumber).isEmpty()) return false;
    QJsonObject contact{{u"email"_s, email.trimmed()}, {u"isManual"_s, manual}, {u"sources"_s, QJsonArray()}};
    // Missing names are stored as null on the page, and the sync leaves such fields out of the
    // Company Contacts row.
    for (const QString& k : {u"firstName"_s, u"lastName"_s, u"position"_s})
        contact.insert(k, person.value(k).isString() ? person.value(k) : QJsonValue());
    page.append(contact);
    setCompanyPageContacts(store, companyNumber, page);
    return true;
}

// Moves the Company Contacts rows first and the page list second. The order matters: the final
// page write rebuilds the target's entry from the rows it finds there, so rows moved later would
// already have lost their flags and lists.
void moveHeldContacts(TrialStore& store, const QString& fromNumber, const QString& toNumber) {
    QList<QJsonObject> companies = store.collectionItems(kCompanies).value_or(QList<QJsonObject>());
    QJsonArray moving;
    qsizetype to = -1;
    // Walking backwards means a removal does not shift the entries still to be visited.
    for (qsizetype i = companies.size() - 1; i >= 0; --i) {
        const QString number = companies[i].value(u"companyNumber"_s).toString();
        if (number == fromNumber) {
            moving = companies[i].value(u"contacts"_s).toArray();
            companies.removeAt(i);
            // The target was found further along and slides down by one: with the target at 5,
            // removing entry 2 leaves it at 4.
            if (to > i) --to;
        } else if (number == toNumber) {
            to = i;
        }
    }
    // The target may have no entry yet; one is made if the watch list or the register knows the
    // company.
    if (to < 0) {
        const QJsonObject entry = companyEntry(store, toNumber);
        if (!entry.isEmpty()) {
            companies.append(entry);
            to = companies.size() - 1;
        }
    }
    if (to >= 0) {
        QJsonArray contacts = companies[to].value(u"contacts"_s).toArray();
        QSet<QString> held;
        for (const QJsonValue& v : contacts) held.insert(key(v.toObject().value(u"email"_s)));
        // Where both companies hold an address, the target's row stays and the moving one is
        // dropped.
        for (const QJsonValue& v : moving)
            if (!held.contains(key(v.toObject().value(u"email"_s)))) contacts.append(v);
        companies[to].insert(u"contacts"_s, contacts);
    }
    store.setCollectionItems(kCompanies, companies);

    QList<QJsonObject> page = companyPageContacts(store, toNumber);
    QSet<QString> held;
    for (const QJsonObject& c : page) held.insert(key(c.value(u"email"_s)));
    for (const QJsonObject& c : companyPageContacts(store, fromNumber))
        if (!held.contains(key(c.value(u"email"_s)))) page.append(c);
    // Comes after the old company's contacts have been read, or there would be nothing left to
    // move. An empty list is stored instead of removing the key, because without the key its
    // seeded contacts would appear again.
    written().insert(fromNumber, {});
    setCompanyPageContacts(store, toNumber, page);
}

// Gives a company enough empty records for its register reads to have something to answer with. An
// existing profile is left untouched, and a blank name falls back to the number.
void ensureRegisterRecord(TrialStore& store, const QString& companyNumber, const QString& companyName) {
    if (companyNumber.isEmpty() || !registerProfile(store, companyNumber).isEmpty()) return;
    const QString base = u"/companies/"_s + companyNumber;
    store.setSeeded("GET", base,
                    QJsonObject{{u"company_number"_s, companyNumber},
                                {u"company_name"_s, companyName.isEmpty() ? companyNumber : companyName},
                                {u"company_status"_s, u"active"_s},
                                {u"type"_s, u"ltd"_s},
                                {u"sic_codes"_s, QJsonArray()},
                                {u"registered_office_address"_s, QJsonValue()},
                                {u"accounts"_s, QJsonValue()}});
    store.setSeeded("GET", base + u"/officers"_s, QJsonObject{{u"items"_s, QJsonArray()}});
    store.setSeeded("GET", base + u"/filing-history"_s, QJsonObject{{u"items"_s, QJsonArray()}});
    store.setSeeded("GET", base + u"/accounts-summary"_s,
                    QJsonObject{{u"available"_s, false}, {u"periods"_s, QJsonArray()}});
    store.setSeeded("GET", base + u"/activities"_s,
                    QJsonObject{{u"total"_s, 0}, {u"activities"_s, QJsonArray()}});
}

QString companyOfDomain(const TrialStore& store, const QString& email) {
    const QString domain = email.section(u'@', 1).trimmed().toLower();
    if (domain.isEmpty()) return {};
    for (const QJsonObject& company : store.collectionItems(kCompanies).value_or(QList<QJsonObject>()))
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray())
            if (key(v.toObject().value(u"email"_s)).section(u'@', 1) == domain)
                return company.value(u"companyNumber"_s).toString();
    return {};
}

void installHeldContactsRules(TrialStore& store) {
    // Drops contacts written under an earlier install in the same process, which would otherwise
    // hide the new store's seeded ones.
    written().clear();
    TrialStore* s = &store;
    store.addRule([s](const FakeRequest& r) { return answer(*s, r); });
}

// Answers the finder's GET requests whatever company they name, so it has to be consulted after
// the rule that knows the held companies, or that rule's results would not be reached.
void installFinderFallback(TrialStore& store) {
    // A company nobody holds: the finder knows no domain and no people for it.
    store.addRule([](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method != "GET") return std::nullopt;
        if (r.decodedPath == QLatin1String("/hunter/domain"))
            return FakeReply::json(QJsonObject{{u"candidates"_s, QJsonArray()}});
        if (r.decodedPath == QLatin1String("/hunter/contacts"))
            return FakeReply::json(QJsonObject{{u"domain"_s, QJsonValue()},
                                               {u"organisation"_s, r.queryValue(u"company"_s)},
                                               {u"contacts"_s, QJsonArray()},
                                               {u"creditsUsed"_s, 0}});
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
