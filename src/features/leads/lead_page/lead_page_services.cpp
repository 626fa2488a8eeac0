/*
 * Keeps one process-wide set of service pointers: install replaces the whole set, and installed
 * hands back a copy, so a copy taken earlier does not follow a later install.
 */
#include "features/leads/lead_page/lead_page_services.h"

#include "core/api/api_client.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"

namespace kelvanto {

namespace {
LeadPageServices& slot() {
    static LeadPageServices services;
    return services;
}
}  // namespace

LeadPageServices LeadPageServices::installed() {
    return slot();
}

void LeadPageServices::install(LeadPageServices services) {
    slot() = std::move(services);
}

}  // namespace kelvanto
