#include "rules/company_activities_rules.h"

#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrl>

#include <algorithm>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

// "/companies/<n>/activities" of every company that has a history, seeded or not yet read.
QStringList historyPaths(const TrialStore& store) {
    QStringList out;
    for (const QString& path : store.collectionPaths())
        if (path.startsWith(u"/companies/"_s) && path.endsWith(u"/activities"_s)) out.append(path);
    return out;
}

FakeReply setDone(TrialStore& store, qint64 activityId, const QJsonObject& body) {
    if (!body.value(u"done"_s).isBool())
        return FakeReply::json(QJsonObject{{u"message"_s, u"\"done\" must be true or false"_s}}, 400);
    const bool done = body.value(u"done"_s).toBool();
    for (const QString& path : historyPaths(store)) {
        QList<QJsonObject> items = store.collectionItems(path).value_or(QList<QJsonObject>());
        for (QJsonObject& a : items) {
            if (a.value(u"activityId"_s).toInteger() != activityId) continue;
            a.insert(u"done"_s, done);
            if (done)
                a.insert(u"doneAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            else
                a.remove(u"doneAt"_s);
            store.setCollectionItems(path, items);
            return FakeReply::json(a);
        }
    }
    return FakeReply::json(QJsonObject{{u"message"_s, u"No such activity"_s}}, 404);
}

QJsonObject counts(const QList<QJsonObject>& activities) {
    QJsonObject byType;
    qint64 open = 0;
    for (const QJsonObject& a : activities) {
        const QString type = a.value(u"activityType"_s).toString(u"note"_s);
        byType.insert(type, byType.value(type).toInteger() + 1);
        open += !a.value(u"done"_s).toBool();
    }
    return QJsonObject{{u"byType"_s, byType}, {u"total"_s, qint64(activities.size())}, {u"open"_s, open}};
}

// One page of the history: newest first as seeded, "types" and "openOnly" applied, then
// "offset" and "limit"; "total" counts every entry that passed the filters.
QJsonObject page(const QList<QJsonObject>& activities, const FakeRequest& r) {
    const QStringList types = r.queryValue(u"types"_s).split(u',', Qt::SkipEmptyParts);
    const bool openOnly = r.queryValue(u"openOnly"_s) == QLatin1String("1");
    QList<QJsonObject> kept;
    for (const QJsonObject& a : activities) {
        if (!types.isEmpty() && !types.contains(a.value(u"activityType"_s).toString(u"note"_s))) continue;
        if (openOnly && a.value(u"done"_s).toBool()) continue;
        kept.append(a);
    }
    const qsizetype offset = std::max(0, r.queryValue(u"offset"_s).toInt());
    const int limit = r.queryValue(u"limit"_s).toInt();
    QJsonArray list;
    for (qsizetype i = offset; i < kept.size() && (limit <= 0 || list.size() < limit); ++i)
        list.append(kept[i]);
    return QJsonObject{{u"total"_s, qint64(kept.size())}, {u"activities"_s, list}};
}

}  // namespace

void installCompanyActivitiesRules(TrialStore& store) {
    TrialStore* s = &store;
    store.addRule([s](const FakeRequest& r) -> std::optional<FakeReply> {
        static const QRegularExpression donePath(u"^/company-activities/(\\d+)$"_s);
        static const QRegularExpression countsPath(u"^(/companies/[^/]+/activities)/counts$"_s);
        static const QRegularExpression listPath(u"^/companies/[^/]+/activities$"_s);
        if (r.method == "PUT")
            if (const QRegularExpressionMatch m = donePath.match(r.path); m.hasMatch())
                return setDone(*s, m.captured(1).toLongLong(), r.json().toObject());
        if (r.method == "GET")
            if (const QRegularExpressionMatch m = countsPath.match(r.path); m.hasMatch())
                if (const auto items = s->collectionItems(m.captured(1)))
                    return FakeReply::json(counts(*items));
        if (r.method == "GET" && listPath.match(r.path).hasMatch())
            if (const auto items = s->collectionItems(r.path)) return FakeReply::json(page(*items, r));
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
