#include "rules/contact_lists_rules.h"

#include "trial_store.h"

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

}  // namespace

void installContactListsRules(TrialStore& store) {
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
