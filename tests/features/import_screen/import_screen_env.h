#pragma once

// What the import screen tests share: the import store on real SQLite files, the runner on
// virtual time with a recording wake lock, the company register stand-in (which also keeps the
// backend's copy of the import), the watch list, and a window with a navigator and a snack-bar
// host. Files are picked through the fake picker and exports offered to the recording share.
#include "await_task.h"
#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/nav/navigator.h"
#include "fake_backend.h"
#include "fake_file_picker.h"
#include "fake_register.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/import/data/import_service.h"
#include "features/import/import_screen.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"
#include "platform/preferences/preferences.h"
#include "recording_keep_awake.h"
#include "recording_share_service.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"
#include "virtual_waits.h"

#include <QApplication>
#include <QLabel>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace kelvanto::test {

struct ImportScreenEnv {
    QTemporaryDir dir;
    std::unique_ptr<BoxStore> boxes;
    FakeBackend backend;
    std::unique_ptr<FakeRegister> reg;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<BackendOracleImportRepository> store;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::shared_ptr<VirtualWaits> waits = std::make_shared<VirtualWaits>();
    std::shared_ptr<RecordingKeepAwake> keepAwake = std::make_shared<RecordingKeepAwake>();
    std::unique_ptr<ImportService> service;
    std::unique_ptr<QWidget> window;
    Navigator* navigator = nullptr;
    FakeFilePicker* picker = nullptr;
    RecordingShareService* share = nullptr;
    QString account = QStringLiteral("alice");
    QStringList messages;

    explicit ImportScreenEnv(int registerSize = 30) {
        ErrorLog::resetForTests();
        velmora::DialogAnswers::clear();
        Preferences::useFile(dir.filePath(QStringLiteral("prefs.ini")));
        if (!backend.start()) qFatal("fake backend did not start");
        reg = std::make_unique<FakeRegister>(FakeRegister::generate(registerSize, 7));
        reg->install(backend);
        backend.onJson("GET", QStringLiteral("/watchlist"), QJsonArray());
        backend.setFallback(FakeReply::json(QJsonObject()));
        ApiClientOptions o;
        o.baseUrl = backend.baseUrl();
        api = std::make_unique<ApiClient>(o);
        api->setTokenSource([this]() -> QCoro::Task<std::optional<QString>> { co_return QStringLiteral("t-") + account; });
        picker = FakeFilePicker::install();
        share = RecordingShareService::install();
        openStore();
        window = std::make_unique<QWidget>();
        window->resize(1000, 800);
        auto* col = new QVBoxLayout(window.get());
        col->setContentsMargins(0, 0, 0, 0);
        navigator = new Navigator(window.get());
        navigator->push(new QLabel(QStringLiteral("home")));
        col->addWidget(navigator);
        velmora::SnackBarHost::install(window.get());
        window->show();
    }
    ~ImportScreenEnv() {
        window.reset();
        closeStore();
        velmora::DialogAnswers::clear();
    }
    ImportScreenEnv(const ImportScreenEnv&) = delete;
    ImportScreenEnv& operator=(const ImportScreenEnv&) = delete;

    // The program's start: the boxes read from their files, a new store and runner.
    void openStore() {
        boxes = std::make_unique<BoxStore>(dir.path());
        HiveBoxes::openAll(*boxes);
        store = std::make_unique<BackendOracleImportRepository>(*api);
        store->setAccountSource([this] { return account; });
        companies = std::make_unique<BackendCompanyRepository>(*api);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*api);
        watchlist->setOutboxPath(dir.filePath(QStringLiteral("watch_outbox")));
        service = std::make_unique<ImportService>(
            std::shared_ptr<CompanyRepository>(companies.get(), [](CompanyRepository*) {}),
            QPointer<BackendOracleImportRepository>(store.get()), waits, keepAwake);
    }
    void closeStore() {
        service.reset();
        watchlist.reset();
        companies.reset();
        store.reset();
        HiveBoxes::reset();
        boxes.reset();
    }

    ImportScreenServices services() {
        return {store.get(), service.get(), watchlist.get(), nullptr, companies.get(), api.get()};
    }

    // Opens the screen above the home route, as the hub does, and waits until it has loaded.
    ImportScreen* openScreen() {
        auto* screen = new ImportScreen(services());
        QObject::connect(screen->controller(), &ImportScreenController::message, screen,
                         [this](const QString& text) { messages.append(text); });
        navigator->push(screen);
        if (!waitFor([screen] { return screen->controller()->openDone(); })) qFatal("the screen did not load");
        QCoreApplication::processEvents();
        return screen;
    }

    static bool waitFor(const std::function<bool()>& done, int timeoutMs = 10000) {
        QElapsedTimer t;
        t.start();
        while (!done()) {
            if (t.elapsed() > timeoutMs) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        }
        return true;
    }

    // Names of `n` companies of the register, as a user types them.
    QStringList registerNames(int n) const {
        QStringList out;
        for (int i = 0; i < n && i < reg->companies().size(); ++i)
            out.append(reg->companies().at(i).value(QStringLiteral("company_name")).toString());
        return out;
    }

    int searches() const { return backend.count("GET", QStringLiteral("/companies/search")); }

    // Stores an import locally (and on the backend's side through the store).
    void storeImport(const ImportJob& job, const QList<ImportedCompany>& rows) {
        // A large import is written here and sent: on a loaded machine that takes longer than a read.
        awaitTask(store->startJob(job, rows), 60000);
    }
};

inline ImportedCompany matchedRow(qint64 n, const QString& name, const QString& number, double confidence,
                                  const QString& status = QStringLiteral("active"),
                                  ImportStatus s = ImportStatus::done) {
    ImportedCompany r(n, name, QString(), QString(), s);
    r.companyNumber = number;
    r.companyName = name.toUpper() + QStringLiteral(" LIMITED");
    r.companyStatus = status;
    r.matchConfidence = confidence;
    return r;
}

inline ImportJob jobOf(qint64 total, qint64 cursor, const QString& file = QStringLiteral("list.xlsx")) {
    ImportJob j;
    j.sourceFileName = file;
    j.total = total;
    j.cursor = cursor;
    return j;
}

}  // namespace kelvanto::test
