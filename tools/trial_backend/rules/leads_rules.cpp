#include "rules/leads_rules.h"

#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QRegularExpression>

#include <memory>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;

QString s(const char* text) {
    return QString::fromUtf8(text);
}

// The leads data as the trial backend holds it: seeded once, then changed by the writes below.
struct LeadsData {
    QList<QJsonObject> stages;  // every stage, hidden ones too, in board order
    QList<QJsonObject> leads;
    QList<QJsonObject> league;
    QList<QJsonObject> masked;  // leads the tidy-up adds
    QJsonValue signalCount;
    qint64 nextLeadId = 5000;
    qint64 nextStageId = 100;
};

QList<QJsonObject> itemsAt(const TrialStore& store, const QString& path, const QString& key) {
    if (auto items = store.collectionItems(path)) return *items;
    QList<QJsonObject> out;
    if (auto reply = store.seeded("GET", path))
        for (const QJsonValue& v : reply->toObject().value(key).toArray()) out.append(v.toObject());
    return out;
}

QJsonArray toArray(const QList<QJsonObject>& items) {
    QJsonArray a;
    for (const QJsonObject& o : items) a.append(o);
    return a;
}

QString now() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

qint64 idOf(const QJsonObject& o, const char* key) {
    return o.value(s(key)).toInteger();
}

FakeReply message(int status, const QString& text) {
    return FakeReply::json(QJsonObject{{s("message"), text}}, status);
}

bool automated(const QJsonObject& lead) {
    return lead.value(s("automatedEngagement")).toBool();
}
bool worked(const QJsonObject& lead) {
    return !lead.value(s("ownerUid")).toString().isEmpty();
}

QString sampleOf(const QJsonObject& lead) {
    QString text = lead.value(s("title")).toString();
    const QString org = lead.value(s("organisation")).toString();
    if (!org.isEmpty()) text += s(" — ") + org;
    const QString campaign = lead.value(s("sourceRef")).toString();
    if (!campaign.isEmpty()) text += s(" (") + campaign + s(")");
    return text;
}

QJsonObject board(const LeadsData& d) {
    QList<QJsonObject> shown;
    for (const QJsonObject& st : d.stages)
        if (st.value(s("active")).toBool(true)) shown.append(st);
    QList<QJsonObject> leads;
    for (QJsonObject l : d.leads) {
        l.remove(s("automatedEngagement"));
        leads.append(l);
    }
    return {{s("stages"), toArray(shown)}, {s("leads"), toArray(leads)}};
}

std::optional<FakeReply> tidyUp(LeadsData& d, bool dryRun) {
    qint64 deleted = 0, kept = 0;
    QJsonArray samples;
    QList<QJsonObject> remaining;
    QSet<qint64> gone;
    for (const QJsonObject& l : d.leads) {
        if (!automated(l)) {
            remaining.append(l);
            continue;
        }
        gone.insert(idOf(l, "leadId"));
        if (worked(l)) {
            ++kept;
        } else {
            ++deleted;
            if (samples.size() < 5) samples.append(sampleOf(l));
        }
    }
    const qint64 created = d.masked.size();
    if (!dryRun) {
        d.leads = remaining;
        const qint64 firstStage = d.stages.isEmpty() ? 0 : idOf(d.stages.first(), "stageId");
        for (QJsonObject m : d.masked) {
            m.insert(s("leadId"), d.nextLeadId++);
            m.insert(s("stageId"), firstStage);
            m.insert(s("createdAt"), now());
            m.insert(s("updatedAt"), now());
            d.leads.append(m);
        }
        d.masked.clear();
        QList<QJsonObject> league;
        for (const QJsonObject& e : d.league)
            if (!gone.contains(idOf(e, "leadId"))) league.append(e);
        d.league = league;
    }
    return FakeReply::json(QJsonObject{{s("dryRun"), dryRun},
                                       {s("deleted"), deleted},
                                       {s("created"), created},
                                       {s("keptWorked"), kept},
                                       {s("samples"), samples}});
}

std::optional<FakeReply> answer(LeadsData& d, const FakeRequest& r) {
    static const QRegularExpression leadPath(s("^/leads/(\\d+)(/move)?$"));
    static const QRegularExpression stagePath(s("^/leads/stages/(\\d+)$"));
    const QString path = r.path;
    const QByteArray m = r.method;
    const QJsonObject body = r.json().toObject();

    if (m == "GET" && path == s("/leads/board")) return FakeReply::json(board(d));
    if (m == "GET" && path == s("/leads/league"))
        return FakeReply::json(QJsonObject{{s("leads"), toArray(d.league)}});
    if (m == "GET" && path == s("/leads/signals/count"))
        return FakeReply::json(QJsonObject{{s("count"), d.signalCount}});
    if (m == "POST" && path == s("/leads/reconcile-mailshot"))
        return tidyUp(d, body.value(s("dryRun")).toBool());

    // Stages.
    if (path == s("/leads/stages")) {
        if (m == "GET") {
            const bool all = r.queryValue(s("includeInactive")) == s("true");
            QList<QJsonObject> list;
            for (const QJsonObject& st : d.stages)
                if (all || st.value(s("active")).toBool(true)) list.append(st);
            return FakeReply::json(QJsonObject{{s("stages"), toArray(list)}});
        }
        if (m == "POST") {
            const qint64 id = d.nextStageId++;
            d.stages.append(QJsonObject{{s("stageId"), id},
                                        {s("name"), body.value(s("name")).toString()},
                                        {s("sortOrder"), (d.stages.size() + 1) * 10},
                                        {s("active"), true}});
            return FakeReply::json(QJsonObject{{s("stageId"), id}});
        }
    }
    if (m == "PUT" && path == s("/leads/stages/reorder")) {
        QList<QJsonObject> ordered;
        for (const QJsonValue& v : body.value(s("order")).toArray())
            for (const QJsonObject& st : d.stages)
                if (idOf(st, "stageId") == v.toInteger()) ordered.append(st);
        if (ordered.size() != d.stages.size())
            return message(400, s("The order must name every stage once."));
        for (int i = 0; i < ordered.size(); ++i) ordered[i].insert(s("sortOrder"), (i + 1) * 10);
        d.stages = ordered;
        return FakeReply::empty();
    }
    if (const auto match = stagePath.match(path); match.hasMatch()) {
        const qint64 id = match.captured(1).toLongLong();
        const auto at = std::find_if(d.stages.begin(), d.stages.end(),
                                     [id](const QJsonObject& st) { return idOf(st, "stageId") == id; });
        if (at == d.stages.end()) return message(404, s("No such stage."));
        if (m == "PUT") {
            if (body.contains(s("name"))) at->insert(s("name"), body.value(s("name")));
            if (body.contains(s("active"))) at->insert(s("active"), body.value(s("active")));
            return FakeReply::empty();
        }
        if (m == "DELETE") {
            const auto held = std::count_if(d.leads.begin(), d.leads.end(),
                                            [id](const QJsonObject& l) { return idOf(l, "stageId") == id; });
            if (held > 0)
                return message(409, s("This stage still holds %1 lead%2. Move them to another stage, or hide "
                                      "the stage instead.")
                                        .arg(held)
                                        .arg(held == 1 ? QString() : s("s")));
            d.stages.erase(at);
            return FakeReply::empty();
        }
    }

    // Leads.
    if (m == "POST" && path == s("/leads")) {
        QJsonObject lead = body;
        const qint64 id = d.nextLeadId++;
        lead.insert(s("leadId"), id);
        if (!lead.contains(s("stageId")) && !d.stages.isEmpty())
            lead.insert(s("stageId"), idOf(d.stages.first(), "stageId"));
        lead.insert(s("status"), s("open"));
        lead.insert(s("sortOrder"), 0);
        lead.insert(s("createdAt"), now());
        lead.insert(s("updatedAt"), now());
        d.leads.append(lead);
        return FakeReply::json(QJsonObject{{s("leadId"), id}});
    }
    if (const auto match = leadPath.match(path); match.hasMatch()) {
        const qint64 id = match.captured(1).toLongLong();
        const bool move = !match.captured(2).isEmpty();
        const auto at = std::find_if(d.leads.begin(), d.leads.end(),
                                     [id](const QJsonObject& l) { return idOf(l, "leadId") == id; });
        if (at == d.leads.end()) return message(404, s("No such lead."));
        if (m == "POST" && move) {
            at->insert(s("stageId"), body.value(s("stageId")));
            at->insert(s("updatedAt"), now());
            return FakeReply::empty();
        }
        if (m == "PUT" && !move) {
            at->insert(s("companyNumber"), body.value(s("companyNumber")));
            at->insert(s("companyName"), body.value(s("companyName")));
            at->insert(s("updatedAt"), now());
            return FakeReply::empty();
        }
        if (m == "GET" && !move) return FakeReply::json(*at);
    }
    return std::nullopt;
}

}  // namespace

void installLeadsRules(TrialStore& store) {
    auto data = std::make_shared<LeadsData>();
    if (auto b = store.seeded("GET", s("/leads/board")))
        for (const QJsonValue& v : b->toObject().value(s("leads")).toArray())
            data->leads.append(v.toObject());
    data->stages = itemsAt(store, s("/leads/stages"), s("stages"));
    data->league = itemsAt(store, s("/leads/league"), s("leads"));
    data->masked = itemsAt(store, s("/leads/reconcile-mailshot/masked"), s("leads"));
    data->signalCount =
        store.seeded("GET", s("/leads/signals/count")).value_or(QJsonObject{}).toObject().value(s("count"));
    for (const QJsonObject& l : data->leads)
        data->nextLeadId = std::max(data->nextLeadId, idOf(l, "leadId") + 1);
    for (const QJsonObject& st : data->stages)
        data->nextStageId = std::max(data->nextStageId, idOf(st, "stageId") + 1);
    if (data->leads.isEmpty() && data->stages.isEmpty())
        return;  // no leads seeded: the generic store answers
    store.addRule([data](const FakeRequest& r) { return answer(*data, r); });
}

}  // namespace kelvanto::trial
