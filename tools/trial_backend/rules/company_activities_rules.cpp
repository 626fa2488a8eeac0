/*
 * Answers a page of a company's history, the counts over it, and the PUT that ticks one entry done
 * or open. Both reads go through historyAt to companyHistory, which merges the company's stored
 * collection with its deals' entries afresh on each request, so the counts and the page come from
 * the same list. A tick is written back to the stored collection that holds the id or, when none
 * does, to the deal through setDealActivityDone. Requests that fit none of these, and reads of a
 * company without a history, are passed on with nullopt.
 */
#include "rules/company_activities_rules.h"

#include "rules/pipeline_rules.h"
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

// An entry of one of the company's deals in the shape of the company's history: shown at the time
// it was logged, a scheduled one by its due time.
QJsonObject historyRowOfDeal(const QJsonObject& a, const QString& number) {
    QJsonObject h{{u"activityId"_s, a.value(u"activityId"_s)},
                  {u"companyNumber"_s, number},
                  {u"activityType"_s, a.value(u"type"_s).toString(u"note"_s)},
                  {u"done"_s, a.value(u"done"_s).toBool()},
                  {u"dealId"_s, a.value(u"dealId"_s)}};
    for (const QString& key : {u"subject"_s, u"body"_s, u"link"_s, u"dueAt"_s})
        if (!a.value(key).toString().isEmpty()) h.insert(key, a.value(key));
    // An entry that has a dueAt and is still open gets no activityAt, so momentOf falls back to
    // its due time. Once done, it sorts by the time it was logged.
    if (!a.contains(u"dueAt"_s) || h.value(u"done"_s).toBool())
        h.insert(u"activityAt"_s, a.value(u"activityAt"_s));
    if (!a.value(u"createdBy"_s).toString().isEmpty()) h.insert(u"actorName"_s, a.value(u"createdBy"_s));
    if (!a.value(u"assignedTo"_s).toString().isEmpty()) h.insert(u"assignedName"_s, a.value(u"assignedTo"_s));
    return h;
}

QDateTime momentOf(const QJsonObject& a) {
    // The fallback to dueAt applies only when activityAt is absent or not a string; an empty
    // activityAt string is taken as it is.
    const QString at = a.value(u"activityAt"_s).toString(a.value(u"dueAt"_s).toString());
    return QDateTime::fromString(at, Qt::ISODateWithMs);
}

// The company's history when it has one: its seeded collection, if any, and its deals' entries.
std::optional<QList<QJsonObject>> historyAt(const TrialStore& store, const QString& path) {
    // Read only to tell an empty stored history from none at all: the first gives an empty list,
    // the second nullopt. The entries themselves come from companyHistory, which reads the same
    // collection again.
    const std::optional<QList<QJsonObject>> own = store.collectionItems(path);
    // Section 2 of "/companies/<n>/activities" is the number, since section 0 is the empty text
    // before the first slash. It is decoded here because companyHistory encodes it again to build
    // the path.
    const QString number = QUrl::fromPercentEncoding(path.section(u'/', 2, 2).toUtf8());
    QList<QJsonObject> all = companyHistory(store, number);
    if (!own && all.isEmpty()) return std::nullopt;
    return all;
}

FakeReply setDone(TrialStore& store, qint64 activityId, const QJsonObject& body) {
    // Only a JSON true or false is accepted; a missing key, 1 or "true" gets the 400 before
    // anything is looked up.
    if (!body.value(u"done"_s).isBool())
        return FakeReply::json(QJsonObject{{u"message"_s, u"\"done\" must be true or false"_s}}, 400);
    const bool done = body.value(u"done"_s).toBool();
    for (const QString& path : historyPaths(store)) {
        // This is a copy, so the edited entry reaches the store only through setCollectionItems
        // below. The first entry with the id ends the search.
        QList<QJsonObject> items = store.collectionItems(path).value_or(QList<QJsonObject>());
        for (QJsonObject& a : items) {
            if (a.value(u"activityId"_s).toInteger() != activityId) continue;
            a.insert(u"done"_s, done);
            // doneAt exists only while the entry is done: ticking it again renews the time, and
            // opening it removes the key.
            if (done)
                a.insert(u"doneAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate));
            else
                a.remove(u"doneAt"_s);
            store.setCollectionItems(path, items);
            return FakeReply::json(a);
        }
    }
    // An entry of a deal: ticked on its deal's timeline, where the deal page shows it.
    if (setDealActivityDone(activityId, done))
        return FakeReply::json(QJsonObject{{u"activityId"_s, activityId}, {u"done"_s, done}});
    return FakeReply::json(QJsonObject{{u"message"_s, u"No such activity"_s}}, 404);
}

QJsonObject counts(const QList<QJsonObject>& activities) {
    QJsonObject byType;
    qint64 open = 0;
    for (const QJsonObject& a : activities) {
        const QString type = a.value(u"activityType"_s).toString(u"note"_s);
        // A type not met yet reads as 0 and becomes 1. Entries of type note, call, note give
        // byType {note: 2, call: 1} and total 3.
        byType.insert(type, byType.value(type).toInteger() + 1);
        open += !a.value(u"done"_s).toBool();
    }
    return QJsonObject{{u"byType"_s, byType}, {u"total"_s, qint64(activities.size())}, {u"open"_s, open}};
}

// One page of the history: newest first, "types" and "openOnly" applied, then
// "offset" and "limit"; "total" counts every entry that passed the filters.
QJsonObject page(const QList<QJsonObject>& activities, const FakeRequest& r) {
    // Skipping empty parts turns a missing or empty "types" into an empty list, which means no
    // filter. "call,note" keeps those two types.
    const QStringList types = r.queryValue(u"types"_s).split(u',', Qt::SkipEmptyParts);
    const bool openOnly = r.queryValue(u"openOnly"_s) == QLatin1String("1");
    QList<QJsonObject> kept;
    for (const QJsonObject& a : activities) {
        if (!types.isEmpty() && !types.contains(a.value(u"activityType"_s).toString(u"note"_s))) continue;
        if (openOnly && a.value(u"done"_s).toBool()) continue;
        kept.append(a);
    }
    // A missing, unreadable or negative offset starts at the first entry.
    const qsizetype offset = std::max(0, r.queryValue(u"offset"_s).toInt());
    const int limit = r.queryValue(u"limit"_s).toInt();
    QJsonArray list;
    // A limit of 0, which is also what a missing one reads as, sets no bound. With 5 kept entries,
    // offset 3 and limit 10, entries 3 and 4 are listed and total stays 5; an offset past the end
    // lists nothing.
    for (qsizetype i = offset; i < kept.size() && (limit <= 0 || list.size() < limit); ++i)
        list.append(kept[i]);
    return QJsonObject{{u"total"_s, qint64(kept.size())}, {u"activities"_s, list}};
}

}  // namespace

void installCompanyActivitiesRules(TrialStore& store) {
    TrialStore* s = &store;
    store.addRule([s](const FakeRequest& r) -> std::optional<FakeReply> {
        static const QRegularExpression donePath(u"^/company-activities/(\\d+)$"_s);
        // The capture leaves out "/counts", so historyAt gets the same path as it does for the
        // list. The anchors keep listPath from matching a counts request.
        static const QRegularExpression countsPath(u"^(/companies/[^/]+/activities)/counts$"_s);
        static const QRegularExpression listPath(u"^/companies/[^/]+/activities$"_s);
        if (r.method == "PUT")
            if (const QRegularExpressionMatch m = donePath.match(r.path); m.hasMatch())
                return setDone(*s, m.captured(1).toLongLong(), r.json().toObject());
        if (r.method == "GET")
            if (const QRegularExpressionMatch m = countsPath.match(r.path); m.hasMatch())
                if (const auto items = historyAt(*s, m.captured(1))) return FakeReply::json(counts(*items));
        if (r.method == "GET" && listPath.match(r.path).hasMatch())
            if (const auto items = historyAt(*s, r.path)) return FakeReply::json(page(*items, r));
        return std::nullopt;
    });
}

QList<QJsonObject> companyHistory(const TrialStore& store, const QString& companyNumber) {
    QList<QJsonObject> all;
    if (companyNumber.isEmpty()) return all;
    const QString path =
        u"/companies/"_s + QString::fromUtf8(QUrl::toPercentEncoding(companyNumber)) + u"/activities"_s;
    all = store.collectionItems(path).value_or(QList<QJsonObject>());
    for (const QJsonObject& a : dealEntriesOfCompany(companyNumber))
        all.append(historyRowOfDeal(a, companyNumber));
    // Entries with equal moments keep the order they were added in: the company's own first, then
    // those of its deals.
    std::stable_sort(all.begin(), all.end(),
                     [](const QJsonObject& a, const QJsonObject& b) { return momentOf(a) > momentOf(b); });
    return all;
}

}  // namespace kelvanto::trial
