#pragma once

#include <QPointer>

namespace kelvanto {

class ApiClient;
class AppSettingsService;
class BackendCompanyRepository;
class BackendOracleWatchlistRepository;
class OracleMirroredGroupRepository;

// The long-lived services the administration screens use, installed by start-up (tests install
// their own). Screens read them at each use, never keep them: a null member means the program is
// shutting down and the action does nothing.
struct AdminServices {
    QPointer<ApiClient> api;
    QPointer<BackendOracleWatchlistRepository> watchlist;
    QPointer<BackendCompanyRepository> companies;
    QPointer<OracleMirroredGroupRepository> groups;
    QPointer<AppSettingsService> appSettings;

    static AdminServices installed();
    static void install(AdminServices services);
};

}  // namespace kelvanto
