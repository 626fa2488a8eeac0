#include "rules/contact_lists_rules.h"

#include "trial_store.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QUrl>

#include <functional>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

const QString kCompanies = u"/contact-lists/company-contacts"_s;
const QString kLists = u"/contact-lists"_s;

// Changes one contact of the company contacts; false when there is no such contact.
bool changeContact(TrialStore& store, const QString& companyNumber, const QString& email,
                   const std::function<void(QJsonObject&)>& change) {
    std::optional<QList<QJsonObject>> companies = store.collectionItems(kCompanies);
    if (!companies) return false;
    for (QJsonObject& company : *companies) {
        if (company.value(u"companyNumber"_s).toString() != companyNumber) continue;
        QJsonArray contacts = company.value(u"contacts"_s).toArray();
        for (qsizetype i = 0; i < contacts.size(); ++i) {
            QJsonObject contact = contacts[i].toObject();
            if (contact.value(u"email"_s).toString().compare(email, Qt::CaseInsensitive) != 0) continue;
            change(contact);
            contacts[i] = contact;
            company.insert(u"contacts"_s, contacts);
            return store.setCollectionItems(kCompanies, *companies);
        }
    }
    return false;
}

std::optional<QString> listName(TrialStore& store, qint64 listId) {
    for (const QJsonObject& l : store.collectionItems(kLists).value_or(QList<QJsonObject>()))
        if (qint64(l.value(u"listId"_s).toDouble()) == listId) return l.value(u"name"_s).toString();
    return std::nullopt;
}

void addToCount(TrialStore& store, qint64 listId, int delta) {
    std::optional<QList<QJsonObject>> lists = store.collectionItems(kLists);
    if (!lists) return;
    for (QJsonObject& l : *lists)
        if (qint64(l.value(u"listId"_s).toDouble()) == listId)
            l.insert(u"count"_s, std::max(0, l.value(u"count"_s).toInt() + delta));
    store.setCollectionItems(kLists, *lists);
}

// Keeps the company page's "lists by address" in step, where the seed has one for the company.
void changeListsByAddress(TrialStore& store, const QString& companyNumber, const QString& email,
                          const QString& name, bool joined) {
    const QString path = u"/contact-lists/for-company/"_s + companyNumber;
    const std::optional<QJsonValue> seeded = store.seeded("GET", path);
    if (!seeded) return;
    QJsonObject reply = seeded->toObject();
    QJsonObject byAddress = reply.value(u"lists"_s).toObject();
    const QString key = email.toLower();
    QJsonArray names = byAddress.value(key).toArray();
    if (joined && !names.contains(name)) names.append(name);
    if (!joined)
        for (qsizetype i = names.size() - 1; i >= 0; --i)
            if (names[i].toString() == name) names.removeAt(i);
    byAddress.insert(key, names);
    reply.insert(u"lists"_s, byAddress);
    store.setSeeded("GET", path, reply);
}

// "/contact-lists/<id>/members" → the id; none for any other path.
std::optional<qint64> membersOf(const QString& path) {
    const QStringList parts = path.split(u'/', Qt::SkipEmptyParts);
    if (parts.size() != 3 || parts[0] != u"contact-lists"_s || parts[2] != u"members"_s) return std::nullopt;
    bool ok = false;
    const qint64 id = parts[1].toLongLong(&ok);
    return ok ? std::optional<qint64>(id) : std::nullopt;
}

FakeReply membership(TrialStore& store, qint64 listId, const QString& companyNumber, const QString& email,
                     bool join) {
    bool changed = false;
    const bool found = changeContact(store, companyNumber, email, [&](QJsonObject& contact) {
        QJsonArray ids = contact.value(u"listIds"_s).toArray();
        const bool in = ids.contains(QJsonValue(listId));
        if (join && !in) ids.append(listId);
        if (!join && in)
            for (qsizetype i = ids.size() - 1; i >= 0; --i)
                if (qint64(ids[i].toDouble()) == listId) ids.removeAt(i);
        changed = in != join;
        contact.insert(u"listIds"_s, ids);
    });
    if (!found) return FakeReply::json(QJsonObject{{u"message"_s, u"No such contact."_s}}, 404);
    if (changed) {
        addToCount(store, listId, join ? 1 : -1);
        if (const std::optional<QString> name = listName(store, listId))
            changeListsByAddress(store, companyNumber, email, *name, join);
    }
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
            if (!all && !c.value(u"listIds"_s).toArray().contains(QJsonValue(listId))) continue;
            QJsonObject m{{u"companyNumber"_s, company.value(u"companyNumber"_s)},
                          {u"email"_s, c.value(u"email"_s)},
                          {u"validated"_s, c.value(u"validated"_s).toBool()},
                          {u"targetProspect"_s, c.value(u"targetProspect"_s).toBool()}};
            for (const QString& key : {u"firstName"_s, u"lastName"_s, u"position"_s})
                if (c.contains(key)) m.insert(key, c.value(key));
            if (company.contains(u"companyName"_s))
                m.insert(u"companyName"_s, company.value(u"companyName"_s));
            out.append(m);
        }
    }
    return out;
}

QString domainOf(const QString& email) {
    return email.section(u'@', 1).trimmed().toLower();
}

// Matches each imported address to a held company by its domain; a matched person is added to the
// company when new, and to the list when one is given.
FakeReply importReply(TrialStore& store, const QJsonObject& body) {
    std::optional<QList<QJsonObject>> companies = store.collectionItems(kCompanies);
    if (!companies) return FakeReply::json(QJsonObject{{u"message"_s, u"No companies held."_s}}, 500);
    QHash<QString, qsizetype> byDomain;
    for (qsizetype i = 0; i < companies->size(); ++i)
        for (const QJsonValue& v : (*companies)[i].value(u"contacts"_s).toArray()) {
            const QString d = domainOf(v.toObject().value(u"email"_s).toString());
            if (!d.isEmpty() && !byDomain.contains(d)) byDomain.insert(d, i);
        }
    const std::optional<qint64> listId =
        body.value(u"listId"_s).isDouble() ? std::optional<qint64>(qint64(body.value(u"listId"_s).toDouble()))
                                           : std::nullopt;
    QJsonArray matched, unmatched;
    QList<std::pair<QString, QString>> joins;
    for (const QJsonValue& v : body.value(u"contacts"_s).toArray()) {
        const QJsonObject e = v.toObject();
        const QString email = e.value(u"email"_s).toString();
        const auto at = byDomain.constFind(domainOf(email));
        if (at == byDomain.constEnd()) {
            unmatched.append(email);
            continue;
        }
        QJsonObject& company = (*companies)[*at];
        QJsonArray contacts = company.value(u"contacts"_s).toArray();
        bool held = false;
        for (const QJsonValue& c : contacts)
            held = held || c.toObject().value(u"email"_s).toString().compare(email, Qt::CaseInsensitive) == 0;
        if (!held) {
            QJsonObject person{{u"email"_s, email},
                               {u"validated"_s, false},
                               {u"targetProspect"_s, false},
                               {u"listIds"_s, QJsonArray()}};
            for (const QString& key : {u"firstName"_s, u"lastName"_s, u"position"_s})
                if (e.contains(key)) person.insert(key, e.value(key));
            contacts.append(person);
            company.insert(u"contacts"_s, contacts);
        }
        const QString number = company.value(u"companyNumber"_s).toString();
        matched.append(QJsonObject{{u"email"_s, email}, {u"companyNumber"_s, number}, {u"watched"_s, true}});
        joins.append({number, email});
    }
    store.setCollectionItems(kCompanies, *companies);
    if (listId)
        for (const auto& [number, email] : joins) membership(store, *listId, number, email, true);
    return FakeReply::json(QJsonObject{{u"matched"_s, matched}, {u"unmatched"_s, unmatched}});
}

FakeReply bindGroup(TrialStore& store, qint64 listId, const QJsonValue& groupId) {
    std::optional<QList<QJsonObject>> lists = store.collectionItems(kLists);
    if (!lists) return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
    QString name;
    if (groupId.isDouble()) {
        const QJsonValue groups = store.seeded("GET", u"/contact-lists/unsub-groups"_s)
                                      .value_or(QJsonValue())
                                      .toObject()
                                      .value(u"groups"_s);
        bool found = false;
        for (const QJsonValue& g : groups.toArray())
            if (g.toObject().value(u"groupId"_s).toDouble() == groupId.toDouble()) {
                name = g.toObject().value(u"name"_s).toString();
                found = true;
            }
        if (!found) return FakeReply::json(QJsonObject{{u"message"_s, u"No such unsubscribe group."_s}}, 404);
    }
    bool changed = false;
    for (QJsonObject& l : *lists) {
        if (qint64(l.value(u"listId"_s).toDouble()) != listId) continue;
        if (groupId.isDouble()) {
            l.insert(u"unsubGroupId"_s, groupId);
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

}  // namespace

void installContactListsRules(TrialStore& store) {
    // Lists' members, bulk removals, unsubscribe-group bindings and imports, on the held contacts.
    store.addRule([&store](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method == "POST" && r.path == u"/contact-lists/import"_s)
            return importReply(store, r.json().toObject());
        if (const std::optional<qint64> id = listIdOf(r.path, u"members"_s); id && r.method == "GET") {
            const std::optional<QJsonObject> list = listItem(store, *id);
            if (!list) return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
            return FakeReply::json(QJsonObject{{u"members"_s, membersReply(store, *list)}});
        }
        if (const std::optional<qint64> id = listIdOf(r.path, u"members/bulk-remove"_s);
            id && r.method == "POST") {
            if (!listItem(store, *id))
                return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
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
                                  for (const QString& flag : {u"validated"_s, u"targetProspect"_s})
                                      if (body.value(flag).isBool()) contact.insert(flag, body.value(flag));
                              });
            if (!found) return FakeReply::json(QJsonObject{{u"message"_s, u"No such contact."_s}}, 404);
            return FakeReply::json(QJsonObject{{u"ok"_s, true}});
        }
        const std::optional<qint64> listId = membersOf(r.path);
        if (!listId) return std::nullopt;
        if (!listName(store, *listId))
            return FakeReply::json(QJsonObject{{u"message"_s, u"No such list."_s}}, 404);
        if (r.method == "POST") {
            const QJsonObject body = r.json().toObject();
            return membership(store, *listId, body.value(u"companyNumber"_s).toString(),
                              body.value(u"email"_s).toString(), true);
        }
        if (r.method == "DELETE")
            return membership(store, *listId, r.queryValue(u"companyNumber"_s), r.queryValue(u"email"_s),
                              false);
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
