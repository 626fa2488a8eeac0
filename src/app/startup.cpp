#include "app/startup.h"

#include "app/after_first_frame.h"
#include "app/app_dependencies.h"
#include "app/destination_registry.h"
#include "app/kelvanto_app.h"
#include "app/page_openers.h"
#include "core/api/api_client.h"
#include "core/auth/auth_service.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/diagnostics/error_routing.h"
#include "core/diagnostics/spawn.h"
#include "core/features/beta_features.h"
#include "core/health/backend_health_service.h"
#include "core/health/mailbox_health_service.h"
#include "core/health/new_leads_service.h"
#include "core/nav/shell_services.h"
#include "core/settings/app_settings_service.h"
#include "core/sic_codes.h"
#include "core/widgets/file_dialogs.h"
#include "features/company/data/backend_company_repository.h"
#include "features/contacts_lists/data/contact_lists_repository.h"
#include "features/documents/data/local_document_repository.h"
#include "features/engagement/data/engagement_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/backend_oracle_import_repository.h"
#include "features/import/data/import_service.h"
#include "features/leads/data/leads_repository.h"
#include "features/person_import/data/person_import_repository.h"
#include "features/pipeline/data/pipeline_repository.h"
#include "features/suggestions/open_suggestions.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/app_activity/app_activity.h"
#include "platform/box_store/box_store.h"
#include "platform/firebase_core/firebase_app.h"
#include "velmora_design/velmora_theme_service.h"
#include "velmora_update_checker/update_service.h"

#include <QDebug>

#include <exception>

namespace kelvanto {

namespace {
// The import runner's forced refresh of the ID token; its failures are the runner's to swallow.
QCoro::Task<void> refreshImportToken(QPointer<AuthService> auth) {
    if (auth) co_await auth->currentAuth(true);
}
}  // namespace

RunningApp::~RunningApp() {
    installSuggestionsOpener(nullptr, {});
    installPageOpeners(nullptr);
    window.reset();
    auth.reset();
    dependencies.reset();
    HiveBoxes::reset();
    boxStore.reset();
}

namespace {

void startFirebase() {
    try {
        FirebaseApp::initializeApp(FirebaseOptions::fromBuild());
        FirebaseApp::setFirestoreSettings(
            FirestoreSettings{.persistenceEnabled = true, .webExperimentalForceLongPolling = true});
    } catch (const std::exception& e) {
        qDebug().noquote() << QStringLiteral("Firebase init failed: ") + QString::fromUtf8(e.what());
    }
}

BoardFetcher leadsFetcher(std::shared_ptr<LeadsRepository> repo) {
    return [repo]() -> QCoro::Task<QList<BoardItem>> {
        return [](std::shared_ptr<LeadsRepository> r) -> QCoro::Task<QList<BoardItem>> {
            const LeadBoard board = co_await r->board();
            QList<BoardItem> items;
            for (const Lead& l : board.leads) items.append(BoardItem{l.createdAt.value_or(QString()), l.attention});
            co_return items;
        }(repo);
    };
}

BoardFetcher dealsFetcher(std::shared_ptr<PipelineRepository> repo) {
    return [repo]() -> QCoro::Task<QList<BoardItem>> {
        return [](std::shared_ptr<PipelineRepository> r) -> QCoro::Task<QList<BoardItem>> {
            const BoardData board = co_await r->board();
            QList<BoardItem> items;
            for (const Deal& d : board.deals)
                items.append(BoardItem{d.createdAt.value_or(QString()), d.attention});
            co_return items;
        }(repo);
    };
}

}  // namespace

std::unique_ptr<RunningApp> startKelvanto(const StartupOptions& options) {
    auto running = std::make_unique<RunningApp>();

    // 2–3. The log, then everything that reports into it.
    ErrorLog::instance().init();
    installToolkitErrorRouting();
    installFileDialogs();  // the open-file and "Save as…" dialogs behind their seams

    // 4. Firebase: a failure is reported on the console and start-up goes on.
    startFirebase();

    // 5. The release check runs alongside; its failures are dropped.
    spawn(velmora::UpdateService::instance().init(), QStringLiteral("Update"));

    // 6–7. The local store and its eight boxes.
    running->boxStore = std::make_unique<BoxStore>(
        options.boxDirectory.isEmpty() ? BoxStore::defaultDirectory() : options.boxDirectory);
    HiveBoxes::openAll(*running->boxStore);

    // 8–10.
    SicCodes::ensureLoaded();
    BetaFeatures::init();
    auto& theme = velmora::VelmoraThemeService::instance();
    theme.init();
    if (!theme.hasStoredMode()) theme.setMode(velmora::VelmoraThemeMode::dark);

    // 11. The backend client and the pollers; their first checks start with the first frame (below).
    auto* api = new ApiClient();
    auto* backendHealth = new BackendHealthService(*api);
    auto* mailboxHealth = new MailboxHealthService(*api);
    auto* newLeads = new NewLeadsService(leadsFetcher(std::make_shared<LeadsRepository>(*api)),
                                         dealsFetcher(std::make_shared<PipelineRepository>(*api)));
    ShellServices::set(ShellServices{backendHealth, mailboxHealth, newLeads});

    // 12. The long-lived repositories.
    AppDependencies::Members m;
    m.apiClient = api;
    m.backendHealth = backendHealth;
    m.mailboxHealth = mailboxHealth;
    m.newLeads = newLeads;
    m.appSettings = new AppSettingsService(*api);
    m.watchlistRepository = new BackendOracleWatchlistRepository(*api);
    m.companyRepository = new BackendCompanyRepository(*api);
    m.documentRepository = new LocalDocumentRepository(*api);
    m.importRepository = new BackendOracleImportRepository(*api);
    // Group writes and the backend's missed group calls wait in boxes of their own until sent.
    auto* groupStore = new FirestoreGroupRepository(running->boxStore->open(QStringLiteral("group_writes")));
    groupStore->setActivity(new ApplicationActivity(groupStore));
    m.groupRepository = new OracleMirroredGroupRepository(
        groupStore, *api, running->boxStore->open(QStringLiteral("group_mirror_outbox")));
    m.contactListsRepository = new ContactListsRepository(*api);
    m.personImportRepository = new PersonImportRepository(*api);
    m.engagementRepository = new EngagementRepository(*api);
    m.importService = new ImportService(
        std::shared_ptr<CompanyRepository>(m.companyRepository, [](CompanyRepository*) {}),
        QPointer<BackendOracleImportRepository>(m.importRepository), ImportWaits::real(), KeepAwake::system());
    running->dependencies = std::make_unique<AppDependencies>(m);

    // 13. Sign-in, and the token it gives to every backend request.
    running->auth = std::make_unique<AuthService>();
    api->setTokenSource(running->auth->tokenSource());
    // The group store reads and writes as the signed-in user; waiting changes go out when the
    // backend is back.
    groupStore->setTokenSource(running->auth->tokenSource());
    const auto followUser = [groupStore, auth = running->auth.get()] {
        const std::optional<FirebaseUser> user = auth->currentUser();
        groupStore->setSignedInUser(user ? std::optional<GroupUser>(GroupUser{user->uid, user->email})
                                         : std::nullopt);
    };
    followUser();
    QObject::connect(running->auth.get(), &AuthService::idTokenChanged, groupStore, followUser);
    QObject::connect(backendHealth, &BackendHealthService::changed, m.watchlistRepository,
                     [backendHealth, watchlist = m.watchlistRepository, groups = m.groupRepository] {
                         if (backendHealth->state() != BackendHealth::up) return;
                         spawn(watchlist->flushPending(), QStringLiteral("Watchlist"));
                         spawn(groups->resendPending(), QStringLiteral("Groups"));
                     });
    // The local import belongs to the account that made it; its unsent writes go out for that
    // account alone, when it signs in and whenever the backend is back.
    m.importRepository->setAccountSource([auth = running->auth.get()] {
        const std::optional<FirebaseUser> user = auth->currentUser();
        return user ? user->uid : QString();
    });
    QObject::connect(running->auth.get(), &AuthService::idTokenChanged, m.importRepository,
                     [imports = m.importRepository] { spawn(imports->resendPending(), QStringLiteral("Import")); });
    // A run outlives the ID token: a 401 forces a refresh before the call is tried again.
    m.importService->lookup().setTokenRefresh(
        [auth = QPointer<AuthService>(running->auth.get())] { return refreshImportToken(auth); });
    QObject::connect(backendHealth, &BackendHealthService::changed, m.importRepository,
                     [backendHealth, imports = m.importRepository] {
                         if (backendHealth->state() == BackendHealth::up)
                             spawn(imports->resendPending(), QStringLiteral("Import"));
                     });

    // The help sheets' "Suggest" and the top-bar lightbulbs open the board; administrators may move
    // suggestions along.
    installSuggestionsOpener(api, administratorCheck(running->auth.get()));
    // A company or a person opens from any screen that shows one.
    installPageOpeners(running->dependencies.get());

    // 14. The application.
    registerDestinationScreens(running->dependencies.get());
    running->window = std::make_unique<KelvantoApp>(*running->auth);
    if (!options.openCompanyNumber.isEmpty())
        openCompanyAfterSignIn(*running->window, options.openCompanyNumber);
    // The first frame needs neither the pollers' first checks (the first request loads the TLS
    // library) nor the stored session (the system keychain): both start once the window has
    // painted. The session's one token change then opens the gates.
    runAfterFirstFrame(running->window.get(), [backendHealth, mailboxHealth, newLeads, auth = running->auth.get()] {
        backendHealth->start();
        mailboxHealth->start();
        newLeads->start();
        spawn(auth->restoreSession(), QStringLiteral("Sign-in"));
    });
    return running;
}

std::unique_ptr<QMessageBox> startupFailureBox(const QString& reason) {
    auto box = std::make_unique<QMessageBox>(
        QMessageBox::Critical, QStringLiteral("Kelvanto could not start"), reason, QMessageBox::Ok);
    box->setTextFormat(Qt::PlainText);
    return box;
}

}  // namespace kelvanto
