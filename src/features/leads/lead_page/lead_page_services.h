#pragma once

#include <QPointer>

namespace kelvanto {

class ApiClient;
class BackendCompanyRepository;
class BackendOracleWatchlistRepository;
class OracleMirroredGroupRepository;

// What the lead page and the screens around it reach besides the leads endpoints: the company
// register for the card and the match sheet, and the watch list and group store that a promotion
// files the company into. Start-up installs the application's; tests install their own.
struct LeadPageServices {
    QPointer<ApiClient> api;
    QPointer<BackendCompanyRepository> companies;
    QPointer<BackendOracleWatchlistRepository> watchlist;
    QPointer<OracleMirroredGroupRepository> groups;

    static LeadPageServices installed();
    static void install(LeadPageServices services);
};

}  // namespace kelvanto
