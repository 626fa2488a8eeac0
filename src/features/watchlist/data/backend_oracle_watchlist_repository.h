#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// The shared watch list, local first (filled in with the watch list).
class BackendOracleWatchlistRepository : public QObject {
    Q_OBJECT
public:
    explicit BackendOracleWatchlistRepository(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
