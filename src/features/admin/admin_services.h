#pragma once

#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QWidget;

namespace kelvanto {

class AdminRepository;
class ApiClient;
class AuthService;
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
    // Makes the company import screen for the signed-in user; the application installs it, as the
    // import lives outside the administration.
    std::function<QWidget*(AuthService&)> importScreen;

    static AdminServices installed();
    static void install(AdminServices services);
    // A client of the administration endpoints on the installed connection; null while there is
    // none (shutting down).
    static std::shared_ptr<AdminRepository> adminRepository();
};

// The signed-in user's address in lower case, or empty: the users and administrators screens use
// it to keep the user from acting on their own account.
QString signedInEmail(const AuthService& auth);

}  // namespace kelvanto
