#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Polls the backend's "/health" (the full poller arrives with the navigation shell).
class BackendHealthService : public QObject {
    Q_OBJECT
public:
    explicit BackendHealthService(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    void start() {}

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
