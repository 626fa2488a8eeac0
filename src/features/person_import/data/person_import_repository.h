#pragma once

#include "core/api/api_client.h"
#include "features/person_import/data/domain_check.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <optional>

namespace kelvanto {

// Staged people and domain checks (filled in with the person import).
class PersonImportRepository : public QObject {
    Q_OBJECT
public:
    explicit PersonImportRepository(ApiClient& api, QObject* parent = nullptr)
        : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

    // Which registered company `domain` belongs to: POST "/person-import/check-domain". None when
    // the backend knows no company for it; backend failures reach the caller as ApiException.
    QCoro::Task<std::optional<DomainCheck>> checkDomain(QString domain);

private:
    ApiClient& m_api;
};

}  // namespace kelvanto
