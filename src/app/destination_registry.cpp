/*
 * Fills the table of screen factories by destination and hands services to the parts of the
 * program that are not opened through that table. A factory runs later, when its screen is wanted,
 * so it captures a guarded pointer to the container and looks the services up at that moment. The
 * install calls between the factories take their service pointers right away, while the container
 * is known to exist. Without a container the function stops early, and settings is the one
 * destination with a factory.
 */
#include "app/destination_registry.h"

#include "app/app_dependencies.h"
#include "core/api/api_client.h"
#include "core/nav/destination_screens.h"
#include "core/settings/app_settings_service.h"
#include "features/admin/admin_services.h"
#include "features/company/data/backend_company_repository.h"
#include "features/company/unverified_company.h"
#include "features/contacts_lists/company_contacts/company_contacts_screen.h"
#include "features/contacts_lists/lists/contact_lists_screen.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/engagement/top_contacts_screen.h"
#include "features/engagement/widgets/contact_engagement_chip.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/import_service.h"
#include "features/import/import_screen.h"
#include "features/imports/imports_hub_screen.h"
#include "features/leads/board/leads_board_screen.h"
#include "features/leads/lead_page/lead_page_services.h"
#include "features/leads/to_process/signal_count_badge.h"
#include "features/leads/to_process/signals_screen.h"
#include "features/person_import/global_contacts/master_contacts_screen.h"
#include "features/pipeline/activities/activities_screen.h"
#include "features/pipeline/activities/overdue_activity_badge.h"
#include "features/pipeline/activities/schedule_activity_sheet.h"
#include "features/pipeline/board/pipeline_board_screen.h"
#include "features/pipeline/deal_page/deal_detail_screen.h"
#include "features/pipeline/pipeline_queue_services.h"
#include "features/pipeline/reports/reports_screen.h"
#include "features/sendgrid/campaign_stats_screen.h"
#include "features/sendgrid/email_stats_screen.h"
#include "features/settings/settings_screen.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "features/watchlist/watchlist_screen.h"

#include <QPointer>

namespace kelvanto {

// Starts from a cleared table, so factories left by an earlier call, and the container they
// captured, do not survive a new one.
void registerDestinationScreens(AppDependencies* dependencies) {
    DestinationScreens::clear();
    // Set before the null check because this screen needs no more than the AuthService; it stays
    // reachable when there are no other services.
    DestinationScreens::setFactory(AppDestination::settings,
                                   [](AuthService& auth) { return new SettingsScreen(auth); });
    // Passed on before the null check, so a call without dependencies installs an empty set; with
    // dependencies the full set follows just below.
    AdminServices::install({});
    if (!dependencies) return;
    // Becomes null by itself when the container is destroyed. The lambdas copy it, so none of them
    // keeps a plain pointer to a container that may be gone by the time a screen is opened.
    const QPointer<AppDependencies> deps(dependencies);
    // The five service pointers are read now, but the import page's services are looked up each
    // time the page is made. The entries are matched by position, so their order here has to
    // follow the order of the fields.
    AdminServices::install({&deps->apiClient(), &deps->watchlistRepository(), &deps->companyRepository(),
                            &deps->groupRepository(), &deps->appSettings(),
                            // A plain page above the panel, with its back arrow to it: no shell.
                            [deps](AuthService&) -> QWidget* {
                                if (!deps) return nullptr;
                                // importService() is handed over as it is and may be null, unlike
                                // the others, which are addresses of references the container's
                                // constructor has checked.
                                return new ImportScreen({&deps->importRepository(), deps->importService(),
                                                         &deps->watchlistRepository(),
                                                         &deps->groupRepository(), &deps->companyRepository(),
                                                         &deps->apiClient()});
                            }});
    // One factory per feature destination, each on its own lines; a factory returns nullptr (and
    // the shell shows the placeholder) once the services are gone.
    DestinationScreens::setFactory(AppDestination::topContacts, [deps](AuthService& auth) -> QWidget* {
        // Tested on each call and ahead of the accessors, which go through the container. The
        // lambdas that can return nullptr spell out QWidget* because the compiler cannot deduce
        // one return type from nullptr and a screen pointer.
        if (!deps) return nullptr;
        return new TopContactsScreen(std::nullopt, &auth, deps->apiClient());
    });
    DestinationScreens::setFactory(AppDestination::campaignStats, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new CampaignStatsScreen(&auth, deps->apiClient());
    });
    DestinationScreens::setFactory(AppDestination::emailStats, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new EmailStatsScreen(&auth, deps->apiClient());
    });
    DestinationScreens::setFactory(AppDestination::companyContacts, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new CompanyContactsScreen(auth, deps->contactListsRepository());
    });
    DestinationScreens::setFactory(AppDestination::contactLists, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        // The settings service goes in by address and the repository by reference; both belong to
        // the container, and the screen is not given ownership of either.
        return new ContactListsScreen(auth, deps->contactListsRepository(), &deps->appSettings());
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
    // The deal importer, its review queues and the report, opened from the board and the hub.
    PipelineQueueServices::install({&deps->apiClient(), &deps->contactListsRepository()});
    DestinationScreens::setFactory(AppDestination::reports, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new ReportsScreen(auth, {&deps->apiClient(), &deps->contactListsRepository()});
    });
    DestinationScreens::setFactory(AppDestination::leads, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new LeadsBoardScreen(auth, deps->apiClient());
    });
    // No factory here stands in front of the chip to test the container, so it gets a guarded
    // pointer to the repository itself, which turns null when the repository is deleted.
    ContactEngagementChip::setRepository(QPointer<EngagementRepository>(&deps->engagementRepository()));
    DestinationScreens::setFactory(AppDestination::leadSignals, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new SignalsScreen(auth, deps->apiClient());
    });
    DestinationScreens::setFactory(AppDestination::masterContacts, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        return new MasterContactsScreen(auth, deps->personImportRepository(), deps->contactListsRepository());
    });
    DestinationScreens::setFactory(AppDestination::imports, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        // The first group holds the same six services in the same order as the ImportScreen above,
        // so a change to that list has to be made in both places. The second group serves the
        // person import side. In both, importService() is the one entry that can be null.
        return new ImportsHubScreen(
            auth,
            {&deps->importRepository(), deps->importService(), &deps->watchlistRepository(),
             &deps->groupRepository(), &deps->companyRepository(), &deps->apiClient()},
            {&deps->personImportRepository(), &deps->contactListsRepository(),
             &deps->engagementRepository()});
    });
    // Guarded for the same reason as the engagement chip: the badge receives the client directly
    // and not through a factory that checks the container first.
    SignalCountBadge::install(QPointer<ApiClient>(&deps->apiClient()));
    // Four plain pointers matched by position: client, companies, watchlist, groups.
    LeadPageServices::install({&deps->apiClient(), &deps->companyRepository(), &deps->watchlistRepository(),
                               &deps->groupRepository()});
    DestinationScreens::setFactory(AppDestination::activities, [deps](AuthService& auth) -> QWidget* {
        if (!deps) return nullptr;
        // Built in two steps: the groups are set before the screen is returned, so the caller does
        // not receive it without them.
        auto* screen = new ActivitiesScreen(&deps->apiClient(), auth);
        screen->setGroups(&deps->groupRepository());
        return screen;
    });
    // The last two calls repeat the guarded hand-over of the client, for the overdue badge and for
    // the schedule sheet.
    OverdueActivityBadge::install(QPointer<ApiClient>(&deps->apiClient()));
    installScheduleActivitySheet(QPointer<ApiClient>(&deps->apiClient()));
}

}  // namespace kelvanto
