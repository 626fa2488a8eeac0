#include "features/leads/data/leads_repository.h"

#include "core/util/json_read.h"

#include <QJsonArray>

namespace kelvanto {

Lead Lead::fromJson(const QJsonObject& json) {
    return Lead{json::text(json, QStringLiteral("createdAt")), json::flag(json, QStringLiteral("attention"))};
}

LeadBoard LeadBoard::fromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    LeadBoard board;
    const QJsonValue stages = o.value(QLatin1String("stages"));
    if (stages.isArray())
        for (const QJsonValue& s : stages.toArray()) board.stages.append(LeadStage::fromJson(s.toObject()));
    const QJsonValue leads = o.value(QLatin1String("leads"));
    if (leads.isArray())
        for (const QJsonValue& l : leads.toArray()) board.leads.append(Lead::fromJson(l.toObject()));
    return board;
}

QCoro::Task<LeadBoard> LeadsRepository::board() {
    co_return co_await m_api.get(QStringLiteral("/leads/board"), [](const QJsonValue& v) { return LeadBoard::fromJson(v); });
}

}  // namespace kelvanto
