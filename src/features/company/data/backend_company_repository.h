#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Company register data and its caches (filled in with the company data).
class BackendCompanyRepository : public QObject {
    Q_OBJECT
public:
    explicit BackendCompanyRepository(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
