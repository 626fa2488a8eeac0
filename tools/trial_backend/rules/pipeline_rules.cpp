#include "rules/pipeline_rules.h"

#include "trial_store.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace kelvanto::trial {

namespace {

using test::FakeReply;
using test::FakeRequest;

PipelineTrialState& state() {
    static PipelineTrialState s;
    return s;
}

qint64 idOf(const QJsonObject& o, const QString& key) {
    return o.value(key).toInteger();
}

FakeReply failure(int status, const QString& message) {
    return FakeReply::json(QJsonObject{{QStringLiteral("message"), message}}, status);
}

QString nowIso() {
    return QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
}

}  // namespace

PipelineTrialState& pipelineTrialState() {
    return state();
}

QString callerUid(const FakeRequest& request) {
    const QByteArray auth = request.header("Authorization");
    if (!auth.startsWith("Bearer ")) return {};
    const QList<QByteArray> parts = auth.mid(7).split('.');
    if (parts.size() < 2) return {};
    const QJsonObject claims =
        QJsonDocument::fromJson(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding)).object();
    const QString uid = claims.value(QStringLiteral("user_id")).toString();
    return uid.isEmpty() ? claims.value(QStringLiteral("sub")).toString() : uid;
}

QJsonObject* PipelineTrialState::deal(qint64 dealId) {
    for (QJsonObject& d : deals)
        if (idOf(d, QStringLiteral("dealId")) == dealId) return &d;
    return nullptr;
}

const QJsonObject* PipelineTrialState::stage(qint64 stageId) const {
    for (const QJsonObject& s : stages)
        if (idOf(s, QStringLiteral("stageId")) == stageId) return &s;
    return nullptr;
}

bool PipelineTrialState::mayEdit(const QJsonObject& deal) {
    return deal.value(QStringLiteral("myPermission")).toString() != QLatin1String("view");
}

QJsonObject PipelineTrialState::dealFor(const QJsonObject& deal, const QString& uid) const {
    QJsonObject d = deal;
    if (d.value(QStringLiteral("ownerUid")).toString() == kSignedInOwner && !uid.isEmpty())
        d.insert(QStringLiteral("ownerUid"), uid);
    if (const QJsonObject* s = stage(idOf(d, QStringLiteral("stageId")))) {
        d.insert(QStringLiteral("stageName"), s->value(QStringLiteral("name")));
        d.insert(QStringLiteral("stageIsWon"), s->value(QStringLiteral("isWon")).toBool());
        d.insert(QStringLiteral("stageIsLost"), s->value(QStringLiteral("isLost")).toBool());
    }
    return d;
}

QJsonObject PipelineTrialState::board(const QString& uid) const {
    QList<QJsonObject> shown;
    for (const QJsonObject& s : stages)
        if (s.value(QStringLiteral("active")).toBool(true)) shown.append(s);
    std::stable_sort(shown.begin(), shown.end(), [](const QJsonObject& a, const QJsonObject& b) {
        return idOf(a, QStringLiteral("sortOrder")) < idOf(b, QStringLiteral("sortOrder"));
    });
    QJsonArray stageList;
    for (const QJsonObject& s : shown) stageList.append(s);
    QJsonArray dealList;
    for (const QJsonObject& d : deals) {
        const QJsonObject* s = stage(idOf(d, QStringLiteral("stageId")));
        if (s && s->value(QStringLiteral("active")).toBool(true)) dealList.append(dealFor(d, uid));
    }
    return QJsonObject{{QStringLiteral("stages"), stageList}, {QStringLiteral("deals"), dealList}};
}

void installPipelineRules(TrialStore& store) {
    PipelineTrialState& pipeline = state();
    const QJsonObject seeded =
        store.seeded("GET", QStringLiteral("/deals/board")).value_or(QJsonValue()).toObject();
    pipeline.stages.clear();
    pipeline.deals.clear();
    for (const QJsonValue& v : seeded.value(QStringLiteral("stages")).toArray())
        pipeline.stages.append(v.toObject());
    for (const QJsonValue& v : seeded.value(QStringLiteral("deals")).toArray())
        pipeline.deals.append(v.toObject());

    static const QRegularExpression dealPath(QStringLiteral("^/deals/(\\d+)(/.*)?$"));
    static const QRegularExpression companyPath(QStringLiteral("^/deals/company/([^/]+)$"));

    store.addRule([](const FakeRequest& r) -> std::optional<FakeReply> {
        PipelineTrialState& s = state();
        const QString path = r.decodedPath;
        const bool get = r.method == "GET";

        if (get && path == QLatin1String("/deals/board")) return FakeReply::json(s.board(callerUid(r)));
        if (get && path == QLatin1String("/deals/stages")) {
            const bool all = r.queryValue(QStringLiteral("includeInactive")) == QLatin1String("true");
            QJsonArray list;
            for (const QJsonObject& st : s.stages)
                if (all || st.value(QStringLiteral("active")).toBool(true)) list.append(st);
            return FakeReply::json(QJsonObject{{QStringLiteral("stages"), list}});
        }
        if (get) {
            const QRegularExpressionMatch m = companyPath.match(path);
            if (!m.hasMatch()) return std::nullopt;
            QJsonArray list;
            for (const QJsonObject& d : s.deals)
                if (d.value(QStringLiteral("companyNumber")).toString() == m.captured(1))
                    list.append(s.dealFor(d, callerUid(r)));
            return FakeReply::json(QJsonObject{{QStringLiteral("deals"), list}});
        }

        if (r.method == "POST" && path == QLatin1String("/deals/reorder")) {
            const QJsonObject body = r.json().toObject();
            const qint64 stageId = idOf(body, QStringLiteral("stageId"));
            if (!s.stage(stageId)) return failure(404, QStringLiteral("No such stage"));
            const QJsonArray order = body.value(QStringLiteral("order")).toArray();
            for (int i = 0; i < order.size(); ++i) {
                if (QJsonObject* d = s.deal(order.at(i).toInteger())) {
                    d->insert(QStringLiteral("stageId"), stageId);
                    d->insert(QStringLiteral("sortOrder"), i * 10 + 10);
                }
            }
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }

        const QRegularExpressionMatch m = dealPath.match(path);
        if (!m.hasMatch()) return std::nullopt;
        QJsonObject* d = s.deal(m.captured(1).toLongLong());
        if (!d) return failure(404, QStringLiteral("No such deal"));
        if (!PipelineTrialState::mayEdit(*d))
            return failure(403, QStringLiteral("You can only view this deal"));

        if (r.method == "POST" && m.captured(2) == QLatin1String("/move")) {
            const QJsonObject body = r.json().toObject();
            const QJsonObject* target = s.stage(idOf(body, QStringLiteral("stageId")));
            if (!target) return failure(404, QStringLiteral("No such stage"));
            d->insert(QStringLiteral("stageId"), target->value(QStringLiteral("stageId")));
            if (body.contains(QStringLiteral("sortOrder")))
                d->insert(QStringLiteral("sortOrder"), body.value(QStringLiteral("sortOrder")));
            const bool won = target->value(QStringLiteral("isWon")).toBool();
            const bool lost = !won && target->value(QStringLiteral("isLost")).toBool();
            const QString status = won    ? QStringLiteral("won")
                                   : lost ? QStringLiteral("lost")
                                          : QStringLiteral("open");
            if (status != d->value(QStringLiteral("status")).toString()) {
                d->insert(QStringLiteral("status"), status);
                if (status == QLatin1String("open")) {
                    d->remove(QStringLiteral("closedAt"));
                    d->remove(QStringLiteral("closeReason"));
                } else {
                    d->insert(QStringLiteral("closedAt"), nowIso());
                    d->insert(QStringLiteral("closeDateExact"), true);
                }
            }
            if (body.contains(QStringLiteral("closeReason")))
                d->insert(QStringLiteral("closeReason"), body.value(QStringLiteral("closeReason")));
            d->insert(QStringLiteral("updatedAt"), nowIso());
            return FakeReply::json(QJsonObject{{QStringLiteral("ok"), true}});
        }
        // Other writes to a deal the user may edit are left to later rules and the generic store.
        return std::nullopt;
    });
}

}  // namespace kelvanto::trial
