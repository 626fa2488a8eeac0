#pragma once

#include "features/import/data/import_records.h"

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>

#include <optional>

namespace kelvanto {

// What hydrate() did: whether the backend's copy replaced the local one, and when that copy's
// job last changed (none when the backend gave no time).
struct ImportHydration {
    bool tookBackendCopy = false;
    std::optional<QDateTime> backendUpdatedAt;
};

// The one current company import: its job and rows, local first and mirrored to the backend.
class ImportRepository {
public:
    virtual ~ImportRepository() = default;

    virtual std::optional<ImportJob> loadJob() const = 0;
    virtual std::optional<ImportedCompany> row(qint64 sourceRow) const = 0;
    virtual QList<ImportedCompany> allRows() const = 0;

    virtual QCoro::Task<void> saveJob(ImportJob job) = 0;
    virtual QCoro::Task<void> saveRow(ImportedCompany row) = 0;
    virtual QCoro::Task<void> removeRows(QList<qint64> sourceRows) = 0;
    virtual QCoro::Task<void> startJob(ImportJob job, QList<ImportedCompany> rows) = 0;
    virtual QCoro::Task<void> clear() = 0;
    virtual QCoro::Task<ImportHydration> hydrate() = 0;
};

}  // namespace kelvanto
