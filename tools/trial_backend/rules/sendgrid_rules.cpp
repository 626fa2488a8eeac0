#include "rules/sendgrid_rules.h"

#include "rules/engagement_rules.h"
#include "trial_store.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QRegularExpression>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;

QString sgStr(const char* text) {
    return QString::fromUtf8(text);
}

QJsonObject sgSeeded(const TrialStore& store, const char* path) {
    if (auto reply = store.seeded("GET", sgStr(path))) return reply->toObject();
    return {};
}

// The seeded reply of `path` for the request's campaign, or `fallback` for a campaign it lacks.
QJsonValue byCampaign(const TrialStore& store, const char* path, const FakeRequest& r,
                      const QJsonValue& fallback) {
    const QJsonObject all = sgSeeded(store, path).value(sgStr("byCampaign")).toObject();
    const QString campaign = r.queryValue(sgStr("campaign"));
    return all.contains(campaign) ? all.value(campaign) : fallback;
}

}  // namespace

void installSendgridRules(TrialStore& store) {
    TrialStore* st = &store;
    store.addRule([st](const FakeRequest& r) -> std::optional<FakeReply> {
        if (r.method != "GET") return std::nullopt;
        const QString path = r.decodedPath;
        if (path == sgStr("/sendgrid/campaign-matrix") || path == sgStr("/sendgrid/singlesends") ||
            path == sgStr("/sendgrid/stats") || path == sgStr("/sendgrid/account") ||
            path == sgStr("/sendgrid/status"))
            return FakeReply::json(sgSeeded(*st, path.toUtf8().constData()));
        static const QRegularExpression statsPath(sgStr("^/sendgrid/singlesends/([^/]+)/stats$"));
        if (const auto m = statsPath.match(r.path); m.hasMatch()) {
            const QString id = QUrl::fromPercentEncoding(m.captured(1).toUtf8());
            const QJsonObject byId =
                sgSeeded(*st, "/sendgrid/singlesends/*/stats").value(sgStr("byId")).toObject();
            if (!byId.contains(id))
                return FakeReply::json(QJsonObject{{sgStr("message"), sgStr("Single send not found")}}, 404);
            return FakeReply::json(byId.value(id));
        }
        if (path == sgStr("/engagement/campaign/truth")) {
            const QJsonObject none{{sgStr("campaign"), r.queryValue(sgStr("campaign"))},
                                   {sgStr("recipients"), 0},
                                   {sgStr("humanOpens"), 0},
                                   {sgStr("machineOpens"), 0},
                                   {sgStr("humanClicks"), 0},
                                   {sgStr("machineClicks"), 0},
                                   {sgStr("sweptContacts"), 0}};
            return FakeReply::json(byCampaign(*st, "/engagement/campaign/truth", r, none));
        }
        if (path == sgStr("/engagement/campaign/links"))
            return FakeReply::json(byCampaign(*st, "/engagement/campaign/links", r, QJsonArray()));
        if (path == sgStr("/engagement/campaign/timeline")) {
            // The seed holds the moments of the opens and clicks, recording adds days: one bucket a
            // day, the day each fell on since the stack started.
            QMap<QString, QPair<qint64, qint64>> days;
            for (const QJsonValue& v : byCampaign(*st, "/engagement/campaign/timeline", r, QJsonArray()).toArray()) {
                const QJsonObject b = v.toObject();
                QPair<qint64, qint64>& day = days[b.value(sgStr("bucket")).toString().left(10)];
                day.first += b.value(sgStr("opens")).toInteger();
                day.second += b.value(sgStr("clicks")).toInteger();
            }
            QJsonArray out;
            for (auto it = days.cbegin(); it != days.cend(); ++it)
                out.append(QJsonObject{{sgStr("bucket"), it.key()},
                                       {sgStr("opens"), it->first},
                                       {sgStr("clicks"), it->second}});
            return FakeReply::json(out);
        }
        if (path == sgStr("/engagement/campaign/recipients")) {
            const QJsonObject seed = sgSeeded(*st, "/engagement/campaign/recipients");
            const QString type = r.queryValue(sgStr("type"));
            const QJsonObject set = r.query.hasQueryItem(sgStr("campaign"))
                                        ? seed.value(sgStr("byCampaign"))
                                              .toObject()
                                              .value(r.queryValue(sgStr("campaign")))
                                              .toObject()
                                        : seed.value(sgStr("all")).toObject();
            return FakeReply::json(withHeldScores(*st, set.value(type).toArray()));
        }
        if (path == sgStr("/engagement/top-contacts")) {
            const QJsonObject extra =
                sgSeeded(*st, "/engagement/campaign/top-contacts").value(sgStr("byCampaign")).toObject();
            const QString campaign = r.queryValue(sgStr("campaign"));
            if (campaign.isEmpty() || !extra.contains(campaign)) return std::nullopt;
            QJsonArray list = withHeldScores(*st, extra.value(campaign).toArray());
            const int limit = r.queryValue(sgStr("limit")).toInt();
            while (limit > 0 && list.size() > limit) list.removeLast();
            return FakeReply::json(list);
        }
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
