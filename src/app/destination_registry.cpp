#include "app/destination_registry.h"

#include "app/app_dependencies.h"
#include "core/api/api_client.h"
#include "core/nav/destination_screens.h"
#include "features/contacts_lists/company_contacts_screen.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/leads/leads_board_screen.h"
#include "features/leads/widgets/signal_count_badge.h"
#include "features/company/unverified_company.h"
#include "features/pipeline/deal_detail_screen.h"
#include "features/pipeline/pipeline_board_screen.h"
#include "features/settings/settings_screen.h"
#include "features/watchlist/watchlist_screen.h"

#include <QPointer>

namespace kelvanto {

void registerDestinationScreens(AppDependencies* dependencies) {
    DestinationScreens::clear();
    DestinationScreens::setFactory(AppDestination::settings,
                                   [](AuthService& auth) { return new SettingsScreen(auth); });
    if (!dependencies) return;
    const QPointer<AppDependencies> deps(dependencies);
    // One factory per feature destination, each on its own lines; a factory returns nullptr (and
    // the shell shows the placeholder) once the services are gone.
    DestinationScreens::setFactory(AppDestination::companyContacts, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new CompanyContactsScreen(auth, deps->contactListsRepository());
    });
    DestinationScreens::setFactory(AppDestination::watch, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return makeWatchlistScreen(auth, &deps->watchlistRepository(), &deps->companyRepository(),
                                   &deps->importRepository(), &deps->groupRepository(), &deps->apiClient());
    });
    // The deal page maps an unverified company through the company page's sheet.
    DealCompanyMapping::install({[](const QString& number) { return isUnmappedCompany(number); },
                                 [](QWidget* context, QString name, QString number) {
                                     return showMapCompanySheet(context, std::move(name), std::move(number));
                                 }});
    DestinationScreens::setFactory(AppDestination::pipeline, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new PipelineBoardScreen(
            {&deps->apiClient(), &deps->groupRepository(), &deps->contactListsRepository()}, auth);
    });
    DestinationScreens::setFactory(AppDestination::leads, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new LeadsBoardScreen(auth, deps->apiClient());
    });
    SignalCountBadge::install(QPointer<ApiClient>(&deps->apiClient()));
    // Destinations without a screen of their own yet open a placeholder with their title.
}

}  // namespace kelvanto
