#pragma once

// What the administration tests share: a fake backend behind an ApiClient, the watch list and
// company repositories over real box files, a sign-in service signed in through a fake sign-in
// service as an administrator, and a window with a navigator and a snack-bar host.
#include "features/auth/auth_screen_env.h"

#include "core/api/api_client.h"
#include "core/cache/hive_boxes.h"
#include "core/diagnostics/error_log.h"
#include "core/features/beta_features.h"
#include "core/nav/navigator.h"
#include "core/settings/app_settings_service.h"
#include "core/util/clock.h"
#include "features/admin/admin_services.h"
#include "features/company/data/backend_company_repository.h"
#include "features/groups/data/oracle_mirrored_group_repository.h"
#include "features/watchlist/data/backend_oracle_watchlist_repository.h"
#include "platform/box_store/box_store.h"
#include "support/await_task.h"
#include "support/fake_backend.h"
#include "velmora_design/dialogs.h"
#include "velmora_design/snack_bar.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTest>
#include <QTimeZone>
#include <QVBoxLayout>

#include <memory>

namespace kelvanto::test {

class AdminEnv {
public:
    AuthScreenEnv signIn;  // preferences in a temporary file, the fake sign-in service
    FakeBackend backend;
    std::unique_ptr<BoxStore> store;
    std::unique_ptr<ApiClient> api;
    std::unique_ptr<BackendOracleWatchlistRepository> watchlist;
    std::unique_ptr<BackendCompanyRepository> companies;
    std::unique_ptr<AppSettingsService> appSettings;
    std::unique_ptr<QWidget> window;
    Navigator* nav = nullptr;

    // `email` is the signed-in administrator's address; `reachable` false points the client at a
    // port where nothing listens.
    bool start(const QString& email = QStringLiteral("Boss@Example.com"), bool reachable = true) {
        ErrorLog::resetForTests();
        BetaFeatures::resetForTests();
        Clock::setForTests([] { return QDateTime(QDate(2026, 3, 10), QTime(12, 0), QTimeZone::utc()); });
        if (!backend.start()) return false;
        store = std::make_unique<BoxStore>(signIn.dir.filePath(QStringLiteral("boxes")));
        HiveBoxes::openAll(*store);
        ApiClientOptions o;
        o.baseUrl = reachable ? backend.baseUrl() : FakeBackend::refusedUrl();
        o.receiveTimeout = std::chrono::seconds(5);
        o.connectTimeout = std::chrono::seconds(5);
        api = std::make_unique<ApiClient>(o);
        watchlist = std::make_unique<BackendOracleWatchlistRepository>(*api);
        companies = std::make_unique<BackendCompanyRepository>(*api);
        appSettings = std::make_unique<AppSettingsService>(*api);
        AdminServices::install({api.get(), watchlist.get(), companies.get(), nullptr, appSettings.get(), {}});

        signIn.email = email;
        signIn.startFake();
        if (!email.isEmpty()) awaitTask(signIn.auth->signIn(email, QStringLiteral("secret1")));

        window = std::make_unique<QWidget>();
        window->resize(1000, 760);
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        nav = new Navigator(window.get());
        nav->push(new QLabel(QStringLiteral("settings")));
        column->addWidget(nav);
        velmora::SnackBarHost::install(window.get());
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    ~AdminEnv() {
        window.reset();
        AdminServices::install({});
        appSettings.reset();
        companies.reset();
        watchlist.reset();
        api.reset();
        HiveBoxes::reset();
        store.reset();
        Clock::setForTests({});
        BetaFeatures::resetForTests();
    }

    AuthService& auth() { return *signIn.auth; }

    // The message on show in the window's snack bar.
    QString snack() const {
        velmora::SnackBarHost* host = velmora::SnackBarHost::find(window.get());
        return host ? host->seenText() : QString();
    }

    // Takes down the message on show and every waiting one.
    void clearSnacks() const {
        if (velmora::SnackBarHost* host = velmora::SnackBarHost::find(window.get())) host->clear();
    }

    // "METHOD /path" of every backend request, in order.
    QStringList sent() const {
        QStringList out;
        for (const FakeRequest& r : backend.requests())
            out.append(QString::fromLatin1(r.method) + u' ' + r.path);
        return out;
    }
};

}  // namespace kelvanto::test
