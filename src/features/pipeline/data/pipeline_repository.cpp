#include "features/pipeline/data/pipeline_repository.h"

#include "core/util/json_read.h"

#include <QJsonArray>

namespace kelvanto {

Deal Deal::fromJson(const QJsonObject& json) { return Deal{json::flag(json, QStringLiteral("attention"))}; }

BoardData BoardData::fromJson(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    BoardData board;
    const QJsonValue stages = o.value(QLatin1String("stages"));
    if (stages.isArray())
        for (const QJsonValue& s : stages.toArray()) board.stages.append(PipelineStage::fromJson(s.toObject()));
    const QJsonValue deals = o.value(QLatin1String("deals"));
    if (deals.isArray())
        for (const QJsonValue& d : deals.toArray()) board.deals.append(Deal::fromJson(d.toObject()));
    return board;
}

QCoro::Task<BoardData> PipelineRepository::board() {
    co_return co_await m_api.get(QStringLiteral("/deals/board"), [](const QJsonValue& v) { return BoardData::fromJson(v); });
}

}  // namespace kelvanto
