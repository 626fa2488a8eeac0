#pragma once

#include "../company/company_test_env.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"

namespace kelvanto::test {

// The company test environment (boxes and preferences in a temporary folder, the fake backend)
// with the one-off upload built on it the way the watch list and import screens build it.
struct MigrationTestEnv : CompanyTestEnv {
    std::unique_ptr<BackendOracleImportRepository> imports =
        std::make_unique<BackendOracleImportRepository>(*api);
    bool unreachable = false;

    // The backend at an address where nothing listens (status 0), and back again.
    void useUnreachableBackend() { unreachable = true; }
    void useReachableBackend() { unreachable = false; }

    LocalToOracleMigration migration() {
        return unreachable ? LocalToOracleMigration(*downApi, *imports, *downRepo)
                           : LocalToOracleMigration(*api, *imports, *repo);
    }

    // Between tests: empty boxes and preferences, no routes, no requests.
    void reset() {
        CompanyTestEnv::reset();
        Preferences::store().clear();
        unreachable = false;
    }
};

}  // namespace kelvanto::test
