#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Contact engagement and lead scores (filled in with engagement).
class EngagementRepository : public QObject {
    Q_OBJECT
public:
    explicit EngagementRepository(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
