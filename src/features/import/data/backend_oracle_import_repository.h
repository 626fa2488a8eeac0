#pragma once

#include "core/api/api_client.h"
#include "features/import/data/import_records.h"

#include <QList>
#include <QObject>

#include <optional>

namespace kelvanto {

class Box;

// The one current company import: its job and rows, kept in the box "import_results" (rows
// under their source row number, the job under kJobKey) and mirrored to the backend under
// "/imports".
class BackendOracleImportRepository : public QObject {
    Q_OBJECT
public:
    // 2^32 - 16: out of reach of any row number.
    static constexpr qint64 kJobKey = 4294967280LL;

    explicit BackendOracleImportRepository(ApiClient& api, QObject* parent = nullptr)
        : QObject(parent), m_api(api) {}
    ApiClient& api() const { return m_api; }

    // Local reads: immediate, no backend call, never failing on a missing or unreadable entry.
    std::optional<ImportJob> loadJob() const;
    std::optional<ImportedCompany> row(qint64 sourceRow) const;
    // Every stored row (never the job), by source row number ascending.
    QList<ImportedCompany> allRows() const;

private:
    static Box& box();

    ApiClient& m_api;
};

}  // namespace kelvanto
