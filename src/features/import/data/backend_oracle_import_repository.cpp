#include "features/import/data/backend_oracle_import_repository.h"

#include "core/cache/hive_boxes.h"

#include <algorithm>

namespace kelvanto {

Box& BackendOracleImportRepository::box() {
    return HiveBoxes::importResultsBox();
}

std::optional<ImportJob> BackendOracleImportRepository::loadJob() const {
    const Box& b = box();
    if (!b.contains(kJobKey)) return std::nullopt;
    const QVariantMap map = asStringKeyedMap(b.get(kJobKey));
    if (map.isEmpty()) return std::nullopt;
    return ImportJob::fromMap(map);
}

std::optional<ImportedCompany> BackendOracleImportRepository::row(qint64 sourceRow) const {
    if (sourceRow == kJobKey) return std::nullopt;
    const Box& b = box();
    if (!b.contains(sourceRow)) return std::nullopt;
    const QVariantMap map = asStringKeyedMap(b.get(sourceRow));
    if (map.isEmpty()) return std::nullopt;
    return ImportedCompany::fromMap(map);
}

QList<ImportedCompany> BackendOracleImportRepository::allRows() const {
    QList<ImportedCompany> out;
    for (const auto& [key, value] : box().entries()) {
        if (key == BoxKey(kJobKey)) continue;
        const QVariantMap map = asStringKeyedMap(value);
        if (map.isEmpty()) continue;  // not a row record
        out.append(ImportedCompany::fromMap(map));
    }
    // The box's key order is already the row order; a row stored under another key than its
    // own number still lands in its place.
    std::stable_sort(out.begin(), out.end(), [](const ImportedCompany& a, const ImportedCompany& b) {
        return a.sourceRow < b.sourceRow;
    });
    return out;
}

}  // namespace kelvanto

#include "moc_backend_oracle_import_repository.cpp"
