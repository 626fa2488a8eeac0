#pragma once

#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "fake_backend.h"
#include "features/company/data/backend_company_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/migration/data/local_to_oracle_migration.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kelvanto::test {

// Boxes and preferences in a temporary folder, the fake backend, and the one-off upload built on
// it the way the watch list and import screens build it.
struct MigrationTestEnv {
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> store;
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<BackendOracleImportRepository> imports;
    std::unique_ptr<BackendCompanyRepository> companies;

    MigrationTestEnv() {
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        ErrorLog::resetForTests();
        store = std::make_unique<BoxStore>(dir.filePath(QStringLiteral("boxes")));
        HiveBoxes::openAll(*store);
        if (!backend.start()) qFatal("fake backend did not start");
        ApiClientOptions options{backend.baseUrl()};
        options.connectTimeout = std::chrono::milliseconds(3000);
        useApi(options);
    }
    ~MigrationTestEnv() {
        companies.reset();
        imports.reset();
        api.reset();
        HiveBoxes::reset();
        store.reset();
        Preferences::useFile(QString());
    }
    MigrationTestEnv(const MigrationTestEnv&) = delete;
    MigrationTestEnv& operator=(const MigrationTestEnv&) = delete;

    void useApi(const ApiClientOptions& options) {
        companies.reset();
        imports.reset();
        api = std::make_unique<ApiClient>(options);
        imports = std::make_unique<BackendOracleImportRepository>(*api);
        companies = std::make_unique<BackendCompanyRepository>(*api);
    }
    // The backend at an address where nothing listens (status 0).
    void useUnreachableBackend() { useApi(ApiClientOptions{FakeBackend::refusedUrl()}); }

    LocalToOracleMigration migration() { return LocalToOracleMigration(*api, *imports, *companies); }

    // Between tests: empty boxes and preferences, no routes, no requests.
    void reset() {
        for (const QString& name : HiveBoxes::names()) store->open(name).clear();
        Preferences::store().clear();
        backend.clearRoutes();
        backend.clearRequests();
        ErrorLog::resetForTests();
    }
};

}  // namespace kelvanto::test
