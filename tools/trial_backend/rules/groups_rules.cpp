/*
 * Keeps the groups in a map in memory that starts empty when the rule is installed and is not
 * written to the store. One function answers the requests, reading or changing that map directly.
 * Putting a group's details or its whole member list creates the group if needed, while adding or
 * removing one company requires it to exist. Member lists hold no empty numbers and no duplicates,
 * and every write path has to keep it so.
 */
#include "rules/groups_rules.h"

#include "trial_store.h"

#include <QJsonArray>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>

#include <memory>

namespace kelvanto::trial {

namespace groups_rules_detail {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

struct MirroredGroup {
    QJsonObject details;  // "name", "ownerUid", "ownerEmail", "shared"
    QStringList members;  // company numbers, in the order they were added
};

using Groups = QMap<QString, MirroredGroup>;  // by id

// The id is the map key and is not part of the details, so it is added here for the reply.
QJsonObject listed(const QString& id, const MirroredGroup& g) {
    QJsonObject out = g.details;
    out.insert(u"id"_s, id);
    out.insert(u"companyNumbers"_s, QJsonArray::fromStringList(g.members));
    return out;
}

FakeReply noSuchGroup() {
    return FakeReply::json(QJsonObject{{u"message"_s, u"No such group."_s}}, 404);
}

const FakeReply& ok() {
    static const FakeReply reply = FakeReply::json(QJsonObject{{u"ok"_s, true}});
    return reply;
}

// Copies only the keys that were sent, so a partial update leaves the other details alone. A key
// sent as null does count and replaces the old value.
QJsonObject detailsIn(const QJsonObject& body) {
    QJsonObject out;
    for (const QString& key : {u"name"_s, u"ownerUid"_s, u"ownerEmail"_s, u"shared"_s})
        if (body.contains(key)) out.insert(key, body.value(key));
    return out;
}

std::optional<FakeReply> answer(Groups& groups, const FakeRequest& r) {
    if (r.decodedPath == u"/groups"_s) {
        if (r.method != "GET") return std::nullopt;
        QJsonArray list;
        for (auto it = groups.cbegin(); it != groups.cend(); ++it) list.append(listed(it.key(), *it));
        return FakeReply::json(QJsonObject{{u"groups"_s, list}});
    }
    // Ids and numbers arrive as encoded segments; match on the path as sent.
    static const QRegularExpression path(u"^/groups/([^/]+)(/members(?:/([^/]+))?)?$"_s);
    // An id "a/b" arrives as "a%2Fb"; decoded before matching, it would split into two segments
    // and be read as a different route.
    const QRegularExpressionMatch m = path.match(r.path);
    if (!m.hasMatch()) return std::nullopt;
    const QString id = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
    const bool members = !m.captured(2).isEmpty();
    const QString number = QUrl::fromPercentEncoding(m.captured(3).toUtf8());
    const QJsonObject body = r.json().toObject();
    const auto found = groups.find(id);

    if (!members) {
        if (r.method == "GET")
            return found == groups.end() ? noSuchGroup() : FakeReply::json(listed(id, *found));
        if (r.method == "PUT") {
            // Creates an empty group when the id is new. The earlier lookup result is not used
            // after this, as it may still say the group is absent.
            MirroredGroup& g = groups[id];
            const QJsonObject details = detailsIn(body);
            for (auto it = details.begin(); it != details.end(); ++it) g.details.insert(it.key(), it.value());
            return ok();
        }
        if (r.method == "DELETE") {
            groups.remove(id);
            return ok();
        }
        return std::nullopt;
    }
    if (number.isEmpty()) {
        if (r.method == "GET")
            return found == groups.end()
                       ? noSuchGroup()
                       : FakeReply::json(
                             QJsonObject{{u"companyNumbers"_s, QJsonArray::fromStringList(found->members)}});
        if (r.method != "PUT") return std::nullopt;
        MirroredGroup& g = groups[id];
        const QJsonObject details = detailsIn(body);
        for (auto it = details.begin(); it != details.end(); ++it) g.details.insert(it.key(), it.value());
        // The sent list replaces the old one, keeping the first of each number: "01", "", "01",
        // "02" leaves "01", "02". A body without a list empties the group.
        g.members.clear();
        for (const QJsonValue& v : body.value(u"companyNumbers"_s).toArray())
            if (!v.toString().isEmpty() && !g.members.contains(v.toString())) g.members.append(v.toString());
        return ok();
    }
    if (found == groups.end()) return noSuchGroup();
    if (r.method == "POST") {
        // Adding a company twice succeeds without a second entry, so a repeated request is
        // harmless.
        if (!found->members.contains(number)) found->members.append(number);
        return ok();
    }
    if (r.method == "DELETE") {
        // Removing a company that is not a member also succeeds.
        found->members.removeAll(number);
        return ok();
    }
    return std::nullopt;
}

}  // namespace groups_rules_detail

void installGroupsRules(TrialStore& store) {
    using namespace groups_rules_detail;
    auto groups = std::make_shared<Groups>();
    store.addRule([groups](const FakeRequest& r) { return answer(*groups, r); });
}

}  // namespace kelvanto::trial
