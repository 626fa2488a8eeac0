#pragma once

#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/util/json_read.h"
#include "fake_backend.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/data/record_reading.h"
#include "json_fixture.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"

#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace kelvanto::test {

// The boxes on a temporary folder, the fake backend, and two repositories on them: one that
// reaches the backend and one whose backend cannot be reached (status 0).
struct CompanyTestEnv {
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> store;
    FakeBackend backend;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<ApiClient> downApi;
    std::unique_ptr<BackendCompanyRepository> repo;
    std::unique_ptr<BackendCompanyRepository> downRepo;

    CompanyTestEnv() {
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        ErrorLog::resetForTests();
        store = std::make_unique<BoxStore>(dir.filePath(QStringLiteral("boxes")));
        HiveBoxes::openAll(*store);
        if (!backend.start()) qFatal("fake backend did not start");
        ApiClientOptions options{backend.baseUrl()};
        options.connectTimeout = std::chrono::milliseconds(3000);
        api = std::make_unique<ApiClient>(options);
        downApi = std::make_unique<ApiClient>(ApiClientOptions{FakeBackend::refusedUrl()});
        repo = std::make_unique<BackendCompanyRepository>(*api);
        downRepo = std::make_unique<BackendCompanyRepository>(*downApi);
    }
    ~CompanyTestEnv() {
        repo.reset();
        downRepo.reset();
        HiveBoxes::reset();
        store.reset();
        Preferences::useFile(QString());
    }
    // Between tests: empty boxes, no routes, no requests (cheaper than a new store each time).
    void reset() {
        for (const QString& name : HiveBoxes::names()) store->open(name).clear();
        backend.clearRoutes();
        backend.clearRequests();
        ErrorLog::resetForTests();
    }
    CompanyTestEnv(const CompanyTestEnv&) = delete;
    CompanyTestEnv& operator=(const CompanyTestEnv&) = delete;
};

}  // namespace kelvanto::test
