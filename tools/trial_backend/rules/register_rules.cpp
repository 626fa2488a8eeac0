/*
 * Answers company register requests from an in-memory register built from the seed's companies.
 * One rule passes each request to that register and hands its reply on unchanged, except for a GET
 * company search, where the seed's own matching entries are put in front. The store is read again
 * at each such search, while the register's companies are taken once, at installation.
 */
#include "rules/register_rules.h"

#include "fake_register.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include <memory>

namespace kelvanto::trial {

namespace {

const QString kRegister = QStringLiteral("/trial/register");
const QString kSearch = QStringLiteral("/companies/search");

// The seed's own search entries whose name or number holds the query, in any letter case: the
// screens that search were written against them.
QJsonArray seededHits(const TrialStore& store, const QString& query) {
    // A blank query matches nothing; without this check an empty text would be found in each entry
    // and list them all.
    const QString q = query.trimmed();
    QJsonArray hits;
    if (q.isEmpty()) return hits;
    for (const QJsonObject& hit : store.collectionItems(kSearch).value_or(QList<QJsonObject>())) {
        if (hit.value(QStringLiteral("title")).toString().contains(q, Qt::CaseInsensitive) ||
            hit.value(QStringLiteral("company_number")).toString().contains(q, Qt::CaseInsensitive))
            hits.append(hit);
    }
    return hits;
}

}  // namespace

void installRegisterRules(TrialStore& store) {
    QList<QJsonObject> companies = store.collectionItems(kRegister).value_or(QList<QJsonObject>());
    // With no companies seeded no rule is added, so the seed's search entries are not merged here
    // either.
    if (companies.isEmpty()) return;
    // Shared ownership keeps one register, with whatever it remembers between requests, behind
    // each copy of the rule.
    auto reg = std::make_shared<test::FakeRegister>(std::move(companies));
    TrialStore* s = &store;
    store.addRule([s, reg](const test::FakeRequest& r) -> std::optional<test::FakeReply> {
        std::optional<test::FakeReply> reply = reg->answer(r);
        if (!reply || r.method != "GET" || r.decodedPath != kSearch) return reply;
        QJsonArray items = seededHits(*s, r.queryValue(QStringLiteral("q")));
        // Company numbers already listed are skipped among the register's items, so a company
        // found in both places shows once, in the seed's form.
        QSet<QString> listed;
        for (const QJsonValue& v : items)
            listed.insert(v.toObject().value(QStringLiteral("company_number")).toString());
        const QJsonObject found = QJsonDocument::fromJson(reply->body).object();
        for (const QJsonValue& v : found.value(QStringLiteral("items")).toArray())
            if (!listed.contains(v.toObject().value(QStringLiteral("company_number")).toString()))
                items.append(v);
        return test::FakeReply::json(QJsonObject{{QStringLiteral("items"), items}});
    });
}

}  // namespace kelvanto::trial
