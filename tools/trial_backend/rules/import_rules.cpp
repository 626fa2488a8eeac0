#include "rules/import_rules.h"

#include "fake_register.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <memory>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;

const QString kSeed = u"/trial/import"_s;

}  // namespace

void installImportRules(TrialStore& store) {
    // Only its import store is used: register calls stay with the register's rules.
    auto imports = std::make_shared<test::FakeRegister>();
    if (const std::optional<QJsonValue> seeded = store.seeded("GET", kSeed); seeded && seeded->isObject()) {
        // Started the way the program starts an import: one POST of the job and every row.
        QJsonArray rows;
        for (const QJsonValue& row : seeded->toObject().value(u"rows"_s).toArray())
            rows.append(
                QJsonObject{{u"sourceRow"_s, row.toObject().value(u"source_row"_s)}, {u"raw"_s, row}});
        test::FakeRequest start;
        start.method = "POST";
        start.path = start.decodedPath = u"/imports"_s;
        start.body =
            QJsonDocument(QJsonObject{{u"job"_s, seeded->toObject().value(u"job"_s)}, {u"rows"_s, rows}})
                .toJson(QJsonDocument::Compact);
        imports->answer(start);
    }
    store.addRule([imports](const test::FakeRequest& r) -> std::optional<test::FakeReply> {
        if (r.decodedPath != u"/imports"_s && !r.decodedPath.startsWith(u"/imports/"_s)) return std::nullopt;
        return imports->answer(r);
    });
}

}  // namespace kelvanto::trial
