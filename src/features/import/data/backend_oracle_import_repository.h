#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// The company import job and rows (filled in with the company import).
class BackendOracleImportRepository : public QObject {
    Q_OBJECT
public:
    explicit BackendOracleImportRepository(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
