#pragma once

#include "core/api/api_client.h"

#include <QJsonObject>
#include <QList>
#include <QString>

namespace kelvanto {

struct Lead {
    QString createdAt;  // ISO-8601 text; may be empty
    bool attention = false;
    static Lead fromJson(const QJsonObject& json);
};

struct LeadStage {
    QJsonObject raw;
    static LeadStage fromJson(const QJsonObject& json) { return LeadStage{json}; }
};

struct LeadBoard {
    QList<LeadStage> stages;
    QList<Lead> leads;
    static LeadBoard fromJson(const QJsonValue& json);
};

class LeadsRepository {
public:
    explicit LeadsRepository(ApiClient& api) : m_api(api) {}
    // GET "/leads/board"
    QCoro::Task<LeadBoard> board();

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
