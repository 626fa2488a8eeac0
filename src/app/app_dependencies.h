#pragma once

#include <QObject>

class QWidget;

namespace kelvanto {

class ApiClient;
class BackendHealthService;
class MailboxHealthService;
class NewLeadsService;
class BackendOracleWatchlistRepository;
class BackendCompanyRepository;
class LocalDocumentRepository;
class BackendOracleImportRepository;
class ImportService;
class OracleMirroredGroupRepository;
class ContactListsRepository;
class PersonImportRepository;
class EngagementRepository;
class AppSettingsService;

// The long-lived services, built once at start-up in this order and never replaced.
// Screens receive it (or what they use) in their constructor.
class AppDependencies : public QObject {
    Q_OBJECT
public:
    struct Members {
        ApiClient* apiClient = nullptr;
        BackendHealthService* backendHealth = nullptr;
        MailboxHealthService* mailboxHealth = nullptr;
        NewLeadsService* newLeads = nullptr;
        BackendOracleWatchlistRepository* watchlistRepository = nullptr;
        BackendCompanyRepository* companyRepository = nullptr;
        LocalDocumentRepository* documentRepository = nullptr;
        BackendOracleImportRepository* importRepository = nullptr;
        OracleMirroredGroupRepository* groupRepository = nullptr;
        ContactListsRepository* contactListsRepository = nullptr;
        PersonImportRepository* personImportRepository = nullptr;
        EngagementRepository* engagementRepository = nullptr;
        AppSettingsService* appSettings = nullptr;
        // The company import's runner: a run lasts an hour and outlives the screen that started it.
        ImportService* importService = nullptr;
    };

    // Takes ownership of every member (QObject children); the first one made becomes the
    // process's container for of().
    explicit AppDependencies(Members members, QObject* parent = nullptr);
    ~AppDependencies() override;

    // The container above any screen. There is always one once start-up has built it.
    static AppDependencies& of(const QWidget* widget = nullptr);

    ApiClient& apiClient() const { return *m.apiClient; }
    BackendHealthService& backendHealth() const { return *m.backendHealth; }
    MailboxHealthService& mailboxHealth() const { return *m.mailboxHealth; }
    NewLeadsService& newLeads() const { return *m.newLeads; }
    BackendOracleWatchlistRepository& watchlistRepository() const { return *m.watchlistRepository; }
    BackendCompanyRepository& companyRepository() const { return *m.companyRepository; }
    LocalDocumentRepository& documentRepository() const { return *m.documentRepository; }
    BackendOracleImportRepository& importRepository() const { return *m.importRepository; }
    OracleMirroredGroupRepository& groupRepository() const { return *m.groupRepository; }
    ContactListsRepository& contactListsRepository() const { return *m.contactListsRepository; }
    PersonImportRepository& personImportRepository() const { return *m.personImportRepository; }
    EngagementRepository& engagementRepository() const { return *m.engagementRepository; }
    AppSettingsService& appSettings() const { return *m.appSettings; }
    // Null where start-up built no runner (tests of other screens).
    ImportService* importService() const { return m.importService; }

private:
    Members m;
};

}  // namespace kelvanto
