#pragma once

#include "core/api/api_client.h"

#include <QJsonObject>
#include <QList>

namespace kelvanto {

struct Deal {
    bool attention = false;
    static Deal fromJson(const QJsonObject& json);
};

struct PipelineStage {
    QJsonObject raw;
    static PipelineStage fromJson(const QJsonObject& json) { return PipelineStage{json}; }
};

struct BoardData {
    QList<PipelineStage> stages;
    QList<Deal> deals;
    static BoardData fromJson(const QJsonValue& json);
};

class PipelineRepository {
public:
    explicit PipelineRepository(ApiClient& api) : m_api(api) {}
    // GET "/deals/board"
    QCoro::Task<BoardData> board();

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
