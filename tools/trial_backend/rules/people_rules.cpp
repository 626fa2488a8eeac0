#include "rules/people_rules.h"

#include "trial_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

const QString kDossiers = u"/contacts/person/by-address"_s;

QJsonObject dossiers(const TrialStore& store) {
    return store.seeded("GET", kDossiers).value_or(QJsonValue()).toObject();
}

// A person not seeded in full: what Company Contacts holds of them, company by company.
QJsonObject heldDossier(const TrialStore& store, const QString& address) {
    QJsonObject found{{u"emails"_s, QJsonArray{address}}};
    QJsonArray companies;
    QString name;
    const auto held = store.collectionItems(u"/contact-lists/company-contacts"_s);
    for (const QJsonObject& company : held.value_or(QList<QJsonObject>())) {
        for (const QJsonValue& v : company.value(u"contacts"_s).toArray()) {
            const QJsonObject contact = v.toObject();
            if (contact.value(u"email"_s).toString().compare(address, Qt::CaseInsensitive) != 0) continue;
            QJsonObject entry{{u"companyNumber"_s, company.value(u"companyNumber"_s)},
                              {u"companyName"_s, company.value(u"companyName"_s)},
                              {u"isManual"_s, false},
                              {u"validated"_s, contact.value(u"validated"_s).toBool()},
                              {u"targetProspect"_s, contact.value(u"targetProspect"_s).toBool()}};
            for (const QString& key : {u"firstName"_s, u"lastName"_s, u"position"_s})
                if (contact.value(key).isString()) entry.insert(key, contact.value(key));
            companies.append(entry);
            const QString full = QString(contact.value(u"firstName"_s).toString() + u' ' +
                                         contact.value(u"lastName"_s).toString())
                                     .trimmed();
            if (name.isEmpty()) name = full;
        }
    }
    if (!companies.isEmpty()) found.insert(u"companies"_s, companies);
    if (!name.isEmpty()) found.insert(u"displayName"_s, name);
    return found;
}

// The dossier of any of the person's addresses, naming the address it was asked for; an address
// not seeded in full gives what Company Contacts holds of it, or an empty dossier of its own.
std::optional<FakeReply> dossier(const TrialStore& store, const FakeRequest& request) {
    const QString asked = request.queryValue(u"email"_s);
    QJsonObject found = dossiers(store).value(asked.trimmed().toLower()).toObject();
    if (found.isEmpty()) found = heldDossier(store, asked.trimmed());
    found.insert(u"email"_s, asked);
    return FakeReply::json(found);
}

// Records a further address for a person, refusing one that already belongs to somebody.
std::optional<FakeReply> addEmail(TrialStore& store, const FakeRequest& request, qint64 personId) {
    const QString address = request.json().toObject().value(u"email"_s).toString().trimmed().toLower();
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
    for (const QJsonValue& v : all)
        if (v.toObject().value(u"personId"_s).toInteger() == personId) person = v.toObject();
    if (person.isEmpty()) return FakeReply::json(QJsonObject{{u"message"_s, u"No such person"_s}}, 404);
    QJsonArray emails = person.value(u"emails"_s).toArray();
    emails.append(address);
    person.insert(u"emails"_s, emails);
    for (const QJsonValue& e : emails) all.insert(e.toString().toLower(), person);
    store.setSeeded("GET", kDossiers, all);
    return FakeReply::json(QJsonObject{{u"added"_s, true}});
}

}  // namespace

void installPeopleRules(TrialStore& store) {
    store.addRule([&store](const FakeRequest& request) -> std::optional<FakeReply> {
        if (request.method == "GET" && request.decodedPath == u"/contacts/person"_s)
            return dossier(store, request);
        static const QRegularExpression add(u"^/contacts/person/(\\d+)/emails$"_s);
        if (request.method == "POST")
            if (const QRegularExpressionMatch m = add.match(request.decodedPath); m.hasMatch())
                return addEmail(store, request, m.captured(1).toLongLong());
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
