#pragma once

#include "core/api/api_client.h"

#include <QObject>

namespace kelvanto {

// Staged people and domain checks (filled in with the person import).
class PersonImportRepository : public QObject {
    Q_OBJECT
public:
    explicit PersonImportRepository(ApiClient& api, QObject* parent = nullptr) : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
