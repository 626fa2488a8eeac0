#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Team-wide settings kept on the backend under "/settings" (loading arrives with the settings screen).
class AppSettingsService : public QObject {
    Q_OBJECT
public:
    explicit AppSettingsService(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
