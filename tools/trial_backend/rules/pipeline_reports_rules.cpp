#include "rules/pipeline_reports_rules.h"

#include "rules/caller.h"
#include "rules/pipeline_rules.h"
#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QMap>

#include <algorithm>

namespace kelvanto::trial {

namespace {

using namespace Qt::StringLiterals;
using test::FakeReply;
using test::FakeRequest;

qint64 idOf(const QJsonObject& o, const QString& key) {
    return o.value(key).toInteger();
}

// A deal stored without a status counts as open.
QString statusOf(const QJsonObject& deal) {
    return deal.value(u"status"_s).toString(u"open"_s);
}

// The name the board shows for an owner: the signed-in user's own, a colleague's, else none.
QJsonValue ownerName(const QString& uid, const FakeRequest& r) {
    // The emptiness check keeps a deal without an owner from being taken for the caller's when the
    // request names no caller either.
    if (uid == PipelineTrialState::kSignedInOwner || (!uid.isEmpty() && uid == callerUid(r)))
        return callerName(r);
    for (const QJsonObject& m : pipelineTeam())
        if (m.value(u"uid"_s).toString() == uid) return m.value(u"displayName"_s);
    return QJsonValue();
}

QJsonObject report(const FakeRequest& r) {
    const PipelineTrialState& p = pipelineTrialState();
    const QString caller = callerUid(r);
    const QString owner = r.queryValue(u"ownerUid"_s);
    // The stages the board shows, in its order; a deal in a hidden stage is not on the board.
    QList<QJsonObject> stages;
    for (const QJsonObject& s : p.stages)
        if (s.value(u"active"_s).toBool(true)) stages.append(s);
    // The sort is stable, so stages with equal sortOrder keep the order they are stored in.
    std::stable_sort(stages.begin(), stages.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return idOf(a, u"sortOrder"_s) < idOf(b, u"sortOrder"_s);
    });
    QList<QJsonObject> deals;
    for (const QJsonObject& d : p.deals) {
        // A merge keeps the losing deal in the list with this status; counting it would report the
        // same work twice.
        if (statusOf(d) == QLatin1String("merged")) continue;
        const QJsonObject* stage = p.stage(idOf(d, u"stageId"_s));
        if (!stage || !stage->value(u"active"_s).toBool(true)) continue;
        QString uid = d.value(u"ownerUid"_s).toString();
        if (uid == PipelineTrialState::kSignedInOwner && !caller.isEmpty()) uid = caller;
        if (!owner.isEmpty() && uid != owner) continue;
        deals.append(d);
    }

    QJsonArray byStage;
    for (const QJsonObject& s : stages) {
        // Counted per stage rather than gathered from the deals, so a stage with no deals still
        // gets a row with 0 and 0. Deals of any status on the stage are included.
        qint64 count = 0;
        double value = 0;
        for (const QJsonObject& d : deals)
            if (idOf(d, u"stageId"_s) == idOf(s, u"stageId"_s)) {
                ++count;
                value += d.value(u"value"_s).toDouble();
            }
        byStage.append(QJsonObject{{u"stageId"_s, s.value(u"stageId"_s)},
                                   {u"name"_s, s.value(u"name"_s)},
                                   {u"sortOrder"_s, s.value(u"sortOrder"_s)},
                                   {u"isWon"_s, s.value(u"isWon"_s).toBool()},
                                   {u"isLost"_s, s.value(u"isLost"_s).toBool()},
                                   {u"dealCount"_s, count},
                                   {u"totalValue"_s, value}});
    }

    // Each pair holds the count first and the summed value second; a deal without a value adds 1
    // to the count and 0 to the sum.
    QMap<QString, std::pair<qint64, double>> totals;    // by status
    QMap<QString, std::pair<qint64, double>> forecast;  // open deals by expected-close month ("" none)
    struct Owner {
        qint64 openCount = 0;
        double openValue = 0, wonValue = 0;
    };
    QMap<QString, Owner> owners;
    QList<QJsonObject> open;
    for (const QJsonObject& d : deals) {
        const QString status = statusOf(d);
        const double value = d.value(u"value"_s).toDouble();
        totals[status].first += 1;
        totals[status].second += value;
        QString uid = d.value(u"ownerUid"_s).toString();
        if (uid == PipelineTrialState::kSignedInOwner && !caller.isEmpty()) uid = caller;
        if (status == QLatin1String("open")) {
            open.append(d);
            // The first seven characters of an ISO date are its month: "2031-04-17" gives
            // "2031-04". A deal with no date lands under the empty key.
            const QString month = d.value(u"expectedClose"_s).toString().left(7);
            forecast[month].first += 1;
            forecast[month].second += value;
            // Indexing creates the owner's row, so an owner appears only through an open or a won
            // deal; someone with lost deals alone gets no row.
            owners[uid].openCount += 1;
            owners[uid].openValue += value;
        } else if (status == QLatin1String("won")) {
            owners[uid].wonValue += value;
        }
    }
    QJsonObject status;
    // The three statuses are named outright so that each is present in the reply, with zeros when
    // no deal has it.
    for (const QString& s : {u"open"_s, u"won"_s, u"lost"_s})
        status.insert(s,
                      QJsonObject{{u"count"_s, totals.value(s).first}, {u"value"_s, totals.value(s).second}});

    QJsonArray months;
    // QMap walks its keys in order, so months come out by date. The empty key would come first,
    // which is why it is skipped here and added after the loop with a null month.
    for (auto it = forecast.begin(); it != forecast.end(); ++it)
        if (!it.key().isEmpty())
            months.append(QJsonObject{
                {u"month"_s, it.key()}, {u"dealCount"_s, it->first}, {u"totalValue"_s, it->second}});
    if (forecast.contains(QString()))
        months.append(QJsonObject{{u"month"_s, QJsonValue()},
                                  {u"dealCount"_s, forecast.value(QString()).first},
                                  {u"totalValue"_s, forecast.value(QString()).second}});

    QJsonArray byOwner;
    for (auto it = owners.begin(); it != owners.end(); ++it)
        byOwner.append(
            QJsonObject{{u"ownerUid"_s, it.key().isEmpty() ? QJsonValue() : QJsonValue(it.key())},
                        {u"ownerName"_s, it.key().isEmpty() ? QJsonValue() : ownerName(it.key(), r)},
                        {u"openCount"_s, it->openCount},
                        {u"openValue"_s, it->openValue},
                        {u"wonValue"_s, it->wonValue}});

    // The open deals that have gone longest without a change.
    std::stable_sort(open.begin(), open.end(), [](const QJsonObject& a, const QJsonObject& b) {
        // This compares text, which follows time as long as the stamps share one ISO form. A deal
        // without updatedAt gives an empty text and sorts as the stalest.
        return a.value(u"updatedAt"_s).toString() < b.value(u"updatedAt"_s).toString();
    });
    QJsonArray stalest;
    for (const QJsonObject& d : open.mid(0, 5)) {
        QJsonObject row{{u"dealId"_s, d.value(u"dealId"_s)},
                        {u"title"_s, d.value(u"title"_s)},
                        {u"companyName"_s, d.value(u"companyName"_s)},
                        {u"updatedAt"_s, d.value(u"updatedAt"_s)},
                        {u"ownerName"_s, ownerName(d.value(u"ownerUid"_s).toString(), r)}};
        // The value is left out when the deal has none, so a reader can tell that from a value of
        // 0.
        if (d.value(u"value"_s).isDouble()) row.insert(u"value"_s, d.value(u"value"_s));
        stalest.append(row);
    }

    QJsonObject out{{u"generatedAt"_s, QDateTime::currentDateTimeUtc().toString(Qt::ISODate)},
                    {u"byStage"_s, byStage},
                    {u"status"_s, status},
                    {u"forecast"_s, months},
                    {u"byOwner"_s, byOwner},
                    {u"stalest"_s, stalest}};
    if (!owner.isEmpty()) out.insert(u"ownerUid"_s, owner);
    return out;
}

}  // namespace

void installPipelineReportsRules(TrialStore& store) {
    store.addRule([](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method != "GET" || r.decodedPath != QLatin1String("/deals/reports/summary"))
            return std::nullopt;
        return FakeReply::json(report(r));
    });
}

}  // namespace kelvanto::trial
