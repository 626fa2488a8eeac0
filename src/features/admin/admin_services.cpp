/*
 * Keeps one program-wide set of services in a function's static, which install() replaces whole
 * and installed() hands out as a copy.
 */
#include "features/admin/admin_services.h"

#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/settings/app_settings_service.h"
#include "features/admin/data/admin_repository.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

namespace kelvanto {

namespace {
AdminServices& current() {
    static AdminServices services;
    return services;
}
}  // namespace

AdminServices AdminServices::installed() {
    return current();
}

void AdminServices::install(AdminServices services) {
    current() = std::move(services);
}

// The QPointer turns null once the ApiClient is destroyed, so late callers get null; each
// successful call makes a new repository.
std::shared_ptr<AdminRepository> AdminServices::adminRepository() {
    const QPointer<ApiClient> api = current().api;
    if (!api) return nullptr;
    return std::make_shared<BackendAdminRepository>(*api);
}

// Lower case lets the result be compared with other addresses whatever their case, if those are
// lowered too.
QString signedInEmail(const AuthService& auth) {
    const std::optional<FirebaseUser> user = auth.currentUser();
    return user ? user->email.toLower() : QString();
}

}  // namespace kelvanto
