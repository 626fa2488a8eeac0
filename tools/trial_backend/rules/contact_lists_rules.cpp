/*
 * Answers the contact list requests from two stored collections: the lists, and the companies with
 * their contacts nested inside. A list does not hold its members; each contact carries listIds and
 * listAddedAt, so members, counts and the lists of an address are found by walking the contacts.
 * Membership changes pass through changeMembership to changeContact, which writes the whole
 * company collection back. The first rule gives nullopt for POST and DELETE on a list's members,
 * which leaves single additions and removals to the second rule, along with the contact flags.
 */
#include "rules/contact_lists_rules.h"

#include "rules/caller.h"
#include "rules/held_contacts.h"
#include "rules/watchlist_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QSet>
#include <QUrl>

#include <algorithm>
#include <functional>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

// Each item here is a company with a "contacts" array; the items of kLists are the lists
// themselves.
const QString kCompanies = u"/contact-lists/company-contacts"_s;
const QString kLists = u"/contact-lists"_s;

// Changes one contact of the company contacts; false when there is no such contact.
bool changeContact(TrialStore& store, const QString& companyNumber, const QString& email,
                   const std::function<void(QJsonObject&)>& change) {
    std::optional<QList<QJsonObject>> companies = store.collectionItems(kCompanies);
    if (!companies) return false;
    for (QJsonObject& company : *companies) {
        // The company number must match exactly, while the address below is compared without
        // regard to case.
        if (company.value(u"companyNumber"_s).toString() != companyNumber) continue;
        QJsonArray contacts = company.value(u"contacts"_s).toArray();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject contact = contacts[i].toObject();
            if (contact.value(u"email"_s).toString().compare(email, Qt::CaseInsensitive) != 0) continue;
            // Qt's JSON values are copies, so the changed contact has to go back into the array,
            // the array into the company and the companies into the store. Leave out one of these
            // steps and the change is lost.
            change(contact);
            contacts[i] = contact;
            company.insert(u"contacts"_s, contacts);
            return store.setCollectionItems(kCompanies, *companies);
        }
    }
    return false;
}

// Also used as the test for whether a list exists: a list without a name gives an empty string,
// and only an unknown id gives nullopt.
std::optional<QString> listName(TrialStore& store, qint64 listId) {
    for (const QJsonObject& l : store.collectionItems(kLists).value_or(QList<QJsonObject>()))
        if (qint64(l.value(u"listId"_s).toDouble()) == listId) return l.value(u"name"_s).toString();
    return std::nullopt;
}

// "/contact-lists/<id>/members" → the id; none for any other path.
std::optional<qint64> membersOf(const QString& path) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    // "/contact-lists/7/members" splits into three parts and gives 7. A longer path such as
    // "/contact-lists/7/members/bulk-remove" has four and gives none, as does an id that is not a
    // whole number.
    if (parts.size() != 3 || parts[0] != u"contact-lists"_s || parts[2] != u"members"_s) return std::nullopt;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// Adds a contact to a list or takes it off, keeping listIds and listAddedAt in step. The result
// says whether the contact was found and stored, not whether its membership changed, so joining
// twice or leaving a list it is not on still succeeds.
bool changeMembership(TrialStore& store, qint64 listId, const QString& companyNumber, const QString& email,
                      bool join) {
    return changeContact(store, companyNumber, email, [&](QJsonObject& contact) {
        QJsonArray ids = contact.value(u"listIds"_s).toArray();
        QJsonObject since = contact.value(u"listAddedAt"_s).toObject();
        const bool in = ids.contains(QJsonValue(listId));
        // A contact already on the list is left alone, so it keeps the time it first joined.
        if (join && !in) {
            ids.append(listId);
            since.insert(QString::number(listId), QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
        }
        if (!join && in) {
            // Runs from the end because removeAt shifts the later ids down; this way an id listed
            // more than once goes completely without one being skipped.
            for (qsizetype i = ids.size() - 1; i >= 0; --i)
                if (qint64(ids[i].toDouble()) == listId) ids.removeAt(i);
            since.remove(QString::number(listId));
        }
        contact.insert(u"listIds"_s, ids);
        contact.insert(u"listAddedAt"_s, since);
    });
}

FakeReply membership(TrialStore& store, qint64 listId, const QString& companyNumber, const QString& email,
                     bool join) {
    // The 404 is about the contact only. Callers check the list beforehand.
    if (!changeMembership(store, listId, companyNumber, email, join))
        return FakeReply::json(QJsonObject{{u"message"_s, u"No such contact."_s}}, 404);
    return FakeReply::json(QJsonObject{{u"ok"_s, true}});
}

std::optional<QJsonObject> listItem(TrialStore& store, qint64 listId) {
    for (const QJsonObject& l : store.collectionItems(kLists).value_or(QList<QJsonObject>()))
        if (qint64(l.value(u"listId"_s).toDouble()) == listId) return l;
    return std::nullopt;
}

// "/contact-lists/<id>/<tail>" → the id; none for any other path.
std::optional<qint64> listIdOf(const QString& path, const QString& tail) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    const QStringList want = tail.split(u'/', Qt::SkipEmptyParts);
    // The tail may have several parts: "members/bulk-remove" has two, so the path must have four.
    // "/contact-lists/7/members/bulk-remove" gives 7 for that tail and none for the tail
    // "members".
    if (parts.size() != 2 + want.size() || parts[0] != u"contact-lists"_s || parts.mid(2) != want)
        return std::nullopt;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

// The members of a list, read from the held contacts: a system list holds every contact.
QJsonArray membersReply(TrialStore& store, const QJsonObject& list) {
    const qint64 listId = qint64(list.value(u"listId"_s).toDouble());
    const bool all = list.value(u"system"_s).toBool();
    QJsonArray out;
    for (const QJsonObject& company : store.collectionItems(kCompanies).value_or(QList<QJsonObject>())) {
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray()) {
            const QJsonObject c = v.toObject();
            // Membership is tested for ordinary lists only; a system list takes the contact
            // whatever its listIds say.
            if (!all && !c.value(u"listIds"_s).toArray().contains(QJsonValue(listId))) continue;
            QJsonObject m{{u"companyNumber"_s, company.value(u"companyNumber"_s)},
                          {u"email"_s, c.value(u"email"_s)},
                          {u"validated"_s, c.value(u"validated"_s).toBool()},
                          {u"targetProspect"_s, c.value(u"targetProspect"_s).toBool()}};
            // Names and position are left out of the reply when the contact lacks them, whereas
            // the two flags above are sent as false.
            for (const QString& key : {u"firstName"_s, u"lastName"_s, u"position"_s})
                if (c.contains(key)) m.insert(key, c.value(key));
            if (company.contains(u"companyName"_s))
                m.insert(u"companyName"_s, company.value(u"companyName"_s));
            out.append(m);
        }
    }
    return out;
}

// Matches each imported address to a held company by its domain; a matched person is held by the
// company when new (and the company watched when asked), and put on the list when one is given.
FakeReply importReply(TrialStore& store, const QJsonObject& body) {
    // A plain number and a flag: GCC cannot follow an optional integer through the loop below and
    // warns that it may be used unset.
    const QJsonValue listValue = body.value(u"listId"_s);
    const bool toList = listValue.isDouble();
    const qint64 listId = toList ? qint64(listValue.toDouble()) : 0;
    // The list is checked before the loop, so an unknown id is refused before any contact is held
    // or company watched. A listId that is not a number means no list was asked for.
    if (toList && !listName(store, listId))
        return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
    QJsonArray matched, unmatched;
    for (const QJsonValue& v : body.value(u"contacts"_s).toArray()) {
        const QJsonObject e = v.toObject();
        const QString email = e.value(u"email"_s).toString().trimmed();
        const QString number = companyOfDomain(store, email);
        // holdContact is reached only with a company number. An address goes to unmatched when its
        // domain fits no company or when holdContact returns false.
        if (number.isEmpty() || !holdContact(store, number, email, e, false)) {
            unmatched.append(email);
            continue;
        }
        if (body.value(u"addToWatch"_s).toBool()) watchCompany(store, number, {});
        // This has to follow holdContact: changeMembership finds only contacts that the company
        // already holds.
        if (toList) changeMembership(store, listId, number, email, true);
        matched.append(QJsonObject{{u"email"_s, email}, {u"companyNumber"_s, number}, {u"watched"_s, true}});
    }
    return FakeReply::json(QJsonObject{{u"matched"_s, matched}, {u"unmatched"_s, unmatched}});
}

// A new list belongs to whoever makes it.
FakeReply createList(TrialStore& store, const FakeRequest& r) {
    const QString name = r.json().toObject().value(u"name"_s).toString().trimmed();
    if (name.isEmpty()) return FakeReply::json(QJsonObject{{u"message"_s, u"A list needs a name."_s}}, 400);
    QList<QJsonObject> lists = store.collectionItems(kLists).value_or(QList<QJsonObject>());
    qint64 id = 1;
    for (const QJsonObject& l : lists) id = std::max(id, qint64(l.value(u"listId"_s).toDouble()) + 1);
    // A deleted list's id is not given again: its old memberships must not come back.
    for (const QJsonObject& company : store.collectionItems(kCompanies).value_or(QList<QJsonObject>()))
        for (const QJsonValue& c : company.value(u"contacts"_s).toArray())
            for (const QJsonValue& held : c.toObject().value(u"listIds"_s).toArray())
                id = std::max(id, qint64(held.toDouble()) + 1);
    lists.append(QJsonObject{{u"listId"_s, id},
                             {u"name"_s, name},
                             {u"ownerUid"_s, callerUid(r)},
                             {u"ownerEmail"_s, callerEmail(r)},
                             {u"count"_s, 0},
                             {u"system"_s, false}});
    store.setCollectionItems(kLists, lists);
    return FakeReply::json(QJsonObject{{u"listId"_s, id}, {u"name"_s, name}});
}

// Binds a list to an unsubscribe group when groupId is a number, and unbinds it for anything else,
// including null or a missing key. The group is looked up first, so an unknown one is refused
// before the list is touched.
FakeReply bindGroup(TrialStore& store, qint64 listId, const QJsonValue& groupId) {
    std::optional<QList<QJsonObject>> lists = store.collectionItems(kLists);
    if (!lists) return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
    QString name;
    if (groupId.isDouble()) {
        bool found = false;
        for (const QJsonObject& g :
             store.collectionItems(u"/contact-lists/unsub-groups"_s).value_or(QList<QJsonObject>()))
            if (g.value(u"groupId"_s).toDouble() == groupId.toDouble()) {
                name = g.value(u"name"_s).toString();
                found = true;
            }
        if (!found) return FakeReply::json(QJsonObject{{u"message"_s, u"No such unsubscribe group."_s}}, 404);
    }
    bool changed = false;
    for (QJsonObject& l : *lists) {
        if (qint64(l.value(u"listId"_s).toDouble()) != listId) continue;
        if (groupId.isDouble()) {
            l.insert(u"unsubGroupId"_s, groupId);
            // The group's name is copied onto the list beside its id, as it reads at the time of
            // binding.
            l.insert(u"unsubGroupName"_s, name);
        } else {
            l.remove(u"unsubGroupId"_s);
            l.remove(u"unsubGroupName"_s);
        }
        changed = true;
    }
    if (!changed) return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
    store.setCollectionItems(kLists, *lists);
    return FakeReply::json(QJsonObject{{u"ok"_s, true}});
}

// The lists with their counts as their members make them.
QJsonObject listsReply(TrialStore& store, const FakeRequest& r) {
    QJsonArray lists;
    // Each list is taken by value, so the count and owner filled in below shape the reply without
    // changing the store.
    for (QJsonObject l : store.collectionItems(kLists).value_or(QList<QJsonObject>())) {
        // The count is the length of the reply the members request would give, so the two agree;
        // for a system list that is the number of contacts over all companies.
        l.insert(u"count"_s, membersReply(store, l).size());
        // The seed's stand-in owner is whoever is signed in.
        if (l.value(u"ownerUid"_s).toString() == QLatin1String("trial-user")) {
            l.insert(u"ownerUid"_s, callerUid(r));
            l.insert(u"ownerEmail"_s, callerEmail(r));
        }
        lists.append(l);
    }
    return QJsonObject{{u"lists"_s, lists}};
}

// The unsubscribe groups, each with the number of lists bound to it now.
std::optional<FakeReply> unsubGroupsReply(TrialStore& store) {
    const std::optional<QList<QJsonObject>> held = store.collectionItems(u"/contact-lists/unsub-groups"_s);
    // Without a stored collection of groups the request is passed on rather than answered with an
    // empty list.
    if (!held) return std::nullopt;
    QJsonArray groups;
    const QList<QJsonObject> lists = store.collectionItems(kLists).value_or(QList<QJsonObject>());
    for (QJsonObject g : *held) {
        g.insert(u"listCount"_s, qint64(std::count_if(lists.begin(), lists.end(), [&g](const QJsonObject& l) {
                     return l.value(u"unsubGroupId"_s).toDouble() == g.value(u"groupId"_s).toDouble();
                 })));
        groups.append(g);
    }
    return FakeReply::json(QJsonObject{{u"groups"_s, groups}});
}

// The company page's lists by address: each of the company's people with the marketing lists
// (not the system's) they are on.
std::optional<FakeReply> listsByAddress(TrialStore& store, const QString& companyNumber) {
    // Holds only lists that exist now and are not the system's. Looking ids up here drops both
    // system lists and ids left over from lists that are gone.
    QHash<qint64, QString> names;
    for (const QJsonObject& l : store.collectionItems(kLists).value_or(QList<QJsonObject>()))
        if (!l.value(u"system"_s).toBool())
            names.insert(qint64(l.value(u"listId"_s).toDouble()), l.value(u"name"_s).toString());
    for (const QJsonObject& company : store.collectionItems(kCompanies).value_or(QList<QJsonObject>())) {
        if (company.value(u"companyNumber"_s).toString() != companyNumber) continue;
        QJsonObject byAddress;
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray()) {
            QJsonArray on;
            for (const QJsonValue& id : v.toObject().value(u"listIds"_s).toArray())
                if (names.contains(qint64(id.toDouble()))) on.append(names.value(qint64(id.toDouble())));
            // Addresses are keyed in lower case, and a person on no marketing list is left out. A
            // company whose people are on none therefore answers with an empty object, not
            // nullopt.
            if (!on.isEmpty()) byAddress.insert(v.toObject().value(u"email"_s).toString().toLower(), on);
        }
        return FakeReply::json(QJsonObject{{u"lists"_s, byAddress}});
    }
    return std::nullopt;  // a company nobody holds contacts of: the seed's answer
}

}  // namespace

bool setListMembership(TrialStore& store, qint64 listId, const QString& companyNumber, const QString& email,
                       bool member) {
    // The list is checked first, so for an unknown id this returns false without changing the
    // contact.
    return listName(store, listId) && changeMembership(store, listId, companyNumber, email, member);
}

// Collects the lists that any of the given addresses is on, each list once. The order follows the
// contacts as stored, then the lists, not the order of the addresses passed in.
QList<QJsonObject> listsOfAddresses(const TrialStore& store, const QStringList& emails) {
    QSet<QString> wanted;
    for (const QString& e : emails) wanted.insert(e.trimmed().toLower());
    QList<QJsonObject> out;
    QSet<qint64> listed;
    const QList<QJsonObject> lists = store.collectionItems(kLists).value_or(QList<QJsonObject>());
    for (const QJsonObject& company : store.collectionItems(kCompanies).value_or(QList<QJsonObject>()))
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray()) {
            const QJsonObject c = v.toObject();
            if (!wanted.contains(c.value(u"email"_s).toString().trimmed().toLower())) continue;
            for (const QJsonObject& l : lists) {
                const qint64 id = qint64(l.value(u"listId"_s).toDouble());
                // The first matching contact settles a list's entry. If two of the addresses are
                // on list 3, the addedAt shown is that of the contact stored first.
                if (listed.contains(id)) continue;
                // A system list counts for each matching contact without being in its listIds, as
                // in membersReply.
                if (!l.value(u"system"_s).toBool() &&
                    !c.value(u"listIds"_s).toArray().contains(QJsonValue(id)))
                    continue;
                QJsonObject entry{{u"listId"_s, id}, {u"name"_s, l.value(u"name"_s)}};
                const QJsonValue since = c.value(u"listAddedAt"_s).toObject().value(QString::number(id));
                // addedAt is left out when the contact has no time recorded for the list, as is
                // usual for a system list, which nobody joins by id.
                if (since.isString()) entry.insert(u"addedAt"_s, since);
                out.append(entry);
                listed.insert(id);
            }
        }
    return out;
}

void installContactListsRules(TrialStore& store) {
    // Lists' members, bulk removals, unsubscribe-group bindings and imports, on the held contacts.
    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method == "GET" && r.path == kLists) return FakeReply::json(listsReply(store, r));
        if (r.method == "GET" && r.path == u"/contact-lists/unsub-groups"_s) return unsubGroupsReply(store);
        if (r.method == "POST" && r.path == kLists) return createList(store, r);
        // The prefix is 27 characters long, so mid(27) is the company number, still
        // percent-encoded: "/contact-lists/for-company/AB%2F1" gives "AB/1" once decoded.
        if (r.method == "GET" && r.path.startsWith(u"/contact-lists/for-company/"_s))
            return listsByAddress(store, QUrl::fromPercentEncoding(r.path.mid(27).toUtf8()));
        if (r.method == "POST" && r.path == u"/contact-lists/import"_s)
            return importReply(store, r.json().toObject());
        // Only GET is taken here; the same path with another method falls through the remaining
        // checks to nullopt.
        if (const std::optional<qint64> id = listIdOf(r.path, u"members"_s); id && r.method == "GET") {
            const std::optional<QJsonObject> list = listItem(store, *id);
            if (!list) return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
            return FakeReply::json(QJsonObject{{u"members"_s, membersReply(store, *list)}});
        }
        if (const std::optional<qint64> id = listIdOf(r.path, u"members/bulk-remove"_s);
            id && r.method == "POST") {
            if (!listItem(store, *id))
                return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
            // The reply to each removal is dropped, so a ref to an unknown contact is passed over
            // and the others are still removed. Once the list exists, the answer is ok.
            for (const QJsonValue& ref : r.json().toObject().value(u"refs"_s).toArray())
                membership(store, *id, ref.toObject().value(u"companyNumber"_s).toString(),
                           ref.toObject().value(u"email"_s).toString(), false);
            return FakeReply::json(QJsonObject{{u"ok"_s, true}});
        }
        if (const std::optional<qint64> id = listIdOf(r.path, u"unsub-group"_s); id && r.method == "PUT")
            return bindGroup(store, *id, r.json().toObject().value(u"groupId"_s));
        return std::nullopt;
    });
    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method == "PUT" && r.path == u"/contact-lists/flags/set"_s) {
            const QJsonObject body = r.json().toObject();
            const bool found =
                changeContact(store, body.value(u"companyNumber"_s).toString(),
                              body.value(u"email"_s).toString(), [&](QJsonObject& contact) {
                                  // Only these two flags can be set, and only with a JSON boolean.
                                  // A flag missing from the body keeps its value, so {"validated":
                                  // true} leaves targetProspect as it was.
                                  for (const QString& flag : {u"validated"_s, u"targetProspect"_s})
                                      if (body.value(flag).isBool()) contact.insert(flag, body.value(flag));
                              });
            if (!found) return FakeReply::json(QJsonObject{{u"message"_s, u"No such contact."_s}}, 404);
            return FakeReply::json(QJsonObject{{u"ok"_s, true}});
        }
        const std::optional<qint64> listId = membersOf(r.path);
        if (!listId) return std::nullopt;
        // Comes before the method is looked at, so an unknown list gets the 404 whichever method
        // was used.
        if (!listName(store, *listId))
            return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
        if (r.method == "POST") {
            const QJsonObject body = r.json().toObject();
            return membership(store, *listId, body.value(u"companyNumber"_s).toString(),
                              body.value(u"email"_s).toString(), true);
        }
        // A removal names the contact in the query string, while the addition above names it in
        // the body.
        if (r.method == "DELETE")
            return membership(store, *listId, r.queryValue(u"companyNumber"_s), r.queryValue(u"email"_s),
                              false);
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
